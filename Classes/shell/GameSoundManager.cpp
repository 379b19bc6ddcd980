#include "GameSoundManager.h"

#include <chrono>

#include "SNAudioManager.h"
#include "SNSoundEngine.h"
#include "SNXPropertyModifierAction.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"

const char* const kDGSoundTable[kDGSoundTableCount] = {
    "MenuBackgroundMusic.caf",  // 0: menu music
    "Click.wav",                // 1: every button press
    "SpotFireworks.wav",        // 2: a difference found
    "PassStage.wav",            // 3: picture finished
    "PassGreat.wav",            // 4: the vocal tip
    "ClickError.wav",           // 5: wrong tap
    "SpotHint.wav",             // 6: a hint used
    "TransitionTip.wav",        // 7: sliding transition
    "Letusgo.wav",              // 8: stage start
    "LevelFail.wav",            // 9: level failed
    "SecondSound.wav",          // 10: count-down seconds
    "BugShow.wav",              // 11: the bug with the time
    "CountScore.wav",           // 12: score counting
    "LeavesMoveSound.wav",      // 13: leaves transition
    "StarDing.wav",             // 14: each star
    "AddSpotHint.caf",          // 15: hints granted
    "ChildrenCheers.caf",       // 16: congratulations
};

namespace {

std::mutex& classLock() {
    static std::mutex m;
    return m;
}
GameSoundManager* gShared = nullptr;

void sleepTenth() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace

GameSoundManager* GameSoundManager::sharedManager() {
    std::lock_guard<std::mutex> lk(classLock());
    if (!gShared) {
        auto* m = new GameSoundManager();
        m->init();
        gShared = m;
    }
    return gShared;
}

void GameSoundManager::_resetShared() {
    GameSoundManager* old = nullptr;
    {
        std::lock_guard<std::mutex> lk(classLock());
        old = gShared;
        gShared = nullptr;
    }
    if (old) {
        old->waitForSetup();
        old->release();
    }
}

GameSoundManager::~GameSoundManager() {
    std::lock_guard<std::mutex> lk(threadLock_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();  // the start-up's own last release
    else thread_.join();
}

bool GameSoundManager::init() {
    soundEngine_.store(nullptr);
    setState(kGSMStateMade);
    setupStarted_.store(false);
    return true;
}

void GameSoundManager::preload() {
    SimpleAudioEngine* engine = soundEngine_.load(std::memory_order_acquire);
    if (!engine) return;
    engine->preloadBackgroundMusic(kDGSoundTable[0]);
    // One effect at a time under the play lock: a button pressed during the
    // start-up plays through the same buffer table.
    for (int i = 1; i < kDGSoundTableCount; ++i) {
        std::lock_guard<std::mutex> lk(SimpleAudioEngineGame::effectPlayLock());
        engine->preloadEffect(kDGSoundTable[i]);
    }
}

void GameSoundManager::fadeOutMusic() { SNXPropertyModifierAction::fadeBackgroundMusic(2.0, 0.0f, 1, true); }

void GameSoundManager::setUpAudioManager() {
    setState(kGSMStateBuildRequested);
    // The 22050 Hz mixer rate was asked for by setup() on the main thread,
    // before anything could build the manager.
    SNAudioManager::initAsynchronously(2);
}

void GameSoundManager::asynchronousSetup() {
    setUpAudioManager();
    while (SNAudioManager::sharedManagerState() != kSNAMStateInitialised) sleepTenth();
    setState(kGSMStateManagerBuilt);
    SNAudioManager* manager = SNAudioManager::sharedManager();
    SNSoundEngine* engine = manager ? manager->soundEngine() : nullptr;
    if (engine && engine->functioning()) {
        manager->setResignBehavior(kSNAMResignBehaviorRememberAndStop, true);
        setState(kGSMStateEngineWorks);
        soundEngine_.store(SimpleAudioEngine::sharedEngine(), std::memory_order_release);
        preload();
        setState(kGSMStateReady);
    } else {
        setState(kGSMStateFailed);
    }
    OWAutoreleasePool::drainCurrent();
}

void GameSoundManager::setup() {
    if (setupStarted_.exchange(true)) return;
    // The one audio manager opens its engine at 22050 Hz whichever thread
    // builds it, so the rate is set before anything can build it.
    if (!SNAudioManager::existingManager()) SNSoundEngine::setMixerSampleRate(kDGMixerSampleRate);
    std::lock_guard<std::mutex> lk(threadLock_);
    retain();  // the start-up keeps its manager alive
    thread_ = std::thread([this] {
        asynchronousSetup();
        release();
    });
}

void GameSoundManager::waitForSetup() {
    std::lock_guard<std::mutex> lk(threadLock_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

SimpleAudioEngine* GameSoundManager::soundEngine() {
    for (int i = 0; i < 100; ++i) {
        const int s = state();
        if (s == kGSMStateReady || s == kGSMStateFailed) break;
        sleepTenth();
    }
    return state() == kGSMStateReady ? soundEngine_.load(std::memory_order_acquire) : nullptr;
}

ALuint GameSoundManager::playEffectEx(const std::string& filePath, float pitch, float pan, float gain) {
    if (!SimpleAudioEngineGame::isGameSoundOn()) return SN_SOUND_ENGINE_MUTE_SENTINEL;
    SimpleAudioEngine* engine = sharedManager()->soundEngine();
    if (!engine) return 0;
    std::lock_guard<std::mutex> lk(SimpleAudioEngineGame::effectPlayLock());
    return engine->playEffect(filePath, pitch, pan, gain);
}
