#include "DGRemoteSettings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>

#include "OWPropertyList.h"
#include "OWUserDefaults.h"

namespace DGRemoteSettingsKeys {
std::string networkAppHubVersion(int entry) { return "kNetworkAppHub" + std::to_string(entry) + "Ver"; }
}  // namespace DGRemoteSettingsKeys

namespace {

using nlohmann::json;
namespace K = DGRemoteSettingsKeys;

// The initial alert version: answers must go above it.
constexpr const char* kInitialAlertVersion = "1000";

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* stringMember(const json& object, const char* key) {
    const json* v = member(object, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

// YES exactly for the string "1".
bool flagMember(const json& object, const char* key) {
    const std::string* s = stringMember(object, key);
    return s && *s == "1";
}

// A version of the object, 0 when missing.
int64_t integerMember(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? dgRemoteVersionValue(*v) : 0;
}

// The text a version is stored as: a string as given, a number as its integer.
std::string versionText(const json& object, const char* key) {
    if (const std::string* s = stringMember(object, key)) return *s;
    return std::to_string(integerMember(object, key));
}

// A text that belongs to a newer banner or alert: stored when it is a
// string, removed otherwise (the old one would not match the new version).
void replaceString(OWUserDefaults* d, const json& object, const char* jsonKey, const char* key) {
    if (const std::string* s = stringMember(object, jsonKey))
        d->setObject(*s, key);
    else
        d->removeObjectForKey(key);
}

}  // namespace

int64_t dgRemoteVersionValue(const json& v) {
    switch (v.type()) {
        case json::value_t::string: return owDefaultsInteger(OWPlistValue::string(v.get_ref<const std::string&>()));
        case json::value_t::number_integer: return v.get<int64_t>();
        case json::value_t::number_unsigned: {
            const uint64_t u = v.get<uint64_t>();
            return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
        }
        case json::value_t::number_float: return owDefaultsInteger(OWPlistValue::real(v.get<double>()));
        case json::value_t::boolean: return v.get<bool>() ? 1 : 0;
        default: return 0;
    }
}

json dgReadWebJSON(const std::string& body, std::size_t maxBytes) {
    if (body.size() > maxBytes) return json(json::value_t::discarded);
    // The nesting is counted outside strings before the reader builds
    // anything, so a body of brackets costs no memory.
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kDGWebJSONMaxDepth) return json(json::value_t::discarded);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return json::parse(body, nullptr, false);
}

DGRemoteAlert dgStoredRemoteAlert(OWUserDefaults* d) {
    return DGRemoteAlert{d->stringForKey(K::kAdsAlertTitle).value_or(""), d->stringForKey(K::kAdsAlertBody).value_or(""),
                         d->stringForKey(K::kAdsAlertLeftButton).value_or(""),
                         d->stringForKey(K::kAdsAlertRightButton).value_or("")};
}

DGRemoteSettingsOutcome dgApplyRemoteSettings(OWUserDefaults* d, long statusCode, const std::string& body) {
    DGRemoteSettingsOutcome out;
    if (!d || statusCode != 200) return out;
    out.applied = true;

    // The versions this answer is compared with are those stored before it.
    if (!d->objectForKey(K::kAdsAlertVersion)) {
        d->setObject(std::string(kInitialAlertVersion), K::kAdsAlertVersion);
        d->setBool(false, K::kAdsAlertShouldShow);
    }
    const int64_t keptAlertVersion = d->integerForKey(K::kAdsAlertVersion);
    const int64_t keptBannerVersion = d->integerForKey(K::kHugeBannerVersion);

    // Links, flags and hub versions: every object sets them in turn, so the
    // last object's values (or the last link given) are what the store keeps.
    const std::pair<const char*, const char*> links[] = {{"ShareFollow", K::kShareFollow},
                                                         {"SinaDown", K::kSinaDownUrl},
                                                         {"Youku", K::kYoukuTrailer},
                                                         {"WorldDown", K::kWorldDownUrl},
                                                         {"Youtube", K::kYoutubeTrailer}};
    const std::pair<const char*, const char*> flags[] = {{"DafenPerFail", K::kDafenPerFail},
                                                         {"DafenPerLevel", K::kDafenPerLevel},
                                                         {"NoLocalNotification", K::kNoLocalNotification},
                                                         {"adsAtStageScene", K::kIsAdDisplayAtStage},
                                                         {"adsAtPlayScene", K::kIsAdDisplayAtPlay}};
    const std::array<std::string, 5> hubKeys = {"HubApp1Ver", "HubApp2Ver", "HubApp3Ver", "HubApp4Ver",
                                                "HubApp5Ver"};
    std::array<std::optional<std::string>, 5> linkValues;
    std::array<bool, 5> flagValues{};
    std::array<int64_t, 5> hubValues{};

    // Not UTF-8 JSON, or not an array: no object applies.
    const json root = dgReadWebJSON(body, kDGRemoteSettingsMaxBytes);
    if (root.is_array()) {
        out.parsed = true;
        for (const json& o : root) {
            if (!o.is_object()) {
                ++out.entriesSkipped;
                continue;
            }
            ++out.objectsApplied;
            // Links and handle: each kept unless the answer gives a string.
            for (std::size_t i = 0; i < linkValues.size(); ++i)
                if (const std::string* s = stringMember(o, links[i].first)) linkValues[i] = *s;
            // Flags: YES only for "1", so a missing flag turns off.
            for (std::size_t i = 0; i < flagValues.size(); ++i) flagValues[i] = flagMember(o, flags[i].first);
            // Hub entry versions (0 when missing).
            for (std::size_t i = 0; i < hubValues.size(); ++i) hubValues[i] = integerMember(o, hubKeys[i].c_str());

            // A newer large banner.
            const int64_t bannerVersion = integerMember(o, "hugeBannerVersion");
            if (bannerVersion > keptBannerVersion) {
                d->setInteger(bannerVersion, K::kHugeBannerVersion);
                // The last newer banner wins: one download at most.
                if (const std::string* image = stringMember(o, "hugeBannerImg"))
                    out.bannerImageURL = *image;
                else
                    out.bannerImageURL.reset();
                replaceString(d, o, "hugeBannerAddr", K::kHugeBannerUrlAdd);
                d->setBool(true, K::kHugeBannerShow);
            }

            // A newer alert.
            if (integerMember(o, "adsVersion") > keptAlertVersion) {
                d->setObject(versionText(o, "adsVersion"), K::kAdsAlertVersion);
                replaceString(d, o, "adsUrl", K::kAdsAlertUrl);
                replaceString(d, o, "adsTitle", K::kAdsAlertTitle);
                replaceString(d, o, "adsBody", K::kAdsAlertBody);
                replaceString(d, o, "adsLeftButton", K::kAdsAlertLeftButton);
                replaceString(d, o, "adsRightButton", K::kAdsAlertRightButton);
                const std::string* force = stringMember(o, "adsAlertForce");
                if (force && *force == "0") {
                    d->setBool(false, K::kAdsAlertShouldShow);
                    if (out.immediateAlerts.size() < kDGRemoteSettingsMaxImmediateAlerts)
                        out.immediateAlerts.push_back(dgStoredRemoteAlert(d));
                    else
                        ++out.immediateAlertsDropped;
                } else {
                    d->setBool(true, K::kAdsAlertShouldShow);
                }
            }

        }
    }
    if (out.objectsApplied > 0) {
        for (std::size_t i = 0; i < linkValues.size(); ++i)
            if (linkValues[i]) d->setObject(*linkValues[i], links[i].second);
        for (std::size_t i = 0; i < flagValues.size(); ++i) d->setBool(flagValues[i], flags[i].second);
        for (std::size_t i = 0; i < hubValues.size(); ++i)
            d->setInteger(hubValues[i], K::networkAppHubVersion(static_cast<int>(i) + 1));
    }

    if (d->boolForKey(K::kAdsAlertShouldShow)) out.storedAlert = dgStoredRemoteAlert(d);
    // Written once for the whole answer (the initial alert version even when
    // no object applied).
    d->synchronize();
    return out;
}
