/*
 * Runs scene transitions. The base init records the in and out scenes, turns touch dispatch off
 * and picks the drawing order, and draw visits both scenes every frame. Each kind's onEnter sets
 * starting positions, scales or visibility and runs actions, one of which ends with an OWCallFunc
 * that calls finish. finish resets both scenes and schedules setNewScene, which asks the director
 * for the in scene and turns touches back on. The fade also lets the out scene go at its midpoint,
 * and may pause its colour there until the in scene is ready.
 */
#include "OWTransition.h"

#include <malloc.h>

#include <cstdio>
#include <utility>

#include "OWActionCamera.h"
#include "OWActionEase.h"
#include "OWActionManager.h"
#include "OWActionInstant.h"
#include "OWActionInterval.h"
#include "OWDirector.h"
#include "OWLayer.h"
#include "OWTouchDispatcher.h"

namespace {

CGSize winSize() { return OWDirector::sharedDirector()->winSize(); }

OWFiniteTimeAction* seq(std::initializer_list<OWFiniteTimeAction*> list) { return OWSequence::actions(list); }
OWFiniteTimeAction* spawn(std::initializer_list<OWFiniteTimeAction*> list) { return OWSpawn::actions(list); }

// A camera orbit of half the transition: radius 1, no radius change, no azimuth change.
OWOrbitCamera* orbit(owSeconds d, float angleZ, float deltaZ, float angleX) {
    return OWOrbitCamera::actionWithDuration(d / 2, 1, 0, angleZ, deltaZ, angleX, 0);
}

// Puts a scene back to its untransformed state: position zero, scale 1, rotation 0 and the camera
// restored. This undoes whatever the transition's actions left on it.
void resetScene(OWScene* s, bool visible) {
    s->setVisible(visible);
    s->setPosition(CGPointZero);
    s->setScale(1);
    s->setRotation(0);
    s->camera()->restore();
}

}  // namespace

// ---- Base ----

OWTransitionScene* OWTransitionScene::transitionWithDuration(owSeconds d, OWScene* scene) {
    return owMake(new OWTransitionScene, [&](OWTransitionScene* t) { return t->initWithDuration(d, scene); });
}

bool OWTransitionScene::initWithDuration(owSeconds d, OWScene* scene) {
    if (!scene || !OWScene::init()) return false;
    OWScene* running = OWDirector::sharedDirector()->runningScene();
    // Refused with a message, because the transition would lead from a scene to itself.
    if (scene == running) {
        std::fprintf(stderr, "OWTransitionScene: the incoming scene is the running scene\n");
        return false;
    }
    duration_ = d;
    inScene_ = scene;
    // With nothing running, an empty scene stands in for the outgoing one.
    outScene_ = running ? running : OWScene::node();
    // Dispatch goes off as soon as the transition is made, not when it enters; setNewScene turns
    // it back on.
    OWTouchDispatcher::sharedDispatcher()->setDispatchEvents(false);
    // This virtual call sits in init rather than the constructor, so subclass overrides apply; the
    // slide-ins use it to put the out scene on top.
    sceneOrder();
    return true;
}

void OWTransitionScene::sceneOrder() { inSceneOnTop_ = true; }

// Whichever scene is visited second is drawn over the first. With inSceneOnTop_ true, the out
// scene is drawn first and the in scene over it.
void OWTransitionScene::draw() {
    OWScene::draw();
    if (inSceneOnTop_) {
        outScene_->visit();
        inScene_->visit();
    } else {
        inScene_->visit();
        outScene_->visit();
    }
}

void OWTransitionScene::onEnter() {
    OWScene::onEnter();
    // Only the in scene is entered here; the out scene is not sent onEnter.
    inScene_->onEnter();
}

void OWTransitionScene::onExit() {
    OWScene::onExit();
    if (!outSceneReleased_) outScene_->onExit();
    inScene_->onEnterTransitionDidFinish();
    // If releaseOutScene never ran, this is where the in scene hears it is alone; the guard inside
    // stops a second notice.
    tellInSceneAlone();
}

void OWTransitionScene::cleanup() {
    OWScene::cleanup();
    // sendCleanupToScene_ is the director's setting captured in setNewScene.
    if (sendCleanupToScene_ && !outSceneReleased_) outScene_->cleanup();
}

