/*
 * Builds the web service's request addresses from the DG_WEB_HOST setting. baseURL reads and
 * checks the setting on every call, and url joins that base with a path and a query whose values
 * go through percentEscape. Each named address function only fixes its path and its key order.
 * When the setting is missing or malformed, baseURL is empty, and every address built on it is ""
 * as well.
 */
#include "DGWebService.h"

#include <cctype>

#include "OWSettings.h"

namespace DGWebService {

namespace {

// "host", "host:port", "[v6]:port": letters, digits, ".", "-", "_"; a port of
// digits only.
bool isHostAndPort(const std::string& s) {
    // Anything empty or over 255 bytes is refused before scanning.
    if (s.empty() || s.size() > 255) return false;
    std::size_t i = 0;
    if (s[0] == '[') {
        const std::size_t close = s.find(']');
        // A bracketed host needs at least one character before the first "]", and only hex digits,
        // colons and dots.
        if (close == std::string::npos || close == 1) return false;
        for (std::size_t k = 1; k < close; ++k) {
            const auto c = static_cast<unsigned char>(s[k]);
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        }
        i = close + 1;
    } else {
        while (i < s.size() && s[i] != ':') {
            const auto c = static_cast<unsigned char>(s[i]);
            if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
            ++i;
        }
        // A plain host needs at least one character before any colon, so ":80" is refused.
        if (i == 0) return false;
    }
    if (i == s.size()) return true;
    // After the host only ":" and one to five digits may follow: "host:8080" passes, while
    // "host:", "host/x" and "host:123456" do not.
    if (s[i] != ':' || i + 1 == s.size() || s.size() - i - 1 > 5) return false;
    for (++i; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::string baseURL() {
    std::string value = OWSettings::string(kHostSetting, "");
    while (!value.empty() && value.back() == '/') value.pop_back();
    std::string scheme = "http://";
    std::string lower = value.substr(0, 8);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) == 0) {
        value = value.substr(7);
    } else if (lower.rfind("https://", 0) == 0) {
        scheme = "https://";
        value = value.substr(8);
    }
    if (!isHostAndPort(value)) return "";
    return scheme + value;
}

// Each call reads the setting again, so a changed setting takes effect on the next call.
bool isEnabled() { return !baseURL().empty(); }

std::string percentEscape(const std::string& value) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High nibble, then low nibble: a space (0x20) becomes "%20", and each byte of a
            // multi-byte UTF-8 letter is escaped on its own.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string url(const std::string& path, const Query& query) {
    const std::string base = baseURL();
    if (base.empty()) return "";
    // Keys are appended unescaped. With an empty query the address ends at the path, with no "?".
    std::string out = base + path;
    char separator = '?';
    for (const auto& [key, value] : query) {
        out += separator;
        out += key;
        out += '=';
        out += percentEscape(value);
        separator = '&';
    }
    return out;
}

std::string remoteSettingsURL(const std::string& lan, const std::string& pt) {
    return url(kRemoteSettingsPath, {{"lan", lan}, {"app", kAppKey}, {"pt", pt}});
}

std::string hubContentURL(const std::string& lan, const std::string& pt) {
    return url(kHubContentPath, {{"lan", lan}, {"app", kAppKey}, {"pt", pt}});
}

std::string alertRedirectURL(const std::string& lan, const std::string& device, const std::string& reurl) {
    return url(kAlertRedirectPath,
               {{"lan", lan}, {"device", device}, {"product", kProductName}, {"type", "redirect"}, {"reurl", reurl}});
}

std::string pushRegistrationURL(const PushRegistration& r) {
    // Each of the three push flags is sent as a word rather than a number.
    auto onOff = [](bool on) { return std::string(on ? "enabled" : "disabled"); };
    return url(kPushRegistrationPath, {{"task", "register"},
                                       {"clientid", kStoreId},
                                       {"appname", kProductName},
                                       {"appversion", r.appVersion},
                                       {"deviceuid", r.deviceUid},
                                       {"devicetoken", r.deviceToken},
                                       {"devicename", r.deviceName},
                                       {"devicelan", r.deviceLanguage},
                                       {"devicemodel", r.deviceModel},
                                       {"deviceversion", r.deviceVersion},
                                       {"pushbadge", onOff(r.badge)},
                                       {"pushalert", onOff(r.alert)},
                                       {"pushsound", onOff(r.sound)}});
}

std::string statisticsRedirectURL(const std::string& device, const std::string& product, const std::string& type,
                                  const std::optional<std::string>& lan) {
    Query q = {{"device", device}, {"product", product}, {"type", type}};
    // "lan" goes last, and only when a value is given.
    if (lan) q.emplace_back("lan", *lan);
    return url(kStatisticsRedirectPath, q);
}

std::string videoURL(const std::string& lan) { return url(kVideoPath, {{"lan", lan}}); }

std::string freeHintImageURL(bool chinese) {
    // The query is empty, so the address is the base plus the picture's path alone.
    return url(chinese ? "/webresource/getFreeHintByClickFromDapplegrovePlus_cn.png"
                       : "/webresource/getFreeHintByClickFromDapplegrovePlus_en.png",
               {});
}

}  // namespace DGWebService
