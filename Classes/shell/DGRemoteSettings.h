// The remote settings: what the answer of the maker's web service changes in
// the user-defaults store, apart from the application delegate that shows
// its alerts and starts its downloads.
//
// The answer is a JSON array of objects applied in order; the store is
// written once, after the last object. Strings are stored
// as given; the five flags are YES exactly when their value is the string
// "1"; versions are read as integers from strings (leading decimal digits)
// or numbers. Anything else is refused without harm: a body that is not
// UTF-8 JSON, a top level that is not an array (nothing applied), an element
// that is not an object (skipped), a value of another type than expected
// (a string setting keeps its value, a flag becomes NO, a version reads 0,
// an alert or banner text is removed). However many objects an answer holds,
// it starts at most one banner download and queues at most a few alerts.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OWUserDefaults;

// The user-defaults keys the remote settings write.
namespace DGRemoteSettingsKeys {
inline constexpr const char* kShareFollow = "kShareFollowKey";
inline constexpr const char* kSinaDownUrl = "kSinaDownUrlKey";
inline constexpr const char* kYoukuTrailer = "kYoukuTrailerKey";
inline constexpr const char* kWorldDownUrl = "kWorldDownUrlKey";
inline constexpr const char* kYoutubeTrailer = "kYoutubeTrailerKey";
inline constexpr const char* kDafenPerFail = "kDafenPerFailKey";
inline constexpr const char* kDafenPerLevel = "kDafenPerLevelKey";
inline constexpr const char* kNoLocalNotification = "kNoLocalNotificationKey";
inline constexpr const char* kIsAdDisplayAtStage = "kIsAdDisplayAtStageKey";
inline constexpr const char* kIsAdDisplayAtPlay = "kIsAdDisplayAtPlayKey";
inline constexpr const char* kHugeBannerVersion = "kHugeBannerVersion";
inline constexpr const char* kHugeBannerUrlAdd = "kHugeBannerUrlAdd";
inline constexpr const char* kHugeBannerShow = "kHugeBannerShow";
inline constexpr const char* kAdsAlertVersion = "kAdsAlertVersion";
inline constexpr const char* kAdsAlertShouldShow = "kAdsAlertShouldShow";
inline constexpr const char* kAdsAlertUrl = "kAdsAlertUrl";
inline constexpr const char* kAdsAlertTitle = "kAdsAlertTitle";
inline constexpr const char* kAdsAlertBody = "kAdsAlertBody";
inline constexpr const char* kAdsAlertLeftButton = "kAdsAlertLeftButton";
inline constexpr const char* kAdsAlertRightButton = "kAdsAlertRightButton";
inline constexpr const char* kPlusBgVersion = "kPlusBgVersion";
// "kNetworkAppHub1Ver" .. "kNetworkAppHub5Ver" for hub entries 1 to 5.
std::string networkAppHubVersion(int entry);
}  // namespace DGRemoteSettingsKeys

// The alert the settings define: title, body and the two buttons ("" for none).
struct DGRemoteAlert {
    std::string title;
    std::string body;
    std::string leftButton;
    std::string rightButton;
    bool operator==(const DGRemoteAlert&) const = default;
};

// What applying an answer asks of the caller, besides the store's changes.
struct DGRemoteSettingsOutcome {
    // The status was 200, so the store was touched and the banner check is due.
    bool applied = false;
    // The body read as a JSON array.
    bool parsed = false;
    std::size_t objectsApplied = 0;
    // Array elements that were not objects.
    std::size_t entriesSkipped = 0;
    // The picture of the large banner to download: that of the last object
    // with a newer banner version (none when that object names none).
    std::optional<std::string> bannerImageURL;
    // Alerts of a newer version forced with "0", each to be shown once, one
    // at a time: the first kDGRemoteSettingsMaxImmediateAlerts of the answer.
    std::vector<DGRemoteAlert> immediateAlerts;
    // Forced alerts beyond those (their texts were stored all the same).
    std::size_t immediateAlertsDropped = 0;
    // The stored alert, when it is still to be shown after this answer.
    std::optional<DGRemoteAlert> storedAlert;
};

// The largest answer the game reads, in bytes.
inline constexpr std::size_t kDGRemoteSettingsMaxBytes = 1u << 20;
// The forced alerts one answer may queue.
inline constexpr std::size_t kDGRemoteSettingsMaxImmediateAlerts = 3;
// The deepest nesting of arrays and objects the web service's answers may
// have (theirs is 2: an array of objects of plain values).
inline constexpr int kDGWebJSONMaxDepth = 16;

// Reads an answer of the web service as JSON. Answers a discarded value
// (is_discarded()) for a body over `maxBytes`, nested deeper than
// kDGWebJSONMaxDepth (checked before anything is built), or not JSON.
nlohmann::json dgReadWebJSON(const std::string& body, std::size_t maxBytes);

// Applies one answer of the remote-settings request to `defaults`, then
// synchronizes it once. Only a status of 200 changes anything.
DGRemoteSettingsOutcome dgApplyRemoteSettings(OWUserDefaults* defaults, long statusCode, const std::string& body);

// A version as the web service's answers give it: the leading decimal integer
// of a string, a number truncated (held to 64 bits), a boolean as 0 or 1,
// 0 for anything else (the user-defaults coercions). The hub reads its
// entries' versions the same way.
int64_t dgRemoteVersionValue(const nlohmann::json& value);

// The alert as stored (missing texts read "").
DGRemoteAlert dgStoredRemoteAlert(OWUserDefaults* defaults);
