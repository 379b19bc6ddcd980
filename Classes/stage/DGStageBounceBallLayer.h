// The bouncing-ball picture: a ball crosses the picture, bouncing off its
// edges, hiding what lies under it. A touch that goes down on the ball is no
// tap on the picture (never a find, never a miss, whatever the finger does
// before it lifts); any other touch is the base layer's, even when the ball
// rolls under the finger before it lifts.
//
// The ball is a child of the picture layer, so it moves in picture pixels on
// every device. It comes when its sheet has loaded and stands still until
// the stage starts play.
#pragma once

#include <cstdint>

#include "DGStageBaseLayer.h"

class DGBounceBall;

class DGStageBounceBallLayer : public DGStageBaseLayer {
public:
    static constexpr int32_t kZBall = 1;
    static constexpr float kStepInterval = 1.0f / 60;

    static DGStageBounceBallLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStageBounceBallLayer() override;

    void doStep(owSeconds dt);
    // The sheet's texture has loaded: the ball comes and is launched.
    void loadBounceBallResAsync(OWObject* texture);

    void startSomeWorksIfNeed() override;
    void pauseSomeWorksIfNeed() override;
    void resumeSomeWorksIfNeed() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    DGBounceBall* bounceBallLayer() const { return bounceBallLayer_; }
    bool isBallPopped() const { return isBallPopped_; }

    std::string className() const override { return "DGStageBounceBallLayer"; }

private:
    DGBounceBall* bounceBallLayer_ = nullptr;  // a child
    bool isBallPopped_ = false;
};

// The ball's launch point for two random draws: its box (w x h pixels)
// starts with its right edge left of x 405 and its top edge below y 546;
// neither draw's range falls below 1, however large the ball.
CGPoint DGBounceBallStart(uint32_t rx, uint32_t ry, CGSize ball);
// The launch velocity: towards the picture's middle from the start point's
// quarter.
CGPoint DGBounceBallLaunchVelocity(CGPoint start);
