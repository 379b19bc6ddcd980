/*
 * Wipes an opaque leaf cover off the picture as the followed finger moves, and plays a rubbing
 * sound while it does. Each move goes to prepareCubicLagrangeCurve, which gathers three points
 * (start, cp1, end) and passes them to handleCubicLagrangeCurve. That method samples a Lagrange
 * curve through the points and stamps the brush into the cover texture. It then keeps the end as
 * the next start, so the segments join. A timer started when the touch begins pauses the sound
 * when the finger rests, and the touch's end stops it. Where the cover is already gone, the end of
 * a touch goes on to the base layer.
 */
#include "DGStageRubLayer.h"

#include <algorithm>
#include <cmath>

#include "DGDapplegroveAppDelegate.h"
#include "DGStageCoverTexture.h"
#include "OWDirector.h"
#include "OWPointExtension.h"
#include "OWRenderTexture.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "UIDevice.h"

void lagrangeCurvePoints(CGPoint* out, int32_t count, const CGPoint* points, int32_t pointCount, const float* knots,
                         float knotCount) {
    // Two equal knots would divide by zero in the basis below, so they end the call before any
    // point is written.
    if (count < 2 || knotCount != static_cast<float>(pointCount) || !out || !points || !knots) return;
    for (int32_t j = 0; j < pointCount; ++j)
        for (int32_t k = j + 1; k < pointCount; ++k)
            if (knots[j] == knots[k]) return;
    // t grows by repeated addition, so the last sample lands near 1 but not always exactly on it.
    // With knots 0, 0.5, 1 and count 3, the samples are the three points themselves.
    const float step = 1.0f / static_cast<float>(count - 1);
    float t = 0;
    for (int32_t i = 0; i < count; ++i, t += step) {
        CGPoint sum = CGPointZero;
        for (int32_t j = 0; j < pointCount; ++j) {
            float basis = 1;
            for (int32_t k = 0; k < pointCount; ++k)
                if (k != j) basis *= (t - knots[k]) / (knots[j] - knots[k]);
            sum.x += basis * points[j].x;
            sum.y += basis * points[j].y;
        }
        out[i] = sum;
    }
}

void lagrangeCurveThreePoints(CGPoint* out, int32_t count, CGPoint p0, CGPoint p1, CGPoint p2, const float* knots) {
    const CGPoint points[3] = {p0, p1, p2};
    lagrangeCurvePoints(out, count, points, 3, knots, 3);
}

int32_t DGRubSegmentSamples(float distance) {
    // Longer chords get more samples: 100 px gives 32, 200 px gives 64, and 300 px or more gives
    // kCurveCapacity (128).
    if (distance < 150) return 32;
    if (distance < 300) return 64;
    return DGStageRubLayer::kCurveCapacity;
}

float DGRubMiddleKnot(CGPoint start, CGPoint cp1, CGPoint end) {
    const float first = owpDistance(start, cp1), second = owpDistance(cp1, end);
    // The negated test also refuses a NaN sum. Example: start (0,0), cp1 (30,0) and end (40,0)
    // give 30 / 40 = 0.75; a cp1 on the start gives 0, which is held to 0.05.
    if (!(first + second >= 1)) return -1;
    return std::clamp(first / (first + second), 0.05f, 0.95f);
}

namespace {

bool soundSwitchOn() {
    DGDapplegroveAppDelegate* app = DGDapplegroveAppDelegate::get();
    return app && app->isGameSoundOn();
}

}  // namespace

DGStageRubLayer* DGStageRubLayer::layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    return owMake(new DGStageRubLayer, [&](DGStageRubLayer* l) { return l->initWithSize(size, offset, sprite); });
}

