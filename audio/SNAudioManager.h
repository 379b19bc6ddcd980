// The one object through which the program reaches audio. It owns the sound
// engine (effects), picks the audio-session category from a mode, plays music
// on two long-audio channels (channel 0 is the music channel), follows the
// application's resign and activation events, and brings audio back after an
// interruption or after OpenAL lost its context.
//
// Modes and what setMode() makes of them:
//   0        Ambient                                   no music
//   1        SoloAmbient                               music
//   2 (and any value other than 0, 1, 3, 4)
//            Ambient when other audio plays (no music), else SoloAmbient (music)
//   3        Playback                                  music
//   4        PlayAndRecord                             music
// Mode 2 is the default of a manager built without a configured mode.
//
// It is built once, usually in the background (initAsynchronously); whichever
// thread asks for sharedManager() first while none exists builds it, and
// there is only ever one. "kSNN_AudioManagerInitialised" is posted on the
// building thread right after the build.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "OWApplication.h"
#include "OWAudioSession.h"
#include "OWObject.h"
#include "SNLongAudioSource.h"
#include "SNSoundEngine.h"

// The application events the manager follows once asked to handle them
// itself are OWApplication's notifications (OWApplication.h).

// Build states answered by sharedManagerState().
enum : int {
    kSNAMStateUninitialised = 0,
    kSNAMStateInitialising = 1,
    kSNAMStateInitialised = 2,
};

// Resign behaviours.
enum : int {
    kSNAMResignBehaviorRememberAndStop = 1,
    kSNAMResignBehaviorStop = 2,
};

class SNAudioManager : public OWObject,
                       public SNLongAudioSourceDelegate,
                       public SNAudioInterruptProtocol,
                       public OWAudioSessionDelegate {
public:
    // --- Class operations ---
    // The one manager, built on the first call (with the configured mode,
    // else mode 2). Callable from any thread.
    static SNAudioManager* sharedManager();
    // 0 not built, 1 being built in the background, 2 built.
    static int sharedManagerState();
    // Starts the background build with that mode; nothing unless the state is 0.
    static void initAsynchronously(int mode);
    // The mode for the next build.
    static void configure(int mode);
    // Releases the shared manager and forgets it (the build state stays).
    // Waits first for a background build that is still running.
    static void end();
    // The shared manager when it exists; never builds one.
    static SNAudioManager* existingManager();

    // Makes the sound engine of the next build (+1), in place of an engine on
    // the default device; tests run the manager on a loopback device. Empty
    // restores the default.
    static void setSoundEngineMaker(std::function<SNSoundEngine*()> maker);
    // How the session-activation retries wait (default: sleep the thread).
    static void setRetrySleeper(std::function<void(double seconds)> sleeper);
    // Build state and configured mode back to "never built" (tests).
    static void _resetClassState();

    SNAudioManager() = default;
    ~SNAudioManager() override;
    std::string className() const override { return "SNAudioManager"; }

    // --- Session ---
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    bool isOtherAudioPlaying();

    void setMode(int mode);
    int mode() const { return _mode; }
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    // On "kSNN_BadAlContext": ends a marked interruption when no context is current.
    void badAlContextHandler(OWObject* notification);
    bool init(int mode);

    // --- Channels ---
    // Channel 0 or 1; nullptr for any other.
    SNLongAudioSource* audioSourceForChannel(int channel);
    SNLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);
    bool isBackgroundMusicPlaying();
    // No output route (or an empty one) counts as muted.
    bool isDeviceMuted();

    bool mute() override { return _mute; }
    void setMute(bool muteValue) override;
    bool enabled() override { return enabled_; }
    void setEnabled(bool enabledValue) override;

    // --- Music on channel 0 ---
    SNLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
    void preloadBackgroundMusic(const std::string& filePath);
    // Loads the file; plays it only when the category lets music play and the
    // manager is not muted (loop: repeat until stopped).
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // The selector (no argument) is sent to the listener (not retained) when
    // channel 0 finishes playing.
    void setBackgroundMusicCompletionListener(OWObject* listener, OWSelectorCallFunc selector);

    // --- Application events ---
    // The behaviour is stored every time; the first call with autoHandle
    // starts observing the three application notifications.
    void setResignBehavior(int resignBehavior, bool autoHandle);
    int resignBehavior() const { return _resignBehavior; }
    void applicationWillResignActive();
    void applicationWillResignActive(OWObject* notification);
    void applicationDidBecomeActive();
    void applicationDidBecomeActive(OWObject* notification);
    void applicationWillTerminate(OWObject* notification);

    // Channel 0 finished.
    void snAudioSourceDidFinishPlaying(SNLongAudioSource* audioSource) override;

    // --- Interruptions (the session's delegate) ---
    void beginInterruption() override;
    void endInterruption() override;
    // Ends the interruption only for the flag "playback should resume".
    void endInterruptionWithFlags(unsigned flags) override;
    void audioSessionInterrupted();
    void audioSessionResumed();
    bool interrupted() const { return _interrupted; }
    bool resigned() const { return _resigned; }

    SNSoundEngine* soundEngine() const { return soundEngine_.get(); }
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_.load(); }

private:
    OWRef<SNSoundEngine> soundEngine_;
    SNLongAudioSource* backgroundMusic_ = nullptr;  // channel 0, held by the channel array
    OWRef<SNLongAudioSource> audioSourceChannels[2];
    std::string _audioSessionCategory;
    int _mode = 0;
    OWSelectorCallFunc backgroundMusicCompletionSelector = nullptr;
    OWObject* backgroundMusicCompletionListener = nullptr;  // not retained
    std::atomic<bool> willPlayBackgroundMusic_{false};
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool enabled_ = true;
    bool _isObservingAppEvents = false;
    int _resignBehavior = 0;
};
