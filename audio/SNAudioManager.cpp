/*
 * Holds the single shared manager and its class-wide settings in file-level globals guarded by one
 * recursive lock, and implements the instance: session category from mode, two music channels, the
 * sound engine, resign and activation handling, and recovery after interruptions. sharedManager
 * builds on demand; initAsynchronously sets state 1 and runs that same build on a background
 * thread; end waits for such builds before releasing. Instance flags such as _mute, _resigned and
 * _interrupted are not under the lock; only the engine maker and retry sleeper are copied out
 * under it before being called.
 */
#include "SNAudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "OWNotificationCenter.h"
#include "SNAsynchInitialiser.h"
#include "SNConfig.h"

namespace {

// The class-level state, under the class lock. The lock is recursive so that
// an observer of "kSNN_AudioManagerInitialised" (called on the building
// thread, inside the build) may ask for the manager.
std::recursive_mutex& classLock() {
    // Allocated and never freed, so the lock is not destroyed during static destruction while
    // other threads may still take it.
    static auto* m = new std::recursive_mutex();
    return *m;
}
SNAudioManager* gSharedManager = nullptr;  // owned
// Atomic so sharedManagerState() reads it without taking the lock.
std::atomic<int> gState{kSNAMStateUninitialised};
int gConfiguredMode = 0;
// Tells "mode 0 configured" apart from "nothing configured", since 0 is a valid mode.
bool gModeConfigured = false;
std::function<SNSoundEngine*()> gEngineMaker;
std::function<void(double)> gRetrySleeper;

// Up to 10 more activation attempts half a second apart, at most about 5 seconds after the first
// refusal.
constexpr int kActivationRetries = 10;
constexpr double kActivationRetryWait = 0.5;

// OpenAL error state belongs to the current context, so it is only read while one is current.
void clearAlError() {
    if (alcGetCurrentContext()) alGetError();
}

}  // namespace

// --- Class operations ---

SNAudioManager* SNAudioManager::sharedManager() {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    // A later caller, or a reentrant one from the initialised notification on the same thread,
    // gets the existing manager.
    if (gSharedManager) return gSharedManager;
    if (!gModeConfigured) gConfiguredMode = 2;
    auto* manager = new SNAudioManager();
    manager->init(gConfiguredMode);
    // The global is set before the notification is posted, so an observer that calls
    // sharedManager() gets this manager instead of building another; the recursive lock allows
    // that call on this thread.
    gSharedManager = manager;
    // The state becomes 2 whether the build came from initAsynchronously or from a direct call.
    gState = kSNAMStateInitialised;
    OWNotificationCenter::defaultCenter()->postNotificationName(kSNN_AudioManagerInitialised);
    return gSharedManager;
}

int SNAudioManager::sharedManagerState() { return gState.load(); }

void SNAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    // Only from state 0: a second call, or one after a direct build, does nothing; end() leaves
    // the state as it is, so no new background build starts until _resetClassState().
    if (gState.load() != kSNAMStateUninitialised) return;
    gState = kSNAMStateInitialising;
    configure(mode);
    auto* op = new SNAsynchInitialiser();
    op->start();
    // start() took its own reference, so after this release the running thread holds the only one.
    op->release();
}

void SNAudioManager::configure(int mode) {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    gConfiguredMode = mode;
    gModeConfigured = true;
}

void SNAudioManager::end() {
    // A background build still running would make a manager right after this
    // one is gone; let it finish first.
    SNAsynchInitialiser::waitUntilAllFinished();
    // The pointer is taken and cleared under the lock but released outside it, so the manager's
    // destructor runs without holding the class lock.
    SNAudioManager* manager;
    {
        std::lock_guard<std::recursive_mutex> lk(classLock());
        manager = gSharedManager;
        gSharedManager = nullptr;
    }
    if (manager) manager->release();
}

SNAudioManager* SNAudioManager::existingManager() {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    return gSharedManager;
}

void SNAudioManager::setSoundEngineMaker(std::function<SNSoundEngine*()> maker) {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    gEngineMaker = std::move(maker);
}

void SNAudioManager::setRetrySleeper(std::function<void(double)> sleeper) {
    std::lock_guard<std::recursive_mutex> lk(classLock());
    gRetrySleeper = std::move(sleeper);
}

