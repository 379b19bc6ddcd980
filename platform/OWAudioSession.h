// The device's audio session: the category that decides how the application's
// sound mixes with other audio, whether other audio is playing, activation
// (which the device may refuse), the current output route, and interruptions
// (a phone call, an alarm) reported to a delegate.
//
// There is no phone on a desktop, so everything the device would decide is
// state that the platform glue (or a test) scripts: other audio playing, the
// route, how many activations to refuse, and when interruptions begin and end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "OWObject.h"

// The categories (the names are the device's own).
extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;
extern const char* const AVAudioSessionCategoryRecord;
extern const char* const AVAudioSessionCategoryPlayAndRecord;
extern const char* const AVAudioSessionCategoryAudioProcessing;

// Flag given with the end of an interruption: playback should resume.
constexpr unsigned AVAudioSessionInterruptionFlags_ShouldResume = 1;

// The session's delegate (not retained). The session reports the end of an
// interruption with its flags; a delegate that does not look at flags keeps
// the default, which forwards to endInterruption().
class OWAudioSessionDelegate {
public:
    virtual ~OWAudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruption() {}
    virtual void endInterruptionWithFlags(unsigned flags) {
        (void)flags;
        endInterruption();
    }
};

// Players that the device pauses during an interruption (the music player);
// not retained. See OWAudioSession::beginInterruption for the order.
class OWAudioSessionInterruptionListener {
public:
    virtual ~OWAudioSessionInterruptionListener() = default;
    virtual void sessionInterruptionBegan() = 0;
    virtual void sessionInterruptionEnded(unsigned flags) = 0;
};

class OWAudioSession : public OWObject {
public:
    // The one session of the process.
    static OWAudioSession* sharedInstance();

    // Not retained.
    OWAudioSessionDelegate* delegate() const;
    void setDelegate(OWAudioSessionDelegate* delegate);

    // Answers false (and keeps the old category) for a name that is not one
    // of the categories above, or while a test makes category changes fail.
    bool setCategory(const std::string& category, std::string* error = nullptr);
    std::string category() const;

    // Activation may be refused (another application holds the audio, or a
    // test scripted refusals); deactivation always succeeds.
    bool setActive(bool active, std::string* error = nullptr);
    bool isActive() const;

    // Whether another application is playing audio.
    bool isOtherAudioPlaying() const;
    // The current output route name ("Speaker", "Headphone"); empty when the
    // device has none (a muted device reports no route).
    std::string currentRoute() const;

    // Interruptions, as the device reports them. beginInterruption makes the
    // session inactive, tells the listeners (who pause), then the delegate.
    // endInterruption tells the delegate, then the listeners. Both run on the
    // calling thread (the main thread in the application). A begin while an
    // interruption is already on, or an end without one, reports nothing.
    void beginInterruption();
    void endInterruption(unsigned flags);
    bool isInterrupted() const;

    // A removed listener is not called again. Removal waits while another
    // thread is inside a call to that listener, so a listener may remove
    // itself in its destructor on any thread (and from inside its own call).
    void addInterruptionListener(OWAudioSessionInterruptionListener* listener);
    void removeInterruptionListener(OWAudioSessionInterruptionListener* listener);

    // --- Scripting of the device's side (platform glue and tests) ---
    void setOtherAudioPlaying(bool playing);
    void setCurrentRoute(const std::string& route);
    // The next `count` activations are refused; -1 refuses every one.
    void setRefusedActivations(int count);
    void setCategoryChangesFail(bool fail);
    // Activation requests seen (refused ones included) since the last reset.
    int activationAttempts() const;
    // Back to the state of a fresh device: category SoloAmbient, inactive,
    // no other audio, route "Speaker", nothing refused, no interruption, no
    // delegate, no listeners.
    void reset();

private:
    OWAudioSession() = default;
    // Calls each listener of `ls` still registered, one at a time.
    template <class Call>
    void tellListeners(const std::vector<OWAudioSessionInterruptionListener*>& ls, Call call);

    mutable std::mutex mutex_;
    OWAudioSessionDelegate* delegate_ = nullptr;
    std::vector<OWAudioSessionInterruptionListener*> listeners_;
    // Listener calls under way, with the thread making each.
    std::vector<std::pair<OWAudioSessionInterruptionListener*, std::thread::id>> calling_;
    std::condition_variable callDone_;
    std::string category_ = AVAudioSessionCategorySoloAmbient;
    std::string route_ = "Speaker";
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    bool interrupted_ = false;
    bool categoryChangesFail_ = false;
    int refusedActivations_ = 0;
    int activationAttempts_ = 0;
};
