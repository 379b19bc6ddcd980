// Any bytes as a line of a package's notes: refused, or a note that writes
// back to a line which reads as the same note.
// Seeds (DG_FUZZ_SEED_DIR): a note of every change, as the generator writes
// them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Notes.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const dgl::DifferenceNote notes[] = {
        {1, "red-barn", "remove", 3, 0, {}},
        {2, "apple tree", "recolour", 7, 1, {0x3a7d22, 0xc8d040}},
        {12, "fence", "part", 0, 4, {}},
        {40, "windmill", "flip", 11, 0, {}},
    };
    int i = 0;
    for (const dgl::DifferenceNote& n : notes) owFuzzWriteSeed("note-" + std::to_string(i++), dgl::formatNote(n));
    return 0;
}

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
