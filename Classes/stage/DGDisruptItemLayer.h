// The effect a disrupt item has on the player who receives it, laid over the
// right picture for its length: a white layer that flashes the picture
// inverted and white in turn each second (kind 0), a waving copy of the
// picture with its differences (kind 1), or falling snow (kind 2). Any other
// kind is an empty layer.
#pragma once

#include <cstdint>

#include "OWLayer.h"
#include "owTypes.h"

class OWSprite;

class DGDisruptItemLayer : public OWLayer {
public:
    enum Tag : int32_t {
        kTagWaves = 1,
        kTagFlash = 2,
        kTagSnow = 3,
    };
    // Over `picture` (the picture layer's picture sprite), for `seconds`
    // whole seconds, of `kind`; nullptr without a picture.
    static DGDisruptItemLayer* initWithSprite(OWSprite* picture, int32_t seconds, int32_t kind);
    bool initWithPicture(OWSprite* picture, int32_t seconds, int32_t kind);
    std::string className() const override { return "DGDisruptItemLayer"; }

    // Each second the flash switches between adding white and inverting.
    void flashBlend(owSeconds);
    void removeWaveLayer();

    int32_t disruptType() const { return _disruptType; }
    float disruptTotalTime() const { return _disruptTotalTime; }

private:
    int32_t _disruptType = 0;
    float _disruptTotalTime = 0;
    float _disruptCurrentTime = 0;
    bool _handSnowFadeOut = false;
    float _retinaScaleSize = 1;
};
