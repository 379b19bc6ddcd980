// Constants of the Sonorel audio engine: table sizes of the sound engine, the
// values a play answers when it did not start a sound, and the names of the
// notifications the audio engine posts on the default notification centre.
#pragma once

#include <cstdint>

#include <AL/al.h>

// Room in the source table: the engine makes at most this many OpenAL sources.
inline constexpr int SN_SOURCE_LIMIT = 32;
// Buffer ids 0 .. SN_BUFFERS_START - 1 exist when the engine starts.
inline constexpr int SN_BUFFERS_START = 64;
// The buffer table grows in steps of this many records.
inline constexpr int SN_BUFFERS_INCREMENT = 16;
// Output mixer rate (Hz) used when none was set before the engine started.
inline constexpr float SN_DEFAULT_MIXER_RATE = 44100.0f;
// The gain written and read back at start-up to find out whether reading a
// source's gain answers what was set.
inline constexpr float SN_GAIN_TEST_VALUE = 0.7f;

// Answered by a play instead of a source name when nothing was played: the
// engine is disabled or not functioning, the buffer is not loaded or the
// source group is blocked. The facades answer it too when sound is off or the
// file cannot be loaded.
inline constexpr ALuint SN_SOUND_ENGINE_MUTE_SENTINEL = 0xFEEDBAB;    // 267312043
// Answered when no source of the group can be taken, the group id is out of
// range, or OpenAL fails to start the sound.
inline constexpr ALuint SN_SOUND_ENGINE_NO_SOURCE_SENTINEL = 0xFEEDFAC; // 267313068

// Buffer states of the engine's buffer table.
inline constexpr int SN_BUFFER_STATE_EMPTY = 0;
inline constexpr int SN_BUFFER_STATE_LOADED = 1;
inline constexpr int SN_BUFFER_STATE_FAILED = 2;

// Notification names.
inline constexpr const char* kSNN_BadAlContext = "kSNN_BadAlContext";
inline constexpr const char* kSNN_AudioManagerInitialised = "kSNN_AudioManagerInitialised";
inline constexpr const char* kSNN_AsynchLoadComplete = "kSNN_AsynchLoadComplete";
