// The picture layer: one of the stage's two pictures, with its spot items,
// the find burst, the score popup and the wrong-tap mark.
//
// Points handed on are picture pixels: a picture is 485 x 655, origin at its
// bottom-left corner, y upward. The layer follows one finger from its down to
// its up (other fingers are ignored), converts it to picture pixels, decides
// whether the tap was on its own picture and tests it against its items,
// then reports to its stage (DGStageHost, its parent). Mini-game layers
// derive from it and override the touch operations and the hooks.
#pragma once

#include <cstdint>

#include "DGStageHost.h"
#include "OWArray.h"
#include "OWLayer.h"

class DGSpotItemObject;
class OWParticleSystemQuad;
class OWSprite;

class DGStageBaseLayer : public OWLayer {
public:
    // Tags of the layer's children.
    static constexpr int32_t kTagPicture = 1;
    static constexpr int32_t kTagEmitter = 2;
    static constexpr int32_t kTagClickErrorTip = 3;
    static constexpr int32_t kZPicture = 1;
    static constexpr int32_t kZEmitter = 6;
    static constexpr int32_t kZScorePopup = 7;
    static constexpr int32_t kZClickErrorTip = 301;

    // Picture size in picture pixels.
    static constexpr float kPictureWidth = 485;
    static constexpr float kPictureHeight = 655;
    // Where the stage puts its left and right pictures (x, stage pixels).
    static constexpr float kLeftOffsetX = 20;
    static constexpr float kRightOffsetX = 521;

    // A new autoreleased layer of the picture `sprite`, `size` (the stage
    // passes 485 x 655) at `offset` in the stage (pixels).
    static DGStageBaseLayer* layerWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    virtual bool initWithSize(CGSize size, CGPoint offset, OWSprite* sprite);
    ~DGStageBaseLayer() override;

    void owTouchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void owTouchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // The touch's point in picture pixels into `point`; answers whether it
    // lies outside this layer's picture (always outside for a layer that is
    // not one of the pair in play). Hook: a mirror layer maps x afterwards.
    virtual bool getTouchPoint(CGPoint& point, const UITouch* touch);

    // Items, in the order the stage adds them.
    void addObject(DGSpotItemObject* item);
    // Index of the first item with that bind index, else -1.
    int32_t containsBindIndex(int32_t bindIndex) const;
    // Raises for an index past the end.
    DGSpotItemObject* getObjectAtIndex(uint32_t index) const;
    uint32_t spotCount() const { return spotObjects_->count(); }
    // Disables the item at the stage's selected index (nothing for -1).
    void setSelectedSpotUnenabled();

    // Find effect at p (drawing position): burst, sound, and in Classic the
    // score popup.
    virtual void createActuralSpotParticle(CGPoint p);
    // Hook: the effect for a find at the hit point.
    virtual void createSpotParticle(CGPoint p);
    void findSpotWithScoreMoveOn(OWObject* node);
    void findSpotWithScoreAnim(CGPoint p);
    // Wrong-tap mark at p: touches off for its run, sound, the stage's miss count.
    virtual void createActuralClickErrorTip(CGPoint p);
    // Hook: the mark for a miss at the hit point.
    virtual void createClickErrorTip(CGPoint p);
    void clickErrorTipOverCallBack();
    // Puts this layer at z 0 and its partner of the pair at z 1 on the stage.
    void reorderLayer();

    // Hooks the stage calls when a picture's play begins, when it freezes
    // and when play resumes; empty here.
    virtual void startSomeWorksIfNeed() {}
    virtual void pauseSomeWorksIfNeed() {}
    virtual void resumeSomeWorksIfNeed() {}

    // The stage this layer reports to (its parent), or nullptr.
    DGStageHost* host() const;

    OWSprite* normalStageSprite() const { return normalStageSprite_; }
    OWParticleSystemQuad* spotEmitter() const { return spotEmitter_; }
    CGSize stageBaseLayerSize() const { return stageBaseLayerSize_; }
    CGPoint stageBaseLayerOffset() const { return stageBaseLayerOffset_; }
    float retinaScaleSize() const { return retinaScaleSize_; }
    float moveTooLongLength() const { return moveTooLongLength_; }
    bool isTouchBegan() const { return isTouchBegan_; }
    bool isTouchOutside() const { return isTouchOutside_; }
    bool isTouchMoveTooLong() const { return isTouchMoveTooLong_; }
    CGPoint startTouchPoint() const { return startTouchPoint_; }
    CGPoint endTouchPoint() const { return endTouchPoint_; }
    CGPoint currentPoint() const { return currentPoint_; }

    std::string className() const override { return "DGStageBaseLayer"; }

protected:
    // The touch of `touches` this layer follows: on a down the first one when
    // it follows none; later, the one it follows, if the set has it. An up
    // of a finger that went down before the layer followed any (a layer that
    // appeared under it) is taken too.
    const UITouch* followedTouch(const UITouchSet& touches, UITouchPhase phase);
    // For a move: the followed touch, or the first one when the layer follows
    // none (a finger that went down before this picture was here).
    const UITouch* followedOrAdoptedMove(const UITouchSet& touches);
    // Hit test and report for a finished tap at endTouchPoint_.
    void hitTestAndReport();

    OWSprite* normalStageSprite_ = nullptr;  // a child
    OWRef<OWArray> spotObjects_;
    CGSize stageBaseLayerSize_;
    CGPoint stageBaseLayerOffset_;
    OWParticleSystemQuad* spotEmitter_ = nullptr;  // a child
    bool isTouchBegan_ = false;
    CGPoint startTouchPoint_;
    CGPoint endTouchPoint_;
    CGPoint currentPoint_;
    CGPoint prevPoint_;
    bool isTouchOutside_ = false;
    bool isTouchMoveTooLong_ = false;
    float retinaScaleSize_ = 1.0f;
    float moveTooLongLength_ = 20;
    OWRef<UITouch> followed_;
};
