// The rub picture: an opaque cover of leaves over the picture that the finger
// wipes away along a smooth curve through its positions, with a rubbing
// sound while it wipes. A tap reaches the spot hit test only where the cover
// is already gone.
#pragma once

#include <cstdint>
#include <vector>

#include "DGStageBaseLayer.h"

class OWRenderTexture;
class SNSoundSource;

// Fills `count` points of the curve through `points` (`pointCount` of them)
// that passes point j at parameter knots[j], for parameters from 0 to 1 in
// equal steps. Does nothing for fewer than 2 samples, a knot count that is not
// the point count, a missing array, or two equal knots.
void lagrangeCurvePoints(CGPoint* out, int32_t count, const CGPoint* points, int32_t pointCount, const float* knots,
                         float knotCount);
void lagrangeCurveThreePoints(CGPoint* out, int32_t count, CGPoint p0, CGPoint p1, CGPoint p2, const float* knots);

// Samples of a rub segment whose ends are `distance` pixels apart.
int32_t DGRubSegmentSamples(float distance);
// The middle knot of the segment start, cp1, end: cp1's share of the path,
// kept inside (0.05, 0.95). Negative when the path is under a pixel long
// (nothing to draw).
float DGRubMiddleKnot(CGPoint start, CGPoint cp1, CGPoint end);

class DGStageRubLayer : public DGStageBaseLayer {
public:
    static constexpr int32_t kCurveCapacity = 128;
    static constexpr float kSoundGain = 0.3f;
    static constexpr owSeconds kSoundCheckInterval = 0.1f;

    static DGStageRubLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite) override;
    ~DGStageRubLayer() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;

    void touchBeginWorks();
    void handleCubicLagrangeCurve();
    void clearWhenTouchEnd();
    void rubSoundCheck(owSeconds dt);
    void drawPointOnLayer(CGPoint p);
    void prepareCubicLagrangeCurve(CGPoint p);
    // Whether the cover is gone at picture pixel p (outside the picture it is not).
    bool isCurrentPointAlpha(CGPoint p);

    OWRenderTexture* scratchFrontLayer() const { return scratchFrontLayer_; }
    SNSoundSource* rubSoundSource() const { return rubSoundSource_.get(); }
    // The samples of the latest segment (empty when it was skipped).
    int32_t lastSegmentSamples() const { return lastSegmentSamples_; }
    float middleKnot() const { return curvePinnedKnot_[1]; }

    std::string className() const override { return "DGStageRubLayer"; }

private:
    struct CurveParams {
        CGPoint start, cp1, end;
    };

    OWRef<OWSprite> rubSprite_;
    OWRenderTexture* scratchFrontLayer_ = nullptr;  // a child
    CurveParams curveParams_{};
    int32_t curveParamsIndex_ = 0;
    std::vector<CGPoint> curve_;
    int32_t curveCount_ = kCurveCapacity;
    float curvePinnedKnot_[3] = {0, 0.5f, 1};
    CGPoint brushDeltaPoint_;
    OWRef<SNSoundSource> rubSoundSource_;
    bool isTouchMoved_ = false;
    int32_t lastSegmentSamples_ = 0;
};