void OWTransitionScene::releaseOutScene() {
    OWDirector* director = OWDirector::sharedDirector();
    // Nothing happens if the scene is already released, if the director is not sending cleanup, or
    // if the out scene is still on the director's stack (a pushed-over scene).
    if (outSceneReleased_ || !director->sendCleanupToScene() || director->isSceneOnStack(outScene_.get())) return;
    // The scene is moved out of outScene_ first, so the field never holds it while it exits and
    // cleans up.
    OWRef<OWScene> gone = std::move(outScene_);
    // A scene never entered stands in for it until the end.
    outScene_ = OWScene::node();
    // Hidden, so draw visits an empty scene that shows nothing.
    outScene_->setVisible(false);
    outSceneReleased_ = true;
    gone->onExit();
    gone->cleanup();
    resetScene(gone.get(), true);
    // Dropping the local reference ends the transition's hold on the old scene before memory is
    // handed back.
    gone = nullptr;
    owReleaseDriverTextures();
    ::malloc_trim(0);
    tellInSceneAlone();
}

void OWTransitionScene::tellInSceneAlone() {
    // std::exchange returns the old flag and stores true, so only the first call goes on.
    if (std::exchange(inSceneToldAlone_, true)) return;
    // The local reference keeps the in scene alive while its callback runs.
    OWRef<OWScene> in = inScene_;
    in->onPreviousSceneGone();
}

void OWTransitionScene::finish() {
    resetScene(inScene_.get(), true);
    // The in scene is left visible and the out scene hidden, both without transforms.
    resetScene(outScene_.get(), false);
    // An interval of 0 runs setNewScene on the next timer pass, outside the OWCallFunc action that
    // called finish.
    schedule(owSelector(OWTransitionScene::setNewScene), 0);
}

void OWTransitionScene::setNewScene(owSeconds) {
    // Unscheduled first, so the switch happens once.
    unschedule(owSelector(OWTransitionScene::setNewScene));
    OWDirector* director = OWDirector::sharedDirector();
    sendCleanupToScene_ = director->sendCleanupToScene();
    // handingOver_ is true only for the duration of replaceScene.
    handingOver_ = true;
    director->replaceScene(inScene_.get());
    handingOver_ = false;
    OWTouchDispatcher::sharedDispatcher()->setDispatchEvents(true);
    // Undoes the hiding done in finish, so the out scene is visible if it is shown again.
    outScene_->setVisible(true);
}

void OWTransitionScene::setOutScene(OWScene* scene) {
    // Ignored once the transition runs, for null, and for the in scene itself.
    if (isRunning() || !scene || scene == inScene_.get()) return;
    outScene_ = scene;
}

void OWTransitionScene::hideOutShowIn() {
    inScene_->setVisible(true);
    outScene_->setVisible(false);
}

bool OWTransitionSceneOriented::initWithDuration(owSeconds d, OWScene* scene, int orientation) {
    if (!OWTransitionScene::initWithDuration(d, scene)) return false;
    orientation_ = orientation;
    return true;
}

// ---- Fade ----

OWTransitionFade* OWTransitionFade::transitionWithDuration(owSeconds d, OWScene* scene, owColor3B color) {
    return owMake(new OWTransitionFade, [&](OWTransitionFade* t) { return t->initWithDuration(d, scene, color); });
}

bool OWTransitionFade::initWithDuration(owSeconds d, OWScene* scene, owColor3B color) {
    if (!OWTransitionScene::initWithDuration(d, scene)) return false;
    // Alpha 0, so the layer starts transparent and OWFadeIn brings it up to full colour.
    color_ = owColor4B{color.r, color.g, color.b, 0};
    return true;
}

void OWTransitionFade::onEnter() {
    OWTransitionScene::onEnter();
    OWLayerColor* layer = OWLayerColor::layerWithColor(color_);
    // The in scene stays hidden until midpoint swaps the two.
    inScene_->setVisible(false);
    addChild(layer, 2, kFadeTag);
    // With a duration of 2 s: fade in over 1 s, swap at 1 s, fade out over 1 s, then finish at 2
    // s.
    getChildByTag(kFadeTag)->runAction(seq({
        OWFadeIn::actionWithDuration(duration_ / 2),
        OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionFade::midpoint)),
        OWFadeOut::actionWithDuration(duration_ / 2),
        OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish)),
    }));
}

