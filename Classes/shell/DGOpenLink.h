// A page opened for the player from a button: one that does not open says so.
#pragma once

#include <string>

// Opens the link; when it does not open (no link, a link the opener refuses,
// or a machine with no browser for it) an alert says so, with the localized
// texts of the title and message keys and an "OK" button.
void dgOpenLinkOrSay(const std::string& url, const std::string& titleKey, const std::string& messageKey);
