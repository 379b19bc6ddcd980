// The window, the view controller base and the game's root view controller.
//
// The desktop has one window per view: the GL view opens its own SDL window,
// so UIWindow here keeps the window's bounds, its views and its root view
// controller, and showing it shows the GL view's window. The view controller
// base keeps its view and answers the platform's rotation questions (portrait
// only, rotations do nothing) for subclasses to change.
//
// RootViewController carries the GL view. On tablets it accepts every
// orientation until supportOrientation is set, then only the two landscape
// ones, and it resizes the GL view when the interface turns; phones never turn
// the interface (the director turns the GL content instead).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CGGeometry.h"
#include "OWObject.h"
#include "UIView.h"

enum UIInterfaceOrientation : int32_t {
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

inline bool UIInterfaceOrientationIsLandscape(int32_t o) {
    return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}
inline bool UIInterfaceOrientationIsPortrait(int32_t o) {
    return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}

class UIViewController : public OWObject {
public:
    std::string className() const override { return "UIViewController"; }
    // No interface files here: the names are ignored.
    virtual bool initWithNibName(const std::string& nibName, const std::string& bundle);

    UIView* view() const { return view_.get(); }
    void setView(UIView* view) { view_ = view; }
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool full) { wantsFullScreenLayout_ = full; }

    virtual bool shouldAutorotateToInterfaceOrientation(int32_t orientation) {
        return orientation == UIInterfaceOrientationPortrait;
    }
    virtual void willRotateToInterfaceOrientation(int32_t orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void didReceiveMemoryWarning() {}
    virtual void viewDidUnload() {}

private:
    OWRef<UIView> view_;
    bool wantsFullScreenLayout_ = false;
};

class UIWindow : public OWObject {
public:
    std::string className() const override { return "UIWindow"; }
    bool initWithFrame(CGRect frame) {
        bounds_ = frame;
        return true;
    }
    CGRect bounds() const { return bounds_; }

    // Views are retained while they are in the window.
    void addSubview(UIView* view);
    void removeSubview(UIView* view);
    const std::vector<OWRef<UIView>>& subviews() const { return subviews_; }

    UIViewController* rootViewController() const { return rootViewController_.get(); }
    void setRootViewController(UIViewController* controller) { rootViewController_ = controller; }

    // Shows the window's GL views and makes it the key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }

private:
    CGRect bounds_ = CGRectZero;
    std::vector<OWRef<UIView>> subviews_;
    OWRef<UIViewController> rootViewController_;
    bool key_ = false;
};

class RootViewController : public UIViewController {
public:
    std::string className() const override { return "RootViewController"; }
    bool initWithNibName(const std::string& nibName, const std::string& bundle) override;

    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override;
    void willRotateToInterfaceOrientation(int32_t orientation, double duration) override;

    bool supportOrientation() const { return supportOrientation_; }
    void setSupportOrientation(bool support) { supportOrientation_ = support; }

    // The main screen's bounds as the platform gives them: portrait, in points.
    static CGRect mainScreenBounds();

private:
    bool supportOrientation_ = false;
};
