// An atlas node that draws a grid map stored as a 24-bit TGA picture: each
// pixel is a cell, its red byte the number of the tile to show from the tile
// picture (0 = empty cell). Cell (0, 0) is the map's bottom-left.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "OWAtlasNode.h"
#include "OWTGAlib.h"

class OWTileMapAtlas : public OWAtlasNode {
public:
    // A new autoreleased node. A map file that cannot be read, or is not a
    // 24-bit picture, raises "TileMapAtlasLoadTGA".
    static OWTileMapAtlas* tileMapAtlasWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                                    int tileHeight);

    OWTileMapAtlas() = default;
    ~OWTileMapAtlas() override;
    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);
    std::string className() const override { return "OWTileMapAtlas"; }

    // The cell's three bytes (zero outside the map or after releaseMap).
    owColor3B tileAt(owGridSize pos) const;
    // Only a non-empty cell changes; its quad is rewritten.
    void setTile(owColor3B tile, owGridSize pos);
    // Frees the map picture and the cell index: the quads stay drawn.
    void releaseMap();

    const sImageTGA* tgaInfo() const { return tgaInfo_; }
    int itemsToRender() const { return itemsToRender_; }
    // The quad index of a cell, or -1.
    int quadIndexAt(int x, int y) const;

    void updateAtlasValues() override;

private:
    void loadTGAfile(const std::string& file);
    void calculateItemsToRender();
    void updateAtlasValueAt(owGridSize pos, owColor3B value, uint32_t index);
    bool inMap(owGridSize pos) const;

    sImageTGA* tgaInfo_ = nullptr;
    std::map<std::pair<int, int>, uint32_t> posToAtlasIndex_;
    int itemsToRender_ = 0;
};