void SNAudioManager::_resetClassState() {
    // Waits before taking the lock: a running build needs the lock inside sharedManager(), so
    // joining it while holding the lock would never return.
    SNAsynchInitialiser::waitUntilAllFinished();
    std::lock_guard<std::recursive_mutex> lk(classLock());
    gState = kSNAMStateUninitialised;
    gConfiguredMode = 0;
    gModeConfigured = false;
}

// --- Life ---

bool SNAudioManager::init(int mode) {
    // Becoming the session's delegate routes interruptions here; the destructor clears the
    // delegate only if it is still this manager.
    OWAudioSession::sharedInstance()->setDelegate(this);
    _mode = mode;
    backgroundMusicCompletionSelector = nullptr;
    backgroundMusicCompletionListener = nullptr;
    _isObservingAppEvents = false;
    _mute = false;
    _resigned = false;
    _interrupted = false;
    enabled_ = true;
    // Chooses the category and willPlayBackgroundMusic_ before any channel exists.
    setMode(mode);

    std::function<SNSoundEngine*()> maker;
    {
        std::lock_guard<std::recursive_mutex> lk(classLock());
        // Copied under the lock and called after it is dropped, so a concurrent
        // setSoundEngineMaker cannot replace the function while it runs.
        maker = gEngineMaker;
    }
    // The maker's engine is adopted, so it must hand over one reference; a maker that answers null
    // falls back to an engine built here.
    SNSoundEngine* engine = maker ? maker() : nullptr;
    if (!engine) {
        engine = new SNSoundEngine();
        engine->init();
    }
    soundEngine_ = OWRef<SNSoundEngine>::adopt(engine);

    // Channel 0 is flagged as background music and becomes backgroundMusic_; channel 1 is a plain
    // long-audio channel.
    for (int i = 0; i < 2; ++i) {
        auto* channel = new SNLongAudioSource();
        channel->init();
        channel->setBackgroundMusic(i == 0);
        audioSourceChannels[i] = OWRef<SNLongAudioSource>::adopt(channel);
    }
    // backgroundMusic_ is a raw alias kept alive by the array's reference; the destructor nulls it
    // before dropping the array.
    backgroundMusic_ = audioSourceChannels[0].get();
    backgroundMusic_->setDelegate(this);

    OWNotificationCenter::defaultCenter()->addObserver(this, owCallFuncO(SNAudioManager::badAlContextHandler),
                                                       kSNN_BadAlContext);
    return true;
}

SNAudioManager::~SNAudioManager() {
    // Every channel is stopped before the engine may take its OpenAL context
    // away, so that no music worker is still feeding a source then.
    stopBackgroundMusic();
    for (auto& channel : audioSourceChannels) {
        if (channel) channel->stop();
    }
    soundEngine_ = nullptr;
    OWNotificationCenter::defaultCenter()->removeObserver(this);
    auto* session = OWAudioSession::sharedInstance();
    if (session->delegate() == this) session->setDelegate(nullptr);
    // The session is deactivated even when another delegate has taken it over.
    audioSessionSetActive(false);
    backgroundMusic_ = nullptr;
    // Delegates are cleared before the references go, so a channel kept alive elsewhere cannot
    // call back into the manager being destroyed.
    for (auto& channel : audioSourceChannels) {
        if (channel) channel->setDelegate(nullptr);
        channel = nullptr;
    }
}

// --- Session ---

bool SNAudioManager::audioSessionSetActive(bool active) {
    return OWAudioSession::sharedInstance()->setActive(active);
}

bool SNAudioManager::audioSessionSetCategory(const std::string& category) {
    return OWAudioSession::sharedInstance()->setCategory(category);
}

bool SNAudioManager::isOtherAudioPlaying() { return OWAudioSession::sharedInstance()->isOtherAudioPlaying(); }

void SNAudioManager::setMode(int mode) {
    _mode = mode;
    const char* category;
    bool music;
    // Example: mode 2 while another app plays music gives Ambient and no music; the same mode
    // applied again after that music stops gives SoloAmbient with music.
    switch (mode) {
        case 0: category = AVAudioSessionCategoryAmbient; music = false; break;
        case 1: category = AVAudioSessionCategorySoloAmbient; music = true; break;
        case 3: category = AVAudioSessionCategoryPlayback; music = true; break;
        case 4: category = AVAudioSessionCategoryPlayAndRecord; music = true; break;
        default:
            // Mode 2 and unknown modes: give way to other audio playing now.
            if (isOtherAudioPlaying()) {
                category = AVAudioSessionCategoryAmbient;
                music = false;
            } else {
                category = AVAudioSessionCategorySoloAmbient;
                music = true;
            }
            break;
    }
    willPlayBackgroundMusic_ = music;
    _audioSessionCategory = category;
    audioSessionSetCategory(_audioSessionCategory);  // a refusal changes nothing here
}

