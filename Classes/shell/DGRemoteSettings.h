// The remote settings: what the answer of the maker's web service changes in
// the user-defaults store, apart from the application delegate that shows
// its alerts and starts its downloads.
//
// The answer is a JSON array of objects applied in order. Strings are stored
// as given; the five flags are YES exactly when their value is the string
// "1"; versions are read as integers from strings (leading decimal digits)
// or numbers. Anything else is refused without harm: a body that is not
// UTF-8 JSON, a top level that is not an array (nothing applied), an element
// that is not an object (skipped), a value of another type than expected
// (a string setting keeps its value, a flag becomes NO, a version reads 0,
// an alert or banner text is removed).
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
    // Pictures of a newer large banner to download, in order.
    std::vector<std::string> bannerImageURLs;
    // Alerts of a newer version forced with "0": shown once, at once.
    std::vector<DGRemoteAlert> immediateAlerts;
    // The stored alert, when it is still to be shown after this answer.
    std::optional<DGRemoteAlert> storedAlert;
};

// The largest answer the game reads, in bytes.
inline constexpr std::size_t kDGRemoteSettingsMaxBytes = 1u << 20;

// Applies one answer of the remote-settings request to `defaults`
// (synchronized after each object). Only a status of 200 changes anything.
DGRemoteSettingsOutcome dgApplyRemoteSettings(OWUserDefaults* defaults, long statusCode, const std::string& body);

// A version as the web service's answers give it: the leading decimal integer
// of a string, a number truncated (held to 64 bits), a boolean as 0 or 1,
// 0 for anything else (the user-defaults coercions). The hub reads its
// entries' versions the same way.
int64_t dgRemoteVersionValue(const nlohmann::json& value);

// The alert as stored (missing texts read "").
DGRemoteAlert dgStoredRemoteAlert(OWUserDefaults* defaults);