bool DGStageRubLayer::initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) {
    if (!DGStageBaseLayer::initWithSize(size, offset, sprite)) return false;
    if (OWSprite* brush = OWSprite::spriteWithSpriteFrameName("RubPoint.png")) {
        // On phones the brush is drawn 1.5 times as large.
        if (!UIDevice::currentDevice()->isTablet()) brush->setScale(1.5f);
        brush->setBlendFunc(kDGWipeBlend);
        rubSprite_ = brush;
    }
    // The cover is added as a child at z 1, above the picture, and blends by its alpha.
    scratchFrontLayer_ = DGMakeCoverTexture(size);
    if (scratchFrontLayer_) {
        addChild(scratchFrontLayer_, 1);
        scratchFrontLayer_->sprite()->setBlendFunc(owBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
        // The cover is opaque wherever its art leaves gaps: a ground of
        // dark leaf green under the art.
        scratchFrontLayer_->clear(0.16f, 0.3f, 0.12f, 1);
        // The front art is drawn once into the cover from its lower-left corner; rubbing later
        // stamps holes into that same texture.
        if (OWSprite* front = OWSprite::spriteWithFile("RubFrontBg.png")) {
            front->setAnchorPoint(CGPointZero);
            front->setPositionInPixels(CGPointZero);
            scratchFrontLayer_->begin();
            front->visit();
            scratchFrontLayer_->end();
        }
    }
    // The curve buffer holds kCurveCapacity points. Knots 0 and 1 stay fixed, and only the middle
    // knot changes with each segment.
    curveCount_ = kCurveCapacity;
    curve_.assign(kCurveCapacity, CGPointZero);
    curvePinnedKnot_[0] = 0, curvePinnedKnot_[1] = 0.5f, curvePinnedKnot_[2] = 1;
    if (SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine()) {
        rubSoundSource_ = audio->soundSourceForFile("RubSound.wav");
        if (rubSoundSource_) {
            rubSoundSource_->setLooping(false);
            rubSoundSource_->setGain(kSoundGain);
        }
    }
    return true;
}

DGStageRubLayer::~DGStageRubLayer() {
    OWTextureCache* cache = OWTextureCache::sharedTextureCache();
    // Drops the two images this layer loaded from the shared cache, and stops the sound so it does
    // not outlive the layer.
    cache->removeTextureForKey("RubPoint.png");
    cache->removeTextureForKey("RubFrontBg.png");
    if (rubSoundSource_) rubSoundSource_->stop();
    rubSoundSource_ = nullptr;
    rubSprite_ = nullptr;
}

void DGStageRubLayer::owTouchesBegan(const UITouchSet& touches, UIEvent* event) {
    DGStageBaseLayer::owTouchesBegan(touches, event);
    // Only the touch the base layer follows starts a rub; other fingers are ignored.
    for (UITouch* t : touches)
        if (t == followed_.get()) return touchBeginWorks();
}

void DGStageRubLayer::touchBeginWorks() {
    // A fresh segment starts at the current point. brushDeltaPoint_ starts there too, so the first
    // sound check compares against it. rubSoundCheck then runs every kSoundCheckInterval (0.1 s)
    // until clearWhenTouchEnd.
    curveParamsIndex_ = 0;
    curveParams_.start = currentPoint_;
    brushDeltaPoint_ = currentPoint_;
    isTouchMoved_ = false;
    schedule(static_cast<OWSelector>(&DGStageRubLayer::rubSoundCheck), kSoundCheckInterval);
    // The sound plays only when the finger is inside the picture, the cover is still there and the
    // game's sound is on.
    if (!isTouchOutside_ && !isCurrentPointAlpha(currentPoint_) && soundSwitchOn() && rubSoundSource_)
        rubSoundSource_->play();
}

void DGStageRubLayer::owTouchesMoved(const UITouchSet& touches, UIEvent* event) {
    DGStageBaseLayer::owTouchesMoved(touches, event);
    // A finger that went down before this picture was here rubs too.
    const UITouch* touch = followedOrAdoptedMove(touches);
    if (!touch) return;
    // A finger with no began of its own runs the begin work on its first move.
    if (!isTouchBegan_) {
        isTouchBegan_ = true;
        isTouchOutside_ = getTouchPoint(currentPoint_, touch);
        touchBeginWorks();
    }
    isTouchMoved_ = true;
    isTouchOutside_ = getTouchPoint(currentPoint_, touch);
    prepareCubicLagrangeCurve(currentPoint_);
}

void DGStageRubLayer::owTouchesEnded(const UITouchSet& touches, UIEvent* event) {
    const UITouch* touch = followedTouch(touches, UITouchPhase::Ended);
    if (!touch) return;
    CGPoint p;
    isTouchOutside_ = getTouchPoint(p, touch);
    // A touch that ends where the cover is gone goes on to the base layer's end, the spot hit
    // test; anywhere else the layer only lets the touch go.
    if (isCurrentPointAlpha(p))
        DGStageBaseLayer::owTouchesEnded(touches, event);
    else
        followed_ = nullptr;
    currentPoint_ = p;
    // A moved touch gives its end point to the curve, which may finish a segment; a tap that never
    // moved stamps one brush spot where it lifted.
    if (isTouchMoved_)
        prepareCubicLagrangeCurve(p);
    else
        drawPointOnLayer(p);
    clearWhenTouchEnd();
}

void DGStageRubLayer::clearWhenTouchEnd() {
    if (rubSoundSource_) {
        rubSoundSource_->stop();
        // Looping is reset so that the next touchBeginWorks plays the sound once, as init set it.
        rubSoundSource_->setLooping(false);
    }
    isTouchBegan_ = false;
    unschedule(static_cast<OWSelector>(&DGStageRubLayer::rubSoundCheck));
}

void DGStageRubLayer::rubSoundCheck(owSeconds) {
    // If the finger moved at most one pixel since the last check, the sound pauses. The next move
    // over cover starts it again through prepareCubicLagrangeCurve.
    if (owpDistance(brushDeltaPoint_, currentPoint_) <= 1 && rubSoundSource_ && rubSoundSource_->isPlaying())
        rubSoundSource_->pause();
    brushDeltaPoint_ = currentPoint_;
}

void DGStageRubLayer::drawPointOnLayer(CGPoint p) {
    if (!rubSprite_ || !scratchFrontLayer_) return;
    rubSprite_->setPositionInPixels(p);
    scratchFrontLayer_->begin();
    DGStampAlphaOnly(rubSprite_.get());
    scratchFrontLayer_->end();
}

void DGStageRubLayer::prepareCubicLagrangeCurve(CGPoint p) {
    // The first point after a start becomes cp1 and the second becomes the end. The second
    // triggers drawing, so one segment is drawn for every two moves.
    ++curveParamsIndex_;
    if (curveParamsIndex_ == 1)
        curveParams_.cp1 = p;
    else
        curveParams_.end = p;
    const bool open = isCurrentPointAlpha(currentPoint_);
    if (rubSoundSource_) {
        const bool playing = rubSoundSource_->isPlaying();
        // Starts a looping sound when the finger is inside and over cover. It pauses only when the
        // spot is already clear and the finger is outside.
        if (!playing && !open && !isTouchOutside_ && soundSwitchOn()) {
            rubSoundSource_->setLooping(true);
            rubSoundSource_->play();
        } else if (playing && open && isTouchOutside_) {
            rubSoundSource_->pause();
        }
    }
    if (curveParamsIndex_ >= 2) handleCubicLagrangeCurve();
}

void DGStageRubLayer::handleCubicLagrangeCurve() {
    // The copy is taken before the end becomes the next start, so the segment drawn is the one
    // just gathered.
    const CurveParams c = curveParams_;
    curveParams_.start = c.end;
    curveParamsIndex_ = 0;
    const float knot = DGRubMiddleKnot(c.start, c.cp1, c.end);
    if (knot < 0) {
        // The finger rested: a segment under a pixel has no shape to draw.
        lastSegmentSamples_ = 0;
        return;
    }
    // The sample count follows the chord from start to end: start (0,0) to end (200,0) gives 64.
    // The min keeps the count inside curve_.
    const int32_t n = std::min(curveCount_, DGRubSegmentSamples(owpDistance(c.start, c.end)));
    lastSegmentSamples_ = n;
    curvePinnedKnot_[1] = knot;
    lagrangeCurveThreePoints(curve_.data(), n, c.start, c.cp1, c.end, curvePinnedKnot_);
    // The curve and its sample count are kept even without a brush or cover, so lastSegmentSamples
    // and middleKnot still report the segment.
    if (!rubSprite_ || !scratchFrontLayer_) return;
    scratchFrontLayer_->begin();
    CGPoint last = curve_[0];
    for (int32_t i = 1; i < n; ++i) {
        // curve_[0] is the segment's start, so stamping begins at sample 1. Samples within a pixel
        // of the last stamp are skipped.
        if (owpDistance(curve_[i], last) <= 1) continue;
        rubSprite_->setPositionInPixels(curve_[i]);
        DGStampAlphaOnly(rubSprite_.get());
        last = curve_[i];
    }
    scratchFrontLayer_->end();
}

bool DGStageRubLayer::isCurrentPointAlpha(CGPoint p) {
    const auto alpha = DGCoverAlphaAt(scratchFrontLayer_, stageBaseLayerSize_, p);
    // No alpha at all counts as covered; only a fully transparent pixel counts as gone.
    return alpha && *alpha == 0;
}
