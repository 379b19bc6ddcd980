/*
 * Carries out the rating prompt's class operations. Each entry point counts a use on a detached
 * thread under one lock, tests the stored conditions and checks reachability, then hands the alert
 * to the main thread, which tests again before showing it. All counts and dates live in user
 * defaults. A process-wide Shared block holds the locks, the replaceable clock, the singleton
 * pointer and the counters of running jobs that waitForEntryCalls and waitForNetworkChecks wait
 * on. count must run with countMutex held, and the alert methods run on the main thread.
 */
#include "Quillhaven.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <memory>

#include "OWApplication.h"
#include "OWHTTPClient.h"
#include "OWLocalizedStrings.h"
#include "OWNotificationCenter.h"
#include "OWReachability.h"
#include "OWRunLoop.h"
#include "OWSettings.h"
#include "DGOpenLink.h"
#include "OWUserDefaults.h"
#include "UIDevice.h"

namespace {

// State shared with detached threads. Made once and never destroyed, so a
// thread still running while the process exits finds it intact.
struct Shared {
    // Serialises every read-modify-write of the prompt's keys: without it two
    // overlapping entry calls read the same count and one increment is lost.
    std::mutex countMutex;

    // Guards the replaceable clock: setClock writes it and now copies it under this lock.
    std::mutex clockMutex;
    Quillhaven::Clock clock;

    // Guards both running-job counters, and is the mutex the idle condition waits with.
    std::mutex idleMutex;
    std::condition_variable idle;
    // Entry calls under way, on a thread or run inline. It is raised before the thread starts, so
    // a waiter cannot miss a job that has not begun.
    int entryCalls = 0;
    int networkChecks = 0;

