// A look-at camera that a node applies after its own transform. The eye and
// the centre are kept in pixels (set and read in points); the up vector as given.
#pragma once

#include <string>

#include "OWObject.h"

class OWCamera : public OWObject {
public:
    // FLT_EPSILON: the eye's default depth.
    static float getZEye();

    OWCamera() { restore(); }
    // Restores the defaults; answers true.
    bool init() { restore(); return true; }
    // "<OWCamera = 0x... | center = (x,y,z)>" with the stored centre.
    std::string description() const override;

    // Eye (0, 0, getZEye()), centre (0, 0, 0), up (0, 1, 0), not dirty.
    void restore();
    // Multiplies the current GL matrix by the viewing transform, once the
    // camera has been set (until restore). It stays dirty afterwards.
    void locate();

    void setEyeX(float x, float y, float z);
    void setCenterX(float x, float y, float z);
    void setUpX(float x, float y, float z);
    void eyeX(float* x, float* y, float* z) const;
    void centerX(float* x, float* y, float* z) const;
    void upX(float* x, float* y, float* z) const;

    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }

    std::string className() const override { return "OWCamera"; }

private:
    float eyeX_ = 0, eyeY_ = 0, eyeZ_ = 0;
    float centerX_ = 0, centerY_ = 0, centerZ_ = 0;
    float upX_ = 0, upY_ = 0, upZ_ = 0;
    bool dirty_ = false;
};
