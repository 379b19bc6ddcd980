// The game's answers to the sharing client: its name and store page, the
// maker's Facebook application, the Twitter account the Twitter offer
// follows, and the sharers' bar colours. Keys issued by the services are
// settings (below) whose built-in values are empty: none were issued to this
// build, and the sharing stand-in (platform/OWSharing.h) never uses them.
#pragma once

#include <string>

#include "OWSharing.h"

// Settings for the keys the services issue to the game.
inline constexpr const char* kDGSettingTwitterConsumerKey = "DG_TWITTER_CONSUMER_KEY";
inline constexpr const char* kDGSettingTwitterSecret = "DG_TWITTER_CONSUMER_SECRET";
inline constexpr const char* kDGSettingMicroblogAppKey = "DG_MICROBLOG_APP_KEY";

class DGShareConfigurator : public OWShareConfigurator {
public:
    static DGShareConfigurator* configurator();
    std::string className() const override { return "DGShareConfigurator"; }

    static constexpr const char* kAppName = "Dapplegrove Vuro";
    // The game's store page, and that of its free edition.
    static constexpr const char* kAppStoreURL = "https://mirthcove.example/store/dapplegrove";
    static constexpr const char* kFreeEditionStoreURL = "https://mirthcove.example/store/dapplegrove-free";
    static constexpr const char* kFacebookAppId = "318406927513840";
    static constexpr const char* kMakerWebSite = "https://mirthcove.example/";
    static constexpr const char* kTwitterUsername = "Mirthcove";
    // The game's small icon on the maker's web host and the description of
    // the game (a Facebook post's picture and text).
    static constexpr const char* kSmallIconPath = "/webresource/dapplegrove-icon-57.png";
    static constexpr const char* kFacebookDescription =
        "Dapplegrove Vuro is a charming spot-the-differences game: hand-painted gardens, clever mini-games and "
        "hundreds of differences to find. Come and play!";

    std::string appName() const override { return kAppName; }
    std::string appURL() const override { return kAppStoreURL; }
    std::string facebookAppId() const override { return kFacebookAppId; }
    std::string facebookLocalAppId() const override { return "paid"; }
    std::string twitterConsumerKey() const override;
    std::string twitterSecret() const override;
    std::string twitterCallbackUrl() const override { return kMakerWebSite; }
    int32_t twitterUseXAuth() const override { return 1; }
    std::string twitterUsername() const override { return kTwitterUsername; }
    int32_t readabilityUseXAuth() const override { return 1; }
    std::optional<OWShareColor> barTintForView(const std::string& sharerClassName) const override;

    // The microblog service's application key (a setting; empty by default).
    static std::string microblogAppKey();
};
