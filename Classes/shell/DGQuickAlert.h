// A one-button alert for the player ("Game Error" and the like), shown on
// the main thread whatever thread asks: the platform's alert view, also
// written to the log. Tests put a presenter of their own in its place.
#pragma once

#include <functional>
#include <string>

using DGQuickAlertPresenter =
    std::function<void(const std::string& title, const std::string& message, const std::string& dismissTitle)>;

// Shows the alert: at once on the main thread, else posted to it.
void dgShowQuickAlert(const std::string& title, const std::string& message, const std::string& dismissTitle);
// Replaces the presenter; an empty one restores the default.
void dgSetQuickAlertPresenter(DGQuickAlertPresenter presenter);
