/*
 * Sets up a tile-atlas node and keeps its colour, opacity and blend state consistent with the
 * atlas texture. initWithTileFile converts tile sizes to pixels, loads the atlas, derives the
 * blend function and the opacity-modify flag from the texture's premultiplied alpha, and counts
 * the tiles that fit. colorUnmodified_ holds the colour as set, and color_ holds the value drawn,
 * premultiplied by opacity when that flag is on. draw applies that single colour to every quad and
 * switches the blend function only for its own draw call.
 */
#include "OWAtlasNode.h"

#include "OWTexture2D.h"

OWAtlasNode* OWAtlasNode::atlasWithTileFile(const std::string& tile, uint32_t tileWidth, uint32_t tileHeight,
                                            uint32_t itemsToRender) {
    return owMake(new OWAtlasNode, [&](OWAtlasNode* n) {
        return n->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender);
    });
}

bool OWAtlasNode::initWithTileFile(const std::string& tile, uint32_t tileWidth, uint32_t tileHeight,
                                   uint32_t itemsToRender) {
    if (!OWNode::init()) return false;
    // Sizes become pixels: a 16-point tile at scale 2 is 32 pixels wide, and fractions are
    // truncated.
    itemWidth_ = static_cast<uint32_t>(static_cast<float>(tileWidth) * owContentScaleFactor);
    itemHeight_ = static_cast<uint32_t>(static_cast<float>(tileHeight) * owContentScaleFactor);
    opacity_ = 255;
    color_ = colorUnmodified_ = owWHITE;
    opacityModifyRGB_ = true;
    // A default set before the texture is known; updateBlendFunc below replaces it when the
    // texture lacks premultiplied alpha.
    blendFunc_ = {OW_BLEND_SRC, OW_BLEND_DST};
    OWTextureAtlas* atlas = OWTextureAtlas::textureAtlasWithFile(tile, itemsToRender);
    // A failed atlas load makes the init fail, after OWNode::init has already run.
    if (!atlas) return false;
    textureAtlas_ = atlas;
    updateBlendFunc();
    updateOpacityModifyRGB();
    // Must run after the atlas is stored, because it reads the texture's size.
    calculateMaxItems();
    quadsToDraw_ = itemsToRender;
    return true;
}

void OWAtlasNode::calculateMaxItems() {
    OWTexture2D* t = texture();
    const CGSize size = t ? t->contentSizeInPixels() : CGSize{0, 0};
    // A zero tile side would divide by zero: no tiles fit.
    itemsPerColumn_ = itemHeight_ ? static_cast<uint32_t>(size.height / static_cast<float>(itemHeight_)) : 0;
    // Example: a texture 256 pixels wide with 32-pixel tiles gives 8 tiles per row.
    itemsPerRow_ = itemWidth_ ? static_cast<uint32_t>(size.width / static_cast<float>(itemWidth_)) : 0;
}

void OWAtlasNode::updateAtlasValues() {
    throw ow::Exception("OWAtlasNode:Abstract", "updateAtlasValue not overriden");
}

void OWAtlasNode::draw() {
    OWNode::draw();
    if (!textureAtlas_) return;
    // With the colour array off, glColor4ub sets one colour for all quads; the array is switched
    // back on at the end.
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(color_.r, color_.g, color_.b, opacity_);
    // The GL blend state changes only when this node's blend differs from the default, and it is
    // put back to the default after drawing.
    const bool newBlend = !(blendFunc_.src == OW_BLEND_SRC && blendFunc_.dst == OW_BLEND_DST);
    if (newBlend) glBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawNumberOfQuads(quadsToDraw_, 0);
    if (newBlend) glBlendFunc(OW_BLEND_SRC, OW_BLEND_DST);
    glEnableClientState(GL_COLOR_ARRAY);
}

// While premultiplying, color_ holds the scaled values, so the colour as set is returned instead.
owColor3B OWAtlasNode::color() const { return opacityModifyRGB_ ? colorUnmodified_ : color_; }

void OWAtlasNode::setColor(owColor3B c) {
    colorUnmodified_ = c;
    // Computing from the colour as set means repeated opacity changes never compound the scaling.
    color_ = opacityModifyRGB_ ? owc3Premultiplied(c, opacity_) : c;
}

void OWAtlasNode::setOpacity(uint8_t o) {
    opacity_ = o;
    // Rebuilds color_ from colorUnmodified_ for the new opacity.
    if (opacityModifyRGB_) setColor(colorUnmodified_);
}

void OWAtlasNode::setOpacityModifyRGB(bool modify) {
    // The colour is read under the old flag before switching, then stored again under the new one.
    const owColor3B old = color();
    opacityModifyRGB_ = modify;
    setColor(old);
}

void OWAtlasNode::updateBlendFunc() {
    OWTexture2D* t = texture();
    // A premultiplied texture keeps the current blendFunc_, which may be one set by setBlendFunc.
    if (!t || !t->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

void OWAtlasNode::updateOpacityModifyRGB() {
    OWTexture2D* t = texture();
    opacityModifyRGB_ = t && t->hasPremultipliedAlpha();
}

OWTexture2D* OWAtlasNode::texture() const { return textureAtlas_ ? textureAtlas_->texture() : nullptr; }

void OWAtlasNode::setTexture(OWTexture2D* texture) {
    // Without an atlas the texture is not stored, yet both flags are recomputed as if there were
    // no texture.
    if (textureAtlas_) textureAtlas_->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}
