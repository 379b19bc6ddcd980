// The hub's content: the answer of the web service's hub request read into
// rows, and the user-defaults keys the hub keeps per entry.
//
// The answer is a JSON array of objects. An object may carry a top banner
// ("topBannerImgAddr" with "topBannerUrl") and entries n = 1..5
// ("HubApp<n>Ver", "HubApp<n>Icon", "HubApp<n>Title", "HubApp<n>Message",
// "HubApp<n>Url"); "HubApp<n>Ver" makes a row. Everything else is refused
// without harm:
// - a body over kDGAppHubMaxBytes, nested too deep, not UTF-8 JSON, or not
//   an array: not read;
// - elements that are not objects: skipped;
// - one banner at most: that of the last object that has one;
// - at most kDGAppHubMaxRows rows in all; a second row for an entry number
//   already shown is dropped;
// - versions read as the remote settings read them (leading digits of a
//   string, a number), 0 for other values;
// - texts must be strings, cut at a character boundary to their caps;
// - addresses (icon, banner image, links) must be http or https addresses
//   of at most kDGAppHubMaxURLBytes; anything else counts as missing. A
//   banner needs both its image and its link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OWUserDefaults;

// The user-defaults keys the hub owns (n = 1..5).
namespace DGAppHubKeys {
inline constexpr const char* kTopBannerUrl = "kTopBannerUrl";
std::string version(int entry);  // "kAppHub<n>Ver": integer
std::string url(int entry);      // "kAppHub<n>Url": string
std::string clicked(int entry);  // "kAppHub<n>Clicked": BOOL
}  // namespace DGAppHubKeys

inline constexpr int kDGAppHubMaxRows = 5;
inline constexpr std::size_t kDGAppHubMaxBytes = 256u << 10;
inline constexpr std::size_t kDGAppHubMaxTitleBytes = 96;
inline constexpr std::size_t kDGAppHubMaxMessageBytes = 400;
inline constexpr std::size_t kDGAppHubMaxURLBytes = 2048;

struct DGAppHubRow {
    int32_t entry = 0;  // n of "HubApp<n>..."
    int64_t version = 0;
    std::optional<std::string> icon;
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> url;
    bool operator==(const DGAppHubRow&) const = default;
};

struct DGAppHubBanner {
    std::string imageURL;
    std::string url;
    bool operator==(const DGAppHubBanner&) const = default;
};

// One object of the answer: its banner, then its rows in entry order.
struct DGAppHubObject {
    std::optional<DGAppHubBanner> banner;
    std::vector<DGAppHubRow> rows;
    bool operator==(const DGAppHubObject&) const = default;
};

struct DGAppHubContent {
    // The body read as a JSON array.
    bool parsed = false;
    std::vector<DGAppHubObject> objects;
    // Array elements that were not objects, rows over the cap or repeated,
    // banners before the last.
    std::size_t skipped = 0;
    std::size_t rowCount() const;
    bool operator==(const DGAppHubContent&) const = default;
};

DGAppHubContent dgReadAppHubContent(const std::string& body);

// `text` cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string dgAppHubCutText(const std::string& text, std::size_t maxBytes);
// An address the hub downloads or opens: http or https, within the cap.
bool dgAppHubIsLink(const std::string& url);

// A shown row with a link: when its version is above the stored one, stores
// the version and the link and clears the clicked flag. Answers whether the
// entry counts as opened (the look of its download button). Not synchronized.
bool dgAppHubApplyRow(OWUserDefaults* defaults, const DGAppHubRow& row);
// The stored link of entry n, when it is an address the hub opens.
std::optional<std::string> dgAppHubStoredLink(OWUserDefaults* defaults, int entry);
// The stored banner link, when it is an address the hub opens.
std::optional<std::string> dgAppHubStoredBannerLink(OWUserDefaults* defaults);
