// Tile maps in the TMX format: an XML file with the map's size and
// orientation, its tilesets (tiles cut from one picture), its tile layers (a
// grid of global tile ids, base64 text, optionally gzip or zlib compressed),
// object groups and string properties. OWTMXMapInfo reads one with expat into
// the four plain model classes below; OWTMXTiledMap builds its layers from them.
//
// A file that cannot be read or parsed leaves the model with what was read
// before the failure and an error (`error()`), which the tiled map refuses.
// Sizes are checked before anything is allocated.
#pragma once

#include <cstdint>
#include <string>

#include "CGGeometry.h"
#include "OWArray.h"
#include "OWObject.h"
#include "OWPropertyList.h"

// Map and layer orientations.
enum {
    OWTMXOrientationOrtho = 0,
    OWTMXOrientationHex = 1,
    OWTMXOrientationIso = 2,
};

// What the next `property` element belongs to.
enum {
    OWTMXPropertyNone = 0,
    OWTMXPropertyMap = 1,
    OWTMXPropertyLayer = 2,
    OWTMXPropertyObjectGroup = 3,
    OWTMXPropertyObject = 4,
    OWTMXPropertyTile = 5,
};

// Bits of the layer data attributes collected during a parse.
enum {
    OWTMXLayerAttribNone = 1 << 0,
    OWTMXLayerAttribBase64 = 1 << 1,
    OWTMXLayerAttribGzip = 1 << 2,
    OWTMXLayerAttribZlib = 1 << 3,
};

// The most cells a map or layer may have (16 MiB of tile ids).
inline constexpr int64_t kOWTMXMaxCells = 4 * 1024 * 1024;

// One tile layer as read from the file.
class OWTMXLayerInfo : public OWObject {
public:
    OWTMXLayerInfo() = default;
    ~OWTMXLayerInfo() override;
    std::string className() const override { return "OWTMXLayerInfo"; }

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    CGSize layerSize() const { return layerSize_; }
    void setLayerSize(CGSize size) { layerSize_ = size; }
    // width x height GIDs, row 0 at the top; nullptr when the layer has no data.
    uint32_t* tiles() const { return tiles_; }
    // Takes a malloc'd buffer (freed with the info while ownTiles is set).
    void setTiles(uint32_t* tiles);
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    uint8_t opacity() const { return opacity_; }
    void setOpacity(uint8_t o) { opacity_ = o; }
    bool ownTiles() const { return ownTiles_; }
    void setOwnTiles(bool own) { ownTiles_ = own; }
    uint32_t minGID() const { return minGID_; }
    void setMinGID(uint32_t g) { minGID_ = g; }
    uint32_t maxGID() const { return maxGID_; }
    void setMaxGID(uint32_t g) { maxGID_ = g; }
    OWPlistValue& properties() { return properties_; }
    const OWPlistValue& properties() const { return properties_; }
    CGPoint offset() const { return offset_; }
    void setOffset(CGPoint o) { offset_ = o; }

private:
    std::string name_;
    CGSize layerSize_;
    uint32_t* tiles_ = nullptr;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    bool ownTiles_ = true;
    uint32_t minGID_ = 100000;
    uint32_t maxGID_ = 0;
    OWPlistValue properties_ = OWPlistValue::dict();
    CGPoint offset_;
};

// One tileset: tiles of one size cut from one picture.
class OWTMXTilesetInfo : public OWObject {
public:
    std::string className() const override { return "OWTMXTilesetInfo"; }

    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    uint32_t firstGid() const { return firstGid_; }
    void setFirstGid(uint32_t g) { firstGid_ = g; }
    CGSize tileSize() const { return tileSize_; }
    void setTileSize(CGSize s) { tileSize_ = s; }
    uint32_t spacing() const { return spacing_; }
    void setSpacing(uint32_t s) { spacing_ = s; }
    uint32_t margin() const { return margin_; }
    void setMargin(uint32_t m) { margin_ = m; }
    const std::string& sourceImage() const { return sourceImage_; }
    void setSourceImage(const std::string& s) { sourceImage_ = s; }
    CGSize imageSize() const { return imageSize_; }
    void setImageSize(CGSize s) { imageSize_ = s; }

