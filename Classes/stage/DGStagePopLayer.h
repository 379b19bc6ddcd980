// The balloon picture: while the stage is in play balloons rise one after
// another from below the picture to above it, hiding what lies behind them.
// A touch that goes down on a balloon pops it and is no tap on the picture
// (never a find, never a miss); any other touch is the base layer's. No
// balloon is launched while the layer is paused or the stage frozen.
//
// Balloons and bursts are children of the picture layer, so they are placed
// in picture pixels on every device (the stage's own scale fits them to the
// screen), the same units the pop test compares.
#pragma once

#include <cstdint>

#include "DGStageBaseLayer.h"

class OWSpriteBatchNode;
class OWTexture2D;

class DGStagePopLayer : public DGStageBaseLayer {
public:
    // Only the top of a balloon takes touches (its string hangs below).
    static constexpr float kTouchHeight = 160;
    static constexpr float kPopGain = 0.7f;

    static DGStagePopLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStagePopLayer() override;

    void startSomeWorksIfNeed() override;
    void pauseSomeWorksIfNeed() override;
    void resumeSomeWorksIfNeed() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    void loadBalloonResAsync(OWObject* texture);
    void createBallons(owSeconds dt);
    void boomHandleOver(OWObject* boom);
    void destroyBalloons(OWObject* balloon);
    // The balloon's touch area (left, top, width, height; y upward).
    CGRect getCurrentBalloonRect(OWSprite* balloon) const;

    OWArray* balloonGroup() const { return balloonGroup_.get(); }
    OWSprite* boomSprite() const { return boomSprite_; }
    bool isBalloonCanPop() const { return isBalloonCanPop_; }

    std::string className() const override { return "DGStagePopLayer"; }

private:
    void armLaunch(owSeconds interval);

    OWRef<OWArray> balloonGroup_;
    bool isBalloonPopped_ = false;
    bool isBalloonCanPop_ = true;
    bool paused_ = false;  // held by the stage: no launch until resumed
    OWSpriteBatchNode* balloonBatchNode_ = nullptr;  // a child
    OWSprite* boomSprite_ = nullptr;                 // a child of the batch node
};

// A balloon's start x in picture pixels for a random draw r: its whole width
// inside the picture, the draw's range never below 1.
float DGBalloonStartX(uint32_t r, float balloonWidth, float pictureWidth);
