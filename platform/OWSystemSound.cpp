/*
 * Counts each system-sound request by sound ID in one map that lives as long as the process;
 * playCount reads the tally and reset empties it.
 */
#include "OWSystemSound.h"

#include <map>

namespace {
std::map<uint32_t, int>& counts() {
    static std::map<uint32_t, int> m;
    return m;
}
}  // namespace

void AudioServicesPlaySystemSound(uint32_t soundID) { ++counts()[soundID]; }

namespace OWSystemSound {
int playCount(uint32_t soundID) {
    auto it = counts().find(soundID);
    // A sound never requested answers 0, and the lookup adds no entry for it.
    return it == counts().end() ? 0 : it->second;
}
void reset() { counts().clear(); }
}  // namespace OWSystemSound
