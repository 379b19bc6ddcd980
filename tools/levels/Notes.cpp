/*
 * Turns a difference note into one line of text and back, and finds the notes file that sits
 * beside a package.
 */
#include "Notes.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace dgl {

std::string notesPath(const std::string& packageFile) {
    std::string p = packageFile;
    // Only a trailing ".dat" is cut: "Level/DG7.dat" gives "Level/DG7.notes", while "a.bin" gives
    // "a.bin.notes".
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".dat") == 0) p.resize(p.size() - 4);
    return p + ".notes";
}

std::string formatNote(const DifferenceNote& n) {
    std::string thing = n.thing;
    // Spaces become '-' so the name reads back as one token; parseNote turns every '-' back into a
    // space.
    std::replace(thing.begin(), thing.end(), ' ', '-');
    std::string line = std::to_string(n.groupId) + " " + thing + " " + n.change + " " + std::to_string(n.item) + " " +
                       std::to_string(n.slot);
    for (uint32_t c : n.colours) {
        char hex[8];
        // Only the low 24 bits are written, as six lower-case digits, which is the form parseNote
        // accepts.
        std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(c & 0xFFFFFFu));
        line += std::string(" ") + hex;
    }
    return line;
}

bool parseNote(const std::string& line, DifferenceNote& n) {
    std::istringstream in(line);
    n = DifferenceNote{};
    if (!(in >> n.groupId >> n.thing >> n.change >> n.item >> n.slot)) return false;
    std::replace(n.thing.begin(), n.thing.end(), '-', ' ');
    std::string hex;
    while (in >> hex) {
        // Any colour token that is not exactly six lower-case hex digits fails the whole line.
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
        n.colours.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    return true;
}

}  // namespace dgl
