/*
 * Implements the rendered transitions in two ways. capture draws a scene once into a window-sized
 * render texture that a child node then animates. The grid transitions instead run tile or grid
 * actions on one scene or on the transition node itself. Each sequence ends by calling finish, and
 * grid sequences then run OWStopGrid. sceneOrder sets inSceneOnTop_, which decides which scene the
 * effect uncovers, and the virtual hooks let subclasses swap only the action or its easing.
 */
#include "OWTransitionRendered.h"

#include "OWActionEase.h"
#include "OWActionInstant.h"
#include "OWActionProgressTimer.h"
#include "OWDirector.h"
#include "OWLayer.h"
#include "OWProgressTimer.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"

namespace {

CGSize winSize() { return OWDirector::sharedDirector()->winSize(); }

OWFiniteTimeAction* seq(std::initializer_list<OWFiniteTimeAction*> list) { return OWSequence::actions(list); }

OWCallFunc* call(OWTransitionScene* t, OWSelectorCallFunc selector) { return OWCallFunc::actionWithTarget(t, selector); }

// The tile grid of the tile transitions: 12 rows, as many columns as the window's shape asks.
owGridSize tileGrid() {
    const CGSize s = winSize();
    // Columns follow the window's shape and are truncated: 480 x 320 gives 12 * 480 / 320 = 18
    // columns, and 1024 x 768 gives 16.
    return owGridSize{int32_t(12 * s.width / s.height), 12};
}

// A window-sized render texture centred in the window, holding `scene` as drawn now.
OWRenderTexture* capture(OWScene* scene, bool clearToBlack) {
    const CGSize s = winSize();
    OWRenderTexture* rt = OWRenderTexture::renderTextureWithWidth(int32_t(s.width), int32_t(s.height));
    if (!rt) return nullptr;
    // Both the node and its sprite are centred, so the captured image lines up with the window.
    rt->sprite()->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    rt->setPosition(CGPointMake(s.width / 2, s.height / 2));
    rt->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // The radial wipe asks for an opaque black clear before drawing; the cross-fade captures with
    // begin alone.
    if (clearToBlack) rt->beginWithClear(0, 0, 0, 1);
    else rt->begin();
    scene->visit();
    rt->end();
    return rt;
}

}  // namespace

// ---- Cross-fade ----

void OWTransitionCrossFade::draw() {}

