// The mirror picture: the picture is drawn mirrored left to right and every
// touch is mirrored back, so the spots of the unmirrored picture keep
// working while the marks and bursts appear under the finger.
#pragma once

#include "DGStageBaseLayer.h"

class DGStageMirrorLayer : public DGStageBaseLayer {
public:
    static DGStageMirrorLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;

    bool getTouchPoint(CGPoint& point, const UITouch* touch) override;
    void createClickErrorTip(CGPoint p) override;
    void createSpotParticle(CGPoint p) override;

    std::string className() const override { return "DGStageMirrorLayer"; }
};
