/*
 * Hides the picture under a black cover and lights one spot of it under the followed finger. Each
 * draw clears the cover and stamps the light sprite once, so only the latest spot shows. When the
 * finger lifts, the light stays for kSteadyLight; then pauseSearchlight starts resetSearchlight,
 * which lowers alphaOffset_ each frame and redraws the light at that opacity until it reaches 0. A
 * new touch inside the picture cancels both timers and restores full opacity. A touch that ends on
 * an open spot goes on to the base layer's end, the spot hit test.
 */
#include "DGStageSearchlightLayer.h"

#include "DGStageCoverTexture.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "UIDevice.h"

DGStageSearchlightLayer* DGStageSearchlightLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageSearchlightLayer,
                  [&](DGStageSearchlightLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageSearchlightLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    alphaOffset_ = 255;
    touchInsideBegin_ = false;
    if (OWSprite* light = OWSprite::spriteWithFile("Searchlight.png")) {
        // On phones the light is drawn 1.5 times as large.
        if (!UIDevice::currentDevice()->isTablet()) light->setScale(1.5f);
        light->setBlendFunc(kDGWipeBlend);
        searchlightSprite_ = light;
    }
    scratchFrontLayer_ = DGMakeCoverTexture(size);
    if (scratchFrontLayer_) {
        addChild(scratchFrontLayer_, 1);
        // The cover starts wholly black, with the tip image drawn once at its centre.
        scratchFrontLayer_->clear(0, 0, 0, 1);
        if (OWSprite* tip = OWSprite::spriteWithFile("SearchlightTip.png")) {
            tip->setPositionInPixels(CGPointMake(size.width / 2, size.height / 2));
            scratchFrontLayer_->begin();
            tip->visit();
            scratchFrontLayer_->end();
        }
    }
    return true;
}

DGStageSearchlightLayer::~DGStageSearchlightLayer() {
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    cache->removeTextureForKey("Searchlight.png");
    cache->removeTextureForKey("SearchlightTip.png");
    searchlightSprite_ = nullptr;
}

void DGStageSearchlightLayer::stopLightTimers() {
    // Both the steady wait and the fade are cancelled, so whichever one is pending stops.
    unschedule(static_cast<OWSelector>(&DGStageSearchlightLayer::pauseSearchlight));
    unschedule(static_cast<OWSelector>(&DGStageSearchlightLayer::resetSearchlight));
}

void DGStageSearchlightLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    DGStageBaseLayer::owTouchesBegan(touches, event);
    bool mine = false;
    for (UITouch* t : touches) mine = mine || t == followed_.get();
    // Only the followed touch, and only inside the picture, cancels the fading light.
    if (!mine || isTouchOutside_) return;
    stopLightTimers();
    alphaOffset_ = 255;
    touchInsideBegin_ = true;
}

void DGStageSearchlightLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    DGStageBaseLayer::owTouchesMoved(touches, event);
    // A finger that went down before this picture was here moves the light too.
    const UITouch* touch = followedOrAdoptedMove(touches);
    if (!touch) return;
    isTouchOutside_ = getTouchPoint(currentPoint_, touch);
    // Outside the picture, the light stays where it was last drawn.
    if (isTouchOutside_) return;
    // The first inside move of a touch that began outside, or was adopted, does the same reset as
    // an inside began.
    if (!touchInsideBegin_) {
        stopLightTimers();
        touchInsideBegin_ = true;
        alphaOffset_ = 255;
    }
    drawPointOnLayer(currentPoint_);
}

void DGStageSearchlightLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    const UITouch* touch = followedTouch(touches, UITouchPhase::Ended);
    if (!touch) return;
    CGPoint p;
    isTouchOutside_ = getTouchPoint(p, touch);
    if (!isTouchOutside_) {
        // Ending on an open spot passes the touch to the base layer and redraws the light at full
        // opacity. Ending on cover drops the touch and lights the spot where it lifted.
        if (isCurrentPointAlpha(p)) {
            DGStageBaseLayer::owTouchesEnded(touches, event);
            setSearchlightAlpha(255);
        } else {
            followed_ = nullptr;
            isTouchBegan_ = false;
            currentPoint_ = p;
            drawPointOnLayer(p);
        }
    } else {
        followed_ = nullptr;
    }
    // Every end, inside or outside, restarts the steady wait that comes before the fade.
    stopLightTimers();
    schedule(static_cast<OWSelector>(&DGStageSearchlightLayer::pauseSearchlight), kSteadyLight);
    touchInsideBegin_ = false;
}

void DGStageSearchlightLayer::pauseSearchlight(owSeconds) {
    // Runs only once: it unschedules itself and starts the fade at about 60 steps a second.
    unschedule(static_cast<OWSelector>(&DGStageSearchlightLayer::pauseSearchlight));
    schedule(static_cast<OWSelector>(&DGStageSearchlightLayer::resetSearchlight), 1.0f / 60);
}

void DGStageSearchlightLayer::resetSearchlight(owSeconds dt) {
    // Each step subtracts kFadePerSecond × dt and the cast truncates the result toward zero. Once
    // it drops below 0 it is held at 0, the fade stops, and the last draw uses opacity 0.
    alphaOffset_ = static_cast<int32_t>(static_cast<float>(alphaOffset_) - kFadePerSecond * dt);
    if (alphaOffset_ < 0) {
        alphaOffset_ = 0;
        unschedule(static_cast<OWSelector>(&DGStageSearchlightLayer::resetSearchlight));
    }
    setSearchlightAlpha(alphaOffset_);
}

void DGStageSearchlightLayer::drawPointOnLayer(CGPoint p) {
    if (!searchlightSprite_ || !scratchFrontLayer_) return;
    searchlightSprite_->setOpacity(255);
    // Clearing first erases the previous spot, so the light never leaves a trail.
    scratchFrontLayer_->clear(0, 0, 0, 1);
    searchlightSprite_->setPositionInPixels(p);
    scratchFrontLayer_->begin();
    DGStampAlphaOnly(searchlightSprite_.get());
    scratchFrontLayer_->end();
}

void DGStageSearchlightLayer::setSearchlightAlpha(int32_t alpha) {
    if (!searchlightSprite_ || !scratchFrontLayer_) return;
    // The sprite keeps its last position, so this redraws the same spot at the given opacity.
    searchlightSprite_->setOpacity(static_cast<uint8_t>(alpha & 0xff));
    scratchFrontLayer_->clear(0, 0, 0, 1);
    scratchFrontLayer_->begin();
    DGStampAlphaOnly(searchlightSprite_.get());
    scratchFrontLayer_->end();
}

bool DGStageSearchlightLayer::isCurrentPointAlpha(CGPoint p) {
    const auto alpha = DGCoverAlphaAt(scratchFrontLayer_, stageBaseLayerSize_, p);
    // Any alpha under 255 counts as open, so a partly lit spot still passes, unlike the rub layer,
    // which needs exactly 0.
    return alpha && *alpha != 255;
}
