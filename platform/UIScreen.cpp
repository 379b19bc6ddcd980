/*
 * Reads the main screen's geometry from the current device each time it is asked, so a change of
 * device kind shows at once.
 */
#include "UIScreen.h"

#include <algorithm>

#include "UIDevice.h"

UIScreen* UIScreen::mainScreen() {
    static UIScreen* screen = new UIScreen;  // lives as long as the process
    return screen;
}

CGRect UIScreen::bounds() const {
    const CGSize s = UIDevice::currentDevice()->screenSizeInPoints();
    // The shorter side is the width, so the tablet's 1024 x 768 gives bounds of 768 x 1024.
    return CGRectMake(0, 0, std::min(s.width, s.height), std::max(s.width, s.height));
}

float UIScreen::scale() const { return UIDevice::currentDevice()->screenScale(); }
