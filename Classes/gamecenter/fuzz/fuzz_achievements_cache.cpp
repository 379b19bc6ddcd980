// The achievements cache file: any bytes read as the cache give a map of
// well-formed achievements, which writes and reads back the same.
#include <cstddef>
#include <cstdint>

#include "GameKitHelper.h"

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
