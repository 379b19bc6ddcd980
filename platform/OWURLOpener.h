// Opening links outside the game (the platform's openURL).
//
// Only http, https and mailto links open, through `xdg-open` started
// directly (no shell ever sees the link), with the game's environment less
// its secret settings. Anything else is refused and logged; a machine
// without `xdg-open` is logged once. An opener that ends with a status other
// than 0 did not open the link (a machine with `xdg-open` but no browser ends
// it with 3): that is logged, and told to the caller that asked, with what
// kept it from opening as far as the opener can know. With the
// setting DG_OPEN_URL_LOG naming a file, links are appended to that file, one
// a line, instead of being opened (tests use it, so nothing opens while they
// run).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace OWURLOpener {

// What kept a link from opening.
enum class Failure {
    kRefused,    // not a link of a form that is opened
    kNoOpener,   // no `xdg-open` on this machine
    kNoHandler,  // `xdg-open` found no browser or program for the link (its status 3)
    kFailed,     // `xdg-open` could not be started or ended with another status, or the link log could not be written
};

// Whether the link has a form that would be opened.
bool canOpenURL(const std::string& url);
// Opens the link; answers false when it was refused or could not be handed
// on. `failed`, when given, runs once on the main thread with the cause when
// the link does not open: before the answer false (posted there when another
// thread asks), or after the answer true, once the opener has ended without
// opening it. Once the link has opened or `failed` has run, nothing holds
// `failed` any more. `ended`, when given, runs once on the main thread when
// the opener is done with the link, opened or not (after `failed`): always
// posted there, never before the answer, so a caller can show the player
// that the link is on its way and take that away when it ends.
bool openURL(const std::string& url, std::function<void(Failure)> failed = nullptr,
             std::function<void()> ended = nullptr);
// The opener's environment: `env` ("NAME=value" entries, NULL-terminated)
// without the secret settings (a DG_ name with a KEY or SECRET part).
std::vector<std::string> openerEnvironment(char** env);

}  // namespace OWURLOpener
