/*
 * Shows one layer of a tile map as a sprite batch, with one quad per non-empty cell. init takes
 * over the layer's GID buffer, and setupTiles walks the cells row by row, appending a quad for
 * each non-zero GID through a single reused sprite. atlasIndexArray_ holds the cell index (x + y ×
 * width) of every quad in ascending order, so a binary search maps a cell to its quad position.
 * tileAt promotes a quad to a child sprite tagged with its cell index, and setTileGID,
 * removeTileAt and removeChild edit tiles_, the atlas and atlasIndexArray_ together, shifting
 * children's atlas indices. Cell positions and automatic depth depend on the map's orientation.
 */
#include "OWTMXLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWSprite.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"
#include "OWTextureCache.h"
#include "owGL.h"

OWTMXLayer* OWTMXLayer::layerWithTilesetInfo(OWTMXTilesetInfo* tileset, OWTMXLayerInfo* layer, OWTMXMapInfo* map) {
    return owMake(new OWTMXLayer, [&](OWTMXLayer* l) { return l->initWithTilesetInfo(tileset, layer, map); });
}

// tiles_ is owned here once init has taken it from the layer info.
OWTMXLayer::~OWTMXLayer() { std::free(tiles_); }

bool OWTMXLayer::initWithTilesetInfo(OWTMXTilesetInfo* tileset, OWTMXLayerInfo* layer, OWTMXMapInfo* map) {
    // A layer without a GID buffer, or a missing layer or map, fails; a null tileset is allowed
    // and leaves the batch without a texture.
    if (!layer || !map || !layer->tiles()) return false;
    const CGSize size = layer->layerSize();
    const uint64_t total = uint64_t(size.width) * uint64_t(size.height);
    OWTexture2D* texture = nullptr;
    if (tileset) {
        texture = OWTextureCache::sharedTextureCache()->addImage(tileset->sourceImage());
        if (!texture) {
            std::fprintf(stderr, "OWTMXLayer: layer \"%s\": tileset picture %s does not load\n",
                         layer->name().c_str(), tileset->sourceImage().c_str());
            return false;
        }
    }
    // The quad capacity is guessed as 35% of the cells plus one: a 10 by 10 layer starts with room
    // for 36.
    if (!OWSpriteBatchNode::initWithTexture(texture, uint32_t(double(total) * 0.35 + 1))) return false;

    layerName_ = layer->name();
    layerSize_ = size;
    tiles_ = layer->tiles();
    layer->setOwnTiles(false);  // the buffer is ours from here on
    minGID_ = layer->minGID();
    maxGID_ = layer->maxGID();
    opacity_ = layer->opacity();
    properties_ = layer->properties();
    tileset_ = tileset;
    mapTileSize_ = map->tileSize();
    layerOrientation_ = unsigned(map->orientation());
    setPositionInPixels(calculateLayerOffset(layer->offset()));
    atlasIndexArray_.reserve(std::max<uint64_t>(total, 1));
    // A 10 by 8 layer of 32 by 32 tiles covers 320 by 256 pixels.
    setContentSizeInPixels(CGSizeMake(layerSize_.width * mapTileSize_.width, layerSize_.height * mapTileSize_.height));
    useAutomaticVertexZ_ = false;
    vertexZvalue_ = 0;
    alphaFuncValue_ = 0;
    return true;
}

void OWTMXLayer::releaseMap() {
    // After this, validCell fails, so GID lookups answer 0 and tile edits do nothing.
    std::free(tiles_);
    tiles_ = nullptr;
    std::vector<uint32_t>().swap(atlasIndexArray_);
    released_ = true;
}

bool OWTMXLayer::setupTiles() {
    // The tileset learns the texture's pixel size before any rectForGID call, and alias parameters
    // keep tile edges unfiltered.
    if (tileset_ && texture()) {
        tileset_->setImageSize(texture()->contentSizeInPixels());
        texture()->setAliasTexParameters();
    }
    // Read before any tile is placed, so every quad gets the right vertex z.
    parseInternalProperties();
    const uint32_t w = uint32_t(layerSize_.width), h = uint32_t(layerSize_.height);
    // Row-major order makes cell indices rise, so appended entries keep atlasIndexArray_ sorted.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t gid = tiles_[x + y * w];
            if (gid == 0) continue;
            if (!tileset_ || !tileset_->containsGID(gid)) {
                std::fprintf(stderr, "OWTMXLayer: layer \"%s\": tile %u at (%u, %u) is outside its tileset\n",
                             layerName_.c_str(), gid, x, y);
                // The first GID outside the tileset stops setup with false; quads appended before
                // it remain.
                return false;
            }
            if (!appendTileForGID(gid, CGPointMake(float(x), float(y)))) return false;
            minGID_ = std::min(gid, minGID_);
            maxGID_ = std::max(gid, maxGID_);
        }
    return true;
}

