// A node that shows one rectangle of a texture as a coloured quad.
//
// Two modes:
// - self-render: the sprite keeps its quad in local pixels and draws it in
//   its own draw(), under the node transform;
// - batch mode: the sprite belongs to an OWSpriteBatchNode; its quad lives in
//   the batch's atlas in batch space, the sprite recomputes the quad's corners
//   (updateTransform) when it is marked dirty, and the batch draws every quad
//   in one call. A sprite's children then belong to the same batch and must
//   be sprites.
//
// Colours follow the texture: with premultiplied alpha the colour channels
// are scaled by the opacity and the blend is (ONE, ONE_MINUS_SRC_ALPHA);
// otherwise (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
#pragma once

#include <cstdint>
#include <string>

#include "OWNode.h"
#include "OWRGBAProtocol.h"
#include "OWTextureProtocol.h"

class OWImage;
class OWSpriteBatchNode;
class OWSpriteFrame;
class OWTexture2D;
class OWTextureAtlas;

// The atlas index of a sprite that has no quad in an atlas.
inline constexpr uint32_t OWSpriteIndexNotInitialized = 0xffffffffu;

// Which of the parent sprite's transforms a sprite in a batch follows.
enum : int32_t {
    OW_HONOR_PARENT_TRANSFORM_TRANSLATE = 1 << 0,
    OW_HONOR_PARENT_TRANSFORM_ROTATE = 1 << 1,
    OW_HONOR_PARENT_TRANSFORM_SCALE = 1 << 2,
    OW_HONOR_PARENT_TRANSFORM_SKEW = 1 << 3,
    OW_HONOR_PARENT_TRANSFORM_ALL = 15,
};

// What a sprite in a batch reads of a node for the batch transform.
struct owTransformValues {
    CGPoint pos;        // position in pixels
    CGPoint scale;      // x, y
    float rotation = 0; // degrees
    CGPoint skew;       // x, y degrees
    CGPoint ap;         // anchor point in pixels
    bool visible = false;
};

// What drawing a textured quad does to the frame, from its corner colours,
// its blend function and whether its texture has an alpha channel (the
// texture's colours modulated by the corners'):
// - Nothing: every fragment adds nothing and keeps what is below (a source
//   factor that gives zero for these corners, and a destination factor that
//   gives one), so the draw can be left out;
// - Overwrite: every fragment is opaque and the blend replaces what is below
//   with it (all corners opaque, a texture without alpha, a source factor of
//   one or the source alpha, a destination factor of one minus the source
//   alpha), so the same pixels come from drawing with blending off;
// - Blend: anything else.
enum class OWQuadEffect { Nothing, Overwrite, Blend };
OWQuadEffect owQuadEffect(const owV3F_C4B_T2F_Quad& quad, owBlendFunc blend, bool textureHasAlpha);

class OWSprite : public OWNode, public OWRGBAProtocol, public OWTextureProtocol {
public:
    // New autoreleased sprites, or nullptr.
    static OWSprite* sprite();
    static OWSprite* spriteWithTexture(OWTexture2D* texture);
    static OWSprite* spriteWithTexture(OWTexture2D* texture, CGRect rect);
    static OWSprite* spriteWithFile(const std::string& filename);
    static OWSprite* spriteWithFile(const std::string& filename, CGRect rect);
    static OWSprite* spriteWithSpriteFrame(OWSpriteFrame* frame);
    static OWSprite* spriteWithSpriteFrameName(const std::string& name);
    static OWSprite* spriteWithCGImage(OWImage* image, const std::string& key);
    static OWSprite* spriteWithBatchNode(OWSpriteBatchNode* batchNode, CGRect rect);

    OWSprite() = default;
    ~OWSprite() override;

    bool init() override;
    // The designated initialiser; rect in points.
    bool initWithTexture(OWTexture2D* texture, CGRect rect);
    bool initWithTexture(OWTexture2D* texture);
    // False when the image cannot be loaded.
    bool initWithFile(const std::string& filename);
    bool initWithFile(const std::string& filename, CGRect rect);
    // False for a null frame.
    bool initWithSpriteFrame(OWSpriteFrame* frame);
    // False when no frame has that name.
    bool initWithSpriteFrameName(const std::string& name);
    bool initWithCGImage(OWImage* image, const std::string& key);
    bool initWithBatchNode(OWSpriteBatchNode* batchNode, CGRect rect);
    bool initWithBatchNodeRectInPixels(OWSpriteBatchNode* batchNode, CGRect rect);

    std::string className() const override { return "OWSprite"; }
    // "<OWSprite = 0x... | Rect = (x,y,w,h) | tag = T | atlasIndex = I>"
    std::string description() const override;

