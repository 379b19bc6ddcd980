// The device's main screen as the platform describes it: bounds in points,
// portrait (the shorter side across), at the origin, and pixels per point.
// Follows the device kind (UIDevice).
#pragma once

#include "CGGeometry.h"
#include "OWObject.h"

class UIScreen : public OWObject {
public:
    static UIScreen* mainScreen();
    std::string className() const override { return "UIScreen"; }

    CGRect bounds() const;
    float scale() const;
};
