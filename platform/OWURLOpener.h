// Opening links outside the game (the platform's openURL).
//
// Only http, https and mailto links open, through `xdg-open` started
// directly (no shell ever sees the link). Anything else is refused and
// logged. With the setting DG_OPEN_URL_LOG naming a file, links are appended
// to that file, one a line, instead of being opened (tests use it, so nothing
// opens while they run).
#pragma once

#include <string>

namespace OWURLOpener {

// Whether the link has a form that would be opened.
bool canOpenURL(const std::string& url);
// Opens the link; answers false when it was refused or could not be handed on.
bool openURL(const std::string& url);

}  // namespace OWURLOpener
