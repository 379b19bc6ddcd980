/*
 * Sends every one-button alert to the main thread, then to the presenter tests installed, or to
 * the platform's alert view with a log line when none is set. The presenter is shared across
 * threads under one lock; present copies it out and calls it unlocked, so a presenter may replace
 * itself or raise another alert without deadlocking.
 */
#include "DGQuickAlert.h"

#include <cstdio>
#include <mutex>

#include "OWRunLoop.h"
#include "UIAlertView.h"

namespace {
std::mutex gPresenterLock;
DGQuickAlertPresenter gPresenter;

// The platform's alert view, and a line in the log.
void showAlertView(const std::string& title, const std::string& message, const std::string& dismissTitle) {
    std::fprintf(stderr, "[alert] %s: %s [%s]\n", title.c_str(), message.c_str(), dismissTitle.c_str());
    if (UIAlertView* alert = UIAlertView::alertWithTitle(title, message, nullptr, dismissTitle)) alert->show();
}

void present(const std::string& title, const std::string& message, const std::string& dismissTitle) {
    DGQuickAlertPresenter p;
    {
        std::lock_guard<std::mutex> lock(gPresenterLock);
        p = gPresenter;
    }
    if (p) p(title, message, dismissTitle);
    else showAlertView(title, message, dismissTitle);
}
} // namespace

void dgShowQuickAlert(const std::string& title, const std::string& message, const std::string& dismissTitle) {
    if (OWRunLoop::isMainThread()) {
        present(title, message, dismissTitle);
        return;
    }
    // Captures copies of the three strings, since the caller's references may be gone when the
    // main thread runs this.
    owPerformOnMainThread([title, message, dismissTitle] { present(title, message, dismissTitle); });
}

void dgSetQuickAlertPresenter(DGQuickAlertPresenter presenter) {
    std::lock_guard<std::mutex> lock(gPresenterLock);
    gPresenter = std::move(presenter);
}
