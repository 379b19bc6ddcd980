// A moving node of the stage, of two kinds.
//
// Kind 1, the ball: five coloured sprites centred on the node's origin that
// cross-fade one into the next every 3 s; the node itself moves through its
// picture (485 x 655 picture pixels) and bounces off the picture's four
// edges with a sound. Kind 2, the bomb: its sprites move themselves inside a
// node that stays at its parent's origin, running round the stage area's
// edges counter-clockwise with a burning fuse, pulsing, growing as the stage
// says and flickering between two frames at the end.
//
// Positions are pixels of the parent: the picture for the ball, the stage
// layer for the bomb (1024 x 768 on tablets; on phones the stage layer's
// 1152-pixel design space, from -64 to 1088).
#pragma once

#include <cstdint>

#include "OWArray.h"
#include "OWLayer.h"

class OWSprite;
class SNSoundSource;

class DGBounceBall : public OWLayer {
public:
    static constexpr int32_t kTypeBall = 1;
    static constexpr int32_t kTypeBomb = 2;
    // The tag of a bomb sprite's running pulse.
    static constexpr int32_t kPulseActionTag = 0x5075;
    // The bomb grows while its scale is below this.
    static constexpr float kBombMaxScale = 1.1f;

    static DGBounceBall* ballWithType(int32_t type);
    bool initWithType(int32_t type);
    ~DGBounceBall() override;

    // The ball's touch area: left, top (y upward), width, height in pixels.
    CGRect rect() const;
    // Half the first sprite's width in pixels.
    float radius() const;

    // Dresses sprite i of the group as the bomb: scale, the stage area's
    // top-left corner, the pulse and the fuse.
    void createBombAtIndex(uint32_t index);
    // Kind 1: the next colour step (a 3 s cross-fade that calls this again).
    // Kind 2: the bomb starts flickering (the argument plays no part).
    void colorChange(OWObject* sprite);
    // Kind 2, every 0.2 s once flickering: shows the next frame.
    void changeBombColor(owSeconds dt);
    // One movement step of dt seconds, then the walls.
    void move(owSeconds dt);
    // The walls; answers whether one was met.
    bool collideWithaWall();
    // Kind 2: grows the bomb by `amount` while its scale is below 1.1.
    void addScaleFactor(float amount);
    // End of each pulse: after a growth every sprite's pulse restarts at the
    // new scale (once per growth).
    void checkBallScale();

    CGPoint velocity() const { return velocity_; }
    void setVelocity(CGPoint v) { velocity_ = v; }
    float speedFactor() const { return speedFactor_; }
    void setSpeedFactor(float f) { speedFactor_ = f; }

    int32_t ballType() const { return ballType_; }
    OWArray* ballGroup() const { return ballGroup_.get(); }
    OWSprite* bounceBall() const { return bounceBall_; }
    uint32_t currentBallIndex() const { return currentBallIndex_; }
    float scaleFactor() const { return scaleFactor_; }
    bool scaleChanged() const { return scaleChanged_; }
    float moveSpeed() const { return moveSpeed_; }

    std::string className() const override { return "DGBounceBall"; }

private:
    // Starts (or restarts) the pulse of a bomb sprite at the current scale.
    void pulse(OWSprite* sprite);
    void playBounceSound();

    OWRef<OWArray> ballGroup_;
    OWSprite* bounceBall_ = nullptr;  // the group's first sprite
    uint32_t currentBallIndex_ = 0;
    CGPoint velocity_;
    OWRef<SNSoundSource> bounceSoundSource_;
    int32_t ballType_ = kTypeBall;
    float scaleFactor_ = 0.5f;
    float speedFactor_ = 2.0f;
    bool scaleChanged_ = false;
    float moveSpeed_ = 2.0f;
    float retinaScaleSize_ = 1.0f;
};
