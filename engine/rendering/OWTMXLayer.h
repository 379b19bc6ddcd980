// One tile layer of a TMX map: a sprite batch over the layer's tileset picture
// with one quad per non-empty cell, kept sorted by cell index (x + y * width,
// row 0 at the top). Tiles become real sprites only when asked for (tileAt),
// and cells can be set, inserted and removed while the map runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OWSpriteBatchNode.h"
#include "OWTMXXMLParser.h"

class OWSprite;

class OWTMXLayer : public OWSpriteBatchNode {
public:
    // A new autoreleased layer, or nullptr when the layer cannot be built
    // (no tile data, a tileset picture that does not load, a GID outside the tileset).
    static OWTMXLayer* layerWithTilesetInfo(OWTMXTilesetInfo* tileset, OWTMXLayerInfo* layer, OWTMXMapInfo* map);

    OWTMXLayer() = default;
    ~OWTMXLayer() override;
    bool initWithTilesetInfo(OWTMXTilesetInfo* tileset, OWTMXLayerInfo* layer, OWTMXMapInfo* map);
    std::string className() const override { return "OWTMXLayer"; }

    // Frees the cells and the quad order: the layer can no longer be edited,
    // its quads stay drawn.
    void releaseMap();
    // Fills the quads from the cells; answers false (with a message) when a
    // GID lies outside the tileset.
    bool setupTiles();

    // The layer's property, or nullptr.
    const OWPlistValue* propertyNamed(const std::string& name) const;
    void parseInternalProperties();

    // The tile's sprite (made on demand; the same one on later calls), nullptr for an empty cell.
    OWSprite* tileAt(CGPoint pos);
    uint32_t tileGIDAt(CGPoint pos) const;
    void setTileGID(uint32_t gid, CGPoint pos);
    void removeTileAt(CGPoint pos);

    // Positions in pixels of a cell's lower-left corner.
    CGPoint positionAt(CGPoint pos) const;
    CGPoint positionForOrthoAt(CGPoint pos) const;
    CGPoint positionForIsoAt(CGPoint pos) const;
    CGPoint positionForHexAt(CGPoint pos) const;
    CGPoint calculateLayerOffset(CGPoint offset) const;
    int vertexZForPos(CGPoint pos) const;

    // Tiles enter only through the tile operations.
    using OWSpriteBatchNode::addChild;
    void addChild(OWNode* child, int32_t z, int32_t tag) override;
    void removeChild(OWNode* child, bool cleanup) override;
    void draw() override;

    OWTMXTilesetInfo* tileset() const { return tileset_.get(); }
    const std::string& layerName() const { return layerName_; }
    void setLayerName(const std::string& n) { layerName_ = n; }
    CGSize layerSize() const { return layerSize_; }
    CGSize mapTileSize() const { return mapTileSize_; }
    const uint32_t* tiles() const { return tiles_; }
    unsigned layerOrientation() const { return layerOrientation_; }
    OWPlistValue& properties() { return properties_; }
    uint8_t layerOpacity() const { return opacity_; }
    uint32_t minGID() const { return minGID_; }
    uint32_t maxGID() const { return maxGID_; }
    int vertexZvalue() const { return vertexZvalue_; }
    bool useAutomaticVertexZ() const { return useAutomaticVertexZ_; }
    float alphaFuncValue() const { return alphaFuncValue_; }
    // Cell index of each quad, ascending.
    const std::vector<uint32_t>& atlasIndexArray() const { return atlasIndexArray_; }

    uint32_t atlasIndexForExistantZ(uint32_t z) const;
    uint32_t atlasIndexForNewZ(uint32_t z) const;

private:
    bool validCell(CGPoint pos, uint32_t* z) const;
    // The one scratch sprite, set up to write the quad of a cell.
    OWSprite* reusedTileFor(uint32_t gid, CGPoint pos);
    OWSprite* insertTileForGID(uint32_t gid, CGPoint pos);
    OWSprite* updateTileForGID(uint32_t gid, CGPoint pos);
    OWSprite* appendTileForGID(uint32_t gid, CGPoint pos);

    OWRef<OWTMXTilesetInfo> tileset_;
    std::string layerName_;
    CGSize layerSize_;
    CGSize mapTileSize_;
    uint32_t* tiles_ = nullptr;
    unsigned layerOrientation_ = 0;
    OWPlistValue properties_ = OWPlistValue::dict();
    uint8_t opacity_ = 255;
    uint32_t minGID_ = 0;
    uint32_t maxGID_ = 0;
    int vertexZvalue_ = 0;
    bool useAutomaticVertexZ_ = false;
    float alphaFuncValue_ = 0;
    OWRef<OWSprite> reusedTile_;
    std::vector<uint32_t> atlasIndexArray_;
    bool released_ = false;
};