const OWPlistValue* OWTMXLayer::propertyNamed(const std::string& name) const { return properties_.find(name); }

void OWTMXLayer::parseInternalProperties() {
    // "automatic" switches on per-cell depth, and any other value is read as one fixed integer z;
    // without ow_alpha_func the alpha threshold is 0.
    if (const OWPlistValue* vz = propertyNamed("ow_vertexz")) {
        if (vz->stringValue() == "automatic") useAutomaticVertexZ_ = true;
        else vertexZvalue_ = int(vz->intValue());
    }
    const OWPlistValue* alpha = propertyNamed("ow_alpha_func");
    alphaFuncValue_ = alpha ? alpha->floatValue() : 0.f;
}

// ---- Cells ----

bool OWTMXLayer::validCell(CGPoint pos, uint32_t* z) const {
    // Comparisons with NaN or negative coordinates are false, so those cells are refused; cell (3,
    // 2) of a layer 10 wide has index 23.
    if (!tiles_) return false;
    if (!(pos.x >= 0 && pos.y >= 0 && pos.x < layerSize_.width && pos.y < layerSize_.height)) return false;
    *z = uint32_t(pos.x + pos.y * layerSize_.width);
    return true;
}

uint32_t OWTMXLayer::tileGIDAt(CGPoint pos) const {
    uint32_t z;
    // Cells outside the layer, or after releaseMap, read as empty (0).
    return validCell(pos, &z) ? tiles_[z] : 0;
}

OWSprite* OWTMXLayer::tileAt(CGPoint pos) {
    uint32_t z;
    if (!validCell(pos, &z)) return nullptr;
    const uint32_t gid = tiles_[z];
    if (gid == 0) return nullptr;
    // A child tagged with the cell index already stands for this tile, so the same sprite is
    // returned.
    if (auto* existing = static_cast<OWSprite*>(getChildByTag(int32_t(z)))) return existing;

    OWSprite* tile = owMake(new OWSprite, [&](OWSprite* s) {
        return s->initWithBatchNodeRectInPixels(this, tileset_->rectForGID(gid));
    });
    if (!tile) return nullptr;
    tile->setPositionInPixels(positionAt(pos));
    tile->setVertexZ(float(vertexZForPos(pos)));
    tile->setAnchorPoint(CGPointZero);
    tile->setOpacity(opacity_);
    // The sprite takes over the quad already in the atlas at this cell's position instead of
    // adding a new one.
    addSpriteWithoutQuad(tile, atlasIndexForExistantZ(z), int32_t(z));
    return tile;
}

OWSprite* OWTMXLayer::reusedTileFor(uint32_t gid, CGPoint pos) {
    // Quad-only tiles all go through this one sprite; it is reinitialized on each call, so only
    // the quad it writes persists.
    if (!reusedTile_) reusedTile_ = OWRef<OWSprite>::adopt(new OWSprite);
    OWSprite* tile = reusedTile_.get();
    tile->initWithBatchNodeRectInPixels(this, tileset_->rectForGID(gid));
    tile->setPositionInPixels(positionAt(pos));
    tile->setVertexZ(float(vertexZForPos(pos)));
    tile->setAnchorPoint(CGPointZero);
    tile->setOpacity(opacity_);
    return tile;
}

OWSprite* OWTMXLayer::appendTileForGID(uint32_t gid, CGPoint pos) {
    OWSprite* tile = reusedTileFor(gid, pos);
    // Assumes cells arrive in ascending order, as in setupTiles, so the new quad goes at the end.
    const uint32_t index = uint32_t(atlasIndexArray_.size());
    if (!addQuadFromSprite(tile, index)) return nullptr;
    atlasIndexArray_.push_back(uint32_t(pos.x + pos.y * layerSize_.width));
    return tile;
}

