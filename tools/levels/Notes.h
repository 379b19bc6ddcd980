// The notes beside each generated package: what its scene is and what each
// of its differences changes, for the tests that judge them. A text file:
//
//   scene <kind of scene>
//   <group id> <thing> <change> <item> <slot> [<colour>...]
//
// a line per group, the thing's name with '-' for its spaces, the change one
// of "remove", "recolour", "part", "flip", the item the thing's index in its
// scene, the slot the colour slot or part changed and, for a recolour, the
// slot's colour in each image as six lower-case hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dgl {

struct DifferenceNote {
    int groupId = 0;
    std::string thing, change;
    int item = -1;
    int slot = 0;
    std::vector<uint32_t> colours;
};

std::string formatNote(const DifferenceNote& n);
// False for a line that is not a note (the note is then unspecified).
bool parseNote(const std::string& line, DifferenceNote& n);

// The notes file of a package, beside it in the generator's folder.
std::string notesPath(const std::string& packageFile);

}  // namespace dgl
