/*
 * Stores a look-at camera and applies it to the current GL matrix. The setters convert eye and
 * centre from points to pixels through owContentScaleFactor and mark the camera dirty, and the
 * getters convert back. locate() issues the look-at only while the camera is dirty, and restore()
 * resets every value and clears the flag.
 */
#include "OWCamera.h"

#include <cfloat>
#include <cstdio>

#include "ES1Renderer.h"
#include "owGL.h"
#include "owTypes.h"

namespace {

// With a scale factor of exactly 1 the value passes through untouched. At 2, a 10-point value is
// stored as 20 pixels, and toPoints turns 20 back into 10.
float toPixels(float v) { return owContentScaleFactor == 1.0f ? v : v * owContentScaleFactor; }
float toPoints(float v) { return owContentScaleFactor == 1.0f ? v : v / owContentScaleFactor; }

}  // namespace

float OWCamera::getZEye() { return FLT_EPSILON; }

std::string OWCamera::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s = %p | center = (%.2f,%.2f,%.2f)>", className().c_str(),
                  static_cast<const void*>(this), centerX_, centerY_, centerZ_);
    return buf;
}

void OWCamera::restore() {
    eyeX_ = eyeY_ = 0;
    eyeZ_ = getZEye();
    centerX_ = centerY_ = centerZ_ = 0;
    upX_ = 0;
    upY_ = 1;
    upZ_ = 0;
    dirty_ = false;
}

void OWCamera::locate() {
    if (dirty_) owApplyLookAt(eyeX_, eyeY_, eyeZ_, centerX_, centerY_, centerZ_, upX_, upY_, upZ_);
}

void OWCamera::setEyeX(float x, float y, float z) {
    eyeX_ = toPixels(x);
    eyeY_ = toPixels(y);
    eyeZ_ = toPixels(z);
    dirty_ = true;
}

void OWCamera::setCenterX(float x, float y, float z) {
    centerX_ = toPixels(x);
    centerY_ = toPixels(y);
    centerZ_ = toPixels(z);
    dirty_ = true;
}

void OWCamera::setUpX(float x, float y, float z) {
    upX_ = x;
    upY_ = y;
    upZ_ = z;
    dirty_ = true;
}

void OWCamera::eyeX(float* x, float* y, float* z) const {
    if (x) *x = toPoints(eyeX_);
    if (y) *y = toPoints(eyeY_);
    if (z) *z = toPoints(eyeZ_);
}

void OWCamera::centerX(float* x, float* y, float* z) const {
    if (x) *x = toPoints(centerX_);
    if (y) *y = toPoints(centerY_);
    if (z) *z = toPoints(centerZ_);
}

void OWCamera::upX(float* x, float* y, float* z) const {
    if (x) *x = upX_;
    if (y) *y = upY_;
    if (z) *z = upZ_;
}
