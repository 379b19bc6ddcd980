/*
 * Keeps the texture atlas and the descendants array in step, so that a sprite's atlas index is its
 * position in descendants. Adding a child first places it among its parent's children;
 * atlasIndexForChild then derives its index from its brothers and parent, and insertChild inserts
 * the quad and shifts every later sprite's index. Removal undoes this and returns sprites to
 * self-render. Reordering is a remove followed by an add. addQuadFromSprite and
 * addSpriteWithoutQuad write a quad or link a child at a given index, without the other half of
 * that bookkeeping.
 */
#include "OWSpriteBatchNode.h"

#include <algorithm>
#include <cstdio>

#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"

namespace {

// Unchecked cast of a raw slot: the caller keeps i below the count.
OWSprite* spriteAt(const OWArray* a, uint32_t i) { return static_cast<OWSprite*>(a->data->arr[i]); }

OWSprite* asSprite(OWNode* child) {
    // The whole subtree is checked, not only the child, because insertChild later places every
    // descendant as a sprite.
    OWAssert(owIsSpriteSubtree(child), "OWSpriteBatchNode only supports OWSprites as children");
    return static_cast<OWSprite*>(child);
}

}  // namespace

OWSpriteBatchNode* OWSpriteBatchNode::batchNodeWithTexture(OWTexture2D* texture) {
    return batchNodeWithTexture(texture, kOWSpriteBatchNodeDefaultCapacity);
}

OWSpriteBatchNode* OWSpriteBatchNode::batchNodeWithTexture(OWTexture2D* texture, uint32_t capacity) {
    return owMake(new OWSpriteBatchNode, [&](OWSpriteBatchNode* b) { return b->initWithTexture(texture, capacity); });
}

OWSpriteBatchNode* OWSpriteBatchNode::batchNodeWithFile(const std::string& file) {
    return batchNodeWithFile(file, kOWSpriteBatchNodeDefaultCapacity);
}

OWSpriteBatchNode* OWSpriteBatchNode::batchNodeWithFile(const std::string& file, uint32_t capacity) {
    return owMake(new OWSpriteBatchNode, [&](OWSpriteBatchNode* b) { return b->initWithFile(file, capacity); });
}

bool OWSpriteBatchNode::initWithTexture(OWTexture2D* texture, uint32_t capacity) {
    if (!OWNode::init()) return false;
    // The default pair is set first; updateBlendFunc, which reads the texture through the atlas
    // and so must run after it exists, replaces it only for a missing or non-premultiplied
    // texture.
    blendFunc_ = {OW_BLEND_SRC, OW_BLEND_DST};
    OWTextureAtlas* atlas = new OWTextureAtlas;
    if (!atlas->initWithTexture(texture, capacity)) {
        // No OWRef owns the atlas yet, so it is released here.
        atlas->release();
        return false;
    }
    textureAtlas_ = OWRef<OWTextureAtlas>::adopt(atlas);
    updateBlendFunc();
    // A capacity of 0 still gives arrays with room for one object.
    const uint32_t arrayCapacity = std::max<uint32_t>(capacity, 1);
    children_ = OWRef<OWArray>::adopt(new OWArray(arrayCapacity));
    descendants_ = OWRef<OWArray>::adopt(new OWArray(arrayCapacity));
    return true;
}

bool OWSpriteBatchNode::initWithFile(const std::string& file, uint32_t capacity) {
    return initWithTexture(OWTextureCache::sharedTextureCache()->addImage(file), capacity);
}

OWSpriteBatchNode::~OWSpriteBatchNode() {
    // Sprites that outlive the batch must not keep links to its atlas.
    if (descendants_) {
        for (OWSprite* s : owEach<OWSprite>(descendants_.get())) s->useSelfRender();
    }
}

std::string OWSpriteBatchNode::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, " = %p | Tag = %i>", static_cast<const void*>(this), tag_);
    return "<" + className() + buf;
}

// ---- Drawing ----

