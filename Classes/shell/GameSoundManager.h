// The game's sound manager: brings the audio engine up in the background at
// launch, preloads the game's sound table, and plays effects that honour the
// player's sound switch, waiting (a bounded time) for the start-up first.
//
// Start-up order: setup() asks for the 22050 Hz mixer rate on the calling
// (main) thread before the background start-up begins, so the one audio
// manager is built at that rate whichever thread builds it: the start-up,
// or the application delegate's immediate SNAudioManager::sharedManager().
//
// The game's additions to the SimpleAudioEngine facade are in
// SimpleAudioEngineGame.h (they read the delegate's switches, so they live
// with the game, not in audio/).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <AL/al.h>

#include "OWObject.h"

class SimpleAudioEngine;

// The game's sound files: index 0 the menu music, 1 to 16 the effects.
inline constexpr int kDGSoundTableCount = 17;
extern const char* const kDGSoundTable[kDGSoundTableCount];

// Start-up states.
enum : int {
    kGSMStateMade = 0,             // nothing started
    kGSMStateBuildRequested = 1,   // audio manager build requested
    kGSMStateManagerBuilt = 2,     // audio manager built
    kGSMStateEngineWorks = 3,      // sound engine works; application events handled
    kGSMStateReady = 4,            // facade obtained, sound table preloaded
    kGSMStateFailed = 5,           // no working sound engine
};

// The mixer rate the start-up asks for.
inline constexpr float kDGMixerSampleRate = 22050.0f;

class GameSoundManager : public OWObject {
public:
    // The one manager, made on the first call (any thread).
    static GameSoundManager* sharedManager();
    // Plays an effect through the ready facade when the sound switch is on:
    // the OpenAL source, 0xFEEDBAB with the switch off (nothing is touched),
    // 0 when no facade is available after the bounded wait.
    static ALuint playEffectEx(const std::string& filePath, float pitch, float pan, float gain);

    GameSoundManager() = default;
    ~GameSoundManager() override;
    std::string className() const override { return "GameSoundManager"; }

    // Preloads the sound table through the facade (start-up thread).
    void preload();
    // Fades the music to silence over 2 s (S-curve) and pauses it.
    void fadeOutMusic();
    bool init();
    // Start-up steps, on the start-up thread.
    void setUpAudioManager();
    void asynchronousSetup();
    // Starts the background start-up once; later calls do nothing.
    void setup();
    // The facade once ready. While the start-up is neither ready nor failed,
    // waits up to 100 x 0.1 s on the calling thread. nullptr when it failed
    // or is still not finished.
    SimpleAudioEngine* soundEngine();
    int state() const { return state_.load(std::memory_order_acquire); }
    // True once setup() has started the background start-up (its thread may
    // not have changed the state yet).
    bool isSetupStarted() const { return setupStarted_.load(); }

    // Waits until the start-up thread (when one was started) has finished.
    // The program's end calls it before the audio engine is torn down.
    void waitForSetup();
    // Tests: waits for the start-up, then forgets the shared manager so the
    // next sharedManager() makes a fresh one.
    static void _resetShared();

private:
    void setState(int s) { state_.store(s, std::memory_order_release); }

    std::atomic<int> state_{kGSMStateMade};
    std::atomic<SimpleAudioEngine*> soundEngine_{nullptr};  // not retained
    std::atomic<bool> setupStarted_{false};
    std::mutex threadLock_;
    std::thread thread_;
};
