/*
 * Draws a textured quad, either on its own or as an entry in a batch node's texture atlas. In
 * self-render mode, quad_ holds corners in the sprite's own pixel space, and draw() issues them
 * with a blend chosen by owQuadEffect. In batch mode, geometry and colour changes mark the sprite
 * dirty, and updateTransform() writes the quad into the atlas at atlasIndex_, transformed into the
 * batch's space. The texture rectangle, the flip flags and the frame offset together decide the
 * texture coordinates and where the quad sits inside the content size. Depending on the texture's
 * alpha, colours may be premultiplied by opacity.
 */
#include "OWSprite.h"

#include <cmath>
#include <cstdio>

#include "OWSpriteBatchNode.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"

namespace {

// Textures are compared and bound by their GL name, with 0 standing for none.
GLuint nameOf(const OWTexture2D* t) { return t ? t->name() : 0; }

// Maps the rectangle's four corners through the affine transform into quad positions, all at depth
// z.
void setCorners(owV3F_C4B_T2F_Quad& q, const CGAffineTransform& m, float x1, float y1, float x2, float y2, float z) {
    auto at = [&](float x, float y) {
        return owVertex3F{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, z};
    };
    q.bl.vertices = at(x1, y1);
    q.br.vertices = at(x2, y1);
    q.tl.vertices = at(x1, y2);
    q.tr.vertices = at(x2, y2);
}

}  // namespace

// Sorts a quad by what drawing it with this blend could change, judged from the corner colours
// alone: Nothing when the source adds nothing and the destination is kept, Overwrite when the
// result equals the source, and Blend otherwise. Example: corners with alpha 255, an opaque
// texture and {GL_ONE, GL_ONE_MINUS_SRC_ALPHA} give Overwrite.
OWQuadEffect owQuadEffect(const owV3F_C4B_T2F_Quad& quad, owBlendFunc blend, bool textureHasAlpha) {
    const owColor4B corners[4] = {quad.tl.colors, quad.bl.colors, quad.tr.colors, quad.br.colors};
    bool clearAlpha = true, clear = true, opaque = true;
    for (const owColor4B& c : corners) {
        clearAlpha = clearAlpha && c.a == 0;
        clear = clear && c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0;
        opaque = opaque && c.a == 255;
    }
    // Fragment alpha is the texture's times the corners', so clear corners give clear fragments.
    const bool addsNothing =
        blend.src == GL_ZERO || (blend.src == GL_SRC_ALPHA && clearAlpha) || (blend.src == GL_ONE && clear);
    // The destination survives unchanged when its factor is one, or when it is one minus a source
    // alpha that is zero at every corner.
    const bool keepsBelow = blend.dst == GL_ONE || (blend.dst == GL_ONE_MINUS_SRC_ALPHA && clearAlpha);
    if (addsNothing && keepsBelow) return OWQuadEffect::Nothing;
    if (!textureHasAlpha && opaque && (blend.src == GL_ONE || blend.src == GL_SRC_ALPHA) &&
        blend.dst == GL_ONE_MINUS_SRC_ALPHA)
        return OWQuadEffect::Overwrite;
    return OWQuadEffect::Blend;
}

// True only when the node and every one of its descendants are sprites; batch mode requires this
// of children.
bool owIsSpriteSubtree(OWNode* node) {
    if (!dynamic_cast<OWSprite*>(node)) return false;
    if (OWArray* children = node->children())
        for (OWNode* c : owEach<OWNode>(children))
            if (!owIsSpriteSubtree(c)) return false;
    return true;
}

// ---- Creation ----

OWSprite* OWSprite::sprite() {
    // Each factory creates a sprite and runs the matching initialiser on it through owMake.
    return owMake(new OWSprite, [](OWSprite* s) { return s->init(); });
}

OWSprite* OWSprite::spriteWithTexture(OWTexture2D* texture) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithTexture(texture); });
}

OWSprite* OWSprite::spriteWithTexture(OWTexture2D* texture, CGRect rect) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithTexture(texture, rect); });
}

OWSprite* OWSprite::spriteWithFile(const std::string& filename) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithFile(filename); });
}

OWSprite* OWSprite::spriteWithFile(const std::string& filename, CGRect rect) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithFile(filename, rect); });
}