void OWSpriteBatchNode::visit() {
    // Children are never visited: their pixels come only from the atlas quads drawn in draw, so
    // hiding the batch hides them all.
    if (!visible_) return;
    glPushMatrix();
    if (grid_ && grid_->active()) {
        grid_->beforeDraw();
        transformAncestors();
    }
    transform();
    draw();
    if (grid_ && grid_->active()) grid_->afterDraw(this);
    glPopMatrix();
}

void OWSpriteBatchNode::draw() {
    OWNode::draw();
    // A missing or empty atlas returns before touching any sprite or the GL blend state.
    if (!textureAtlas_ || textureAtlas_->totalQuads() == 0) return;
    // A clean sprite has nothing to do: only dirty ones recompute their quad.
    const owArray* d = descendants_->data;
    for (uint32_t i = 0; i < d->num; ++i) {
        OWSprite* s = static_cast<OWSprite*>(d->arr[i]);
        if (s->dirty()) s->updateTransform();
    }
    // GL blend is changed only when it differs from the default pair, and is put back to that pair
    // afterwards for the nodes drawn next.
    const bool newBlend = !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawQuads();
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);
}

// ---- Children ----

void OWSpriteBatchNode::addChild(OWNode* child, int32_t z, int32_t tag) {
    OWAssert(child != nullptr, "Argument must be non-nil");
    OWSprite* sprite = asSprite(child);
    // The base addChild runs first so that atlasIndexForChild can find the sprite among its
    // parent's children; without that the lookup fails and the index would be 0.
    OWNode::addChild(child, z, tag);
    insertChild(sprite, atlasIndexForChild(sprite, z));
}

void OWSpriteBatchNode::reorderChild(OWNode* child, int32_t z) {
    OWAssert(child != nullptr, "Child must be non-nil");
    OWAssert(children_ && children_->containsObject(child), "Child doesn't belong to this node");
    if (z == child->zOrder()) return;
    // Keeps the child alive between removeChild, which may drop the last reference, and the
    // addChild that follows.
    OWRef<OWNode> hold(child);
    removeChild(child, false);
    addChild(child, z, child->tag());
}

void OWSpriteBatchNode::removeChild(OWNode* child, bool cleanup) {
    // Only direct children are handled; a grandchild is removed through its own parent sprite.
    if (!child || child->parent() != this) return;
    // The quads leave the atlas while the sprite is still a child.
    if (auto* s = dynamic_cast<OWSprite*>(child)) removeSpriteFromAtlas(s);
    OWNode::removeChild(child, cleanup);
}

void OWSpriteBatchNode::removeChildAtIndex(uint32_t index, bool cleanup) {
    if (!children_ || index >= children_->count()) return;
    removeChild(static_cast<OWNode*>(children_->objectAtIndex(index)), cleanup);
}

void OWSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Every sprite of the subtree leaves batch mode, not only the children:
    // a grandchild kept elsewhere must not point at this atlas afterwards.
    for (OWSprite* s : owEach<OWSprite>(descendants_.get())) s->useSelfRender();
    OWNode::removeAllChildrenWithCleanup(cleanup);
    descendants_->removeAllObjects();
    textureAtlas_->removeAllQuads();
}

// ---- Atlas order ----

void OWSpriteBatchNode::increaseAtlasCapacity() {
    // Computed in 64 bits; for example capacity 29 grows to 30 * 4 / 3 = 40, and capacity 0 grows
    // to 1.
    const uint32_t quantity = static_cast<uint32_t>((uint64_t(textureAtlas_->capacity()) + 1) * 4 / 3);
    textureAtlas_->resizeCapacity(quantity);
}

uint32_t OWSpriteBatchNode::rebuildIndexInOrder(OWSprite* sprite, uint32_t index) {
    // A null sprite stands for the batch itself, whose children are renumbered without the batch
    // taking an index.
    OWNode* node = sprite ? static_cast<OWNode*>(sprite) : this;
    OWArray* children = node->children();
    if (children) {
        // Children of negative z get indices before their parent and the others after it. Example
        // from 5: a child at z -1 gets 5, the sprite 6, a child at z 2 gets 7, and 8 is answered.
        for (OWSprite* c : owEach<OWSprite>(children))
            if (c->zOrder() < 0) index = rebuildIndexInOrder(c, index);
    }
    if (node != this) {
        sprite->setAtlasIndex(index);
        ++index;
    }
    if (children) {
        for (OWSprite* c : owEach<OWSprite>(children))
            if (c->zOrder() >= 0) index = rebuildIndexInOrder(c, index);
    }
    return index;
}

