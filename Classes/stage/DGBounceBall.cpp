/*
 * Builds one of two moving stage pieces as a layer of sprite frames: a ball, whose five frames
 * cross-fade in a loop while the whole node moves and reflects off the picture's edges with a
 * sound, or a bomb, whose own sprites move round the stage edges while pulsing, growing and later
 * flickering between two frames. initWithType must run first: it fills ballGroup_, and
 * bounceBall_, radius(), rect() and every wall check rely on that group. Each frame the caller
 * drives move(), which ends in collideWithaWall(). colorChange() and changeBombColor() share
 * currentBallIndex_ to know the visible frame. addScaleFactor() only raises scaleChanged_; the
 * growth is applied at the end of the next pulse, in checkBallScale().
 */
#include "DGBounceBall.h"

#include <cmath>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGStageBaseLayer.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWParticleSystemQuad.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

namespace {

constexpr float kColourFade = 3.0f;
constexpr float kBallSoundGain = 0.4f;
constexpr float kBombFlickerInterval = 0.2f;
constexpr float kPi = 3.14159265358979f;

bool isTablet() { return UIDevice::currentDevice()->isTablet(); }

}  // namespace

DGBounceBall* DGBounceBall::ballWithType(int32_t type) {
    return owMake(new DGBounceBall, [type](DGBounceBall* b) { return b->initWithType(type); });
}

bool DGBounceBall::initWithType(int32_t type) {
    if (!OWLayer::init()) return false;
    ballType_ = type;
    currentBallIndex_ = 0;
    OWDirector* director = OWDirector::currentDirector();
    // On 480-pixel-wide windows this is 0.5, else 1. The bomb's fuse divides by it, so on phones
    // the fuse is scaled 1.2 on such windows and 0.6 on the others.
    retinaScaleSize_ = director && director->winSizeInPixels().width == 480 ? 0.5f : 1.0f;
    // Multiplies the ball's velocity in move(); the bomb uses speedFactor_ instead.
    moveSpeed_ = isTablet() ? 2.0f : 3.0f;
    ballGroup_ = OWRef<OWArray>::adopt(new OWArray(5));

    OWSpriteFrameCache* frames = OWSpriteFrameCache::sharedSpriteFrameCache();
    const bool ball = type == kTypeBall;
    frames->addSpriteFramesWithFile(ball ? "BounceBall.plist" : "BombRes.plist");
    const int count = ball ? 5 : 1;
    for (int i = 1; i <= count; ++i) {
        const std::string name = (ball ? "BounceBall" : "Bomb") + std::to_string(i) + ".png";
        OWSprite* sprite = OWSprite::spriteWithSpriteFrameName(name);
        // Any missing frame fails the whole init.
        if (!sprite) return false;
        sprite->setOpacity(0);
        ballGroup_->addObject(sprite);
        addChild(sprite);
    }
    bounceBall_ = static_cast<OWSprite*>(ballGroup_->objectAtIndex(0));
    bounceBall_->setOpacity(255);

    // The bomb starts at scale 0.5 in the stage area's top-left corner, moving down at 80 (times
    // speedFactor_ 2). It gets no sound and no content size.
    if (!ball) {
        scaleFactor_ = 0.5f;
        speedFactor_ = 2.0f;
        scaleChanged_ = false;
        createBombAtIndex(0);
        velocity_ = CGPointMake(0, -80);
        return true;
    }
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) {
        bounceSoundSource_ = audio->soundSourceForFile("BounceBallSound.caf");
        if (bounceSoundSource_) {
            bounceSoundSource_->setLooping(false);
            bounceSoundSource_->setGain(kBallSoundGain);
        }
    }
    setContentSize(bounceBall_->contentSize());
    // Starts the endless cross-fade chain from frame 0.
    colorChange(bounceBall_);
    return true;
}

DGBounceBall::~DGBounceBall() {
    ballGroup_ = nullptr;
    bounceSoundSource_ = nullptr;
}

CGRect DGBounceBall::rect() const {
    const CGSize s = bounceBall_ ? bounceBall_->contentSizeInPixels() : CGSizeZero;
    const CGPoint p = positionInPixels();
    // The origin is the left and top edge. For example, p = (100, 200) with a 40 x 40 sprite gives
    // (80, 220) with size 40 x 40.
    return CGRect{{p.x - s.width / 2, p.y + s.height / 2}, s};
}

float DGBounceBall::radius() const { return bounceBall_ ? bounceBall_->contentSizeInPixels().width / 2 : 0; }

