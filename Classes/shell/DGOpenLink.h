// The pages opened for the player from buttons. Every link the game opens
// goes through here, and one that does not open says so in an alert that
// names the page and, as far as can be known, what kept it from opening.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "OWURLOpener.h"

class OWNode;

// A page as its alert names it: the localized texts of its title key (the
// alert's title) and of its name key (which fills the alert's message).
struct DGLinkPage {
    const char* titleKey;
    const char* nameKey;
};

namespace DGLinkPages {
inline constexpr DGLinkPage kVideo{"VideoPageTitle", "VideoPageName"};
inline constexpr DGLinkPage kFacebook{"FacebookPageTitle", "FacebookPageName"};
inline constexpr DGLinkPage kTwitter{"TwitterPageTitle", "TwitterPageName"};
inline constexpr DGLinkPage kWeibo{"WeiboPageTitle", "WeiboPageName"};
inline constexpr DGLinkPage kFeedback{"FeedbackTitle", "FeedbackMailName"};
inline constexpr DGLinkPage kGift{"GiftPageTitle", "GiftPageName"};
inline constexpr DGLinkPage kNews{"BannerPageTitle", "BannerPageName"};
// The game the menu's own banner shows, by its name.
inline constexpr DGLinkPage kBannerGame{"BannerGameTitle", "BannerGamePageName"};
inline constexpr DGLinkPage kMoreGames{"MoreGamesTitle", "MoreGamesPageName"};
inline constexpr DGLinkPage kHubDownload{"HubDownloadTitle", "HubDownloadPageName"};
inline constexpr DGLinkPage kReview{"ReviewPageTitle", "ReviewPageName"};
inline constexpr DGLinkPage kOtherGame{"OtherGamePageTitle", "OtherGamePageName"};
inline constexpr DGLinkPage kMessage{"BannerPageTitle", "MessagePageName"};
inline constexpr DGLinkPage kAll[] = {kVideo,  kFacebook,    kTwitter,     kWeibo,  kFeedback,  kGift,
                                      kNews,   kMoreGames,   kHubDownload, kReview, kOtherGame, kMessage, kBannerGame};
}  // namespace DGLinkPages

// What the player is told kept a link from opening.
enum class DGLinkFailure {
    kNoAddress,      // there was no link to open
    kRefused,        // a link of a form that is never opened
    kNoBrowser,      // no browser on the machine took the web page
    kNoMailProgram,  // no mail program on the machine took the mail link
    kNoConnection,   // the opener failed and the machine has no network
    kNotOpened,      // the opener failed otherwise
};

// The cause told for a link the opener did not open: a missing browser or
// mail program by the kind of link; a failure of the opener itself as a lost
// connection when a web link fails on a machine without a network.
DGLinkFailure dgLinkFailureOf(const std::string& url, OWURLOpener::Failure failure);
// The localized message of the page's alert for the cause.
std::string dgLinkFailureMessage(const DGLinkPage& page, DGLinkFailure cause);

// Where the note of a link on its way shows: on `host` (the running scene
// when null), centred across the window and hanging from `top` (window
// points; a small gap under the window's top when negative).
struct DGLinkNoteSpot {
    OWNode* host = nullptr;
    float top = -1;
};
// The note's tag on its host.
inline constexpr int32_t kDGLinkNoteTag = 902;

// Opens the link; when it does not open (no link, a link the opener refuses,
// a machine with no browser for it, ...) an alert with the page's title, the
// message for the cause and an "OK" button says so, once, on the main thread.
// A link that goes to the opener shows at once a note that it is on its way
// ("Opening the store page of ..."): the browser can take seconds to show,
// and so can the alert of a page that does not open. The note stays until
// the opener is done with every link it has (then the page shows, or the
// alert: the note goes after it); one note shows at a time, at the spot of
// the latest link (a link asked from another thread shows none). Answers
// whether the link went to the opener (false: the alert is up already, no
// note). `ended`, when given, runs on the main thread once the opener is done
// with it, after any alert, and in every case some time after the answer
// (OWURLOpener::openURL).
bool dgOpenLinkOrSay(const std::string& url, const DGLinkPage& page, std::function<void()> ended = nullptr,
                     DGLinkNoteSpot spot = {});
