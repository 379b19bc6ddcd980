#include "SNFloatInterpolator.h"

#include <cmath>

bool SNFloatInterpolator::init(int type, float startVal, float endVal) {
    interpolationType_ = type;
    start_ = startVal;
    end_ = endVal;
    return true;
}

float SNFloatInterpolator::interpolate(float t) const {
    const float s = start_;
    const float e = end_;
    if (t >= 1.0f) return e;
    switch (interpolationType_) {
        case SN_INTERPOLATION_LINEAR:
            return s + (e - s) * t;
        case SN_INTERPOLATION_SCURVE: {
            // The factor in double precision, then rounded to single.
            const double td = t;
            const float f = static_cast<float>(td * td * (3.0 - 2.0 * td));
            return s + (e - s) * f;
        }
        case SN_INTERPOLATION_EXPONENTIAL:
            if (e > s) {
                // Rising: slow start. Just after 0 the factor dips a hair below
                // 0; just before 1 it is about 0.999.
                if (t == 0.0f) return s;
                const float f = std::exp2f(10.0f * (t - 1.0f)) - 0.001f;
                return s + (e - s) * f;
            } else {
                // Falling: fast start.
                const float f = 1.0f - std::exp2f(-10.0f * t);
                return s + (e - s) * f;
            }
        default:
            return 0.0f;
    }
}