uint32_t OWSpriteBatchNode::highestAtlasIndexInChild(OWSprite* sprite) {
    OWArray* children = sprite->children();
    // Descends through last children to a leaf and answers that leaf's index;
    // lowestAtlasIndexInChild does the same through first children.
    if (!children || children->count() == 0) return sprite->atlasIndex();
    return highestAtlasIndexInChild(static_cast<OWSprite*>(children->lastObject()));
}

uint32_t OWSpriteBatchNode::lowestAtlasIndexInChild(OWSprite* sprite) {
    OWArray* children = sprite->children();
    if (!children || children->count() == 0) return sprite->atlasIndex();
    return lowestAtlasIndexInChild(spriteAt(children, 0));
}

uint32_t OWSpriteBatchNode::atlasIndexForChild(OWSprite* sprite, int32_t z) {
    OWNode* parent = sprite->parent();
    OWArray* brothers = parent ? parent->children() : nullptr;
    // Most sprites arrive last among their brothers; skip the search for them.
    uint32_t childIndex = OWNotFound;
    if (brothers) {
        childIndex = brothers->lastObject() == sprite ? brothers->count() - 1 : brothers->indexOfObject(sprite);
    }
    // A sprite with no parent, or one not found among its brothers, gets index 0.
    if (childIndex == OWNotFound) return 0;
    OWSprite* previous = childIndex > 0 ? spriteAt(brothers, childIndex - 1) : nullptr;

    if (parent == this) {
        // Under the batch, the first child opens the atlas and each later child follows the
        // subtree of the brother before it.
        if (childIndex == 0) return 0;
        return highestAtlasIndexInChild(previous) + 1;
    }
    auto* p = static_cast<OWSprite*>(parent);
    // Under a sprite parent at index 4, a first child at z -1 takes 4 (insertChild then shifts the
    // parent to 5), while one at z 0 takes 5.
    if (childIndex == 0) return z < 0 ? p->atlasIndex() : p->atlasIndex() + 1;
    // Same sign of z as the brother before: it goes after that brother's subtree. Otherwise the
    // brother is negative and this child is not, so it goes right after the parent.
    if ((previous->zOrder() < 0 && z < 0) || (previous->zOrder() >= 0 && z >= 0))
        return highestAtlasIndexInChild(previous) + 1;
    return p->atlasIndex() + 1;
}

bool OWSpriteBatchNode::insertChild(OWSprite* sprite, uint32_t index) {
    // Grows at most once; the second check catches growth that left no room.
    if (textureAtlas_->totalQuads() >= textureAtlas_->capacity()) increaseAtlasCapacity();
    if (textureAtlas_->totalQuads() >= textureAtlas_->capacity() || index > textureAtlas_->totalQuads() ||
        index > descendants_->count()) {
        std::fprintf(stderr, "OWSpriteBatchNode: cannot place a sprite at atlas index %u (%u of %u quads used)\n",
                     index, textureAtlas_->totalQuads(), textureAtlas_->capacity());
        return false;
    }
    sprite->useBatchNode(this);
    sprite->setAtlasIndex(index);
    // Dirty makes the next batch draw recompute the quad's corners; the quad copied into the atlas
    // now is the sprite's current one.
    sprite->setDirty(true);
    textureAtlas_->insertQuad(&sprite->quad(), index);

    descendants_->insertObject(sprite, index);
    const owArray* d = descendants_->data;
    // Mirrors the atlas insertion: inserting at 2 among five sprites moves the ones at 2, 3, 4 to
    // 3, 4, 5.
    for (uint32_t i = index + 1; i < d->num; ++i) {
        OWSprite* s = static_cast<OWSprite*>(d->arr[i]);
        s->setAtlasIndex(s->atlasIndex() + 1);
    }

    // Children are placed after their parent so that atlasIndexForChild reads the parent's new
    // index; each nested insert shifts the indices that follow it.
    if (OWArray* children = sprite->children()) {
        for (uint32_t i = 0; i < children->count(); ++i) {
            OWSprite* c = spriteAt(children, i);
            insertChild(c, atlasIndexForChild(c, c->zOrder()));
        }
    }
    return true;
}