    // Tiles per row of the picture (0 when not even one fits).
    uint32_t columns() const;
    // Tiles per column of the picture (0 when not even one fits).
    uint32_t rows() const;
    // The tile's rectangle in pixels of the picture, rows counted from the top.
    CGRect rectForGID(uint32_t gid) const;
    // Whether the GID names a tile inside this tileset's picture.
    bool containsGID(uint32_t gid) const;

private:
    std::string name_;
    uint32_t firstGid_ = 0;
    CGSize tileSize_;
    uint32_t spacing_ = 0;
    uint32_t margin_ = 0;
    std::string sourceImage_;
    CGSize imageSize_;
};

// Named objects (dictionaries of strings and the numbers "x" and "y") and
// properties of one object group.
class OWTMXObjectGroup : public OWObject {
public:
    std::string className() const override { return "OWTMXObjectGroup"; }

    const std::string& groupName() const { return groupName_; }
    void setGroupName(const std::string& n) { groupName_ = n; }
    CGPoint positionOffset() const { return positionOffset_; }
    void setPositionOffset(CGPoint p) { positionOffset_ = p; }
    std::vector<OWPlistValue>& objects() { return objects_; }
    const std::vector<OWPlistValue>& objects() const { return objects_; }
    OWPlistValue& properties() { return properties_; }
    const OWPlistValue& properties() const { return properties_; }

    // The first object whose "name" is `name`, or nullptr.
    const OWPlistValue* objectNamed(const std::string& name) const;
    // The group's property, or nullptr.
    const OWPlistValue* propertyNamed(const std::string& name) const;

private:
    std::string groupName_;
    CGPoint positionOffset_;
    std::vector<OWPlistValue> objects_;
    OWPlistValue properties_ = OWPlistValue::dict();
};

struct XML_ParserStruct;

// The whole map as read from a TMX file.
class OWTMXMapInfo : public OWObject {
public:
    // A new autoreleased model filled from the file (see error()).
    static OWTMXMapInfo* formatWithTMXFile(const std::string& tmxFile);

    OWTMXMapInfo();
    std::string className() const override { return "OWTMXMapInfo"; }

    bool initWithTMXFile(const std::string& tmxFile);
    // Parses XML text as if it were the file `path` (used for external
    // tilesets, image paths and messages). Answers whether it parsed cleanly.
    bool parseXMLData(const char* text, std::size_t length, const std::string& path);
    bool parseXMLFile(const std::string& path);

    // Empty when the whole file was read and understood; otherwise why not,
    // with the file's name.
    const std::string& error() const { return error_; }

    const std::string& filename() const { return filename_; }
    int orientation() const { return orientation_; }
    CGSize mapSize() const { return mapSize_; }
    CGSize tileSize() const { return tileSize_; }
    OWArray* layers() const { return layers_.get(); }
    OWArray* tilesets() const { return tilesets_.get(); }
    OWArray* objectGroups() const { return objectGroups_.get(); }
    OWPlistValue& properties() { return properties_; }
    const OWPlistValue& properties() const { return properties_; }
    // GID (as decimal text) -> dictionary of that tile's properties.
    OWPlistValue& tileProperties() { return tileProperties_; }
    const OWPlistValue& tileProperties() const { return tileProperties_; }
    int layerAttribs() const { return layerAttribs_; }

    // expat callbacks.
    void startElement(const char* name, const char** attrs);
    void endElement(const char* name);
    void characters(const char* s, int len);

private:
    void fail(const std::string& why);
    std::string folderOf(const std::string& path) const;

    std::string currentString_;
    bool storingCharacters_ = false;
    int layerAttribs_ = OWTMXLayerAttribNone;
    int parentElement_ = OWTMXPropertyNone;
    uint32_t parentGID_ = 0;
    std::string filename_;
    std::string parsingFile_;
    int depth_ = 0;
    XML_ParserStruct* parser_ = nullptr;
    int orientation_ = OWTMXOrientationOrtho;
    CGSize mapSize_;
    CGSize tileSize_;
    OWRef<OWArray> layers_;
    OWRef<OWArray> tilesets_;
    OWRef<OWArray> objectGroups_;
    OWPlistValue properties_ = OWPlistValue::dict();
    OWPlistValue tileProperties_ = OWPlistValue::dict();
    std::string error_;
};
