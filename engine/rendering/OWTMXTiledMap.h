// A node that shows a TMX map: one OWTMXLayer child per visible tile layer
// (z and tag 0, 1, 2 ... in file order), plus the map's object groups and
// properties for the caller to query. A file that does not parse, or whose
// visible layers cannot be built, is refused with a message.
#pragma once

#include <string>

#include "OWNode.h"
#include "OWTMXXMLParser.h"

class OWTMXLayer;

class OWTMXTiledMap : public OWNode {
public:
    // A new autoreleased map, or nullptr when the file is refused.
    static OWTMXTiledMap* tiledMapWithTMXFile(const std::string& tmxFile);

    OWTMXTiledMap() = default;
    bool initWithTMXFile(const std::string& tmxFile);
    std::string className() const override { return "OWTMXTiledMap"; }

    OWTMXLayer* layerNamed(const std::string& name) const;
    OWTMXObjectGroup* objectGroupNamed(const std::string& name) const;
    // The map's property, or nullptr.
    const OWPlistValue* propertyNamed(const std::string& name) const;
    // The properties of a tile, or nullptr.
    const OWPlistValue* propertiesForGID(uint32_t gid) const;

    CGSize mapSize() const { return mapSize_; }
    CGSize tileSize() const { return tileSize_; }
    int mapOrientation() const { return mapOrientation_; }
    OWArray* objectGroups() const { return objectGroups_.get(); }
    const OWPlistValue& properties() const { return properties_; }

private:
    OWTMXLayer* parseLayer(OWTMXLayerInfo* layerInfo, OWTMXMapInfo* mapInfo);
    OWTMXTilesetInfo* tilesetForLayer(OWTMXLayerInfo* layerInfo, OWTMXMapInfo* mapInfo);

    CGSize mapSize_;
    CGSize tileSize_;
    int mapOrientation_ = 0;
    OWRef<OWArray> objectGroups_;
    OWPlistValue properties_ = OWPlistValue::dict();
    OWPlistValue tileProperties_ = OWPlistValue::dict();
};
