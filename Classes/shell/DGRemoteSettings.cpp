#include "DGRemoteSettings.h"

#include <nlohmann/json.hpp>

#include <cstdint>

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

    // Not UTF-8 JSON, or not an array: no object applies.
    const json root = body.size() <= kDGRemoteSettingsMaxBytes ? json::parse(body, nullptr, false) : json();
    if (root.is_array()) {
        out.parsed = true;
        for (const json& o : root) {
            if (!o.is_object()) {
                ++out.entriesSkipped;
                continue;
            }
            ++out.objectsApplied;
            // Links and handle: each kept unless the answer gives a string.
            const std::pair<const char*, const char*> links[] = {{"ShareFollow", K::kShareFollow},
                                                                 {"SinaDown", K::kSinaDownUrl},
                                                                 {"Youku", K::kYoukuTrailer},
                                                                 {"WorldDown", K::kWorldDownUrl},
                                                                 {"Youtube", K::kYoutubeTrailer}};
            for (const auto& [jsonKey, key] : links)
                if (const std::string* s = stringMember(o, jsonKey)) d->setObject(*s, key);

            // Flags: YES only for "1", so a missing flag turns off.
            const std::pair<const char*, const char*> flags[] = {{"DafenPerFail", K::kDafenPerFail},
                                                                 {"DafenPerLevel", K::kDafenPerLevel},
                                                                 {"NoLocalNotification", K::kNoLocalNotification},
                                                                 {"adsAtStageScene", K::kIsAdDisplayAtStage},
                                                                 {"adsAtPlayScene", K::kIsAdDisplayAtPlay}};
            for (const auto& [jsonKey, key] : flags) d->setBool(flagMember(o, jsonKey), key);

            // A newer large banner.
            const int64_t bannerVersion = integerMember(o, "hugeBannerVersion");
            if (bannerVersion > keptBannerVersion) {
                d->setInteger(bannerVersion, K::kHugeBannerVersion);
                if (const std::string* image = stringMember(o, "hugeBannerImg")) out.bannerImageURLs.push_back(*image);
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
                    out.immediateAlerts.push_back(dgStoredRemoteAlert(d));
                } else {
                    d->setBool(true, K::kAdsAlertShouldShow);
                }
            }

            // Hub entry versions (0 when missing).
            for (int i = 1; i <= 5; ++i)
                d->setInteger(integerMember(o, ("HubApp" + std::to_string(i) + "Ver").c_str()),
                              K::networkAppHubVersion(i));
            d->synchronize();
        }
    }

    if (d->boolForKey(K::kAdsAlertShouldShow)) out.storedAlert = dgStoredRemoteAlert(d);
    // The initial alert version is kept even when no object applied.
    d->synchronize();
    return out;
}
