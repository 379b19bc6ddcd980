#include "OWCamera.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "owGL.h"
#include "owTypes.h"

namespace {

// Multiplies the current GL matrix by the viewing transform from the eye
// towards the centre with the given up direction.
void lookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz) {
    float z[3] = {ex - cx, ey - cy, ez - cz};
    float len = sqrtf(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    if (len != 0) { z[0] /= len; z[1] /= len; z[2] /= len; }
    // x = up cross z; y = z cross x (from the x before normalising).
    float x[3] = {uy * z[2] - uz * z[1], uz * z[0] - ux * z[2], ux * z[1] - uy * z[0]};
    float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    len = sqrtf(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    if (len != 0) { x[0] /= len; x[1] /= len; x[2] /= len; }
    len = sqrtf(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
    if (len != 0) { y[0] /= len; y[1] /= len; y[2] /= len; }
    // Rows x, y, z, stored column-major.
    GLfloat m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef(-ex, -ey, -ez);
}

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
    if (dirty_) lookAt(eyeX_, eyeY_, eyeZ_, centerX_, centerY_, centerZ_, upX_, upY_, upZ_);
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