// ---- colours

void DGBounceBall::colorChange(OWObject* object) {
    if (ballType_ == kTypeBomb) {
        // The bomb's flicker starts once.
        if (ballGroup_->count() != 1) return;
        OWSprite* red = OWSprite::spriteWithSpriteFrameName("Bomb2.png");
        if (!red) return;
        red->setOpacity(0);
        ballGroup_->addObject(red);
        addChild(red);
        createBombAtIndex(1);
        // createBombAtIndex put the new frame in the corner, so it is moved onto the first frame's
        // current place.
        red->setPositionInPixels(bounceBall_->positionInPixels());
        schedule(owSelector(DGBounceBall::changeBombColor), kBombFlickerInterval);
        return;
    }
    auto* sprite = dynamic_cast<OWSprite*>(object);
    if (!sprite || ballGroup_->count() == 0) return;
    sprite->runAction(OWFadeOut::actionWithDuration(kColourFade));
    // Wraps round the five frames: index 4 becomes 0. The fade-in's callback passes `next` back
    // in, so that frame fades out 3 s later.
    currentBallIndex_ = (currentBallIndex_ + 1) % ballGroup_->count();
    auto* next = static_cast<OWSprite*>(ballGroup_->objectAtIndex(currentBallIndex_));
    next->runAction(OWSequence::actions(OWFadeIn::actionWithDuration(kColourFade),
                                        OWCallFuncN::actionWithTarget(this, owCallFuncN(DGBounceBall::colorChange))));
}

void DGBounceBall::changeBombColor(owSeconds) {
    const uint32_t count = ballGroup_->count();
    if (count == 0) return;
    // The modulo keeps a stale index inside the group. With two frames the visible one alternates
    // 0, 1, 0 every 0.2 s.
    static_cast<OWSprite*>(ballGroup_->objectAtIndex(currentBallIndex_ % count))->setOpacity(0);
    currentBallIndex_ = (currentBallIndex_ + 1) % count;
    static_cast<OWSprite*>(ballGroup_->objectAtIndex(currentBallIndex_))->setOpacity(255);
}

// ---- the bomb's dress, pulse and growth

void DGBounceBall::createBombAtIndex(uint32_t index) {
    if (index >= ballGroup_->count()) return;
    auto* sprite = static_cast<OWSprite*>(ballGroup_->objectAtIndex(index));
    const float s = scaleFactor_;
    const CGSize px = sprite->contentSizeInPixels();
    // On phones the stage area starts at -64 pixels. For example, with a 100 x 100 frame at s 0.5
    // the position is (25 - 64, 768 - 30) = (-39, 738).
    const float k = isTablet() ? 0 : 64;
    sprite->setScale(s);
    sprite->setPositionInPixels(CGPointMake(px.width * s / 2 - k, 768 - s * (px.height + 20) / 2));
    pulse(sprite);
    if (OWParticleSystemQuad* fuse = OWParticleSystemQuad::particleWithFile("BombFuse.plist")) {
        fuse->setPositionType(kOWPositionTypeGrouped);
        if (!isTablet()) fuse->setScale(0.6f / retinaScaleSize_);
        // The fuse is a child of the sprite, so it scales and moves with it. Its place is given in
        // the sprite's own pixels.
        fuse->setPositionInPixels(CGPointMake(px.width - 32, px.height - 10));
        sprite->addChild(fuse);
    }
}

void DGBounceBall::pulse(OWSprite* sprite) {
    const float s = scaleFactor_;
    // Shrinks to 80% in 0.25 s, returns in 0.25 s, then checks for growth. The scale s is fixed
    // when the action is built, so a growth needs a new pulse.
    auto* once = static_cast<OWActionInterval*>(
        OWSequence::actions(OWScaleTo::actionWithDuration(0.25f, 0.8f * s), OWScaleTo::actionWithDuration(0.25f, s),
                            OWCallFunc::actionWithTarget(this, owCallFunc(DGBounceBall::checkBallScale))));
    OWAction* forever = OWRepeatForever::actionWithAction(once);
    forever->setTag(kPulseActionTag);
    sprite->runAction(forever);
}

void DGBounceBall::addScaleFactor(float amount) {
    // The limit is checked before adding, so the scale can pass it once; for example 1.0 + 0.2
    // gives 1.2.
    if (scaleFactor_ >= kBombMaxScale) return;
    scaleFactor_ += amount;
    scaleChanged_ = true;
}

