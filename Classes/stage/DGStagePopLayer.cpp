/*
 * Runs the balloon picture on top of the base stage layer. startSomeWorksIfNeed loads the sheet
 * texture asynchronously, and loadBalloonResAsync builds the batch node and arms the first launch.
 * Each createBallons call is one-shot: it unschedules itself, launches one balloon that rises and
 * is then removed by destroyBalloons, and arms the next launch. Pause and resume cancel or re-arm
 * the launch and freeze or thaw balloons in flight. A touch that goes down on a balloon pops it
 * and sets isBalloonPopped_, so the move and up of that touch skip the base layer.
 */
#include "DGStagePopLayer.h"

#include <algorithm>
#include <string>

#include "DGDapplegroveAppDelegate.h"
#include "DGRandom.h"
#include "DGStageHost.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWActionManager.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWScrollLayer.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "SimpleAudioEngine.h"
#include "SimpleAudioEngineGame.h"
#include "UIDevice.h"

namespace {

// The destructor drops both the sheet's frames and its texture from the shared caches.
constexpr const char* kSheet = "BossBalloonRes.plist";
constexpr const char* kSheetTexture = "BossBalloonRes.png";

// A launch that falls while the stage is frozen looks again this much later.
constexpr owSeconds kFrozenRetry = 0.5f;

// 1 s or 2 s with equal chance.
owSeconds firstInterval() { return static_cast<owSeconds>(static_cast<int>((DGRandom::next() % 2) + 1.5)); }

}  // namespace

float DGBalloonStartX(uint32_t r, float balloonWidth, float pictureWidth) {
    // Clamped to at least 1 so a balloon wider than the picture gets x = width / 2 and the modulo
    // never divides by zero. Example: width 100 and picture 640 give range 540, so r % 540 + 50
    // lies in 50..589 and the right edge stays at or below 639.
    const auto range = std::max<int64_t>(1, static_cast<int64_t>(pictureWidth - balloonWidth));
    return static_cast<float>(r % static_cast<uint64_t>(range)) + balloonWidth / 2;
}

DGStagePopLayer* DGStagePopLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStagePopLayer, [&](DGStagePopLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStagePopLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    // balloonGroup_ lists the balloons in flight; pause, resume and the pop test walk it.
    balloonGroup_ = OWRef<OWArray>::adopt(new OWArray(6));
    isBalloonPopped_ = false;
    isBalloonCanPop_ = true;
    return true;
}

DGStagePopLayer::~DGStagePopLayer() {
    // The group is released before the sheet and texture leave the caches.
    balloonGroup_ = nullptr;
    OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    OWTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
}

void DGStagePopLayer::armLaunch(owSeconds interval) {
    // Because createBallons unschedules itself on entry, each arm yields exactly one launch.
    schedule(static_cast<OWSelector>(&DGStagePopLayer::createBallons), interval);
}

void DGStagePopLayer::startSomeWorksIfNeed() {
    OWTextureCache::sharedTextureCache()->addImageAsync(
        kSheetTexture, this, static_cast<OWSelectorCallFuncO>(&DGStagePopLayer::loadBalloonResAsync));
}

void DGStagePopLayer::loadBalloonResAsync(OWObject* loaded) {
    auto* texture = dynamic_cast<OWTexture2D*>(loaded);
    // A second callback after the batch node exists is ignored, so there is never a second batch
    // node.
    if (!texture || balloonBatchNode_) return;
    OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheet, texture);
    balloonBatchNode_ = OWSpriteBatchNode::batchNodeWithTexture(texture, 4);
    if (!balloonBatchNode_) return;
    addChild(balloonBatchNode_, 1);
    // Paused before the sheet came: the resume arms the first launch.
    if (!paused_) armLaunch(firstInterval());
}

