/*
 * Builds an atlas node from a 24-bit TGA map and a tile picture. The map is loaded, then its
 * non-empty cells are counted to size the atlas, then one quad is written per such cell, x outer
 * and y inner, and each quad's index is kept in posToAtlasIndex_. tileAt and setTile read and
 * write the map's pixel bytes in place, and setTile finds the matching quad through that index.
 * releaseMap drops both the picture and the index, so later lookups see an empty map while the
 * quads already written stay as they are.
 */
#include "OWTileMapAtlas.h"

#include "OWFileUtils.h"
#include "OWTexture2D.h"
#include "OWTextureAtlas.h"

OWTileMapAtlas* OWTileMapAtlas::tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile,
                                                         int tileWidth, int tileHeight) {
    return owMake(new OWTileMapAtlas,
                  [&](OWTileMapAtlas* a) { return a->initWithTileFile(tile, mapFile, tileWidth, tileHeight); });
}

OWTileMapAtlas::~OWTileMapAtlas() { owTGADestroy(tgaInfo_); }

bool OWTileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                      int tileHeight) {
    // The map is loaded and counted before the atlas is set up, because the count of non-empty
    // cells is the quad capacity passed to OWAtlasNode::initWithTileFile; a bad map throws here
    // before the tile sizes are checked.
    loadTGAfile(mapFile);
    calculateItemsToRender();
    if (tileWidth <= 0 || tileHeight <= 0) return false;
    if (!OWAtlasNode::initWithTileFile(tile, uint32_t(tileWidth), uint32_t(tileHeight), uint32_t(itemsToRender_)))
        return false;
    updateAtlasValues();
    // The content size is map cells times item size: a 40 x 30 map of 16 x 16 tiles gives 640 x
    // 480.
    setContentSizeInPixels(CGSizeMake(float(tgaInfo_->imageWidth) * float(itemWidth_),
                                      float(tgaInfo_->imageHeight) * float(itemHeight_)));
    return true;
}

void OWTileMapAtlas::loadTGAfile(const std::string& file) {
    const std::string path = OWFileUtils::fullPathFromRelativePath(file);
    owTGADestroy(tgaInfo_);
    tgaInfo_ = owTGALoad(path.c_str());
    if (!tgaInfo_ || tgaInfo_->loadStatus != OW_TGA_OK)
        throw ow::Exception("TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
    // Cells are read three bytes apiece: any other depth would read past the pixels.
    if (tgaInfo_->bitsPerPixel != 24)
        throw ow::Exception("TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
}

void OWTileMapAtlas::calculateItemsToRender() {
    itemsToRender_ = 0;
    if (!tgaInfo_ || !tgaInfo_->pixels) return;
    const int w = tgaInfo_->imageWidth, h = tgaInfo_->imageHeight;
    // Only the red byte decides: a cell with red 0 is empty whatever its green and blue bytes
    // hold.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (tgaInfo_->pixels[(std::size_t(x) + std::size_t(y) * std::size_t(w)) * 3] != 0) ++itemsToRender_;
}

bool OWTileMapAtlas::inMap(owGridSize pos) const {
    return tgaInfo_ && tgaInfo_->pixels && pos.x >= 0 && pos.y >= 0 && pos.x < tgaInfo_->imageWidth &&
           pos.y < tgaInfo_->imageHeight;
}

owColor3B OWTileMapAtlas::tileAt(owGridSize pos) const {
    if (!inMap(pos)) return owColor3B{0, 0, 0};
    // Cells are packed three bytes apiece, row after row from y = 0; in a map 10 wide, cell (3, 2)
    // starts at byte (3 + 2 * 10) * 3 = 69.
    const uint8_t* p = tgaInfo_->pixels + (std::size_t(pos.x) + std::size_t(pos.y) * tgaInfo_->imageWidth) * 3;
    return owColor3B{p[0], p[1], p[2]};
}

int OWTileMapAtlas::quadIndexAt(int x, int y) const {
    const auto it = posToAtlasIndex_.find({x, y});
    return it == posToAtlasIndex_.end() ? -1 : int(it->second);
}

void OWTileMapAtlas::setTile(owColor3B tile, owGridSize pos) {
    if (!inMap(pos)) return;
    uint8_t* p = tgaInfo_->pixels + (std::size_t(pos.x) + std::size_t(pos.y) * tgaInfo_->imageWidth) * 3;
    // An empty cell has no quad, and the atlas holds only as many quads as there were non-empty
    // cells at load, so an empty cell cannot be given a tile.
    if (p[0] == 0) return;
    p[0] = tile.r;
    p[1] = tile.g;
    p[2] = tile.b;
    const int index = quadIndexAt(pos.x, pos.y);
    if (index >= 0) updateAtlasValueAt(pos, tile, uint32_t(index));
}

void OWTileMapAtlas::updateAtlasValueAt(owGridSize pos, owColor3B value, uint32_t index) {
    OWTexture2D* texture = textureAtlas_->texture();
    if (!texture || itemsPerRow_ == 0) return;
    const float W = float(texture->pixelsWide()), H = float(texture->pixelsHigh());
    const float iw = float(itemWidth_), ih = float(itemHeight_);
    // The red byte picks the tile in the tile picture. With 8 items per row, red 10 is row 1,
    // column 2; with 32-pixel items in a 256-pixel-wide texture, left = 2 * 32 / 256 = 0.25 and
    // right = 0.375.
    const int row = value.r / int(itemsPerRow_), col = value.r % int(itemsPerRow_);
    const float left = col * iw / W, top = row * ih / H;
    const float right = left + iw / W, bottom = top + ih / H;

    owV3F_C4B_T2F_Quad quad{};
    // Cell (x, y) spans x to x + 1 items across and y to y + 1 items up, so y grows upward; the
    // upper vertices take `top`, the smaller texture coordinate of the tile's row.
    quad.bl.vertices = {pos.x * iw, pos.y * ih, 0};
    quad.br.vertices = {(pos.x + 1) * iw, pos.y * ih, 0};
    quad.tl.vertices = {pos.x * iw, (pos.y + 1) * ih, 0};
    quad.tr.vertices = {(pos.x + 1) * iw, (pos.y + 1) * ih, 0};
    quad.bl.texCoords = {left, bottom};
    quad.br.texCoords = {right, bottom};
    quad.tl.texCoords = {left, top};
    quad.tr.texCoords = {right, top};
    textureAtlas_->updateQuad(&quad, index);
}

void OWTileMapAtlas::updateAtlasValues() {
    if (!tgaInfo_ || !tgaInfo_->pixels) return;
    const int w = tgaInfo_->imageWidth, h = tgaInfo_->imageHeight;
    uint32_t total = 0;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            // Stops once as many quads as the capacity counted at load have been written, so the
            // atlas is never indexed past its size.
            if (total >= uint32_t(itemsToRender_)) return;
            const owColor3B value = tileAt(owGridSize{x, y});
            if (value.r == 0) continue;
            updateAtlasValueAt(owGridSize{x, y}, value, total);
            // Records which quad this cell owns, so setTile can rewrite it later.
            posToAtlasIndex_[{x, y}] = total;
            ++total;
        }
}

// After this, inMap is false for every cell: tileAt answers zero, setTile does nothing and
// quadIndexAt answers -1.
void OWTileMapAtlas::releaseMap() {
    owTGADestroy(tgaInfo_);
    tgaInfo_ = nullptr;
    posToAtlasIndex_.clear();
}
