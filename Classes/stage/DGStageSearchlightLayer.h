// The searchlight picture: the picture lies in the dark and a round light
// follows the finger; five seconds after the finger leaves, the light fades
// out. A tap reaches the spot hit test only where the light shines; a tap in
// the dark moves the light there.
#pragma once

#include <cstdint>

#include "DGStageBaseLayer.h"

class OWRenderTexture;

class DGStageSearchlightLayer : public DGStageBaseLayer {
public:
    static constexpr owSeconds kSteadyLight = 5.0f;
    // Strength lost per second while the light fades (full strength is 255).
    static constexpr float kFadePerSecond = 120;

    static DGStageSearchlightLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStageSearchlightLayer() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    void pauseSearchlight(owSeconds dt);
    void resetSearchlight(owSeconds dt);
    void setSearchlightAlpha(int32_t alpha);
    void drawPointOnLayer(CGPoint p);
    // Whether light shines at picture pixel p (outside the picture it is dark).
    bool isCurrentPointAlpha(CGPoint p);

    OWRenderTexture* scratchFrontLayer() const { return scratchFrontLayer_; }
    OWSprite* searchlightSprite() const { return searchlightSprite_.get(); }
    int32_t alphaOffset() const { return alphaOffset_; }

    std::string className() const override { return "DGStageSearchlightLayer"; }

private:
    void stopLightTimers();

    OWRef<OWSprite> searchlightSprite_;
    OWRenderTexture* scratchFrontLayer_ = nullptr;  // a child
    int32_t alphaOffset_ = 255;
    bool touchInsideBegin_ = false;
};
