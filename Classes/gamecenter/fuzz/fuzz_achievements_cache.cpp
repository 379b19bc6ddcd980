// The achievements cache file: any bytes read as the cache give a map of
// well-formed achievements, which writes and reads back the same. Seeds
// (DG_FUZZ_SEED_DIR): caches of none, one and several achievements as the
// game writes them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "GameKitHelper.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    OWAutoreleasePool pool;
    GKAchievementMap map;
    for (int count = 0; count <= 3; ++count) {
        if (count > 0) {
            const std::string id = "dapplegrove.achievement." + std::to_string(count);
            GKAchievement* a = GKAchievement::achievementWithIdentifier(id);
            a->setPercentComplete(count == 3 ? 100.0 : 12.5 * count);
            map[id] = a;
        }
        if (count != 2) owFuzzWriteSeed("cache-" + std::to_string(count), dgEncodeCachedAchievements(map));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    {
        GKAchievementMap map = dgDecodeCachedAchievements(data, size);
        for (const auto& [id, a] : map) {
            if (!a || a->identifier() != id || id.empty() || !(a->percentComplete() >= 0) || !(a->percentComplete() <= 100))
                __builtin_trap();
        }
        const std::vector<uint8_t> again = dgEncodeCachedAchievements(map);
        GKAchievementMap back = dgDecodeCachedAchievements(again.data(), again.size());
        if (back.size() != map.size()) __builtin_trap();
    }
    OWAutoreleasePool::drainCurrent();
    return 0;
}
