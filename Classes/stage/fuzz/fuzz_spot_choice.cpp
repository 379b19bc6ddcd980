// Any bytes the package parser accepts go through the spot choice of every
// play type: it must answer (chosen or refused) without looping or reading
// outside the record, and what it answers must be playable. The first byte
// seeds the random source and picks the level. Seeds (DG_FUZZ_SEED_DIR):
// packages of a few and of enough spot groups for every play type.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "DGLevelPackage.h"
#include "DGRandom.h"
#include "DGSpotChoice.h"
#include "DGStageTables.h"
#include "fuzz/fuzz_package_seeds.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int groups : {3, 12, 30})
        for (uint8_t seed : {0, 7}) {
            if (!owFuzzSeedDir()) break;
            DGBytes bytes{seed};
            const DGBytes package = dgFuzzSeedPackage(groups);
            bytes.insert(bytes.end(), package.begin(), package.end());
            owFuzzWriteSeed("groups-" + std::to_string(groups) + "-" + std::to_string(seed), bytes);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t seed = data[0];
    DGBytes bytes(data + 1, data + size);
    DGPackage package;
    if (!dgParsePackage(bytes, package)) return 0;
    dgSpotLevelData record;
    dgFillRecord(package, "/LevelPackage/Level/DG1.dat", record);
    record.filled = true;
    struct Run {
        int32_t type, level;
    };
    for (Run run : {Run{kDGPlayTypeClassic, 1 + seed % 16}, Run{kDGPlayTypeZen, 1}, Run{kDGPlayTypeTimeBomb, 0},
                    Run{kDGPlayTypeBattle, 0}, Run{kDGPlayTypeEndless, 1}, Run{kDGPlayTypeBoss, 1 + seed % 8}}) {
        DGRandom::seed(seed);
        const int32_t d = DGStage::differencesPerPicture(run.type);
        const DGStage::SpotChoice c = DGStage::chooseSpots(record, run.type, run.level, d);
        if (!c.ok) continue;
        if (static_cast<int32_t>(c.chosen.size()) != d) abort();
        if (std::set<int32_t>(c.chosen.begin(), c.chosen.end()).size() != c.chosen.size()) abort();
        for (const DGStage::SpotShow& s : c.shows) {
            if (s.bindIndex < 1 || s.bindIndex > static_cast<int32_t>(record.groups.size())) abort();
            const size_t n = record.groups[s.bindIndex - 1].images.size();
            if (static_cast<size_t>(s.leftImage) >= n || static_cast<size_t>(s.rightImage) >= n) abort();
            if (s.kind == DGStage::SpotShow::Change && s.leftImage == s.rightImage) abort();
        }
    }
    const DGStage::SpotChoice given = DGStage::chooseSpots(record, kDGPlayTypeBattle, 0, 1, seed);
    if (given.ok && given.chosen.front() != seed) abort();
    return 0;
}