void OWTransitionFade::midpoint() {
    hideOutShowIn();
    releaseOutScene();
    // If the in scene is ready, the fade-out goes on without a pause.
    if (inScene_->isReadyToShow()) return;
    // The colour stays (its fade-out paused) until the in scene is ready.
    holding_ = true;
    heldFor_ = 0;
    // Pausing the layer's actions stops the sequence at its fade-out, so finish cannot run while
    // holding.
    if (OWNode* layer = getChildByTag(kFadeTag)) OWActionManager::sharedManager()->pauseTarget(layer);
    schedule(owSelector(OWTransitionFade::waitForInScene), 0);
}

void OWTransitionFade::waitForInScene(owSeconds dt) {
    heldFor_ += dt;
    // The hold ends when the in scene is ready or heldFor_ reaches kLongestHold. At 60 frames a
    // second that is 180 passes, after which the fade resumes even if the scene is not ready.
    if (!inScene_->isReadyToShow() && heldFor_ < kLongestHold) {
        // Whole while it waits (the swap's frame may have begun the fade-out).
        if (auto* layer = dynamic_cast<OWLayerColor*>(getChildByTag(kFadeTag))) layer->setOpacity(255);
        return;
    }
    if (heldFor_ >= kLongestHold) std::fprintf(stderr, "OWTransitionFade: the in scene was not ready after %.0f s\n", double(kLongestHold));
    unschedule(owSelector(OWTransitionFade::waitForInScene));
    holding_ = false;
    // Resuming lets the fade-out run and then call finish.
    if (OWNode* layer = getChildByTag(kFadeTag)) OWActionManager::sharedManager()->resumeTarget(layer);
}

void OWTransitionFade::onExit() {
    OWTransitionScene::onExit();
    removeChildByTag(kFadeTag, false);
}

// ---- Roto-zoom and jump-zoom ----

void OWTransitionRotoZoom::onEnter() {
    OWTransitionScene::onEnter();
    // The in scene starts near zero size; centred anchors make both scenes scale and turn about
    // the middle.
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // Over the first half the out scene shrinks by 0.001 while turning 720 degrees, then it waits
    // through the second half.
    auto* rotoZoom = static_cast<OWActionInterval*>(seq({
        spawn({OWScaleBy::actionWithDuration(duration_ / 2, 0.001f), OWRotateBy::actionWithDuration(duration_ / 2, 720)}),
        OWDelayTime::actionWithDuration(duration_ / 2),
    }));
    outScene_->runAction(rotoZoom);
    // The in scene runs the reverse of the out scene's sequence and then finish.
    inScene_->runAction(
        seq({rotoZoom->reverse(), OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish))}));
}

void OWTransitionJumpZoom::onEnter() {
    OWTransitionScene::onEnter();
    const CGSize s = winSize();
    inScene_->setScale(0.5f);
    inScene_->setPosition(CGPointMake(s.width, 0));
    inScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // Each jump takes a quarter of the duration and moves one screen width left in two hops. On a
    // 480-wide screen, the in scene goes from (480,0) to (0,0) in hops 120 high.
    auto jump = [&] { return OWJumpBy::actionWithDuration(duration_ / 4, CGPointMake(-s.width, 0), s.width / 4, 2); };
    OWFiniteTimeAction* jumpZoomOut = seq({OWScaleTo::actionWithDuration(duration_ / 4, 0.5f), jump()});
    OWFiniteTimeAction* jumpZoomIn = seq({jump(), OWScaleTo::actionWithDuration(duration_ / 4, 1)});
    // Timeline: the out scene shrinks, then jumps away in the first half; the in scene waits
    // through that half, then jumps in, then grows to 1, and then calls finish.
    inScene_->runAction(seq({OWDelayTime::actionWithDuration(duration_ / 2), jumpZoomIn,
                             OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish))}));
    outScene_->runAction(jumpZoomOut);
}

// ---- Move in ----

void OWTransitionMoveInL::onEnter() {
    OWTransitionScene::onEnter();
    // initScenes picks the starting edge; the move to the origin is eased out at rate 2.
    initScenes();
    inScene_->runAction(seq({easeActionWithAction(action()),
                             OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish))}));
}