OWSprite* OWSprite::spriteWithSpriteFrame(OWSpriteFrame* frame) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithSpriteFrame(frame); });
}

OWSprite* OWSprite::spriteWithSpriteFrameName(const std::string& name) {
    // A name the cache does not know yields a null frame, which initWithSpriteFrame rejects.
    return spriteWithSpriteFrame(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

OWSprite* OWSprite::spriteWithCGImage(OWImage* image, const std::string& key) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithCGImage(image, key); });
}

OWSprite* OWSprite::spriteWithBatchNode(OWSpriteBatchNode* batchNode, CGRect rect) {
    return owMake(new OWSprite, [&](OWSprite* s) { return s->initWithBatchNode(batchNode, rect); });
}

OWSprite::~OWSprite() = default;

bool OWSprite::init() {
    if (!OWNode::init()) return false;
    dirty_ = recursiveDirty_ = false;
    // The sprite starts in self-render mode, with no atlas index.
    useSelfRender();
    opacityModifyRGB_ = true;
    opacity_ = 255;
    color_ = colorUnmodified_ = owWHITE;
    blendFunc_ = {OW_BLEND_SRC, OW_BLEND_DST};
    // With no texture, setTexture picks straight-alpha blending and turns colour premultiplying
    // off, replacing the two defaults set just above.
    setTexture(nullptr);
    // Clearing the quad drops whatever setTexture wrote; the colours are then set to opaque white,
    // and the empty texture rectangle rebuilds the corners.
    quad_ = owV3F_C4B_T2F_Quad{};
    flipX_ = flipY_ = false;
    anchorPoint_ = CGPoint{0.5f, 0.5f};
    offsetPositionInPixels_ = CGPointZero;
    honorParentTransform_ = OW_HONOR_PARENT_TRANSFORM_ALL;
    hasChildren_ = false;
    const owColor4B white{255, 255, 255, 255};
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = white;
    setTextureRectInPixels(CGRectZero, false, CGSizeZero);
    return true;
}