void OWTransitionCrossFade::onEnter() {
    OWTransitionScene::onEnter();
    OWLayerColor* layer = OWLayerColor::layerWithColor(owColor4B{0, 0, 0, 0});
    OWRenderTexture* inTexture = capture(inScene_.get(), false);
    OWRenderTexture* outTexture = capture(outScene_.get(), false);
    if (!inTexture || !outTexture) {
        // Without render textures the scenes swap at once.
        hideOutShowIn();
        runAction(call(this, owCallFunc(OWTransitionScene::finish)));
        return;
    }
    // The in image is added first, so it is drawn beneath and at full strength through its
    // additive blend. The alpha-blended out image on top fades to opacity 0 and uncovers it.
    inTexture->sprite()->setBlendFunc(owBlendFunc{GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc(owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    addChild(layer, 2, OWTransitionFade::kFadeTag);
    // hideOutShowIn runs only after the fade reaches 0, so the live scenes swap once the top image
    // has vanished; finish then ends the transition.
    outTexture->sprite()->runAction(seq({OWFadeTo::actionWithDuration(duration_, 0),
                                         call(this, owCallFunc(OWTransitionScene::hideOutShowIn)),
                                         call(this, owCallFunc(OWTransitionScene::finish))}));
}

void OWTransitionCrossFade::onExit() {
    // Drops the capture layer that onEnter added, before the base exit runs.
    removeChildByTag(OWTransitionFade::kFadeTag, false);
    OWTransitionScene::onExit();
}

// ---- Turned-off tiles ----

void OWTransitionTurnOffTiles::sceneOrder() { inSceneOnTop_ = false; }

// The out scene is drawn on top, so each tile turned off uncovers the in scene beneath. OWStopGrid
// runs after finish to take the grid off the out scene.
void OWTransitionTurnOffTiles::onEnter() {
    OWTransitionScene::onEnter();
    OWActionInterval* toff = OWTurnOffTiles::actionWithSize(tileGrid(), duration_);
    outScene_->runAction(
        seq({easeActionWithAction(toff), call(this, owCallFunc(OWTransitionScene::finish)), OWStopGrid::action()}));
}

// No easing: the tile action is returned as it is.
OWActionInterval* OWTransitionTurnOffTiles::easeActionWithAction(OWActionInterval* action) { return action; }

// ---- Split columns and rows ----

void OWTransitionSplitCols::onEnter() {
    OWTransitionScene::onEnter();
    // The in scene stays hidden while the out scene splits apart in the first half.
    inScene_->setVisible(false);
    OWActionInterval* split = action();
    // Each half lasts duration_ / 2: the split opens, the scenes swap, then the reversed split
    // closes, so the whole takes duration_. The sequence runs on the transition node itself rather
    // than on one scene.
    auto* both = static_cast<OWActionInterval*>(
        seq({split, call(this, owCallFunc(OWTransitionScene::hideOutShowIn)), split->reverse()}));
    runAction(seq({easeActionWithAction(both), call(this, owCallFunc(OWTransitionScene::finish)),
                   OWStopGrid::action()}));
}

// Three columns; SplitRows overrides only this to cut three rows instead.
OWActionInterval* OWTransitionSplitCols::action() { return OWSplitCols::actionWithCols(3, duration_ / 2); }
OWActionInterval* OWTransitionSplitCols::easeActionWithAction(OWActionInterval* action) {
    // Eases in and out at rate 3 over the whole open, swap and close sequence.
    return OWEaseInOut::actionWithAction(action, 3.0f);
}
OWActionInterval* OWTransitionSplitRows::action() { return OWSplitRows::actionWithRows(3, duration_ / 2); }

// ---- Faded tiles ----

void OWTransitionFadeTR::sceneOrder() { inSceneOnTop_ = false; }

void OWTransitionFadeTR::onEnter() {
    OWTransitionScene::onEnter();
    // The out scene, on top, fades tile by tile over the tileGrid grid; the subclasses change only
    // the tile action through actionWithSize.
    outScene_->runAction(seq({easeActionWithAction(actionWithSize(tileGrid())),
                              call(this, owCallFunc(OWTransitionScene::finish)), OWStopGrid::action()}));
}

OWActionInterval* OWTransitionFadeTR::actionWithSize(owGridSize size) {
    return OWFadeOutTRTiles::actionWithSize(size, duration_);
}
OWActionInterval* OWTransitionFadeTR::easeActionWithAction(OWActionInterval* action) { return action; }
OWActionInterval* OWTransitionFadeBL::actionWithSize(owGridSize size) {
    return OWFadeOutBLTiles::actionWithSize(size, duration_);
}
OWActionInterval* OWTransitionFadeUp::actionWithSize(owGridSize size) {
    return OWFadeOutUpTiles::actionWithSize(size, duration_);
}
OWActionInterval* OWTransitionFadeDown::actionWithSize(owGridSize size) {
    return OWFadeOutDownTiles::actionWithSize(size, duration_);
}

// ---- Page turn ----

OWTransitionPageTurn* OWTransitionPageTurn::transitionWithDuration(owSeconds d, OWScene* scene, bool backwards) {
    return owMake(new OWTransitionPageTurn,
                  [&](OWTransitionPageTurn* t) { return t->initWithDuration(d, scene, backwards); });
}

bool OWTransitionPageTurn::initWithDuration(owSeconds d, OWScene* scene, bool backwards) {
    back_ = backwards;  // before the base, whose sceneOrder reads it
    return OWTransitionScene::initWithDuration(d, scene);
}

// Forwards, the in scene lies beneath and the out scene turns away as a page; backwards, the in
// scene lies on top and turns into place.
void OWTransitionPageTurn::sceneOrder() { inSceneOnTop_ = back_; }

OWActionInterval* OWTransitionPageTurn::actionWithSize(owGridSize size) {
    OWActionInterval* turn = OWPageTurn3D::actionWithSize(size, duration_);
    // Backwards plays the same page turn in reverse time.
    return back_ ? static_cast<OWActionInterval*>(OWReverseTime::actionWithAction(turn)) : turn;
}

void OWTransitionPageTurn::onEnter() {
    OWTransitionScene::onEnter();
    const CGSize s = winSize();
    // 16 x 12 cells in landscape, 12 x 16 otherwise.
    const owGridSize grid = s.width > s.height ? owGridSize{16, 12} : owGridSize{12, 16};
    OWActionInterval* action = actionWithSize(grid);
    if (!back_) {
        outScene_->runAction(
            seq({action, call(this, owCallFunc(OWTransitionScene::finish)), OWStopGrid::action()}));
    } else {
        // The in scene stays hidden until its sequence starts, where OWShow reveals it as the
        // reversed turn begins.
        inScene_->setVisible(false);
        inScene_->runAction(seq({OWShow::action(), action, call(this, owCallFunc(OWTransitionScene::finish)),
                                 OWStopGrid::action()}));
    }
}

// ---- Radial wipes ----

void OWTransitionRadialCCW::sceneOrder() { inSceneOnTop_ = false; }

void OWTransitionRadialCCW::onEnter() {
    OWTransitionScene::onEnter();
    const CGSize s = winSize();
    // The out scene is captured onto black before the swap, so the image holds its last look while
    // the in scene is already live beneath it.
    OWRenderTexture* outTexture = capture(outScene_.get(), true);
    hideOutShowIn();
    // Without a render texture the swap above stands and finish runs at once.
    if (!outTexture) {
        runAction(call(this, owCallFunc(OWTransitionScene::finish)));
        return;
    }
    OWProgressTimer* node = OWProgressTimer::progressWithTexture(outTexture->sprite()->texture());
    node->sprite()->setFlipY(true);
    node->setType(radialType());
    // The timer starts fully shown at 100 and sweeps to 0 over duration_, uncovering the in scene;
    // radialType sets the sweep type, 0 here and 1 in OWTransitionRadialCW.
    node->setPercentage(100);
    node->setPosition(CGPointMake(s.width / 2, s.height / 2));
    node->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    node->runAction(seq({OWProgressFromTo::actionWithDuration(duration_, 100, 0),
                         call(this, owCallFunc(OWTransitionScene::finish))}));
    // The tag lets onExit remove the timer.
    addChild(node, 2, kRadialTag);
}

void OWTransitionRadialCCW::onExit() {
    removeChildByTag(kRadialTag, false);
    OWTransitionScene::onExit();
}