void SNAudioManager::badAlContextHandler(OWObject*) {
    // Acts only while marked interrupted and with no current context; otherwise the notification
    // is ignored, so it never starts a resume outside an interruption.
    if (_interrupted && !alcGetCurrentContext()) audioSessionResumed();
}

// --- Channels ---

SNLongAudioSource* SNAudioManager::audioSourceForChannel(int channel) {
    if (channel < 0 || channel > 1) return nullptr;
    return audioSourceChannels[channel].get();
}

SNLongAudioSource* SNAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    SNLongAudioSource* source = audioSourceForChannel(channel);
    // An out-of-range channel gives nullptr and loads nothing.
    if (source) source->load(filePath);
    return source;
}

bool SNAudioManager::isBackgroundMusicPlaying() { return backgroundMusic_ && backgroundMusic_->isPlaying(); }

bool SNAudioManager::isDeviceMuted() { return OWAudioSession::sharedInstance()->currentRoute().empty(); }

void SNAudioManager::setMute(bool muteValue) {
    // An unchanged value returns early without touching the engine or the channels; setEnabled
    // below follows the same rule.
    if (muteValue == _mute) return;
    _mute = muteValue;
    if (soundEngine_) soundEngine_->setMute(muteValue);
    for (auto& channel : audioSourceChannels) {
        if (channel) channel->setMute(muteValue);
    }
}

void SNAudioManager::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (soundEngine_) soundEngine_->setEnabled(enabledValue);
    for (auto& channel : audioSourceChannels) {
        if (channel) channel->setEnabled(enabledValue);
    }
}

// --- Music on channel 0 ---

void SNAudioManager::preloadBackgroundMusic(const std::string& filePath) {
    if (backgroundMusic_) backgroundMusic_->load(filePath);
}

void SNAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    if (!backgroundMusic_) return;
    backgroundMusic_->load(filePath);
    if (willPlayBackgroundMusic() && !_mute) {
        // A loop count of -1 repeats until stopped; 0 plays the file once.
        backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
        backgroundMusic_->play();
    }
}

void SNAudioManager::stopBackgroundMusic() {
    if (backgroundMusic_) backgroundMusic_->stop();
}

void SNAudioManager::pauseBackgroundMusic() {
    if (backgroundMusic_) backgroundMusic_->pause();
}

void SNAudioManager::resumeBackgroundMusic() {
    // Same conditions as playBackgroundMusic, so a muted manager or a category without music
    // leaves the track paused.
    if (backgroundMusic_ && willPlayBackgroundMusic() && !_mute) backgroundMusic_->resume();
}

void SNAudioManager::rewindBackgroundMusic() {
    if (backgroundMusic_) backgroundMusic_->rewind();
}

void SNAudioManager::setBackgroundMusicCompletionListener(OWObject* listener, OWSelectorCallFunc selector) {
    backgroundMusicCompletionListener = listener;
    backgroundMusicCompletionSelector = selector;
}

void SNAudioManager::snAudioSourceDidFinishPlaying(SNLongAudioSource*) {
    // Both the listener and the selector must be set; only channel 0 has this manager as its
    // delegate, so only its finish arrives here.
    if (backgroundMusicCompletionSelector && backgroundMusicCompletionListener) {
        (backgroundMusicCompletionListener->*backgroundMusicCompletionSelector)();
    }
}

// --- Application events ---

void SNAudioManager::setResignBehavior(int resignBehavior, bool autoHandle) {
    _resignBehavior = resignBehavior;
    // _isObservingAppEvents is never reset, so a later call with autoHandle false keeps the
    // observers, and a repeated true does not add them twice.
    if (autoHandle && !_isObservingAppEvents) {
        auto* center = OWNotificationCenter::defaultCenter();
        // The casts pick the one-argument overload of the overloaded handler name.
        center->addObserver(this,
                            static_cast<OWSelectorCallFuncO>(
                                static_cast<void (SNAudioManager::*)(OWObject*)>(&SNAudioManager::applicationWillResignActive)),
                            UIApplicationWillResignActiveNotification);
        center->addObserver(this,
                            static_cast<OWSelectorCallFuncO>(
                                static_cast<void (SNAudioManager::*)(OWObject*)>(&SNAudioManager::applicationDidBecomeActive)),
                            UIApplicationDidBecomeActiveNotification);
        center->addObserver(this, owCallFuncO(SNAudioManager::applicationWillTerminate),
                            UIApplicationWillTerminateNotification);
        _isObservingAppEvents = true;
    }
}

