// Camera actions: interval actions that move the eye of the target node's
// camera. The flip transitions are made of the orbit action.
#pragma once

#include "OWActionInterval.h"

// Records the target camera's look-at (points) when it starts. The target
// must be a node; any other target is left alone.
class OWActionCamera : public OWActionInterval {
public:
    void startWithTarget(OWObject* target) override;
    // This very action run backwards (an OWReverseTime around it, not around a copy).
    OWActionInterval* reverse() const override;

protected:
    OWActionCamera() = default;

    float centerXOrig_ = 0, centerYOrig_ = 0, centerZOrig_ = 0;
    float eyeXOrig_ = 0, eyeYOrig_ = 0, eyeZOrig_ = 0;
    float upXOrig_ = 0, upYOrig_ = 0, upZOrig_ = 0;
    OWNode* node_ = nullptr;  // the target as a node, while running
};

// Moves the camera's eye on a sphere around the recorded centre. The radius is
// in units of the camera's eye distance (OWCamera::getZEye()); angleZ is the
// zenith (from +z) and angleX the azimuth (from +x towards +y), in degrees.
class OWOrbitCamera : public OWActionCamera {
public:
    static OWOrbitCamera* actionWithDuration(owSeconds d, float radius, float deltaRadius, float angleZ,
                                             float deltaAngleZ, float angleX, float deltaAngleX);
    bool initWithDuration(owSeconds d, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);

    OWOrbitCamera* copy() const override;
    void startWithTarget(OWObject* target) override;
    void update(owSeconds t) override;

    // The target camera's eye relative to its centre: the radius (in eye
    // distances), the zenith and the azimuth (radians). Needs a node target.
    void sphericalRadius(float* radius, float* zenith, float* azimuth) const;

private:
    float radius_ = 0, deltaRadius_ = 0;
    float angleZ_ = 0, deltaAngleZ_ = 0;
    float angleX_ = 0, deltaAngleX_ = 0;
    float radZ_ = 0, radDeltaZ_ = 0;
    float radX_ = 0, radDeltaX_ = 0;
};