bool OWSprite::initWithTexture(OWTexture2D* texture, CGRect rect) {
    // Not the virtual init(): a subclass's init may itself come here.
    if (!OWSprite::init()) return false;
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

bool OWSprite::initWithTexture(OWTexture2D* texture) {
    CGRect rect = CGRectZero;
    // Covers the whole texture, in points; a null texture gives an empty rectangle.
    if (texture) rect.size = texture->contentSize();
    return initWithTexture(texture, rect);
}

bool OWSprite::initWithFile(const std::string& filename) {
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(filename);
    // Returns false when the cache cannot load the file.
    if (!texture) return false;
    return initWithTexture(texture);
}

bool OWSprite::initWithFile(const std::string& filename, CGRect rect) {
    OWTexture2D* texture = OWTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

bool OWSprite::initWithSpriteFrame(OWSpriteFrame* frame) {
    if (!frame) return false;
    if (!initWithTexture(frame->texture(), frame->rect())) return false;
    // The frame then supplies its offset, rotation and untrimmed size, none of which
    // initWithTexture sets.
    setDisplayFrame(frame);
    return true;
}

bool OWSprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrame(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

bool OWSprite::initWithCGImage(OWImage* image, const std::string& key) {
    // A null image still makes a sprite, just one with no texture.
    OWTexture2D* texture = image ? OWTextureCache::sharedTextureCache()->addCGImage(image, key) : nullptr;
    return initWithTexture(texture);
}

bool OWSprite::initWithBatchNode(OWSpriteBatchNode* batchNode, CGRect rect) {
    if (!batchNode) return false;
    if (!initWithTexture(batchNode->texture(), rect)) return false;
    // Switching to batch mode last lets the corners be built in local space first; useBatchNode
    // itself marks nothing dirty.
    useBatchNode(batchNode);
    return true;
}

bool OWSprite::initWithBatchNodeRectInPixels(OWSpriteBatchNode* batchNode, CGRect rect) {
    if (!batchNode) return false;
    if (!initWithTexture(batchNode->texture())) return false;
    // The rectangle is already in pixels, so it skips the points-to-pixels step of setTextureRect
    // and serves as its own untrimmed size.
    setTextureRectInPixels(rect, false, rect.size);
    useBatchNode(batchNode);
    return true;
}

std::string OWSprite::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, " = %p | Rect = (%.2f,%.2f,%.2f,%.2f) | tag = %i | atlasIndex = %i>",
                  static_cast<const void*>(this), rect_.origin.x, rect_.origin.y, rect_.size.width,
                  rect_.size.height, tag_, static_cast<int>(atlasIndex_));
    return "<" + className() + buf;
}

// ---- Mode ----

void OWSprite::setLocalCorners() {
    // Local corners in pixels: the texture rectangle's size placed at the trim offset, with no
    // transform applied.
    const float x1 = offsetPositionInPixels_.x, y1 = offsetPositionInPixels_.y;
    const float x2 = x1 + rectInPixels_.size.width, y2 = y1 + rectInPixels_.size.height;
    quad_.bl.vertices = owVertex3F{x1, y1, 0};
    quad_.br.vertices = owVertex3F{x2, y1, 0};
    quad_.tl.vertices = owVertex3F{x1, y2, 0};
    quad_.tr.vertices = owVertex3F{x2, y2, 0};
}

void OWSprite::useSelfRender() {
    atlasIndex_ = OWSpriteIndexNotInitialized;
    usesBatchNode_ = false;
    textureAtlas_ = nullptr;
    batchNode_ = nullptr;
    dirty_ = recursiveDirty_ = false;
    setLocalCorners();
}

void OWSprite::useBatchNode(OWSpriteBatchNode* batchNode) {
    usesBatchNode_ = true;
    // A null batch leaves batch mode on but with no atlas, so updateTransform then does nothing.
    textureAtlas_ = batchNode ? batchNode->textureAtlas() : nullptr;
    batchNode_ = batchNode;
}

// ---- Texture rectangle ----

void OWSprite::setTextureRect(CGRect rect) {
    // Converts points to pixels; the rectangle is treated as untrimmed and not rotated.
    const CGRect r = owRectPointsToPixels(rect);
    setTextureRectInPixels(r, false, r.size);
}

void OWSprite::setTextureRectInPixels(CGRect r, bool rotated, CGSize untrimmedSize) {
    rectInPixels_ = r;
    rect_ = owRectPixelsToPoints(r);
    rectRotated_ = rotated;
    setContentSizeInPixels(untrimmedSize);
    updateTextureCoords(r);

    // The frame offset is mirrored to match the flips, and the trimmed rectangle is centred in the
    // content size. Example: content 100x100, a rect of 60x40 and an offset of (5,0) give (25,30);
    // with flipX they give (15,30).
    CGPoint relative = unflippedOffsetPositionFromCenter_;
    if (flipX_) relative.x = -relative.x;
    if (flipY_) relative.y = -relative.y;
    offsetPositionInPixels_.x = relative.x + (contentSizeInPixels_.width - r.size.width) / 2;
    offsetPositionInPixels_.y = relative.y + (contentSizeInPixels_.height - r.size.height) / 2;

    if (usesBatchNode_) {
        // In batch mode, updateTransform rebuilds the corners in batch space on its next pass.
        dirty_ = true;
    } else {
        setLocalCorners();
    }
}

void OWSprite::updateTextureCoords(CGRect r) {
    // Batch mode reads from the atlas's texture and self-render mode from the sprite's own; the
    // coordinates need the full pixel size of the texture.
    OWTexture2D* tex = usesBatchNode_ ? (textureAtlas_ ? textureAtlas_->texture() : nullptr) : texture_.get();
    if (!tex) return;
    const float W = static_cast<float>(tex->pixelsWide());
    const float H = static_cast<float>(tex->pixelsHigh());
    if (W <= 0 || H <= 0) return;

    float left, right, top, bottom;
    if (rectRotated_) {
        // A rotated frame is stored a quarter turn round in the texture, so its width spans the
        // texture's height and the reverse, and the flips act on swapped axes.
        left = r.origin.x / W;
        right = left + r.size.height / W;
        top = r.origin.y / H;
        bottom = top + r.size.width / H;
        if (flipX_) std::swap(top, bottom);
        if (flipY_) std::swap(left, right);
        quad_.bl.texCoords = {left, top};
        quad_.br.texCoords = {left, bottom};
        quad_.tl.texCoords = {right, top};
        quad_.tr.texCoords = {right, bottom};
    } else {
        // Example: a texture 256 pixels wide and a rect at x 64 with width 32 give left 0.25 and
        // right 0.375.
        left = r.origin.x / W;
        right = left + r.size.width / W;
        top = r.origin.y / H;
        bottom = top + r.size.height / H;
        if (flipX_) std::swap(left, right);
        if (flipY_) std::swap(top, bottom);
        quad_.bl.texCoords = {left, bottom};
        quad_.br.texCoords = {right, bottom};
        quad_.tl.texCoords = {left, top};
        quad_.tr.texCoords = {right, top};
    }
}

// ---- Drawing ----

void OWSprite::getTransformValues(owTransformValues* tv) {
    // Values are in pixels and degrees, and are read by a nested sprite's updateTransform.
    tv->pos = positionInPixels_;
    tv->scale = CGPoint{scaleX_, scaleY_};
    tv->rotation = rotation_;
    tv->skew = CGPoint{skewX_, skewY_};
    tv->ap = anchorPointInPixels_;
    tv->visible = visible_;
}

void OWSprite::updateTransform() {
    // Only batch sprites with an atlas keep a quad to update, and only when something has changed.
    if (!dirty_ || !textureAtlas_) return;

    // An invisible sprite collapses its quad to a single point at the origin, so the atlas draws
    // nothing for it, and the sprite then counts as updated.
    auto hide = [this] {
        const owVertex3F zero{0, 0, 0};
        quad_.bl.vertices = quad_.br.vertices = quad_.tl.vertices = quad_.tr.vertices = zero;
        textureAtlas_->updateQuad(&quad_, atlasIndex_);
        dirty_ = recursiveDirty_ = false;
    };
    if (!visible_) return hide();

    CGAffineTransform m;
    // A sprite directly under the batch needs only its own transform: rotation (in clockwise
    // degrees, hence the minus), scale, optional skew and position.
    if (!parent_ || parent_ == static_cast<OWNode*>(batchNode_)) {
        const float radians = -OW_DEGREES_TO_RADIANS(rotation_);
        const float c = std::cos(radians), s = std::sin(radians);
        if (skewX_ != 0 || skewY_ != 0) {
            // Skew acts between scale and rotation, as in the node transform.
            m = CGAffineTransformMake(c, s, -s, c, positionInPixels_.x, positionInPixels_.y);
            const CGAffineTransform skew = CGAffineTransformMake(
                1, std::tan(OW_DEGREES_TO_RADIANS(skewY_)), std::tan(OW_DEGREES_TO_RADIANS(skewX_)), 1, 0, 0);
            m = CGAffineTransformConcat(skew, m);
            m = CGAffineTransformScale(m, scaleX_, scaleY_);
        } else {
            m = CGAffineTransformMake(c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, positionInPixels_.x,
                                      positionInPixels_.y);
        }
        // Shifts by the transformed anchor so that the anchor lands on the position. Example: no
        // rotation, scale 1, anchor (50,50) and position (100,100) give tx 50, so local (50,50)
        // maps to (100,100).
        m.tx -= m.a * anchorPointInPixels_.x + m.c * anchorPointInPixels_.y;
        m.ty -= m.b * anchorPointInPixels_.x + m.d * anchorPointInPixels_.y;
    } else {
        m = CGAffineTransformIdentity;
        int32_t honor = OW_HONOR_PARENT_TRANSFORM_ALL;
        // Deeper sprites chain transforms up to the batch node, innermost first: each concat
        // appends the next ancestor's transform after what has been gathered so far.
        for (OWNode* p = this; p && p != static_cast<OWNode*>(batchNode_); p = p->parent()) {
            // The nodes below the batch are sprites, which addChild checks in batch mode.
            auto* sp = static_cast<OWSprite*>(p);
            owTransformValues tv;
            sp->getTransformValues(&tv);
            // Any invisible ancestor hides this sprite as well.
            if (!tv.visible) return hide();
            CGAffineTransform n = CGAffineTransformIdentity;
            if (honor & OW_HONOR_PARENT_TRANSFORM_TRANSLATE) n = CGAffineTransformTranslate(n, tv.pos.x, tv.pos.y);
            if (honor & OW_HONOR_PARENT_TRANSFORM_ROTATE) n = CGAffineTransformRotate(n, -OW_DEGREES_TO_RADIANS(tv.rotation));
            if (honor & OW_HONOR_PARENT_TRANSFORM_SKEW) {
                const CGAffineTransform skew = CGAffineTransformMake(
                    1, std::tan(OW_DEGREES_TO_RADIANS(tv.skew.y)), std::tan(OW_DEGREES_TO_RADIANS(tv.skew.x)), 1, 0, 0);
                n = CGAffineTransformConcat(skew, n);
            }
            if (honor & OW_HONOR_PARENT_TRANSFORM_SCALE) n = CGAffineTransformScale(n, tv.scale.x, tv.scale.y);
            n = CGAffineTransformTranslate(n, -tv.ap.x, -tv.ap.y);
            m = CGAffineTransformConcat(m, n);
            // A node's honorParentTransform_ decides which parts of its parent's transform the
            // next step applies; the sprite itself always takes its full transform.
            honor = sp->honorParentTransform_;
        }
    }

    const float x1 = offsetPositionInPixels_.x, y1 = offsetPositionInPixels_.y;
    setCorners(quad_, m, x1, y1, x1 + rectInPixels_.size.width, y1 + rectInPixels_.size.height, vertexZ_);
    textureAtlas_->updateQuad(&quad_, atlasIndex_);
    dirty_ = recursiveDirty_ = false;
}

void OWSprite::draw() {
    OWNode::draw();
    // In batch mode the quad is in batch space and the batch draws it.
    if (usesBatchNode_) return;
    // A clear quad is not drawn; an opaque one over an opaque texture is
    // drawn without blending (the same pixels, without reading the frame).
    const OWQuadEffect effect = owQuadEffect(quad_, blendFunc_, !texture_ || !texture_->isOpaque());
    if (effect == OWQuadEffect::Nothing) return;
    // Blending is switched off only when it is currently on, and it is turned back on afterwards.
    const bool unblended = effect == OWQuadEffect::Overwrite && glIsEnabled(GL_BLEND);
    const bool newBlend =
        effect == OWQuadEffect::Blend && !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (unblended) glDisable(GL_BLEND);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    glBindTexture(GL_TEXTURE_2D, nameOf(texture_.get()));
    constexpr GLsizei stride = sizeof(owV3F_C4B_T2F);
    glVertexPointer(3, GL_FLOAT, stride, &quad_.tl.vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &quad_.tl.colors);
    glTexCoordPointer(2, GL_FLOAT, stride, &quad_.tl.texCoords);
    // The quad's two triangles (tl, bl, tr and tr, bl, br) as a list: the
    // software rasteriser fills a list's rectangles faster than a strip's.
    static const GLubyte kQuadTriangles[6] = {0, 1, 2, 2, 1, 3};
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, kQuadTriangles);
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);
    if (unblended) glEnable(GL_BLEND);
}