void DGStagePopLayer::pauseSomeWorksIfNeed() {
    // Set before anything else so a launch or a late sheet load seen during the pause arms
    // nothing.
    paused_ = true;
    isBalloonCanPop_ = false;
    unschedule(static_cast<OWSelector>(&DGStagePopLayer::createBallons));
    OWActionManager* actions = OWActionManager::sharedManager();
    // Balloons stop mid-rise rather than vanish; resume continues the same actions.
    for (uint32_t i = 0; i < balloonGroup_->count(); ++i) actions->pauseTarget(balloonGroup_->objectAtIndex(i));
}

void DGStagePopLayer::resumeSomeWorksIfNeed() {
    paused_ = false;
    isBalloonCanPop_ = true;
    // Armed even before the sheet has come; createBallons then returns early and the loader arms
    // the launch.
    armLaunch(firstInterval());
    OWActionManager* actions = OWActionManager::sharedManager();
    for (uint32_t i = 0; i < balloonGroup_->count(); ++i) actions->resumeTarget(balloonGroup_->objectAtIndex(i));
}

void DGStagePopLayer::createBallons(owSeconds) {
    // Unscheduled first so each arm fires once, whatever branch follows.
    unschedule(static_cast<OWSelector>(&DGStagePopLayer::createBallons));
    // Before the sheet has come there is nothing to launch (the next
    // launch is armed when it comes); paused, the resume arms it.
    if (!balloonBatchNode_ || paused_) return;
    // No balloon comes while the stage stands frozen (a picture started
    // under the pause, a panel over the stage): the launch waits for play.
    if (const DGStageHost* stage = host(); stage && stage->isFrozen()) {
        // The frozen case re-arms itself every 0.5 s until the stage is in play.
        armLaunch(kFrozenRetry);
        return;
    }
    // One of the frames Balloon1.png to Balloon3.png, chosen at random.
    const std::string frame = "Balloon" + std::to_string(DGRandom::next() % 3 + 1) + ".png";
    OWSprite* balloon = OWSprite::spriteWithSpriteFrameName(frame);
    if (balloon) {
        const CGSize s = balloon->contentSizeInPixels();
        const float x = DGBalloonStartX(DGRandom::next(), s.width, kPictureWidth);
        // The centre starts at -height/2, so the balloon's top sits on the picture's bottom edge.
        balloon->setPositionInPixels(CGPointMake(x, -s.height / 2));
        balloonBatchNode_->addChild(balloon, 1);
        balloonGroup_->addObject(balloon);
        // Base rise of 5 to 8 s. Tablets scale it by 0.8, a retina scale of 0.5 by 0.7, and any
        // other device by 1.5. Example: a draw of 7 gives 7 % 4 + 5 = 8 s, and 6.4 s on a tablet.
        owSeconds rise = static_cast<owSeconds>(DGRandom::next() % 4 + 5);
        if (UIDevice::currentDevice()->isTablet())
            rise *= 0.8f;
        else
            rise *= retinaScaleSize_ == 0.5f ? 0.7f : 1.5f;
        // A rise of height + kPictureHeight moves the centre from -h/2 to kPictureHeight + h/2,
        // just above the picture; the pixel span is divided by owContentScaleFactor for the move.
        balloon->runAction(OWSequence::actions(
            OWMoveBy::actionWithDuration(rise, CGPointMake(0, (s.height + kPictureHeight) / owContentScaleFactor)),
            OWCallFuncN::actionWithTarget(this, static_cast<OWSelectorCallFuncN>(&DGStagePopLayer::destroyBalloons))));
    }
    // The next launch comes 1.5, 2.5, 3.5 or 4.5 s later.
    armLaunch(static_cast<owSeconds>(DGRandom::next() % 4) + 1.5f);
}

void DGStagePopLayer::destroyBalloons(OWObject* object) {
    auto* balloon = dynamic_cast<OWSprite*>(object);
    if (!balloon) return;
    // Holds a reference across both removals so the sprite is still valid for the second one.
    OWRef<OWSprite> hold(balloon);
    balloonGroup_->removeObject(balloon);
    if (balloonBatchNode_) balloonBatchNode_->removeChild(balloon, true);
}

