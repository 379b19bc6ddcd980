/*
 * Builds a displayable map from a TMX file. OWTMXMapInfo parses the file, and the map copies the
 * map's size, orientation, object groups, map properties and tile properties from it. Each visible
 * layer then goes through parseLayer, which picks a tileset with tilesetForLayer, makes an
 * OWTMXLayer and fills its quads with setupTiles. A single layer that cannot be built refuses the
 * whole map. The name and GID lookups read only the copied data and the layer children.
 */
#include "OWTMXTiledMap.h"

#include <algorithm>
#include <cstdio>

#include "OWTMXLayer.h"

OWTMXTiledMap* OWTMXTiledMap::tiledMapWithTMXFile(const std::string& tmxFile) {
    return owMake(new OWTMXTiledMap, [&](OWTMXTiledMap* m) { return m->initWithTMXFile(tmxFile); });
}

bool OWTMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    if (!OWNode::init()) return false;
    setContentSize(CGSizeZero);
    OWRef<OWTMXMapInfo> info = OWRef<OWTMXMapInfo>::adopt(new OWTMXMapInfo);
    info->initWithTMXFile(tmxFile);
    // fail stores the first message in error(), so a non-empty error() is the refusal test for any
    // parse problem.
    if (!info->error().empty()) {
        std::fprintf(stderr, "OWTMXTiledMap: %s refused\n", tmxFile.c_str());
        return false;
    }
    mapSize_ = info->mapSize();
    tileSize_ = info->tileSize();
    mapOrientation_ = info->orientation();
    objectGroups_ = info->objectGroups();
    properties_ = info->properties();
    tileProperties_ = info->tileProperties();

    // index counts only layers that were built, so hidden layers leave no gap: three visible
    // layers out of five get z and tag 0, 1 and 2.
    int32_t index = 0;
    for (OWTMXLayerInfo* layerInfo : owEach<OWTMXLayerInfo>(info->layers())) {
        if (!layerInfo->visible()) continue;
        OWTMXLayer* layer = parseLayer(layerInfo, info.get());
        if (!layer) {
            std::fprintf(stderr, "OWTMXTiledMap: %s: layer \"%s\" cannot be built; map refused\n", tmxFile.c_str(),
                         layerInfo->name().c_str());
            return false;
        }
        OWNode::addChild(layer, index, index);
        ++index;
        // The content size is the per-axis maximum over the layers, so layers of 320x240 and
        // 160x480 give 320x480.
        const CGSize cs = contentSize(), ls = layer->contentSize();
        setContentSize(CGSizeMake(std::max(cs.width, ls.width), std::max(cs.height, ls.height)));
    }
    return true;
}

OWTMXLayer* OWTMXTiledMap::parseLayer(OWTMXLayerInfo* layerInfo, OWTMXMapInfo* mapInfo) {
    if (!layerInfo->tiles()) return nullptr;
    OWTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    OWTMXLayer* layer = OWTMXLayer::layerWithTilesetInfo(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    return layer->setupTiles() ? layer : nullptr;
}

OWTMXTilesetInfo* OWTMXTiledMap::tilesetForLayer(OWTMXLayerInfo* layerInfo, OWTMXMapInfo* mapInfo) {
    const uint32_t w = uint32_t(layerInfo->layerSize().width), h = uint32_t(layerInfo->layerSize().height);
    const uint32_t* tiles = layerInfo->tiles();
    OWArray* tilesets = mapInfo->tilesets();
    // Tilesets are scanned from last to first, and the first one at or below some nonzero GID of
    // the layer wins. With firstGids 1 and 100 and a layer holding only GIDs 1 to 50, tileset 100
    // matches nothing and tileset 1 is chosen. A layer that is all zeros gets nullptr. The cost is
    // up to tilesets times cells.
    for (uint32_t i = tilesets->count(); i-- > 0;) {
        auto* tileset = static_cast<OWTMXTilesetInfo*>(tilesets->objectAtIndex(i));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t gid = tiles[x + y * w];
                if (gid != 0 && gid >= tileset->firstGid()) return tileset;
            }
    }
    return nullptr;
}

OWTMXLayer* OWTMXTiledMap::layerNamed(const std::string& name) const {
    if (!children_) return nullptr;
    // Children that are not OWTMXLayer are skipped, and the first layer with a matching name is
    // returned.
    for (OWNode* child : owEach<OWNode>(children_.get()))
        if (auto* layer = dynamic_cast<OWTMXLayer*>(child))
            if (layer->layerName() == name) return layer;
    return nullptr;
}

OWTMXObjectGroup* OWTMXTiledMap::objectGroupNamed(const std::string& name) const {
    if (!objectGroups_) return nullptr;
    for (OWTMXObjectGroup* g : owEach<OWTMXObjectGroup>(objectGroups_.get()))
        if (g->groupName() == name) return g;
    return nullptr;
}

const OWPlistValue* OWTMXTiledMap::propertyNamed(const std::string& name) const { return properties_.find(name); }

const OWPlistValue* OWTMXTiledMap::propertiesForGID(uint32_t gid) const {
    // Tile properties are keyed by the decimal text of the GID, the same key the parser writes.
    return tileProperties_.find(std::to_string(gid));
}