// ---- Children ----

void OWSprite::addChild(OWNode* child, int32_t z, int32_t tag) {
    OWAssert(child != nullptr, "Argument must be non-nil");
    if (usesBatchNode_) {
        // Batch mode also inserts the child into the batch's atlas, at the index its z order calls
        // for.
        OWAssert(owIsSpriteSubtree(child), "OWSprite only supports OWSprites as children when using OWSpriteBatchNode");
        auto* s = static_cast<OWSprite*>(child);
        OWNode::addChild(child, z, tag);
        if (batchNode_) batchNode_->insertChild(s, batchNode_->atlasIndexForChild(s, z));
    } else {
        OWNode::addChild(child, z, tag);
    }
    hasChildren_ = true;
}

void OWSprite::reorderChild(OWNode* child, int32_t z) {
    OWAssert(child != nullptr, "Child must be non-nil");
    OWAssert(children_ && children_->containsObject(child), "Child doesn't belong to this node");
    // The same z means there is nothing to move.
    if (z == child->zOrder()) return;
    if (usesBatchNode_) {
        // The extra reference keeps the child alive between removal and re-adding, and removing
        // without cleanup keeps its actions; a batch child has to be removed and added again to
        // get a new atlas index.
        OWRef<OWNode> hold(child);
        removeChild(child, false);
        addChild(child, z, child->tag());
    } else {
        OWNode::reorderChild(child, z);
    }
}