    // ---- Mode ----
    void useSelfRender();
    void useBatchNode(OWSpriteBatchNode* batchNode);

    // ---- Texture rectangle ----
    void setTextureRect(CGRect rect);
    void setTextureRectInPixels(CGRect rect, bool rotated, CGSize untrimmedSize);
    void updateTextureCoords(CGRect rectInPixels);

    // ---- Drawing ----
    // Batch mode: recomputes the quad in batch space when dirty and stores it in the atlas.
    virtual void updateTransform();
    void getTransformValues(owTransformValues* tv);
    void draw() override;

    // ---- Children ----
    using OWNode::addChild;
    void addChild(OWNode* child, int32_t z, int32_t tag) override;
    void reorderChild(OWNode* child, int32_t z) override;
    void removeChild(OWNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setDirtyRecursively(bool dirty);

    // ---- Geometry (each marks the sprite dirty in batch mode) ----
    void setPosition(CGPoint position) override;
    void setPositionInPixels(CGPoint position) override;
    void setRotation(float degrees) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setScale(float s) override;
    void setVertexZ(float z) override;
    void setAnchorPoint(CGPoint anchor) override;
    void setIsRelativeAnchorPoint(bool relative) override;
    void setVisible(bool visible) override;

    // ---- Appearance ----
    void setFlipX(bool flip);
    bool flipX() const { return flipX_; }
    void setFlipY(bool flip);
    bool flipY() const { return flipY_; }
    void updateColor();

    // OWRGBAProtocol
    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    // OWTextureProtocol
    OWTexture2D* texture() const override { return texture_.get(); }
    void setTexture(OWTexture2D* texture) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc blendFunc) override { blendFunc_ = blendFunc; }
    void updateBlendFunc();

    // ---- Frames ----
    void setDisplayFrame(OWSpriteFrame* frame);
    // Frame `index` of the named animation of the shared animation cache; an
    // unknown name or an index out of range changes nothing.
    void setDisplayFrameWithAnimationName(const std::string& animationName, int32_t index);
    bool isFrameDisplayed(OWSpriteFrame* frame) const;
    // A new autoreleased frame describing what the sprite shows.
    OWSpriteFrame* displayedFrame() const;

    // ---- Accessors ----
    CGRect textureRect() const { return rect_; }
    // The sprite's box grown 1.2 times about its content, as (left, top,
    // width, height) with y upward: the position in points, the size in pixels.
    CGRect getBoundingRect() const;
    CGRect textureRectInPixels() const { return rectInPixels_; }
    bool textureRectRotated() const { return rectRotated_; }
    CGPoint offsetPositionInPixels() const { return offsetPositionInPixels_; }
    const owV3F_C4B_T2F_Quad& quad() const { return quad_; }
    uint32_t atlasIndex() const { return atlasIndex_; }
    void setAtlasIndex(uint32_t index) { atlasIndex_ = index; }
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    bool usesBatchNode() const { return usesBatchNode_; }
    void setUsesBatchNode(bool uses) { usesBatchNode_ = uses; }
    OWTextureAtlas* textureAtlas() const { return textureAtlas_; }
    void setTextureAtlas(OWTextureAtlas* atlas) { textureAtlas_ = atlas; }
    OWSpriteBatchNode* batchNode() const { return batchNode_; }
    void setBatchNode(OWSpriteBatchNode* batchNode) { batchNode_ = batchNode; }
    int32_t honorParentTransform() const { return honorParentTransform_; }
    void setHonorParentTransform(int32_t honor) { honorParentTransform_ = honor; }

protected:
    // The dirty marking that follows every geometry setter.
    void markDirtyForBatch();
    // Corners in local pixels from the offset and the rectangle's size.
    void setLocalCorners();

    OWTextureAtlas* textureAtlas_ = nullptr;  // not retained
    uint32_t atlasIndex_ = OWSpriteIndexNotInitialized;
    OWSpriteBatchNode* batchNode_ = nullptr;  // not retained
    int32_t honorParentTransform_ = 0;
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    bool hasChildren_ = false;
    owBlendFunc blendFunc_;
    OWRef<OWTexture2D> texture_;
    bool usesBatchNode_ = false;
    CGRect rect_;
    CGRect rectInPixels_;
    bool rectRotated_ = false;
    CGPoint offsetPositionInPixels_;
    CGPoint unflippedOffsetPositionFromCenter_;
    owV3F_C4B_T2F_Quad quad_;
    uint8_t opacity_ = 0;
    owColor3B color_;
    owColor3B colorUnmodified_;
    bool opacityModifyRGB_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};

// Whether the node and every descendant are sprites: what a batch node can draw.
bool owIsSpriteSubtree(OWNode* node);
