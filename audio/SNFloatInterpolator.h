// Moves a float from a start value to an end value as a progress value t
// goes from 0 to 1, along one of three curves.
#pragma once

#include "OWObject.h"

// Curve kinds (the "curve type" of the fades).
enum : int {
    SN_INTERPOLATION_LINEAR = 0,       // even steps
    SN_INTERPOLATION_SCURVE = 1,       // slow at both ends
    SN_INTERPOLATION_EXPONENTIAL = 2,  // slow start when rising, fast start when falling
};

class SNFloatInterpolator : public OWObject {
public:
    SNFloatInterpolator() = default;
    std::string className() const override { return "SNFloatInterpolator"; }

    // The value at t. t >= 1 answers exactly the end value; an unknown curve
    // type answers 0 below 1.
    float interpolate(float t) const;
    bool init(int type, float startVal, float endVal);

    float start() const { return start_; }
    void setStart(float v) { start_ = v; }
    float end() const { return end_; }
    void setEnd(float v) { end_ = v; }
    int interpolationType() const { return interpolationType_; }
    void setInterpolationType(int t) { interpolationType_ = t; }

private:
    float start_ = 0.0f;
    float end_ = 0.0f;
    int interpolationType_ = 0;
};