void OWSprite::removeChild(OWNode* child, bool cleanup) {
    // Only this sprite's own children are removed; any other node is silently ignored.
    if (!child || child->parent() != this) return;
    if (usesBatchNode_ && batchNode_) {
        // The quad leaves the atlas before the node leaves the tree.
        if (auto* s = dynamic_cast<OWSprite*>(child)) batchNode_->removeSpriteFromAtlas(s);
    }
    OWNode::removeChild(child, cleanup);
    hasChildren_ = children_ && children_->count() > 0;
}

void OWSprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (usesBatchNode_ && batchNode_ && children_) {
        // Holding a reference to the array keeps it alive while the loop reads it.
        OWRef<OWArray> children = children_;
        for (uint32_t i = 0; i < children->count(); ++i) {
            if (auto* s = dynamic_cast<OWSprite*>(static_cast<OWNode*>(children->data->arr[i])))
                batchNode_->removeSpriteFromAtlas(s);
        }
    }
    OWNode::removeAllChildrenWithCleanup(cleanup);
    hasChildren_ = false;
}

void OWSprite::setDirtyRecursively(bool dirty) {
    dirty_ = recursiveDirty_ = dirty;
    if (hasChildren_ && children_) {
        for (OWNode* child : owEach<OWNode>(children_.get()))
            if (auto* s = dynamic_cast<OWSprite*>(child)) s->setDirtyRecursively(true);
    }
}

