// The maker's web service: the one host the game talks to, and the addresses
// it asks for there.
//
// The host is the setting DG_WEB_HOST ("host", "host:port", or the same after
// "http://" or "https://"; plain HTTP when no scheme is given). Its built-in
// default is empty, and an empty or malformed host means the game sends
// nothing anywhere: every address below is then "" and callers skip the
// request. Every query value is percent-escaped (UTF-8 bytes; only letters,
// digits and "-._~" stay as they are), so no value can change an address's
// shape.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DGWebService {

inline constexpr const char* kHostSetting = "DG_WEB_HOST";

inline constexpr const char* kRemoteSettingsPath = "/updateapp/mirthcovehub.php";
inline constexpr const char* kPushRegistrationPath = "/apns/apns.php";
inline constexpr const char* kHubContentPath = "/updateapp/GetHubContent.php";
inline constexpr const char* kAlertRedirectPath = "/updateapp/redirect.php";
inline constexpr const char* kStatisticsRedirectPath = "/statisticsurl/redirect.php";
inline constexpr const char* kVideoPath = "/statisticsurl/statvideourl.php";

// The product as the "app" key names it, and as "appname" and "product" do.
inline constexpr const char* kAppKey = "dapplegroveplus";
inline constexpr const char* kProductName = "DapplegrovePlus";
// The application's store id, sent as "clientid" (the maker's number).
inline constexpr const char* kStoreId = "583120967";

using Query = std::vector<std::pair<std::string, std::string>>;

// "http://host[:port]" (or the https form the setting gives); "" when the
// setting is empty or is not a host with an optional port.
std::string baseURL();
bool isEnabled();

// Letters, digits and "-._~" as they are; every other byte as %XX.
std::string percentEscape(const std::string& value);
// The base joined with the path and "?k=v&k=v" in the given order, each value
// escaped (keys are the game's own). "" when the service is off.
std::string url(const std::string& path, const Query& query);

// "/updateapp/mirthcovehub.php?lan=..&app=dapplegroveplus&pt=.."
std::string remoteSettingsURL(const std::string& lan, const std::string& pt);
// "/updateapp/GetHubContent.php?lan=..&app=dapplegroveplus&pt=.."
std::string hubContentURL(const std::string& lan, const std::string& pt);
// "/updateapp/redirect.php?lan=..&device=..&product=DapplegrovePlus&type=redirect&reurl=.."
std::string alertRedirectURL(const std::string& lan, const std::string& device, const std::string& reurl);

struct PushRegistration {
    std::string appVersion;
    std::string deviceUid;
    std::string deviceToken;
    std::string deviceName;
    std::string deviceLanguage;
    std::string deviceModel;
    std::string deviceVersion;
    bool badge = false;
    bool alert = false;
    bool sound = false;
};
// "/apns/apns.php?task=register&clientid=..&appname=DapplegrovePlus&..."
// with the thirteen keys in their order; "enabled"/"disabled" for the three
// push kinds.
std::string pushRegistrationURL(const PushRegistration& r);

// "/statisticsurl/redirect.php?device=..&product=..&type=..[&lan=..]"
std::string statisticsRedirectURL(const std::string& device, const std::string& product, const std::string& type,
                                  const std::optional<std::string>& lan);
// "/statisticsurl/statvideourl.php?lan=.."
std::string videoURL(const std::string& lan);
// The picture of the fifth free-hint offer, in Chinese or English.
std::string freeHintImageURL(bool chinese);

}  // namespace DGWebService
