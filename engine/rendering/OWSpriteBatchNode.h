// Draws many sprites that share one texture with a single GL draw call.
//
// Its children, and all their descendants, are OWSprites in batch mode: each
// has one quad in the batch's texture atlas, at an index equal to the
// sprite's place in a depth-first walk of the subtree in which every sprite
// comes after its children of negative z and before its other children.
// The batch keeps that order while sprites come, go and change z, grows the
// atlas by a third when it is full, and in its draw lets every dirty sprite
// refresh its quad before drawing the whole atlas. Children are not visited:
// they are drawn only through the atlas.
#pragma once

#include <cstdint>
#include <string>

#include "OWNode.h"
#include "OWTextureAtlas.h"
#include "OWTextureProtocol.h"

class OWSprite;
class OWTexture2D;

inline constexpr uint32_t kOWSpriteBatchNodeDefaultCapacity = 29;

class OWSpriteBatchNode : public OWNode, public OWTextureProtocol {
public:
    // New autoreleased batches (default capacity 29).
    static OWSpriteBatchNode* batchNodeWithTexture(OWTexture2D* texture);
    static OWSpriteBatchNode* batchNodeWithTexture(OWTexture2D* texture, uint32_t capacity);
    static OWSpriteBatchNode* batchNodeWithFile(const std::string& file);
    static OWSpriteBatchNode* batchNodeWithFile(const std::string& file, uint32_t capacity);

    OWSpriteBatchNode() = default;
    ~OWSpriteBatchNode() override;

    bool initWithTexture(OWTexture2D* texture, uint32_t capacity);
    // A missing image gives a batch without a texture.
    bool initWithFile(const std::string& file, uint32_t capacity);

    std::string className() const override { return "OWSpriteBatchNode"; }
    // "<OWSpriteBatchNode = 0x... | Tag = T>"
    std::string description() const override;

    void visit() override;
    void draw() override;

    // ---- Children (sprites only; anything else raises an exception) ----
    using OWNode::addChild;
    void addChild(OWNode* child, int32_t z, int32_t tag) override;
    void reorderChild(OWNode* child, int32_t z) override;
    // Null and nodes that are not children do nothing.
    void removeChild(OWNode* child, bool cleanup) override;
    // An index past the children does nothing.
    void removeChildAtIndex(uint32_t index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // ---- Atlas order ----
    // Grows the atlas to (capacity + 1) * 4 / 3 quads.
    void increaseAtlasCapacity();
    // Renumbers the subtree of `sprite` from `index` in atlas order; answers the next index.
    uint32_t rebuildIndexInOrder(OWSprite* sprite, uint32_t index);
    uint32_t highestAtlasIndexInChild(OWSprite* sprite);
    uint32_t lowestAtlasIndexInChild(OWSprite* sprite);
    // The atlas index for a sprite already among its parent's children, at z.
    uint32_t atlasIndexForChild(OWSprite* sprite, int32_t z);
    // Places the sprite and its subtree in the atlas from `index`. When the
    // atlas is full and cannot grow (or the index is out of range) the sprite
    // is not placed: it stays in self-render mode, is not drawn, and the error
    // is reported on stderr. Answers whether it was placed.
    bool insertChild(OWSprite* sprite, uint32_t index);
    // Takes the sprite and its subtree out; they return to self-render mode.
    void removeSpriteFromAtlas(OWSprite* sprite);

    // ---- Quads without children (tile layers) ----
    // Writes the sprite's quad into the atlas at `index` (growing the atlas as
    // needed) without making the sprite a child: the sprite is a stencil that
    // the caller reuses. Answers false when the atlas cannot take the quad.
    bool addQuadFromSprite(OWSprite* sprite, uint32_t index);
    // Adds the sprite as a child that uses the existing quad at atlas index
    // `z`; it joins the descendants in atlas order. Answers this batch.
    OWSpriteBatchNode* addSpriteWithoutQuad(OWSprite* sprite, uint32_t z, int32_t tag);

    // ---- OWTextureProtocol ----
    OWTexture2D* texture() const override;
    void setTexture(OWTexture2D* texture) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc blendFunc) override { blendFunc_ = blendFunc; }

    OWTextureAtlas* textureAtlas() const { return textureAtlas_.get(); }
    void setTextureAtlas(OWTextureAtlas* atlas) { textureAtlas_ = atlas; }
    // Every sprite of the batch, in atlas order.
    OWArray* descendants() const { return descendants_.get(); }

protected:
    void updateBlendFunc();

    OWRef<OWTextureAtlas> textureAtlas_;
    owBlendFunc blendFunc_;
    OWRef<OWArray> descendants_;
};
