#include "DGOpenLink.h"

#include "OWLocalizedStrings.h"
#include "OWURLOpener.h"
#include "UIAlertViewQuick.h"

void dgOpenLinkOrSay(const std::string& url, const std::string& titleKey, const std::string& messageKey) {
    auto say = [titleKey, messageKey] {
        UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString(titleKey), OWLocalizedString(messageKey), "OK");
    };
    if (url.empty()) say();
    else OWURLOpener::openURL(url, say);
}
