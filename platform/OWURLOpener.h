// Opening links outside the game (the platform's openURL).
//
// Only http, https and mailto links open, through `xdg-open` started
// directly (no shell ever sees the link), with the game's environment less
// its secret settings. Anything else is refused and logged; a machine
// without `xdg-open` is logged once. An opener that ends with a status other
// than 0 did not open the link (a machine with `xdg-open` but no browser ends
// it with 3): that is logged, and told to the caller that asked. With the
// setting DG_OPEN_URL_LOG naming a file, links are appended to that file, one
// a line, instead of being opened (tests use it, so nothing opens while they
// run).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace OWURLOpener {

// Whether the link has a form that would be opened.
bool canOpenURL(const std::string& url);
// Opens the link; answers false when it was refused or could not be handed
// on. `failed`, when given, runs once on the main thread when the link does
// not open: before the answer false (posted there when another thread
// asks), or after the answer true, once the opener has ended without
// opening it.
bool openURL(const std::string& url, std::function<void()> failed = nullptr);
// The opener's environment: `env` ("NAME=value" entries, NULL-terminated)
// without the secret settings (a DG_ name with a KEY or SECRET part).
std::vector<std::string> openerEnvironment(char** env);

}  // namespace OWURLOpener
