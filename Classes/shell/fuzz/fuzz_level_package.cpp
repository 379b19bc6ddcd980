// Level-package parser: any bytes either parse into spans inside the buffer
// with names that fit their key fields, or are refused with an offset inside
// the file. Parsed groups also go through the spot-draw walk of the checker.
// Seeds (DG_FUZZ_SEED_DIR): packages of none, one and many spot groups.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DGLevelPackage.h"
#include "DGLevelPackageCheck.h"
#include "fuzz_package_seeds.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int groups : {0, 1, 6, 24})
        if (owFuzzSeedDir()) owFuzzWriteSeed("groups-" + std::to_string(groups), dgFuzzSeedPackage(groups));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    DGPackage p;
    DGPackageError error;
    if (!dgParsePackage(bytes, p, &error)) {
        if (error.offset > size || error.reason.empty()) std::abort();
        return 0;
    }
    auto inside = [&](std::span<uint8_t> s) {
        return s.empty() || (s.data() >= bytes.data() && s.data() + s.size() <= bytes.data() + bytes.size());
    };
    if (!inside(p.picture.data)) std::abort();
    dgSpotLevelData record;
    dgFillRecord(p, "/LevelPackage/Level/DG1.dat", record);
    if (!record.filled || record.groupCount != p.groups.size()) std::abort();
    if (std::strlen(record.textureKey) != 32 + p.picture.name.size()) std::abort();
    for (size_t g = 0; g < p.groups.size(); ++g)
        for (size_t i = 0; i < p.groups[g].images.size(); ++i) {
            if (!inside(p.groups[g].images[i].data)) std::abort();
            if (std::strlen(record.groups[g].images[i].textureKey) != 32 + p.groups[g].images[i].name.size()) std::abort();
        }
    for (const DGSpotDraw& draw : dgSpotDrawsFor(DGPackageUse::All)) dgDrawProblem(p.groups, draw);
    return 0;
}
