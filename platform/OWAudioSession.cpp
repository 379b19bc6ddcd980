/*
 * A single process-wide audio session whose state sits behind one mutex: the scripting setters
 * write it, the getters read it, and each call holds the lock only for its own step. The two
 * interruption calls flip the state and copy the delegate and listener list under the lock, then
 * make their calls with it released, so a listener or delegate may call back into the session.
 * tellListeners records each listener call in progress in calling_ and signals callDone_ when it
 * ends, which lets removeInterruptionListener wait until no other thread is still inside that
 * listener.
 */
#include "OWAudioSession.h"

#include <algorithm>

const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
const char* const AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
const char* const AVAudioSessionCategoryAudioProcessing = "AVAudioSessionCategoryAudioProcessing";

namespace {

// Compares text, not pointers, so any string equal to one of the category names passes.
bool knownCategory(const std::string& c) {
    for (const char* k : {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                          AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                          AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryAudioProcessing}) {
        if (c == k) return true;
    }
    return false;
}

}  // namespace

// The function-local static is created once, even when the first calls race on several threads.
OWAudioSession* OWAudioSession::sharedInstance() {
    // Lives for the whole process; never released.
    static OWAudioSession* session = new OWAudioSession();
    return session;
}

OWAudioSessionDelegate* OWAudioSession::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}

void OWAudioSession::setDelegate(OWAudioSessionDelegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = delegate;
}

// An unknown name is reported before a scripted failure; in both cases category_ keeps its old
// value, and the message is written only when error is not null.
bool OWAudioSession::setCategory(const std::string& category, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!knownCategory(category)) {
        if (error) *error = "unknown audio session category \"" + category + "\"";
        return false;
    }
    if (categoryChangesFail_) {
        if (error) *error = "the audio session refused the category change";
        return false;
    }
    category_ = category;
    return true;
}

std::string OWAudioSession::category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

// Deactivation neither counts as an attempt nor uses up a refusal. With setRefusedActivations(2),
// the first two activations are refused (the count goes 2, 1, 0) and the third succeeds, so
// activationAttempts() answers 3; with -1 the count is never lowered, so every activation is
// refused.
bool OWAudioSession::setActive(bool active, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active) {
        active_ = false;
        return true;
    }
    ++activationAttempts_;
    if (refusedActivations_ != 0) {
        if (refusedActivations_ > 0) --refusedActivations_;
        if (error) *error = "the audio session refused to become active";
        return false;
    }
    active_ = true;
    return true;
}

bool OWAudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool OWAudioSession::isOtherAudioPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return otherAudioPlaying_;
}

std::string OWAudioSession::currentRoute() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return route_;
}

void OWAudioSession::beginInterruption() {
    // The flags and copies are taken under the lock, and the calls are made after it is released,
    // so a callee may use the session without deadlocking on its non-recursive mutex.
    OWAudioSessionDelegate* d;
    std::vector<OWAudioSessionInterruptionListener*> ls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (interrupted_) return;
        interrupted_ = true;
        active_ = false;
        d = delegate_;
        ls = listeners_;
    }
    // Players pause while the application still has its OpenAL context.
    tellListeners(ls, [](OWAudioSessionInterruptionListener* l) { l->sessionInterruptionBegan(); });
    if (d) d->beginInterruption();
}

// The order here is the reverse of beginInterruption's.
void OWAudioSession::endInterruption(unsigned flags) {
    OWAudioSessionDelegate* d;
    std::vector<OWAudioSessionInterruptionListener*> ls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!interrupted_) return;
        interrupted_ = false;
        d = delegate_;
        ls = listeners_;
    }
    // The delegate reactivates the session and the OpenAL context before the
    // players are told that they may play again.
    if (d) d->endInterruptionWithFlags(flags);
    tellListeners(ls, [flags](OWAudioSessionInterruptionListener* l) { l->sessionInterruptionEnded(flags); });
}

template <class Call>
void OWAudioSession::tellListeners(const std::vector<OWAudioSessionInterruptionListener*>& ls, Call call) {
    // The thread is recorded so that a listener removing itself during its own call does not wait
    // for itself.
    const std::thread::id me = std::this_thread::get_id();
    for (auto* l : ls) {
        {
            // A listener may have gone away since the list was copied.
            std::lock_guard<std::mutex> lock(mutex_);
            // Checking and recording under the same lock means a later removal either stops this
            // call or sees it recorded and waits for it.
            if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
            calling_.emplace_back(l, me);
        }
        call(l);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only this thread's entry is erased; entries for the same listener on other threads
            // stay.
            calling_.erase(std::find(calling_.begin(), calling_.end(), std::make_pair(l, me)));
        }
        // Wakes removers waiting in removeInterruptionListener, who recheck calling_.
        callDone_.notify_all();
    }
}

bool OWAudioSession::isInterrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

// A null or already registered listener is ignored, so each listener is called at most once per
// interruption change.
void OWAudioSession::addInterruptionListener(OWAudioSessionInterruptionListener* listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void OWAudioSession::removeInterruptionListener(OWAudioSessionInterruptionListener* listener) {
    std::unique_lock<std::mutex> lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    // Calls already under way on other threads finish first; one on this
    // thread is the caller itself.
    const std::thread::id me = std::this_thread::get_id();
    // The wait releases the mutex while it sleeps. Once it returns the listener is out of
    // listeners_, so tellListeners' recheck skips it from then on.
    callDone_.wait(lock, [&] {
        return std::none_of(calling_.begin(), calling_.end(),
                            [&](const auto& c) { return c.first == listener && c.second != me; });
    });
}

void OWAudioSession::setOtherAudioPlaying(bool playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherAudioPlaying_ = playing;
}

void OWAudioSession::setCurrentRoute(const std::string& route) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_ = route;
}

// Every negative count becomes -1 (refuse all); 0 refuses none.
void OWAudioSession::setRefusedActivations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusedActivations_ = count < 0 ? -1 : count;
}

void OWAudioSession::setCategoryChangesFail(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    categoryChangesFail_ = fail;
}

int OWAudioSession::activationAttempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activationAttempts_;
}

void OWAudioSession::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = nullptr;
    listeners_.clear();
    category_ = AVAudioSessionCategorySoloAmbient;
    route_ = "Speaker";
    active_ = false;
    otherAudioPlaying_ = false;
    interrupted_ = false;
    categoryChangesFail_ = false;
    refusedActivations_ = 0;
    activationAttempts_ = 0;
}
