/*
 * Shows a one-button alert, moving the call to the main thread when needed, and writes it to
 * stderr when there is no director or OpenGL view to show it in.
 */
#include "UIAlertViewQuick.h"

#include <cstdio>

#include "OWDirector.h"
#include "OWRunLoop.h"
#include "UIAlertView.h"

namespace {
void showNow(const std::string& title, const std::string& message, const std::string& dismissTitle) {
    OWDirector* director = OWDirector::currentDirector();
    if (!director || !director->openGLView()) {
        std::fprintf(stderr, "[alert] %s: %s [%s]\n", title.c_str(), message.c_str(), dismissTitle.c_str());
        return;
    }
    if (UIAlertView* alert = UIAlertView::alertWithTitle(title, message, nullptr, dismissTitle)) alert->show();
}
}  // namespace

void UIAlertViewHelper::UIAlertViewQuick(const std::string& title, const std::string& message,
                                         const std::string& dismissTitle) {
    if (OWRunLoop::isMainThread()) {
        showNow(title, message, dismissTitle);
        return;
    }
    // The strings are captured by value because the caller's references may be gone when the main
    // thread runs the block.
    owPerformOnMainThread([title, message, dismissTitle] { showNow(title, message, dismissTitle); });
}
