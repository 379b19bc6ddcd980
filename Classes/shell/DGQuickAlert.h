// A one-button alert for the player ("Game Error" and the like), shown on
// the main thread whatever thread asks. Until the engine-drawn alert view is
// wired in through dgSetQuickAlertPresenter, the default presenter writes the
// alert to the log.
#pragma once

#include <functional>
#include <string>

using DGQuickAlertPresenter =
    std::function<void(const std::string& title, const std::string& message, const std::string& dismissTitle)>;

// Shows the alert: at once on the main thread, else posted to it.
void dgShowQuickAlert(const std::string& title, const std::string& message, const std::string& dismissTitle);
// Replaces the presenter; an empty one restores the default.
void dgSetQuickAlertPresenter(DGQuickAlertPresenter presenter);