void OWTransitionMoveInL::initScenes() { inScene_->setPosition(CGPointMake(-winSize().width, 0)); }
OWActionInterval* OWTransitionMoveInL::action() { return OWMoveTo::actionWithDuration(duration_, CGPointZero); }
OWActionInterval* OWTransitionMoveInL::easeActionWithAction(OWActionInterval* a) {
    return OWEaseOut::actionWithAction(a, 2.0f);
}
void OWTransitionMoveInR::initScenes() { inScene_->setPosition(CGPointMake(winSize().width, 0)); }
void OWTransitionMoveInT::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height)); }
void OWTransitionMoveInB::initScenes() { inScene_->setPosition(CGPointMake(0, -winSize().height)); }

// ---- Slide in ----

// The half pixel keeps a seam from showing between the two scenes.
constexpr float kSlideInAdjust = 0.5f;

void OWTransitionSlideInL::onEnter() {
    OWTransitionScene::onEnter();
    initScenes();
    // Both scenes move by the same offset; finish is attached to the out scene's sequence.
    inScene_->runAction(easeActionWithAction(action()));
    outScene_->runAction(seq({easeActionWithAction(action()),
                              OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish))}));
}

// The out scene is on top for L and T, the in scene for R and B.
void OWTransitionSlideInL::sceneOrder() { inSceneOnTop_ = false; }
void OWTransitionSlideInL::initScenes() {
    // On a 480-wide screen the in scene starts at -479.5; both scenes move by +479.5, so it ends
    // at 0 and the out scene ends at 479.5.
    inScene_->setPosition(CGPointMake(-(winSize().width - kSlideInAdjust), 0));
}
OWActionInterval* OWTransitionSlideInL::action() {
    return OWMoveBy::actionWithDuration(duration_, CGPointMake(winSize().width - kSlideInAdjust, 0));
}
OWActionInterval* OWTransitionSlideInL::easeActionWithAction(OWActionInterval* a) {
    return OWEaseOut::actionWithAction(a, 2.0f);
}

void OWTransitionSlideInR::sceneOrder() { inSceneOnTop_ = true; }
void OWTransitionSlideInR::initScenes() { inScene_->setPosition(CGPointMake(winSize().width - kSlideInAdjust, 0)); }
OWActionInterval* OWTransitionSlideInR::action() {
    return OWMoveBy::actionWithDuration(duration_, CGPointMake(-(winSize().width - kSlideInAdjust), 0));
}

void OWTransitionSlideInT::sceneOrder() { inSceneOnTop_ = false; }
void OWTransitionSlideInT::initScenes() { inScene_->setPosition(CGPointMake(0, winSize().height - kSlideInAdjust)); }
OWActionInterval* OWTransitionSlideInT::action() {
    return OWMoveBy::actionWithDuration(duration_, CGPointMake(0, -(winSize().height - kSlideInAdjust)));
}

void OWTransitionSlideInB::sceneOrder() { inSceneOnTop_ = true; }
void OWTransitionSlideInB::initScenes() {
    inScene_->setPosition(CGPointMake(0, -(winSize().height - kSlideInAdjust)));
}
OWActionInterval* OWTransitionSlideInB::action() {
    return OWMoveBy::actionWithDuration(duration_, CGPointMake(0, winSize().height - kSlideInAdjust));
}

// ---- Shrink and grow ----

void OWTransitionShrinkGrow::onEnter() {
    OWTransitionScene::onEnter();
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    // Different anchors make the in scene grow out of a point two thirds across, while the out
    // scene shrinks toward one third across.
    inScene_->setAnchorPoint(CGPointMake(2 / 3.0f, 0.5f));
    outScene_->setAnchorPoint(CGPointMake(1 / 3.0f, 0.5f));
    inScene_->runAction(easeActionWithAction(OWScaleTo::actionWithDuration(duration_, 1)));
    // The out scene ends at 0.01 scale, and then finish runs.
    outScene_->runAction(seq({easeActionWithAction(OWScaleTo::actionWithDuration(duration_, 0.01f)),
                              OWCallFunc::actionWithTarget(this, owCallFunc(OWTransitionScene::finish))}));
}

OWActionInterval* OWTransitionShrinkGrow::easeActionWithAction(OWActionInterval* a) {
    return OWEaseOut::actionWithAction(a, 2.0f);
}

