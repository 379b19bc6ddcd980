// Any bytes as a line of a package's notes: refused, or a note that writes
// back to a line which reads as the same note.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Notes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dgl::DifferenceNote n, again;
    if (!dgl::parseNote(std::string(reinterpret_cast<const char*>(data), size), n)) return 0;
    for (uint32_t c : n.colours)
        if (c > 0xFFFFFFu) std::abort();
    const std::string line = dgl::formatNote(n);
    if (!dgl::parseNote(line, again)) std::abort();
    if (again.groupId != n.groupId || again.thing != n.thing || again.change != n.change || again.item != n.item ||
        again.slot != n.slot || again.colours != n.colours)
        std::abort();
    return 0;
}
