// System sounds: a stand-in. A desktop neither vibrates nor plays the
// platform's system sounds, so a request is only counted (tests read it).
// Main thread only.
#pragma once

#include <cstdint>

// The system sound that vibrates the device.
inline constexpr uint32_t kSystemSoundID_Vibrate = 4095;

void AudioServicesPlaySystemSound(uint32_t soundID);

namespace OWSystemSound {
// Requests for a sound since the last reset.
int playCount(uint32_t soundID);
void reset();
}  // namespace OWSystemSound
