/*
 * Reads the hub request's JSON answer into DGAppHubContent and keeps each entry's state in the
 * user defaults. dgReadAppHubContent parses the body through dgReadWebJSON, then walks each object
 * of the array. It builds an optional banner and the rows with the member helpers, which answer
 * null or nullopt for a value that is absent or of the wrong type. Last, it keeps only the final
 * banner. dgAppHubApplyRow writes under the DGAppHubKeys names and the stored-link readers read
 * from the same names, checking each link again with dgAppHubIsLink.
 */
#include "AppHubSceneContent.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>

#include "DGRemoteSettings.h"
#include "OWHTTPClient.h"
#include "OWUserDefaults.h"

namespace DGAppHubKeys {
// Keys of the stored state; entry 2 gives "kAppHub2Ver". The answer's member names use the other
// prefix, built by key().
std::string version(int entry) { return "kAppHub" + std::to_string(entry) + "Ver"; }
std::string url(int entry) { return "kAppHub" + std::to_string(entry) + "Url"; }
std::string clicked(int entry) { return "kAppHub" + std::to_string(entry) + "Clicked"; }
}  // namespace DGAppHubKeys

namespace {

using nlohmann::json;

// Member names of the answer; key(3, "Title") gives "HubApp3Title".
std::string key(int entry, const char* what) { return "HubApp" + std::to_string(entry) + what; }

// A present member of any JSON type, null included, gives a pointer, so a "HubApp<n>Ver" of any
// type makes a row.
const json* member(const json& object, const std::string& name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Also null when the member is not a string, so a numeric title counts as missing.
const std::string* stringMember(const json& object, const std::string& name) {
    const json* v = member(object, name);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> textMember(const json& object, const std::string& name, std::size_t cap) {
    const std::string* s = stringMember(object, name);
    if (!s) return std::nullopt;
    return dgAppHubCutText(*s, cap);
}

std::optional<std::string> linkMember(const json& object, const std::string& name) {
    const std::string* s = stringMember(object, name);
    if (!s || !dgAppHubIsLink(*s)) return std::nullopt;
    return *s;
}

}  // namespace

std::size_t DGAppHubContent::rowCount() const {
    std::size_t n = 0;
    for (const DGAppHubObject& o : objects) n += o.rows.size();
    return n;
}

// Only cuts when the text is longer, so text[end] is always in range. Example: "aé" is 61 C3 A9;
// with a cap of 2, text[2] is the continuation byte A9, so end drops to 1 and the result is "a".
std::string dgAppHubCutText(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Back to the first byte of a character (continuation bytes are 10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool dgAppHubIsLink(const std::string& url) {
    return url.size() <= kDGAppHubMaxURLBytes && OWHTTPClient::isHTTPURL(url);
}

DGAppHubContent dgReadAppHubContent(const std::string& body) {
    DGAppHubContent out;
    const json root = dgReadWebJSON(body, kDGAppHubMaxBytes);
    // A body that does not read as an array leaves parsed false and the content empty.
    if (!root.is_array()) return out;
    out.parsed = true;
    std::set<int32_t> shown;
    int rows = 0;
    for (const json& o : root) {
        if (!o.is_object()) {
            ++out.skipped;
            continue;
        }
        DGAppHubObject object;
        // An invalid image or link drops the banner without adding to skipped.
        if (member(o, "topBannerImgAddr")) {
            auto image = linkMember(o, "topBannerImgAddr");
            auto link = linkMember(o, "topBannerUrl");
            if (image && link) object.banner = DGAppHubBanner{*image, *link};
        }
        // Entries are visited in number order, so each object's rows come out sorted. The rows
        // counter runs across all objects.
        for (int32_t n = 1; n <= kDGAppHubMaxRows; ++n) {
            const json* version = member(o, key(n, "Ver"));
            if (!version) continue;
            // After five rows in all, further rows are skipped. A number already taken by an
            // earlier object is skipped too: HubApp2Ver in objects 1 and 2 keeps the first row and
            // counts the second.
            if (rows >= kDGAppHubMaxRows || !shown.insert(n).second) {
                ++out.skipped;
                continue;
            }
            ++rows;
            DGAppHubRow row;
            row.entry = n;
            row.version = dgRemoteVersionValue(*version);
            row.icon = linkMember(o, key(n, "Icon"));
            row.title = textMember(o, key(n, "Title"), kDGAppHubMaxTitleBytes);
            row.message = textMember(o, key(n, "Message"), kDGAppHubMaxMessageBytes);
            row.url = linkMember(o, key(n, "Url"));
            object.rows.push_back(std::move(row));
        }
        out.objects.push_back(std::move(object));
    }
    // One banner at most: the last one of the answer.
    bool bannerSeen = false;
    // Walking from the back keeps the last object's banner. Every earlier banner is reset and
    // counted as skipped.
    for (auto it = out.objects.rbegin(); it != out.objects.rend(); ++it) {
        if (!it->banner) continue;
        if (bannerSeen) {
            it->banner.reset();
            ++out.skipped;
        }
        bannerSeen = true;
    }
    return out;
}

bool dgAppHubApplyRow(OWUserDefaults* d, const DGAppHubRow& row) {
    // A row with no valid link, or with an entry outside 1..5, stores nothing and answers false.
    if (!d || !row.url || row.entry < 1 || row.entry > kDGAppHubMaxRows) return false;
    const int n = row.entry;
    // Only a strictly higher version resets the state. With 3 stored, a row of version 4 clears
    // clicked and stores 4 and the link. A second row of version 4 keeps the clicked flag.
    if (d->integerForKey(DGAppHubKeys::version(n)) < row.version) {
        d->setBool(false, DGAppHubKeys::clicked(n));
        d->setInteger(row.version, DGAppHubKeys::version(n));
        d->setObject(*row.url, DGAppHubKeys::url(n));
    }
    return d->boolForKey(DGAppHubKeys::clicked(n));
}

std::optional<std::string> dgAppHubStoredLink(OWUserDefaults* d, int entry) {
    if (!d || entry < 1 || entry > kDGAppHubMaxRows) return std::nullopt;
    auto link = d->stringForKey(DGAppHubKeys::url(entry));
    // Stored values are checked again, so a value that fails the link check reads as absent.
    if (!link || !dgAppHubIsLink(*link)) return std::nullopt;
    return link;
}

std::optional<std::string> dgAppHubStoredBannerLink(OWUserDefaults* d) {
    if (!d) return std::nullopt;
    auto link = d->stringForKey(DGAppHubKeys::kTopBannerUrl);
    if (!link || !dgAppHubIsLink(*link)) return std::nullopt;
    return link;
}
