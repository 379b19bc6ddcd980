#include "DGOpenLink.h"

#include <cctype>

#include "DGFormat.h"
#include "OWLocalizedStrings.h"
#include "OWReachability.h"
#include "OWRunLoop.h"
#include "UIAlertViewQuick.h"

namespace {

bool isMailLink(const std::string& url) {
    static const std::string mailto = "mailto:";
    if (url.size() < mailto.size()) return false;
    for (std::size_t i = 0; i < mailto.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != mailto[i]) return false;
    return true;
}

const char* messageKey(DGLinkFailure cause) {
    switch (cause) {
        case DGLinkFailure::kNoAddress: return "LinkNoAddress";
        case DGLinkFailure::kRefused: return "LinkRefused";
        case DGLinkFailure::kNoBrowser: return "LinkNoBrowser";
        case DGLinkFailure::kNoMailProgram: return "LinkNoMailProgram";
        case DGLinkFailure::kNoConnection: return "LinkNoConnection";
        case DGLinkFailure::kNotOpened: break;
    }
    return "LinkNotOpened";
}

void say(const DGLinkPage& page, DGLinkFailure cause) {
    UIAlertViewHelper::UIAlertViewQuick(OWLocalizedString(page.titleKey), dgLinkFailureMessage(page, cause), "OK");
}

}  // namespace

DGLinkFailure dgLinkFailureOf(const std::string& url, OWURLOpener::Failure failure) {
    switch (failure) {
        case OWURLOpener::Failure::kRefused: return DGLinkFailure::kRefused;
        case OWURLOpener::Failure::kNoOpener:
        case OWURLOpener::Failure::kNoHandler:
            return isMailLink(url) ? DGLinkFailure::kNoMailProgram : DGLinkFailure::kNoBrowser;
        case OWURLOpener::Failure::kFailed: break;
    }
    return !isMailLink(url) && !OWReachability::isReachable() ? DGLinkFailure::kNoConnection
                                                              : DGLinkFailure::kNotOpened;
}

std::string dgLinkFailureMessage(const DGLinkPage& page, DGLinkFailure cause) {
    const std::string name = OWLocalizedString(page.nameKey);
    // A table whose message lost its place for the name still says what failed.
    return DGFormat::formatOr(OWLocalizedString(messageKey(cause)), {name}, name);
}

bool dgOpenLinkOrSay(const std::string& url, const DGLinkPage& page, std::function<void()> ended) {
    if (url.empty()) {
        say(page, DGLinkFailure::kNoAddress);
        if (ended) OWRunLoop::mainRunLoop()->performOnMainThread(std::move(ended));
        return false;
    }
    // The page is copied by value: the opener may drop this on its own thread.
    return OWURLOpener::openURL(
        url, [url, page](OWURLOpener::Failure failure) { say(page, dgLinkFailureOf(url, failure)); }, std::move(ended));
}