// ---- Flips ----

namespace {

struct FlipAngles {
    float inZ, inDeltaZ, outZ, outDeltaZ;
};

// The positive turn (in from 270 by +90, out from 0 by +90) or the negative one.
FlipAngles flipAngles(bool positive) {
    // The positive turn takes the in scene from 270 to 360 and the out scene from 0 to 90. The
    // negative one takes them from 90 to 0 and from 0 to -90.
    return positive ? FlipAngles{270, 90, 0, 90} : FlipAngles{90, -90, 0, -90};
}

// The flip pair: the out scene turns away and hides, then the in scene shows and turns in.
void runFlip(OWTransitionScene* t, owSeconds d, FlipAngles a, float inAzimuth, float outAzimuth) {
    // Each scene's sequence lasts the full duration. The out scene turns and hides in the first
    // half; the in scene waits, shows, turns in the second half, then finishes.
    t->inScene()->setVisible(false);
    t->inScene()->runAction(seq({OWDelayTime::actionWithDuration(d / 2), OWShow::action(),
                                 orbit(d, a.inZ, a.inDeltaZ, inAzimuth),
                                 OWCallFunc::actionWithTarget(t, owCallFunc(OWTransitionScene::finish))}));
    t->outScene()->runAction(
        seq({orbit(d, a.outZ, a.outDeltaZ, outAzimuth), OWHide::action(), OWDelayTime::actionWithDuration(d / 2)}));
}

// The zoom flips scale the scenes as they turn; `showTwice` shows the in scene
// again after the turn.
void runZoomFlip(OWTransitionScene* t, owSeconds d, FlipAngles a, float inAzimuth, float outAzimuth, bool showTwice) {
    t->inScene()->setScale(0.5f);
    t->inScene()->setVisible(false);
    OWFiniteTimeAction* turnIn =
        spawn({orbit(d, a.inZ, a.inDeltaZ, inAzimuth), OWScaleTo::actionWithDuration(d / 2, 1), OWShow::action()});
    OWCallFunc* finish = OWCallFunc::actionWithTarget(t, owCallFunc(OWTransitionScene::finish));
    t->inScene()->runAction(showTwice
                                ? seq({OWDelayTime::actionWithDuration(d / 2), turnIn, OWShow::action(), finish})
                                : seq({OWDelayTime::actionWithDuration(d / 2), turnIn, finish}));
    t->outScene()->runAction(seq({spawn({orbit(d, a.outZ, a.outDeltaZ, outAzimuth),
                                         OWScaleTo::actionWithDuration(d / 2, 0.5f)}),
                                  OWHide::action(), OWDelayTime::actionWithDuration(d / 2)}));
}

}  // namespace

void OWTransitionFlipX::onEnter() {
    OWTransitionScene::onEnter();
    // kOWOrientationRightOver gives the positive turn; orientation 0 gives the negative one here,
    // whereas for FlipY orientation 0 equals kOWOrientationUpOver and gives the positive turn.
    runFlip(this, duration_, flipAngles(orientation_ == kOWOrientationRightOver), 0, 0);
}

void OWTransitionFlipY::onEnter() {
    OWTransitionScene::onEnter();
    runFlip(this, duration_, flipAngles(orientation_ == kOWOrientationUpOver), 90, 90);
}

void OWTransitionFlipAngular::onEnter() {
    OWTransitionScene::onEnter();
    // The in scene turns about azimuth -45 and the out scene about 45.
    runFlip(this, duration_, flipAngles(orientation_ == kOWOrientationRightOver), -45, 45);
}

void OWTransitionZoomFlipX::onEnter() {
    OWTransitionScene::onEnter();
    runZoomFlip(this, duration_, flipAngles(orientation_ == kOWOrientationRightOver), 0, 0, false);
}

void OWTransitionZoomFlipY::onEnter() {
    OWTransitionScene::onEnter();
    runZoomFlip(this, duration_, flipAngles(orientation_ == kOWOrientationUpOver), 90, 90, false);
}

void OWTransitionZoomFlipAngular::onEnter() {
    OWTransitionScene::onEnter();
    // Only this zoom flip shows the in scene a second time, after its turn.
    runZoomFlip(this, duration_, flipAngles(orientation_ == kOWOrientationRightOver), -45, 45, true);
}