void DGBounceBall::checkBallScale() {
    // The first sprite to finish a pulse after a growth restarts all of them and clears the flag,
    // so the others skip.
    if (!scaleChanged_) return;
    for (uint32_t i = 0; i < ballGroup_->count(); ++i) {
        auto* sprite = static_cast<OWSprite*>(ballGroup_->objectAtIndex(i));
        sprite->stopActionByTag(kPulseActionTag);
        sprite->setScale(scaleFactor_);
        pulse(sprite);
    }
    scaleChanged_ = false;
}

// ---- movement and walls

void DGBounceBall::move(owSeconds dt) {
    if (ballType_ == kTypeBall) {
        const CGPoint p = positionInPixels();
        // For example, with v = (100, 0), dt = 0.016 and moveSpeed_ 2, the node moves 3.2 pixels
        // right.
        setPositionInPixels(CGPointMake(p.x + velocity_.x * dt * moveSpeed_, p.y + velocity_.y * dt * moveSpeed_));
    } else {
        for (uint32_t i = 0; i < ballGroup_->count(); ++i) {
            auto* sprite = static_cast<OWSprite*>(ballGroup_->objectAtIndex(i));
            const CGPoint p = sprite->positionInPixels();
            sprite->setPositionInPixels(
                CGPointMake(p.x + velocity_.x * dt * speedFactor_, p.y + velocity_.y * dt * speedFactor_));
        }
    }
    collideWithaWall();
}

bool DGBounceBall::collideWithaWall() {
    if (!bounceBall_) return false;
    if (ballType_ == kTypeBomb) {
        const float s = scaleFactor_;
        const CGSize px = bounceBall_->contentSizeInPixels();
        // b is half of (width - 16) and f is half of (height + 2), both scaled; these are how
        // close the bomb's centre may come to each edge.
        const float b = (px.width - 16) * s / 2, f = (px.height + 2) * s / 2;
        const bool tablet = isTablet();
        const float left = tablet ? b : b - 64, right = tablet ? 1024 - b : 1088 - b;
        const float bottom = f, top = 768 - f;
        bool met = false;
        for (uint32_t i = 0; i < ballGroup_->count(); ++i) {
            auto* sprite = static_cast<OWSprite*>(ballGroup_->objectAtIndex(i));
            CGPoint p = sprite->positionInPixels();
            // Each edge sets a new direction, giving the counter-clockwise round: bottom goes
            // right, right goes up, top goes left, left goes down. When a sprite is out on two
            // sides, y is handled first.
            if (p.y < bottom) {
                p.y = bottom;
                velocity_ = CGPointMake(80, 0);
            } else if (p.y > top) {
                p.y = top;
                velocity_ = CGPointMake(-80, 0);
            } else if (p.x < left) {
                p.x = left;
                velocity_ = CGPointMake(0, -80);
            } else if (p.x > right) {
                p.x = right;
                velocity_ = CGPointMake(0, 80);
            } else {
                continue;
            }
            sprite->setPositionInPixels(p);
            met = true;
        }
        return met;
    }

    const float r = radius();
    const CGPoint p = positionInPixels();
    const float speed = std::hypot(velocity_.x, velocity_.y);
    const float a = std::atan2(velocity_.y, velocity_.x);
    float turned;
    // Only one edge is handled per call. The position is clamped onto the edge so the next step
    // leaves it.
    if (p.y <= r) {
        setPositionInPixels(CGPointMake(p.x, r));
        // Negating the angle flips only the y part: v = (3, -4) at the bottom becomes (3, 4) with
        // the same speed 5.
        turned = -a;
    } else if (p.y >= DGStageBaseLayer::kPictureHeight - r) {
        setPositionInPixels(CGPointMake(p.x, DGStageBaseLayer::kPictureHeight - r));
        turned = -a;
    } else if (p.x <= r) {
        setPositionInPixels(CGPointMake(r, p.y));
        // -π - a and π - a both flip only the x part: (-3, 4) becomes (3, 4).
        turned = -kPi - a;
    } else if (p.x >= DGStageBaseLayer::kPictureWidth - r) {
        setPositionInPixels(CGPointMake(DGStageBaseLayer::kPictureWidth - r, p.y));
        turned = kPi - a;
    } else {
        return false;
    }
    velocity_ = CGPointMake(speed * std::cos(turned), speed * std::sin(turned));
    playBounceSound();
    return true;
}

void DGBounceBall::playBounceSound() {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    // Plays only when the sound file loaded and the app's game sound is on.
    if (bounceSoundSource_ && app && app->isGameSoundOn()) bounceSoundSource_->play();
}