void SNAudioManager::applicationWillResignActive() {
    // _resigned lets applicationDidBecomeActive ignore an activation that no resign came before.
    _resigned = true;
    // Other audio may play while the application is inactive.
    audioSessionSetCategory(AVAudioSessionCategoryAmbient);
    switch (_resignBehavior) {
        case kSNAMResignBehaviorRememberAndStop:
            // A mark left by an earlier resign (music was not allowed back
            // then) stays until an activation where music may play.
            for (auto& channel : audioSourceChannels) {
                if (!channel) continue;
                // The mark is computed before stop() and written after it, so whatever stop() does
                // to systemPaused, the saved value survives.
                const bool mark = channel->isPlaying() || channel->systemPaused;
                channel->stop();
                channel->systemPaused = mark;
            }
            break;
        case kSNAMResignBehaviorStop:
            for (auto& channel : audioSourceChannels) {
                if (channel) channel->stop();
            }
            break;
        // Any other behaviour, including the default 0, only switches the category.
        default:
            break;
    }
}

void SNAudioManager::applicationWillResignActive(OWObject*) { applicationWillResignActive(); }

void SNAudioManager::applicationDidBecomeActive() {
    if (!_resigned) return;
    _resigned = false;
    // Reapplies the category that resign changed to Ambient; for mode 2 it rechecks other audio,
    // which decides whether music may come back.
    setMode(_mode);
    // When music is not allowed now, the marks stay set for a later activation.
    if (_resignBehavior == kSNAMResignBehaviorRememberAndStop && willPlayBackgroundMusic()) {
        for (auto& channel : audioSourceChannels) {
            if (channel && channel->systemPaused) {
                channel->resume();
                channel->systemPaused = false;
            }
        }
    }
}

void SNAudioManager::applicationDidBecomeActive(OWObject*) { applicationDidBecomeActive(); }

void SNAudioManager::applicationWillTerminate(OWObject*) { stopBackgroundMusic(); }

// --- Interruptions ---

void SNAudioManager::beginInterruption() { audioSessionInterrupted(); }

void SNAudioManager::endInterruption() { audioSessionResumed(); }

void SNAudioManager::endInterruptionWithFlags(unsigned flags) {
    // Any other flags value, including 0, leaves the manager interrupted until endInterruption or
    // badAlContextHandler resumes it.
    if (flags == AVAudioSessionInterruptionFlags_ShouldResume) audioSessionResumed();
}

void SNAudioManager::audioSessionInterrupted() {
    // The flag makes repeated calls no-ops and tells audioSessionResumed and badAlContextHandler
    // there is something to undo.
    if (_interrupted) return;
    _interrupted = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext()) {
        // The pending error is read and discarded while the context is still current, so it does
        // not show up after the context returns.
        alGetError();
        // Only detaches the context; the engine keeps it, and audioSessionResumed makes it current
        // again.
        alcMakeContextCurrent(nullptr);
    }
}

void SNAudioManager::audioSessionResumed() {
    if (!_interrupted) return;
    _interrupted = false;
    // One try, then up to 10 more spaced by the sleeper, stopping at the first success; e.g.
    // success on the third retry comes after 1.5 s of waiting.
    if (!audioSessionSetActive(true)) {
        std::function<void(double)> sleeper;
        {
            std::lock_guard<std::recursive_mutex> lk(classLock());
            // Copied under the lock and called after unlocking, so a slow sleeper never holds the
            // class lock.
            sleeper = gRetrySleeper;
        }
        for (int i = 0; i < kActivationRetries; ++i) {
            if (sleeper) {
                sleeper(kActivationRetryWait);
            } else {
                std::this_thread::sleep_for(std::chrono::duration<double>(kActivationRetryWait));
            }
            if (audioSessionSetActive(true)) break;
        }
    }
    // The context comes back whether or not the session did.
    if (!alcGetCurrentContext() && soundEngine_ && soundEngine_->openALContext()) {
        alcMakeContextCurrent(soundEngine_->openALContext());
        clearAlError();
    }
}
