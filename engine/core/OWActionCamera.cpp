/*
 * Implements camera actions that move the target node's camera eye.
 * OWActionCamera::startWithTarget keeps the target as a node and copies its camera's centre, eye
 * and up vectors into the ...Orig_ fields. OWOrbitCamera turns its degree angles into radians, the
 * deltas at init and the start angles at each start. update then places the eye on a sphere around
 * the recorded centre, with the radius scaled by OWCamera::getZEye(). sphericalRadius does the
 * reverse, reading the current eye back as a radius and two angles in the same units.
 */
#include "OWActionCamera.h"

#include <cfloat>
#include <cmath>

#include "OWCamera.h"
#include "OWNode.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;  // pi / 180 as a float
constexpr float kPi = 3.1415927f;

}  // namespace

// ------------------------------------------------------------ OWActionCamera

void OWActionCamera::startWithTarget(OWObject* target) {
    OWActionInterval::startWithTarget(target);
    node_ = dynamic_cast<OWNode*>(target);
    if (!node_) return;
    OWCamera* camera = node_->camera();
    camera->centerX(&centerXOrig_, &centerYOrig_, &centerZOrig_);
    camera->eyeX(&eyeXOrig_, &eyeYOrig_, &eyeZOrig_);
    camera->upX(&upXOrig_, &upYOrig_, &upZOrig_);
}

OWActionInterval* OWActionCamera::reverse() const {
    // const_cast is needed only because the factory takes a non-const pointer. The reversed action
    // drives this same object.
    return OWReverseTime::actionWithAction(const_cast<OWActionCamera*>(this));
}

// ------------------------------------------------------------- OWOrbitCamera

OWOrbitCamera* OWOrbitCamera::actionWithDuration(owSeconds d, float radius, float deltaRadius, float angleZ,
                                                 float deltaAngleZ, float angleX, float deltaAngleX) {
    return owMake(new OWOrbitCamera, [&](OWOrbitCamera* a) {
        return a->initWithDuration(d, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
    });
}

bool OWOrbitCamera::initWithDuration(owSeconds d, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX) {
    // The result of the base init is not checked; this init answers true for any arguments.
    OWActionInterval::initWithDuration(d);
    radius_ = radius;
    deltaRadius_ = deltaRadius;
    angleZ_ = angleZ;
    deltaAngleZ_ = deltaAngleZ;
    angleX_ = angleX;
    deltaAngleX_ = deltaAngleX;
    radDeltaZ_ = deltaAngleZ * kDegreesToRadians;
    radDeltaX_ = deltaAngleX * kDegreesToRadians;
    return true;
}

OWOrbitCamera* OWOrbitCamera::copy() const {
    auto* a = new OWOrbitCamera;
    // Going through init recomputes the radian deltas. The copy keeps tag -1 and no target.
    a->initWithDuration(duration_, radius_, deltaRadius_, angleZ_, deltaAngleZ_, angleX_, deltaAngleX_);
    return a;
}

void OWOrbitCamera::startWithTarget(OWObject* target) {
    OWActionCamera::startWithTarget(target);
    // The start angles are converted here at each start, so every run begins from angleZ_ and
    // angleX_.
    radZ_ = angleZ_ * kDegreesToRadians;
    radX_ = angleX_ * kDegreesToRadians;
}

void OWOrbitCamera::update(owSeconds t) {
    if (!node_) return;
    // With radius 1, deltaRadius 0, angleZ 0, deltaAngleZ 180, angleX 0 and t = 0.5: r is
    // getZEye(), za = pi/2 and xa = 0, giving the eye (cx + r, cy, cz).
    const float r = (radius_ + deltaRadius_ * t) * OWCamera::getZEye();
    const float za = radZ_ + radDeltaZ_ * t;
    const float xa = radX_ + radDeltaX_ * t;
    const float i = centerXOrig_ + r * sinf(za) * cosf(xa);
    const float j = centerYOrig_ + r * sinf(za) * sinf(xa);
    const float k = centerZOrig_ + r * cosf(za);
    node_->camera()->setEyeX(i, j, k);
}

void OWOrbitCamera::sphericalRadius(float* radius, float* zenith, float* azimuth) const {
    // Without a node target, the outputs are left untouched.
    if (!node_) return;
    float ex, ey, ez, cx, cy, cz;
    OWCamera* camera = node_->camera();
    camera->eyeX(&ex, &ey, &ez);
    camera->centerX(&cx, &cy, &cz);
    const float x = ex - cx, y = ey - cy, z = ez - cz;
    float r = sqrtf(x * x + y * y + z * z);
    float s = sqrtf(x * x + y * y);
    // Guards against division by zero. With the eye on the z axis, y is 0, so the azimuth comes
    // out 0. With the eye at the centre, z / r is 0, giving a zenith of pi/2.
    if (s == 0) s = FLT_EPSILON;
    if (r == 0) r = FLT_EPSILON;
    *zenith = acosf(z / r);
    *azimuth = x < 0 ? kPi - asinf(y / s) : asinf(y / s);
    *radius = r / OWCamera::getZEye();
}