void DGStagePopLayer::boomHandleOver(OWObject* object) {
    auto* boom = dynamic_cast<OWSprite*>(object);
    if (boom && balloonBatchNode_) balloonBatchNode_->removeChild(boom, true);
    // Clears the pointer only when the finished burst is the latest one; an older burst ending
    // leaves a newer one recorded.
    if (boom == boomSprite_) boomSprite_ = nullptr;
}

CGRect DGStagePopLayer::getCurrentBalloonRect(OWSprite* balloon) const {
    const CGPoint p = balloon->positionInPixels();
    const CGSize s = balloon->contentSizeInPixels();
    // Origin is the top-left with y upward: top = y + h/2, and the area spans kTouchHeight
    // downward from there. Example: a centre at y 300 with height 400 gives top 500 and a
    // touchable band of 340..500.
    return CGRect{{p.x - s.width / 2, p.y + s.height / 2}, {s.width, kTouchHeight}};
}

void DGStagePopLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Reset on every new touch so a pop from an earlier touch never swallows this one.
    isBalloonPopped_ = false;
    if (touches.empty()) return;
    CGPoint p;
    // Only the first touch of the set is tested.
    const bool outside = getTouchPoint(p, touches.front());
    // Outside touches, paused play, or no sheet yet all go to the base layer.
    if (!outside && isBalloonCanPop_ && balloonBatchNode_) {
        for (uint32_t i = 0; i < balloonGroup_->count(); ++i) {
            auto* balloon = static_cast<OWSprite*>(balloonGroup_->objectAtIndex(i));
            const CGRect area = getCurrentBalloonRect(balloon);
            if (!rectContainsTouchPoint(area, p)) continue;
            isBalloonPopped_ = true;
            OWRef<OWSprite> hold(balloon);
            // Removed by index, and the return below ends the loop, so one tap pops only the first
            // balloon in launch order whose area holds the point.
            balloonGroup_->removeObjectAtIndex(i);
            balloonBatchNode_->removeChild(balloon, true);
            if (OWSprite* boom = OWSprite::spriteWithSpriteFrameName("Boom.png")) {
                const CGSize b = boom->contentSizeInPixels();
                // The burst's top-left is put at the touch area's top-left.
                boom->setPositionInPixels(
                    CGPointMake(area.origin.x + b.width / 2, area.origin.y - b.height / 2));
                balloonBatchNode_->addChild(boom);
                boom->setScale(0.5f);
                boom->setRotation(static_cast<float>(DGRandom::next() % 360));
                // Grows from 0.5 to 1 while turning 90 degrees in 0.05 s, hides, then
                // boomHandleOver removes it.
                boom->runAction(OWSequence::actions(
                    OWSpawn::actions(OWScaleTo::actionWithDuration(0.05f, 1.0f),
                                     OWRotateBy::actionWithDuration(0.05f, 90)),
                    OWHide::action(),
                    OWCallFuncN::actionWithTarget(this,
                                                  static_cast<OWSelectorCallFuncN>(&DGStagePopLayer::boomHandleOver))));
                boomSprite_ = boom;
            }
            DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
            if (app && app->isGameSoundOn())
                SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), "BalloonPopSound.wav", 1.0f, 0,
                                                    kPopGain);
            // Returning here keeps the down from the base layer, so a pop is never a find or a
            // miss.
            return;
        }
    }
    DGStageBaseLayer::owTouchesBegan(touches, event);
}

void DGStagePopLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    // The moves of a popped touch are swallowed too; ended clears the flag for the next touch.
    if (!isBalloonPopped_) DGStageBaseLayer::owTouchesMoved(touches, event);
}

void DGStagePopLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (isBalloonPopped_) {
        isBalloonPopped_ = false;
        return;
    }
    DGStageBaseLayer::owTouchesEnded(touches, event);
}
