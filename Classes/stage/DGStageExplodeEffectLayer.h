// The Time Bomb's explosion: three flame sprites flickering red, orange and
// yellow (each repeating three 0.1 s tints for ever, the first frame on top)
// under the "boom" lettering, all at the window's centre in the stage
// layer's pixels, with the explosion sound. The stage adds it over the
// stage (z 5, tag 82), sizes it and shakes the stage. The layer's own
// centre is that point, so it grows and shrinks about the middle of the
// screen on every device.
#pragma once

#include <cstdint>

#include "CGGeometry.h"
#include "OWLayer.h"

class DGStageExplodeEffectLayer : public OWLayer {
public:
    static constexpr const char* kSheet = "BombExplodeRes.plist";
    static constexpr const char* kSheetTexture = "BombExplodeRes.png";
    // Tags of the flames (1-3, by their frame) and of the lettering.
    static constexpr int32_t kTagFlameFirst = 1;
    static constexpr int32_t kTagBoom = 4;
    // One flame colour lasts this long.
    static constexpr float kTintSeconds = 0.1f;

    static DGStageExplodeEffectLayer* node();
    bool init() override;
    // Frees the sheet and the director's cached data.
    ~DGStageExplodeEffectLayer() override;
    std::string className() const override { return "DGStageExplodeEffectLayer"; }

    // The window's centre in the stage layer's pixels on this device.
    static CGPoint centrePoint();

private:
    void addFlame(int32_t frame, CGPoint at);
};