OWSprite* OWTMXLayer::insertTileForGID(uint32_t gid, CGPoint pos) {
    const uint32_t z = uint32_t(pos.x + pos.y * layerSize_.width);
    OWSprite* tile = reusedTileFor(gid, pos);
    // The array {2, 5, 9} with z = 7 gives position 2 and becomes {2, 5, 7, 9}.
    const uint32_t index = atlasIndexForNewZ(z);
    if (!addQuadFromSprite(tile, index)) return nullptr;
    atlasIndexArray_.insert(atlasIndexArray_.begin() + index, z);
    // Tile sprites at or after the new quad move up by one.
    for (OWSprite* s : owEach<OWSprite>(children_.get()))
        if (s->atlasIndex() >= index) s->setAtlasIndex(s->atlasIndex() + 1);
    tiles_[z] = gid;
    return tile;
}

OWSprite* OWTMXLayer::updateTileForGID(uint32_t gid, CGPoint pos) {
    const uint32_t z = uint32_t(pos.x + pos.y * layerSize_.width);
    OWSprite* tile = reusedTileFor(gid, pos);
    // The cell already has a quad but no child sprite, so the reused sprite rewrites that quad in
    // place.
    tile->setAtlasIndex(atlasIndexForExistantZ(z));
    tile->setDirty(true);
    tile->updateTransform();
    tiles_[z] = gid;
    return tile;
}

void OWTMXLayer::setTileGID(uint32_t gid, CGPoint pos) {
    uint32_t z;
    if (!validCell(pos, &z)) return;
    const uint32_t current = tiles_[z];
    // Writing the current GID changes nothing, and writing 0 removes the tile.
    if (current == gid) return;
    if (gid == 0) return removeTileAt(pos);
    if (!tileset_ || !tileset_->containsGID(gid)) {
        std::fprintf(stderr, "OWTMXLayer: layer \"%s\": tile %u is outside its tileset\n", layerName_.c_str(), gid);
        return;
    }
    // An empty cell gets a new quad; a filled one is retextured through its child sprite when it
    // has one, otherwise its quad is rewritten.
    if (current == 0) {
        insertTileForGID(gid, pos);
        return;
    }
    if (auto* sprite = static_cast<OWSprite*>(getChildByTag(int32_t(z)))) {
        const CGRect r = tileset_->rectForGID(gid);
        sprite->setTextureRectInPixels(r, false, r.size);
        tiles_[z] = gid;
    } else {
        updateTileForGID(gid, pos);
    }
}

void OWTMXLayer::removeTileAt(CGPoint pos) {
    uint32_t z;
    if (!validCell(pos, &z)) return;
    if (tiles_[z] == 0) return;
    // The position must be found before the entry is erased; removing cell 5 from {2, 5, 7, 9}
    // drops position 1.
    const uint32_t index = atlasIndexForExistantZ(z);
    tiles_[z] = 0;
    atlasIndexArray_.erase(atlasIndexArray_.begin() + index);
    // A child sprite takes its quad with it through the batch node; otherwise the quad is removed
    // here and children after it move down by one, skipping sprites whose index was never set.
    if (auto* sprite = static_cast<OWSprite*>(getChildByTag(int32_t(z)))) {
        OWSpriteBatchNode::removeChild(sprite, true);
    } else {
        textureAtlas_->removeQuadAtIndex(index);
        for (OWSprite* s : owEach<OWSprite>(children_.get()))
            if (s->atlasIndex() != OWSpriteIndexNotInitialized && s->atlasIndex() >= index)
                s->setAtlasIndex(s->atlasIndex() - 1);
    }
}

void OWTMXLayer::addChild(OWNode*, int32_t, int32_t) {
    // Only logs; the child is not added.
    std::fprintf(stderr, "OWTMXLayer: tiles are added through setTileGID, not addChild\n");
}

void OWTMXLayer::removeChild(OWNode* child, bool cleanup) {
    auto* sprite = dynamic_cast<OWSprite*>(child);
    // Non-sprites and sprites of other parents are ignored; otherwise the cell the sprite's quad
    // covered is emptied before the batch node removes it.
    if (!sprite || sprite->parent() != this) return;
    const uint32_t index = sprite->atlasIndex();
    if (index < atlasIndexArray_.size()) {
        const uint32_t z = atlasIndexArray_[index];
        if (tiles_) tiles_[z] = 0;
        atlasIndexArray_.erase(atlasIndexArray_.begin() + index);
    }
    OWSpriteBatchNode::removeChild(sprite, cleanup);
}