void OWSprite::markDirtyForBatch() {
    // recursiveDirty_ stays set until updateTransform clears it, so repeated setter calls within
    // one frame walk the children only once.
    if (usesBatchNode_ && !recursiveDirty_) {
        dirty_ = recursiveDirty_ = true;
        if (hasChildren_) setDirtyRecursively(true);
    }
}

// ---- Geometry ----

void OWSprite::setPosition(CGPoint p) { OWNode::setPosition(p); markDirtyForBatch(); }
// Like setPosition above, each transform setter here marks a batch sprite and its children dirty;
// setIsRelativeAnchorPoint does not.
void OWSprite::setPositionInPixels(CGPoint p) { OWNode::setPositionInPixels(p); markDirtyForBatch(); }
void OWSprite::setRotation(float d) { OWNode::setRotation(d); markDirtyForBatch(); }
void OWSprite::setSkewX(float d) { OWNode::setSkewX(d); markDirtyForBatch(); }
void OWSprite::setSkewY(float d) { OWNode::setSkewY(d); markDirtyForBatch(); }
void OWSprite::setScaleX(float s) { OWNode::setScaleX(s); markDirtyForBatch(); }
void OWSprite::setScaleY(float s) { OWNode::setScaleY(s); markDirtyForBatch(); }
void OWSprite::setScale(float s) { OWNode::setScale(s); markDirtyForBatch(); }
void OWSprite::setVertexZ(float z) { OWNode::setVertexZ(z); markDirtyForBatch(); }
void OWSprite::setAnchorPoint(CGPoint a) { OWNode::setAnchorPoint(a); markDirtyForBatch(); }
void OWSprite::setIsRelativeAnchorPoint(bool relative) { OWNode::setIsRelativeAnchorPoint(relative); }
void OWSprite::setVisible(bool visible) { OWNode::setVisible(visible); markDirtyForBatch(); }

// ---- Appearance ----

void OWSprite::setFlipX(bool flip) {
    // An unchanged flag returns early; a change re-applies the current rectangle to rebuild the
    // texture coordinates and the mirrored offset.
    if (flipX_ == flip) return;
    flipX_ = flip;
    setTextureRectInPixels(rectInPixels_, rectRotated_, contentSizeInPixels_);
}

void OWSprite::setFlipY(bool flip) {
    if (flipY_ == flip) return;
    flipY_ = flip;
    setTextureRectInPixels(rectInPixels_, rectRotated_, contentSizeInPixels_);
}

