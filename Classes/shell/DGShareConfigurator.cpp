/*
 * Supplies the game's answers to the sharing client. The Twitter and microblog keys are read from
 * OWSettings on each call rather than held in the object.
 */
#include "DGShareConfigurator.h"

#include "OWSettings.h"

DGShareConfigurator* DGShareConfigurator::configurator() { return owAutorelease(new DGShareConfigurator); }

std::string DGShareConfigurator::twitterConsumerKey() const { return OWSettings::string(kDGSettingTwitterConsumerKey); }
std::string DGShareConfigurator::twitterSecret() const { return OWSettings::string(kDGSettingTwitterSecret); }
std::string DGShareConfigurator::microblogAppKey() { return OWSettings::string(kDGSettingMicroblogAppKey); }

std::optional<OWShareColor> DGShareConfigurator::barTintForView(const std::string& sharerClassName) const {
    // Tints are RGBA fractions of 255 (151/255 is about 0.59). Only these two sharer class names
    // get a tint; any other name gets std::nullopt.
    if (sharerClassName == "OWTwitterSharer") return OWShareColor{0.0f, 151.0f / 255, 222.0f / 255, 1.0f};
    if (sharerClassName == "OWFacebookSharer") return OWShareColor{59.0f / 255, 89.0f / 255, 152.0f / 255, 1.0f};
    return std::nullopt;
}
