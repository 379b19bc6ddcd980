// The rating prompt: counts how much the game is used and, once enough use
// has built up, asks the player (at most once per application version) to
// rate the game in the store.
//
// All its state lives in the user-defaults store under the keys below. The
// entry points start a short-lived thread of their own that counts the use
// (or the significant event), tests the conditions and checks the network;
// the alert is then shown on the main thread. Counting and testing are
// serialised by one lock, so overlapping calls never lose a count.
//
// When to ask, in this order: never once the player rated (or declined)
// this version; not within 7 days of the player last answering "No, thanks";
// at once after any significant event; else after 12 days of use and more
// than 20 uses. An entry call may ask only when its caller allows it and the
// network looks reachable.
//
// Settings (OWSettings):
//   DG_STORE_APP_ID              the game's store identifier (decimal digits)
//   DG_STORE_REVIEW_URL          the review address; "APP_ID" in it is replaced by the identifier
//   DG_RATING_NETWORK_CHECK_URL  an http(s) address the network check asks (its answer is
//                                ignored); empty (the default): no request, the
//                                reachability flags alone decide
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "DGOpenLink.h"
#include "OWObject.h"
#include "UIAlertView.h"

// User-defaults keys.
inline constexpr const char* kQuillhavenCurrentVersion = "kQuillhavenCurrentVersion";
inline constexpr const char* kQuillhavenFirstUseDate = "kQuillhavenFirstUseDate";
inline constexpr const char* kQuillhavenUseCount = "kQuillhavenUseCount";
inline constexpr const char* kQuillhavenSignificantEventCount = "kQuillhavenSignificantEventCount";
inline constexpr const char* kQuillhavenRatedCurrentVersion = "kQuillhavenRatedCurrentVersion";
inline constexpr const char* kQuillhavenDeclinedToRate = "kQuillhavenDeclinedToRate";
inline constexpr const char* kQuillhavenReminderRequestDate = "kQuillhavenReminderRequestDate";

// Settings and their built-in values.
inline constexpr const char* kDGSettingStoreAppID = "DG_STORE_APP_ID";
inline constexpr const char* kDGSettingStoreReviewURL = "DG_STORE_REVIEW_URL";
inline constexpr const char* kDGSettingRatingNetworkCheckURL = "DG_RATING_NETWORK_CHECK_URL";
inline constexpr const char* kQuillhavenDefaultAppID = "584193627";
inline constexpr const char* kQuillhavenDefaultReviewURL =
    "https://store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=APP_ID";
// No request by default: the game sends nothing anywhere unless a setting says where.
inline constexpr const char* kQuillhavenDefaultNetworkCheckURL = "";

class Quillhaven : public OWObject, public UIAlertViewDelegate {
public:
    // Thresholds, in seconds and uses.
    static constexpr double kDaysUntilPromptSeconds = 1036800.0;  // 12 days
    static constexpr double kRemindAfterSeconds = 604800.0;       // 7 days
    static constexpr int64_t kUsesUntilPrompt = 20;               // asks from the 21st use on
    static constexpr double kNetworkCheckTimeoutSeconds = 20;
    static constexpr std::size_t kNetworkCheckMaxBytes = 64u << 10;

    // Entry points, callable from any thread. Each starts a thread that runs
    // incrementAndRate / incrementSignificantEventAndRate on the shared instance.
    static void appLaunched() { appLaunched(true); }
    static void appLaunched(bool canPromptForRating);
    static void appEnteredForeground(bool canPromptForRating);
    static void userDidSignificantEvent(bool canPromptForRating);
    // Marks this version rated (the game's own rating offers).
    static void setHaveRatedApp();
    // Marks this version rated and opens the store's review page.
    static void rateApp();
    // Opens the store's review page (every rating link of the game); one that
    // does not open says so. Its note that the page is on its way shows at
    // `spot` (the shop's under its title bar).
    static void openReviewPage(DGLinkNoteSpot spot = {});
    // Hides a shown rating alert (the application is resigning). Main thread.
    static void appWillResignActive();
    // The one instance, made on first use; it then follows the application's
    // will-resign-active notification.
    static Quillhaven* sharedInstance();

    // The review address rateApp opens.
    static std::string reviewURL();
    // The version the counts belong to (the bundle's "CFBundleVersion").
    static std::string currentVersion();

    std::string className() const override { return "Quillhaven"; }

    // Count a use / a significant event (a new version starts afresh), then synchronise.
    void incrementUseCount();
    void incrementSignificantEventCount();
    bool ratingConditionsHaveBeenMet();
    // Reachable (without a connection to make first, or over a transient
    // one) and the check's request started (or none is configured).
    bool connectedToNetwork();
    // One entry call: count, test, check the network, and ask for the alert
    // on the main thread (not waited for).
    void incrementAndRate(bool canPromptForRating);
    void incrementSignificantEventAndRate(bool canPromptForRating);

    // Main thread only.
    void showRatingAlert();
    void hideRatingAlert();
    void alertView(UIAlertView* alertView, int32_t buttonIndex) override;
    UIAlertView* ratingAlert() const { return ratingAlert_.get(); }
    void setRatingAlert(UIAlertView* alert) { ratingAlert_ = alert; }

    // Time in seconds since 1970-01-01 UTC. Tests replace the clock;
    // nullptr restores the system clock.
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();
    // Waits until no entry call is running (at most `maxSeconds`); answers
    // whether none is. For tests and orderly shutdowns.
    static bool waitForEntryCalls(double maxSeconds);
    // Likewise for the network check's requests under way.
    static bool waitForNetworkChecks(double maxSeconds);

private:
    Quillhaven() = default;
    void count(bool significantEvent);
    void runEntryCall(bool significantEvent, bool canPromptForRating);
    static void startEntryCall(bool significantEvent, bool canPromptForRating);
    static void setRatedCurrentVersion();

    OWRef<UIAlertView> ratingAlert_;
};
