/*
 * Keeps one process-wide audio facade and the three references it works through, all set and
 * cleared under one recursive lock. sharedEngine builds the engine and runs init, which fetches
 * the audio manager singleton and its sound engine and makes a fresh buffer manager bound to that
 * engine. end clears every reference and tears them down. Music calls go straight to the audio
 * manager, while effect calls map a file to a buffer id through the buffer manager and play it on
 * the sound engine's group 0. Each call checks its reference first, so after end it does nothing
 * or answers 0, false, null or the mute sentinel.
 */
#include "SimpleAudioEngine.h"

#include <mutex>

#include "SNAudioManager.h"
#include "SNBufferManager.h"
#include "SNConfig.h"
#include "SNSoundSource.h"

namespace {

// The mutex is allocated once and never deleted, so calls that arrive while other statics are
// being destroyed still find a live lock.
std::recursive_mutex& classLock() {
    static auto* m = new std::recursive_mutex();
    return *m;
}
SimpleAudioEngine* gSharedEngine = nullptr;  // owned
SNAudioManager* am = nullptr;                // not owned: the audio manager's own singleton
SNSoundEngine* soundEngine_ = nullptr;       // owned by the audio manager
SNBufferManager* bufferManager_ = nullptr;   // owned

constexpr int kEffectsGroup = 0;

}  // namespace

// The lock is recursive because init takes it again on this same thread; with a plain mutex this
// call would deadlock.
SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    if (!gSharedEngine) {
        auto* engine = new SimpleAudioEngine();
        engine->init();
        gSharedEngine = engine;
    }
    return gSharedEngine;
}

void SimpleAudioEngine::end() {
    SimpleAudioEngine* engine;
    SNBufferManager* buffers;
    {
        std::lock_guard<std::recursive_mutex> lk(classLock());
        // Every reference is cleared under the lock before anything is torn down, so facade calls
        // made from here on find null and return early.
        am = nullptr;
        soundEngine_ = nullptr;
        engine = gSharedEngine;
        gSharedEngine = nullptr;
        buffers = bufferManager_;
        bufferManager_ = nullptr;
    }
    // The audio manager goes first, its sound engine with it; releasing the
    // buffer manager afterwards only drops its table of names.
    SNAudioManager::end();
    // These null checks cover end being called twice, or being called before sharedEngine.
    if (buffers) buffers->release();
    if (engine) engine->release();
}

SNAudioManager* SimpleAudioEngine::audioManager() { return am; }
SNSoundEngine* SimpleAudioEngine::soundEngine() { return soundEngine_; }
SNBufferManager* SimpleAudioEngine::bufferManager() { return bufferManager_; }

bool SimpleAudioEngine::init() {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    am = SNAudioManager::sharedManager();
    soundEngine_ = am->soundEngine();
    // A second init releases the previous buffer manager, so the name table is rebuilt against the
    // current sound engine.
    if (bufferManager_) bufferManager_->release();
    bufferManager_ = new SNBufferManager();
    bufferManager_->initWithEngine(soundEngine_);
    mute_ = false;
    enabled_ = true;
    return true;
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

// --- Music ---

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    if (am) am->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) { playBackgroundMusic(filePath, true); }

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    if (am) am->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic() {
    if (am) am->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    if (am) am->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    if (am) am->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    if (am) am->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() { return am && am->isBackgroundMusicPlaying(); }

bool SimpleAudioEngine::willPlayBackgroundMusic() { return am && am->willPlayBackgroundMusic(); }

// --- Effects ---

ALuint SimpleAudioEngine::playEffect(const std::string& filePath) { return playEffect(filePath, 1.0f, 0.0f, 1.0f); }

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, float pitch, float pan, float gain) {
    // Either reference is null after end, and the mute sentinel then tells the caller that nothing
    // played.
    if (!bufferManager_ || !soundEngine_) return SN_SOUND_ENGINE_MUTE_SENTINEL;
    int soundId = bufferManager_->bufferForFile(filePath, true);
    // The buffer manager answers -1 for a file it could not load.
    if (soundId == -1) return SN_SOUND_ENGINE_MUTE_SENTINEL;
    return soundEngine_->playSound(soundId, kEffectsGroup, pitch, pan, gain, false);
}

void SimpleAudioEngine::stopEffect(ALuint soundId) {
    if (soundEngine_) soundEngine_->stopSound(soundId);
}

void SimpleAudioEngine::preloadEffect(const std::string& filePath) {
    if (bufferManager_) bufferManager_->bufferForFile(filePath, true);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
    if (bufferManager_) bufferManager_->releaseBufferForFile(filePath);
}

SNSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    if (!bufferManager_ || !soundEngine_) return nullptr;
    int soundId = bufferManager_->bufferForFile(filePath, true);
    if (soundId == -1) return nullptr;
    return soundEngine_->soundSourceForSound(soundId, kEffectsGroup);
}

// --- Switches and volumes ---

void SimpleAudioEngine::setMute(bool muteValue) {
    // An unchanged value returns early, so the manager is told only of real changes. The flag is
    // kept even when no manager exists.
    if (muteValue == mute_) return;
    mute_ = muteValue;
    if (am) am->setMute(muteValue);
}

void SimpleAudioEngine::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (am) am->setEnabled(enabledValue);
}

float SimpleAudioEngine::backgroundMusicVolume() {
    // Answers 0 when the manager or its music channel is missing.
    return am && am->backgroundMusic() ? am->backgroundMusic()->volume() : 0.0f;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    if (am && am->backgroundMusic()) am->backgroundMusic()->setVolume(volume);
}

// Answers 0 when end has cleared the sound engine.
float SimpleAudioEngine::effectsVolume() { return soundEngine_ ? soundEngine_->masterGain() : 0.0f; }

void SimpleAudioEngine::setEffectsVolume(float volume) {
    if (soundEngine_) soundEngine_->setMasterGain(volume);
}