void OWSpriteBatchNode::removeSpriteFromAtlas(OWSprite* sprite) {
    const uint32_t atlasIndex = sprite->atlasIndex();
    // A sprite without a quad skips the atlas but still leaves batch mode.
    if (atlasIndex != OWSpriteIndexNotInitialized) textureAtlas_->removeQuadAtIndex(atlasIndex);
    sprite->useSelfRender();

    const uint32_t index = descendants_->indexOfObject(sprite);
    if (index != OWNotFound) {
        // Keeps the sprite alive while the array drops its reference.
        OWRef<OWSprite> hold(sprite);
        descendants_->removeObjectAtIndex(index);
        const owArray* d = descendants_->data;
        // Every later sprite moves down one, following the removed quad.
        for (uint32_t i = index; i < d->num; ++i) {
            OWSprite* s = static_cast<OWSprite*>(d->arr[i]);
            s->setAtlasIndex(s->atlasIndex() - 1);
        }
    }

    if (OWArray* children = sprite->children()) {
        // Children go after their parent, whose removal already lowered their stored indices;
        // children that are not sprites are skipped.
        for (uint32_t i = 0; i < children->count(); ++i) {
            if (auto* c = dynamic_cast<OWSprite*>(static_cast<OWNode*>(children->data->arr[i])))
                removeSpriteFromAtlas(c);
        }
    }
}

// ---- Quads without children ----

bool OWSpriteBatchNode::addQuadFromSprite(OWSprite* sprite, uint32_t index) {
    // An index equal to the quad count appends; anything beyond it is refused.
    if (!sprite || index > textureAtlas_->totalQuads()) return false;
    // Grows until the index fits and a free slot exists, giving up when a growth step adds no
    // capacity.
    while (index >= textureAtlas_->capacity() || textureAtlas_->capacity() == textureAtlas_->totalQuads()) {
        const uint32_t before = textureAtlas_->capacity();
        increaseAtlasCapacity();
        if (textureAtlas_->capacity() == before) {
            std::fprintf(stderr, "OWSpriteBatchNode: cannot grow the atlas past %u quads\n", before);
            return false;
        }
    }
    sprite->useBatchNode(this);
    sprite->setAtlasIndex(index);
    if (!textureAtlas_->insertQuad(&sprite->quad(), index)) return false;
    sprite->setDirty(true);
    // The sprite is not in descendants, so the batch draw never refreshes it; its batch-space quad
    // is written at once.
    sprite->updateTransform();
    return true;
}

OWSpriteBatchNode* OWSpriteBatchNode::addSpriteWithoutQuad(OWSprite* sprite, uint32_t z, int32_t tag) {
    if (!sprite) return this;
    // z doubles as the atlas index. The sprite goes into descendants before the first sprite whose
    // index is at least z: with indices 0, 1, 3 and z 2 it lands at position 2. No quad is
    // inserted and no index shifts.
    sprite->setAtlasIndex(z);
    uint32_t i = 0;
    for (OWSprite* s : owEach<OWSprite>(descendants_.get())) {
        if (s->atlasIndex() >= z) break;
        ++i;
    }
    descendants_->insertObject(sprite, i);
    // The base addChild is called directly, bypassing this class's quad insertion.
    OWNode::addChild(sprite, int32_t(z), tag);
    return this;
}

// ---- Texture ----

void OWSpriteBatchNode::updateBlendFunc() {
    OWTexture2D* t = texture();
    // A premultiplied texture keeps the current pair; any other texture, or none, switches to the
    // source-alpha pair.
    if (!t || !t->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

OWTexture2D* OWSpriteBatchNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void OWSpriteBatchNode::setTexture(OWTexture2D* texture) {
    // Without an atlas the texture is ignored, but updateBlendFunc still runs and, finding no
    // texture, picks the source-alpha pair.
    if (textureAtlas_) textureAtlas_->setTexture(texture);
    updateBlendFunc();
}
