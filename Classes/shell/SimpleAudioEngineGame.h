// What the game adds to the SimpleAudioEngine facade: an effect play and a
// music resume that honour the application delegate's switches, and a pitch
// change of a playing source. They sit with the game because they read the
// game's switches; without an application delegate both switches count as off.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include <AL/al.h>

class SimpleAudioEngine;

namespace SimpleAudioEngineGame {

// With the sound switch on, the engine's playEffect(file, pitch, pan, gain)
// and its answer; else nothing is played and the answer is 0xFEEDBAB. A null
// engine plays nothing and answers 0.
ALuint playEffectEx(SimpleAudioEngine* engine, const std::string& filePath, float pitch, float pan, float gain);
// Sees every playEffectEx asked for while set (tests), switch on or off:
// file, pitch, pan, gain, on the playing thread; nullptr removes it.
using EffectObserver = std::function<void(const std::string& file, float pitch, float pan, float gain)>;
void setEffectObserver(EffectObserver observer);
// With the music switch on, resumeBackgroundMusic; else nothing.
void resumeBackgroundMusicEx(SimpleAudioEngine* engine);
// Sets AL_PITCH of that OpenAL source directly (no switch, no check).
void setPitchEx(SimpleAudioEngine* engine, float pitch, ALuint sourceName);

// Effect plays made through the game's operations take turns on this lock:
// the class operation of the game sound manager may play from any thread,
// and the facade's buffer table is not made for concurrent loads.
std::mutex& effectPlayLock();

// The two switches as the delegate holds them (false without a delegate).
bool isGameSoundOn();
bool isGameMusicOn();

}  // namespace SimpleAudioEngineGame