    // Taken only while the singleton is first made, so two first callers create one instance and
    // register one observer.
    std::mutex instanceMutex;
    std::atomic<Quillhaven*> instance{nullptr};
};

Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

// Seconds since the system clock's epoch, as a double; used when no test clock is set.
double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool isDecimal(const std::string& s) {
    // Accepts 1 to 19 ASCII digits only: "", "12a", a sign, a space or a 20-digit string all fail.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Counts a running job up on creation and down (waking the waiters) when it goes.
class IdleCount {
public:
    // `counter` selects which Shared counter this job counts in, entryCalls or networkChecks.
    explicit IdleCount(int Shared::*counter) : counter_(counter) {
        std::lock_guard<std::mutex> lock(shared().idleMutex);
        ++(shared().*counter_);
    }
    // Runs when the last shared_ptr holding this job goes, so the count drops only after the job's
    // work has released it.
    ~IdleCount() {
        std::lock_guard<std::mutex> lock(shared().idleMutex);
        --(shared().*counter_);
        shared().idle.notify_all();
    }
    IdleCount(const IdleCount&) = delete;
    IdleCount& operator=(const IdleCount&) = delete;

private:
    int Shared::*counter_;
};

bool waitForZero(int Shared::*counter, double maxSeconds) {
    std::unique_lock<std::mutex> lock(shared().idleMutex);
    // The predicate is checked first, so this returns true at once when nothing runs; otherwise
    // true if the count reached zero within maxSeconds, false on timeout.
    return shared().idle.wait_for(lock, std::chrono::duration<double>(maxSeconds),
                                  [counter] { return shared().*counter == 0; });
}

}  // namespace

// ---------------------------------------------------------------- class operations

Quillhaven* Quillhaven::sharedInstance() {
    Shared& s = shared();
    // Fast path: the acquire load pairs with the release store below, so a caller that sees the
    // pointer also sees the observer registration made before it.
    if (Quillhaven* q = s.instance.load(std::memory_order_acquire)) return q;
    std::lock_guard<std::mutex> lock(s.instanceMutex);
    // Checked again under the lock, since another caller may have made the instance between the
    // first load and taking the lock.
    if (Quillhaven* q = s.instance.load(std::memory_order_relaxed)) return q;
    Quillhaven* q = new Quillhaven;  // lives as long as the process
    // Registered once, before the instance is published, so every instance handed out already
    // follows resignation.
    OWNotificationCenter::defaultCenter()->addObserverForName(UIApplicationWillResignActiveNotification, nullptr,
                                                              [](OWNotification*) { appWillResignActive(); });
    s.instance.store(q, std::memory_order_release);
    return q;
}

void Quillhaven::startEntryCall(bool significantEvent, bool canPromptForRating) {
    Quillhaven* q = sharedInstance();
    // Counted before the thread exists and held by the thread's lambda, so waitForEntryCalls sees
    // the job from now until that lambda is destroyed.
    auto job = std::make_shared<IdleCount>(&Shared::entryCalls);
    try {
        std::thread([q, job, significantEvent, canPromptForRating] {
            OWAutoreleasePool pool;
            q->runEntryCall(significantEvent, canPromptForRating);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: count here rather than lose the use.
        std::fprintf(stderr, "Quillhaven: no thread for the count (%s); counting on the caller's\n", e.what());
        // `job` stays alive in this scope until the inline run returns, so the wait still covers
        // it.
        q->runEntryCall(significantEvent, canPromptForRating);
    }
}

void Quillhaven::appLaunched(bool canPromptForRating) { startEntryCall(false, canPromptForRating); }
void Quillhaven::appEnteredForeground(bool canPromptForRating) { startEntryCall(false, canPromptForRating); }
void Quillhaven::userDidSignificantEvent(bool canPromptForRating) { startEntryCall(true, canPromptForRating); }

void Quillhaven::setRatedCurrentVersion() {
    // Same lock as counting: count resets this key for a new version, and this write must not
    // interleave with that read-modify-write.
    std::lock_guard<std::mutex> lock(shared().countMutex);
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    defaults->setBool(true, kQuillhavenRatedCurrentVersion);
    defaults->synchronize();
}

void Quillhaven::setHaveRatedApp() { setRatedCurrentVersion(); }

void Quillhaven::rateApp() {
    setRatedCurrentVersion();
    openReviewPage();
}

void Quillhaven::openReviewPage(DGLinkNoteSpot spot) { dgOpenLinkOrSay(reviewURL(), DGLinkPages::kReview, nullptr, spot); }

void Quillhaven::appWillResignActive() { sharedInstance()->hideRatingAlert(); }

std::string Quillhaven::reviewURL() {
    // Falls back to the built-in identifier both when the setting is absent and when it is not all
    // digits.
    std::string id = OWSettings::string(kDGSettingStoreAppID, kQuillhavenDefaultAppID);
    if (!isDecimal(id)) {
        std::fprintf(stderr, "Quillhaven: %s is not a decimal store identifier; using the built-in one\n",
                     kDGSettingStoreAppID);
        id = kQuillhavenDefaultAppID;
    }
    std::string url = OWSettings::string(kDGSettingStoreReviewURL, kQuillhavenDefaultReviewURL);
    static const std::string placeholder = "APP_ID";
    // Replaces every "APP_ID", resuming past the inserted id so the id is never searched again.
    // Example: "x?id=APP_ID&o=APP_ID" with id "123" gives "x?id=123&o=123".
    for (std::size_t at = url.find(placeholder); at != std::string::npos; at = url.find(placeholder, at + id.size()))
        url.replace(at, placeholder.size(), id);
    return url;
}

std::string Quillhaven::currentVersion() {
    // The bundle's "CFBundleVersion" value when present, else OWBundleInfo::version().
    return OWBundleInfo::valueForKey("CFBundleVersion").value_or(OWBundleInfo::version());
}

void Quillhaven::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(shared().clockMutex);
    shared().clock = std::move(clock);
}

double Quillhaven::now() {
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(shared().clockMutex);
        // Copied under the lock and called outside it, so a slow clock does not hold the lock and
        // a clock that calls setClock does not deadlock.
        clock = shared().clock;
    }
    return clock ? clock() : systemNow();
}

bool Quillhaven::waitForEntryCalls(double maxSeconds) { return waitForZero(&Shared::entryCalls, maxSeconds); }
bool Quillhaven::waitForNetworkChecks(double maxSeconds) { return waitForZero(&Shared::networkChecks, maxSeconds); }

// ---------------------------------------------------------------- counting

void Quillhaven::count(bool significantEvent) {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    const std::string version = currentVersion();
    std::optional<std::string> tracking = defaults->stringForKey(kQuillhavenCurrentVersion);
    // First run ever: the current version is recorded, so the branch below counts rather than
    // resetting.
    if (!tracking) {
        defaults->setObject(version, kQuillhavenCurrentVersion);
        tracking = version;
    }
    if (*tracking == version) {
        // A 0 date means unset, for example after a new version began with a significant event, so
        // the first plain use stamps it.
        if (defaults->doubleForKey(kQuillhavenFirstUseDate) == 0) defaults->setDouble(now(), kQuillhavenFirstUseDate);
        const char* key = significantEvent ? kQuillhavenSignificantEventCount : kQuillhavenUseCount;
        // Read, add one, write: correct only while the caller holds countMutex.
        defaults->setInteger(defaults->integerForKey(key) + 1, key);
    } else {
        // A new version starts afresh.
        defaults->setObject(version, kQuillhavenCurrentVersion);
        // Example: tracking "1.0", version "1.1", a plain use gives first-use date now, uses 1,
        // events 0. A significant event instead gives date 0, uses 0, events 1. Either way the
        // rated, declined and reminder keys are cleared.
        defaults->setDouble(significantEvent ? 0.0 : now(), kQuillhavenFirstUseDate);
        defaults->setInteger(significantEvent ? 0 : 1, kQuillhavenUseCount);
        defaults->setInteger(significantEvent ? 1 : 0, kQuillhavenSignificantEventCount);
        defaults->setBool(false, kQuillhavenRatedCurrentVersion);
        defaults->setBool(false, kQuillhavenDeclinedToRate);
        defaults->setDouble(0.0, kQuillhavenReminderRequestDate);
    }
    // Written to storage once, after every key of this count is set.
    defaults->synchronize();
}

void Quillhaven::incrementUseCount() {
    std::lock_guard<std::mutex> lock(shared().countMutex);
    count(false);
}

void Quillhaven::incrementSignificantEventCount() {
    std::lock_guard<std::mutex> lock(shared().countMutex);
    count(true);
}

bool Quillhaven::ratingConditionsHaveBeenMet() {
    OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
    // Declined, or already rated this version: no prompt until a new version clears these keys.
    if (defaults->boolForKey(kQuillhavenDeclinedToRate) || defaults->boolForKey(kQuillhavenRatedCurrentVersion))
        return false;
    // One reading of the clock serves both time tests. After "No, thanks" the reminder date is
    // that moment, so asking is blocked for the next kRemindAfterSeconds.
    const double t = now();
    // A reminder date of 0 is long past.
    if (t - defaults->doubleForKey(kQuillhavenReminderRequestDate) < kRemindAfterSeconds) return false;
    // Any significant event this version asks at once, skipping the day and use thresholds.
    if (defaults->integerForKey(kQuillhavenSignificantEventCount) > 0) return true;
    // Example: first use at t0 and now t0 + 11 days gives 950400 < 1036800, so no. From 12 days
    // on, the use count decides: 21 uses pass, 20 do not.
    if (t - defaults->doubleForKey(kQuillhavenFirstUseDate) < kDaysUntilPromptSeconds) return false;
    return defaults->integerForKey(kQuillhavenUseCount) > kUsesUntilPrompt;
}

bool Quillhaven::connectedToNetwork() {
    uint32_t flags = 0;
    // No flags from the platform counts as offline.
    if (!OWReachability::getFlags(flags)) return false;
    const bool reachable = (flags & kSCNetworkReachabilityFlagsReachable) != 0;
    const bool needsConnection = (flags & kSCNetworkReachabilityFlagsConnectionRequired) != 0;
    const bool transient = (flags & kSCNetworkReachabilityFlagsTransientConnection) != 0;

    // The request's answer is ignored; it goes through the shared HTTP
    // client's workers, started from the main thread, so nothing here waits.
    bool started = true;
    const std::string url = OWSettings::string(kDGSettingRatingNetworkCheckURL, kQuillhavenDefaultNetworkCheckURL);
    if (!url.empty()) {
        // A configured address that is not http(s) makes the whole check fail; the request is not
        // merely skipped.
        started = OWHTTPClient::isHTTPURL(url);
        if (started) {
            // Held by the main-thread task and the completion handler, so waitForNetworkChecks
            // counts the request until the last holder releases it.
            auto check = std::make_shared<IdleCount>(&Shared::networkChecks);
            owPerformOnMainThread([url, check] {
                OWHTTPRequest request;
                request.url = url;
                request.timeoutInterval = kNetworkCheckTimeoutSeconds;
                request.maxBodyBytes = kNetworkCheckMaxBytes;
                OWHTTPClient::sharedClient().start(std::move(request), nullptr, [check](OWHTTPResult&) {});
            });
        }
    }
    // Example: reachable but needing a connection gives false unless the transient flag is set. An
    // empty address leaves started true, so the flags alone decide.
    return ((reachable && !needsConnection) || transient) && started;
}

void Quillhaven::runEntryCall(bool significantEvent, bool canPromptForRating) {
    bool ask = false;
    {
        // Count and test under one lock, so the test sees this call's own count and no other
        // call's count lands between them.
        std::lock_guard<std::mutex> lock(shared().countMutex);
        count(significantEvent);
        ask = canPromptForRating && ratingConditionsHaveBeenMet();
    }
    // The network check runs outside the lock, and is skipped when no prompt is wanted.
    if (!ask || !connectedToNetwork()) return;
    owPerformOnMainThread([] {
        // Another call may have asked first, or the player may have rated
        // through the game's own offer since this call tested.
        Quillhaven* q = sharedInstance();
        if (q->ratingAlert() && q->ratingAlert()->isVisible()) return;
        if (OWUserDefaults::standardUserDefaults()->boolForKey(kQuillhavenRatedCurrentVersion)) return;
        q->showRatingAlert();
    });
}

// Runs on the caller's thread, unlike the entry points.
void Quillhaven::incrementAndRate(bool canPromptForRating) { runEntryCall(false, canPromptForRating); }
void Quillhaven::incrementSignificantEventAndRate(bool canPromptForRating) { runEntryCall(true, canPromptForRating); }

// ---------------------------------------------------------------- the alert

void Quillhaven::showRatingAlert() {
    // One rating alert at a time: a second one would hide the first from hideRatingAlert.
    if (ratingAlert_ && ratingAlert_->isVisible()) return;
    // `this` is the delegate, so the button press comes back to alertView below.
    UIAlertView* alert =
        UIAlertView::alertWithTitle(OWLocalizedString("LoveThisAppTitle"), OWLocalizedString("LoveThisAppMessage"),
                                    this, OWLocalizedString("QuillhavenNoThanks"), {OWLocalizedString("QuillhavenRateNow")});
    setRatingAlert(alert);
    alert->show();
}

void Quillhaven::hideRatingAlert() {
    if (!ratingAlert_ || !ratingAlert_->isVisible()) return;
    // Dismissed without a press: no answer is stored.
    ratingAlert_->dismissWithClickedButtonIndex(-1, false);
    // Dropping the reference lets the next showRatingAlert make a fresh alert.
    ratingAlert_ = nullptr;
}

void Quillhaven::alertView(UIAlertView* alertView, int32_t buttonIndex) {
    // Only this instance's current alert is forgotten; an answer from another alert leaves
    // ratingAlert_ in place.
    if (alertView == ratingAlert_.get()) ratingAlert_ = nullptr;
    switch (buttonIndex) {
        case 0:  // "No, thanks": ask again in 7 days at the earliest
        case 2: {
            // Same lock as counting, since the condition test reads the reminder date under it.
            std::lock_guard<std::mutex> lock(shared().countMutex);
            OWUserDefaults* defaults = OWUserDefaults::standardUserDefaults();
            // ratingConditionsHaveBeenMet then refuses until kRemindAfterSeconds have passed from
            // this moment.
            defaults->setDouble(now(), kQuillhavenReminderRequestDate);
            defaults->synchronize();
            break;
        }
        case 1:  // "Rate it now"
            // Stores rated for this version before opening the review page, so later entry calls
            // stop asking even if the page does not open.
            rateApp();
            break;
        default:
            break;
    }
}