uint32_t OWTMXLayer::atlasIndexForExistantZ(uint32_t z) const {
    // For a cell that has a quad this is its position: 5 in {2, 5, 9} gives 1.
    const auto it = std::lower_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z);
    return uint32_t(it - atlasIndexArray_.begin());
}

uint32_t OWTMXLayer::atlasIndexForNewZ(uint32_t z) const {
    // The position just past every entry not above z, where a new cell's quad belongs: 7 in {2, 5,
    // 9} gives 2.
    const auto it = std::upper_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z);
    return uint32_t(it - atlasIndexArray_.begin());
}

// ---- Placing ----

CGPoint OWTMXLayer::positionAt(CGPoint pos) const {
    switch (layerOrientation_) {
    case OWTMXOrientationOrtho: return positionForOrthoAt(pos);
    case OWTMXOrientationIso: return positionForIsoAt(pos);
    case OWTMXOrientationHex: return positionForHexAt(pos);
    // An unknown orientation places every tile at the origin.
    default: return CGPointZero;
    }
}

CGPoint OWTMXLayer::positionForOrthoAt(CGPoint pos) const {
    // Rows are flipped so row 0 is at the top: in a layer 10 high with 32-pixel tiles, cell (2, 0)
    // sits at (64, 288).
    return CGPointMake(pos.x * mapTileSize_.width, (layerSize_.height - pos.y - 1) * mapTileSize_.height);
}

CGPoint OWTMXLayer::positionForIsoAt(CGPoint pos) const {
    // In a 10 by 10 layer of 64 by 32 tiles, cell (0, 0) lands at (32 × 9, 16 × 18) = (288, 288).
    return CGPointMake(mapTileSize_.width / 2 * (layerSize_.width + pos.x - pos.y - 1),
                       mapTileSize_.height / 2 * ((layerSize_.height * 2 - pos.x - pos.y) - 2));
}

CGPoint OWTMXLayer::positionForHexAt(CGPoint pos) const {
    // Columns are 0.75 of a tile apart and odd columns drop half a tile: with 40 by 30 tiles in a
    // layer 5 high, cell (1, 0) lands at (30, 105).
    const float diffY = (int(pos.x) % 2 == 1) ? -mapTileSize_.height / 2 : 0;
    return CGPointMake(pos.x * mapTileSize_.width * 0.75f, (layerSize_.height - pos.y - 1) * mapTileSize_.height + diffY);
}

CGPoint OWTMXLayer::calculateLayerOffset(CGPoint offset) const {
    switch (layerOrientation_) {
    case OWTMXOrientationOrtho:
        // Orthogonal offsets count in tiles with y pointing down, so y is negated; isometric
        // offsets follow the diagonals; other orientations ignore the offset.
        return CGPointMake(offset.x * mapTileSize_.width, -offset.y * mapTileSize_.height);
    case OWTMXOrientationIso:
        return CGPointMake(mapTileSize_.width / 2 * (offset.x - offset.y),
                           mapTileSize_.height / 2 * (-offset.x - offset.y));
    default:
        return CGPointZero;
    }
}

int OWTMXLayer::vertexZForPos(CGPoint pos) const {
    // Without automatic mode every tile gets the fixed ow_vertexz value, or 0.
    if (!useAutomaticVertexZ_) return vertexZvalue_;
    switch (layerOrientation_) {
    case OWTMXOrientationIso:
        // Isometric depth falls toward the back: cell (3, 4) of a 10 by 10 layer gets 7 − 20 =
        // −13.
        return int((pos.x + pos.y) - float(unsigned(layerSize_.width + layerSize_.height)));
    case OWTMXOrientationOrtho:
        // Orthogonal depth rises with the row: row 4 of a layer 10 high gets −6.
        return int(pos.y - layerSize_.height);
    default:
        return 0;
    }
}

void OWTMXLayer::draw() {
    // In automatic depth mode, pixels at or below the ow_alpha_func threshold are discarded, and
    // alpha testing is switched off again afterwards so later drawing is unaffected.
    if (useAutomaticVertexZ_) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, alphaFuncValue_);
    }
    OWSpriteBatchNode::draw();
    if (useAutomaticVertexZ_) glDisable(GL_ALPHA_TEST);
}