void OWSprite::updateColor() {
    // Opacity becomes the alpha of all four corners, and the RGB may already have been
    // premultiplied by setColor.
    const owColor4B c{color_.r, color_.g, color_.b, opacity_};
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = c;
    if (usesBatchNode_) {
        // A sprite that already has an atlas slot writes its quad there directly; otherwise it is
        // only marked dirty.
        if (atlasIndex_ != OWSpriteIndexNotInitialized && textureAtlas_)
            textureAtlas_->updateQuad(&quad_, atlasIndex_);
        else
            dirty_ = true;
    }
}

// With premultiplying on, color_ holds the scaled colour, so the caller's colour comes from
// colorUnmodified_.
owColor3B OWSprite::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void OWSprite::setColor(owColor3B c) {
    colorUnmodified_ = c;
    // colorUnmodified_ keeps the colour as it was given, so later opacity changes can premultiply
    // it again.
    color_ = opacityModifyRGB_ ? owc3Premultiplied(c, opacity_) : c;
    updateColor();
}

void OWSprite::setOpacity(uint8_t o) {
    opacity_ = o;
    if (opacityModifyRGB_) setColor(colorUnmodified_);
    updateColor();
}

void OWSprite::setOpacityModifyRGB(bool modify) {
    // Reading color() before the switch preserves the caller's colour, which setColor then stores
    // in the new form.
    const owColor3B old = color();
    opacityModifyRGB_ = modify;
    setColor(old);
}

void OWSprite::setTexture(OWTexture2D* texture) {
    texture_ = texture;
    updateBlendFunc();
}

void OWSprite::updateBlendFunc() {
    // Premultiplied textures get the default blend, with colours scaled by opacity; other textures
    // get straight-alpha blending, with colours left as given.
    if (texture_ && texture_->hasPremultipliedAlpha()) {
        blendFunc_ = {OW_BLEND_SRC, OW_BLEND_DST};
        setOpacityModifyRGB(true);
    } else {
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
}

// ---- Frames ----

void OWSprite::setDisplayFrame(OWSpriteFrame* frame) {
    if (!frame) return;
    // The offset is set first, because setTextureRectInPixels uses it to place the quad.
    unflippedOffsetPositionFromCenter_ = frame->offsetInPixels();
    // When the GL texture is the same, setTexture and its blend reset are skipped.
    if (nameOf(frame->texture()) != nameOf(texture_.get())) setTexture(frame->texture());
    rectRotated_ = frame->rotated();
    setTextureRectInPixels(frame->rectInPixels(), frame->rotated(), frame->originalSizeInPixels());
}

void OWSprite::setDisplayFrameWithAnimationName(const std::string& animationName, int32_t index) {
    OWAnimation* animation = OWAnimationCache::sharedAnimationCache()->animationByName(animationName);
    // Unknown names and out-of-range indices only log to stderr and leave the current frame in
    // place.
    if (!animation || index < 0 || static_cast<std::size_t>(index) >= animation->frames().size()) {
        std::fprintf(stderr, "OWSprite: no frame %d in animation \"%s\"\n", index, animationName.c_str());
        return;
    }
    setDisplayFrame(animation->frames()[static_cast<std::size_t>(index)].get());
}

bool OWSprite::isFrameDisplayed(OWSpriteFrame* frame) const {
    if (!frame) return false;
    // Compares the rectangle in points, and the texture by GL name.
    return frame->rect() == rect_ && nameOf(frame->texture()) == nameOf(texture_.get());
}

OWSpriteFrame* OWSprite::displayedFrame() const {
    // Builds a new frame from the current texture, rectangle, rotation, offset and content size.
    return OWSpriteFrame::frameWithTexture(texture_.get(), rectInPixels_, rectRotated_,
                                           unflippedOffsetPositionFromCenter_, contentSizeInPixels_);
}

CGRect OWSprite::getBoundingRect() const {
    // The size is grown by 20% in each dimension, starting a tenth of the width left of the
    // position and a tenth of the height above it. Example: a size of 100x50 at (10,20) gives (0,
    // 25, 120, 60).
    const CGSize s = contentSizeInPixels();
    const CGPoint p = position();
    return CGRectMake(p.x - 0.1f * s.width, p.y + 0.1f * s.height, 1.2f * s.width, 1.2f * s.height);
}
