// A node that owns a texture atlas built from a tile image: a grid of equal
// tiles, of which a subclass decides which quads to show (updateAtlasValues).
// It draws the first quadsToDraw quads with one constant colour (the quads'
// own vertex colours are ignored).
#pragma once

#include <cstdint>
#include <string>

#include "OWNode.h"
#include "OWRGBAProtocol.h"
#include "OWTextureAtlas.h"
#include "OWTextureProtocol.h"

class OWTexture2D;

class OWAtlasNode : public OWNode, public OWRGBAProtocol, public OWTextureProtocol {
public:
    // A new autoreleased node, or nullptr when the image cannot be loaded.
    static OWAtlasNode* atlasWithTileFile(const std::string& tile, uint32_t tileWidth, uint32_t tileHeight,
                                          uint32_t itemsToRender);

    OWAtlasNode() = default;
    // Tile sizes in points; itemsToRender is the atlas capacity and the number of quads drawn.
    bool initWithTileFile(const std::string& tile, uint32_t tileWidth, uint32_t tileHeight, uint32_t itemsToRender);

    std::string className() const override { return "OWAtlasNode"; }

    // Recomputes the tiles per row and per column from the texture.
    void calculateMaxItems();
    // Fills the quads. The base raises "OWAtlasNode:Abstract".
    virtual void updateAtlasValues();
    void draw() override;

    // OWRGBAProtocol
    owColor3B color() const override;
    void setColor(owColor3B color) override;
    uint8_t opacity() const override { return opacity_; }
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    // OWTextureProtocol
    OWTexture2D* texture() const override;
    void setTexture(OWTexture2D* texture) override;
    owBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(owBlendFunc blendFunc) override { blendFunc_ = blendFunc; }

    OWTextureAtlas* textureAtlas() const { return textureAtlas_.get(); }
    void setTextureAtlas(OWTextureAtlas* atlas) { textureAtlas_ = atlas; }
    uint32_t quadsToDraw() const { return quadsToDraw_; }
    void setQuadsToDraw(uint32_t n) { quadsToDraw_ = n; }
    uint32_t itemsPerRow() const { return itemsPerRow_; }
    uint32_t itemsPerColumn() const { return itemsPerColumn_; }
    uint32_t itemWidth() const { return itemWidth_; }
    uint32_t itemHeight() const { return itemHeight_; }

protected:
    void updateOpacityModifyRGB();
    void updateBlendFunc();

    OWRef<OWTextureAtlas> textureAtlas_;
    uint32_t itemsPerRow_ = 0;
    uint32_t itemsPerColumn_ = 0;
    uint32_t itemWidth_ = 0;
    uint32_t itemHeight_ = 0;
    uint32_t quadsToDraw_ = 0;
    owBlendFunc blendFunc_;
    uint8_t opacity_ = 0;
    owColor3B color_;
    owColor3B colorUnmodified_;
    bool opacityModifyRGB_ = false;
};
