/*
 * Implements the desktop window and the root view controller's rotation handling. The window
 * retains its views and shows only the GL views among them. On tablets the controller resizes the
 * director's GL view to the turned screen, in pixels.
 */
#include "RootViewController.h"

#include <algorithm>

#include "EAGLView.h"
#include "OWDirector.h"
#include "UIDevice.h"

// Always succeeds; there are no interface files to load.
bool UIViewController::initWithNibName(const std::string& nibName, const std::string& bundle) {
    (void)nibName;
    (void)bundle;
    return true;
}

void UIWindow::addSubview(UIView* view) {
    // Null and a view already present are ignored, so each view is retained once.
    if (!view) return;
    for (const OWRef<UIView>& v : subviews_)
        if (v.get() == view) return;
    subviews_.emplace_back(view);
}

void UIWindow::removeSubview(UIView* view) {
    // Removes every entry for the view; nothing happens when it is absent.
    subviews_.erase(std::remove_if(subviews_.begin(), subviews_.end(),
                                   [view](const OWRef<UIView>& v) { return v.get() == view; }),
                    subviews_.end());
}

void UIWindow::makeKeyAndVisible() {
    key_ = true;
    for (const OWRef<UIView>& v : subviews_)
        if (auto* gl = dynamic_cast<EAGLView*>(v.get())) gl->show();
}

bool RootViewController::initWithNibName(const std::string& nibName, const std::string& bundle) {
    if (!UIViewController::initWithNibName(nibName, bundle)) return false;
    // Reset on each init, so a controller starts by accepting every tablet orientation.
    supportOrientation_ = false;
    return true;
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(int32_t orientation) {
    // Phones never turn the interface.
    if (!UIDevice::currentDevice()->isTablet()) return false;
    if (!supportOrientation_) return true;
    return UIInterfaceOrientationIsLandscape(orientation);
}

CGRect RootViewController::mainScreenBounds() {
    const CGSize s = UIDevice::currentDevice()->screenSizeInPoints();
    // Short side as width, whatever the platform reports: 1024 x 768 becomes 768 x 1024.
    return CGRectMake(0, 0, std::min(s.width, s.height), std::max(s.width, s.height));
}

void RootViewController::willRotateToInterfaceOrientation(int32_t orientation, double duration) {
    if (!UIDevice::currentDevice()->isTablet()) {
        UIViewController::willRotateToInterfaceOrientation(orientation, duration);
        return;
    }
    OWDirector* director = OWDirector::currentDirector();
    EAGLView* glView = director ? director->openGLView() : nullptr;
    // No director or GL view yet: nothing to resize.
    if (!glView) return;
    const CGRect screen = mainScreenBounds();
    CGRect frame = screen;
    if (UIInterfaceOrientationIsLandscape(orientation)) {
        // Landscape swaps the sides: 768 x 1024 becomes 1024 x 768.
        frame = CGRectMake(0, 0, screen.size.height, screen.size.width);
    } else if (!UIInterfaceOrientationIsPortrait(orientation)) {
        // Orientations other than the four named leave the view as it is.
        return;
    }
    const float scale = director->contentScaleFactor();
    // Example: scale 2 turns a 1024 x 768 point frame into a 2048 x 1536 frame.
    if (scale != 1.0f) {
        frame.size.width *= scale;
        frame.size.height *= scale;
    }
    glView->setFrame(frame);
}
