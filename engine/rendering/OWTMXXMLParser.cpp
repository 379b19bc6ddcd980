/*
 * Turns TMX XML into an OWTMXMapInfo, using expat callbacks that forward to startElement,
 * endElement and characters. startElement creates layer, tileset and object-group records and
 * appends them to arrays. Later image, tile, data, object and property elements attach to the last
 * record of the matching array, and parentElement_ picks which record a property belongs to.
 * Base64 layer text is gathered between the start and end of a data element, then decoded,
 * optionally inflated, length-checked and rewritten as host-order GIDs. External tilesets re-enter
 * the parser recursively, saving and restoring the per-file state. Every error passes through
 * fail, which keeps the first message.
 */
#include "OWTMXXMLParser.h"

#include <expat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OWBase64.h"
#include "OWFileUtils.h"
#include "OWZipUtils.h"

namespace {

// The integer value of an attribute: 0 when absent or not a number, clamped
// to the int range.
long long intAttr(const char** attrs, const char* key) {
    // Expat passes attributes as a null-terminated array of alternating names and values, so the
    // loop steps by two. A null array yields 0.
    for (int i = 0; attrs && attrs[i]; i += 2)
        if (std::strcmp(attrs[i], key) == 0) {
            errno = 0;
            // Only leading digits count, so "12px" gives 12 and "abc" gives 0. strtoll saturates
            // on overflow, and the clamp then brings, for example, "99999999999" down to INT_MAX.
            long long v = std::strtoll(attrs[i + 1], nullptr, 10);
            if (v > INT_MAX) v = INT_MAX;
            if (v < INT_MIN) v = INT_MIN;
            return v;
        }
    return 0;
}

// The first matching value is returned, and nullptr means absent. This lets callers tell a missing
// attribute from an empty one, which strAttr cannot.
const char* attr(const char** attrs, const char* key) {
    for (int i = 0; attrs && attrs[i]; i += 2)
        if (std::strcmp(attrs[i], key) == 0) return attrs[i + 1];
    return nullptr;
}

std::string strAttr(const char** attrs, const char* key) {
    const char* v = attr(attrs, key);
    return v ? v : "";
}

// Sizes in tiles and pixels that no sane map exceeds.
constexpr long long kMaxSide = 65536;
// This limit also bounds tileset spacing and margin below.
constexpr long long kMaxTilePixels = 4096;
// External tilesets are one level deep.
constexpr int kMaxFileDepth = 2;

// The user data is the OWTMXMapInfo registered through XML_SetUserData, so each callback reaches
// the instance running the parse.
void XMLCALL onStart(void* self, const char* name, const char** attrs) {
    static_cast<OWTMXMapInfo*>(self)->startElement(name, attrs);
}
void XMLCALL onEnd(void* self, const char* name) { static_cast<OWTMXMapInfo*>(self)->endElement(name); }
void XMLCALL onText(void* self, const char* s, int len) { static_cast<OWTMXMapInfo*>(self)->characters(s, len); }

}  // namespace

// ---- Layer info ----

OWTMXLayerInfo::~OWTMXLayerInfo() {
    // The tile buffer is freed only when ownTiles_ is set.
    if (ownTiles_) std::free(tiles_);
}

void OWTMXLayerInfo::setTiles(uint32_t* tiles) {
    // When the same pointer is set again it must not be freed, or the stored pointer would dangle.
    if (ownTiles_ && tiles_ != tiles) std::free(tiles_);
    tiles_ = tiles;
}

// ---- Tileset ----

uint32_t OWTMXTilesetInfo::columns() const {
    // This counts how many tiles fit, where n tiles need n*tile + (n-1)*spacing + 2*margin. For an
    // image 100 wide with 32-pixel tiles, spacing 2 and margin 1, room is 100 and step is 34,
    // giving 2 columns. The step check avoids dividing by zero for empty tiles.
    const double step = tileSize_.width + spacing_;
    if (step <= 0) return 0;
    const double room = imageSize_.width - 2.0 * margin_ + spacing_;
    return room < step ? 0 : static_cast<uint32_t>(room / step);
}

uint32_t OWTMXTilesetInfo::rows() const {
    const double step = tileSize_.height + spacing_;
    if (step <= 0) return 0;
    const double room = imageSize_.height - 2.0 * margin_ + spacing_;
    return room < step ? 0 : static_cast<uint32_t>(room / step);
}

// Tiles are numbered row-major from firstGid. With 2 columns, 32-pixel tiles, spacing 2, margin 1
// and firstGid 1, GID 4 is index 3, so its origin is x=34+1=35 and y=34+1=35. With no columns,
// only the size is set.
CGRect OWTMXTilesetInfo::rectForGID(uint32_t gid) const {
    const uint32_t cols = columns();
    CGRect r;
    r.size = tileSize_;
    if (cols == 0) return r;
    const uint32_t i = gid - firstGid_;
    r.origin.x = float((i % cols) * (tileSize_.width + spacing_) + margin_);
    r.origin.y = float((i / cols) * (tileSize_.height + spacing_) + margin_);
    return r;
}

bool OWTMXTilesetInfo::containsGID(uint32_t gid) const {
    if (gid < firstGid_) return false;
    // The 64-bit product keeps columns times rows from wrapping. The valid GIDs are firstGid up to
    // firstGid + columns*rows - 1.
    return uint64_t(gid - firstGid_) < uint64_t(columns()) * rows();
}

// ---- Object group ----

const OWPlistValue* OWTMXObjectGroup::objectNamed(const std::string& name) const {
    for (const OWPlistValue& o : objects_) {
        // Objects whose name entry is missing or not a string are skipped.
        const OWPlistValue* n = o.find("name");
        if (n && n->isString() && n->stringValue() == name) return &o;
    }
    return nullptr;
}

const OWPlistValue* OWTMXObjectGroup::propertyNamed(const std::string& name) const {
    return properties_.find(name);
}

// ---- Map info ----

OWTMXMapInfo* OWTMXMapInfo::formatWithTMXFile(const std::string& tmxFile) {
    // A parse failure still returns the object, so the caller checks error().
    OWTMXMapInfo* info = new OWTMXMapInfo;
    info->initWithTMXFile(tmxFile);
    info->autorelease();
    return info;
}

OWTMXMapInfo::OWTMXMapInfo()
    : layers_(OWRef<OWArray>::adopt(new OWArray(4))),
      tilesets_(OWRef<OWArray>::adopt(new OWArray(4))),
      objectGroups_(OWRef<OWArray>::adopt(new OWArray(4))) {
    currentString_.reserve(1024);
}

bool OWTMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
    filename_ = tmxFile;
    return parseXMLFile(filename_);
}

void OWTMXMapInfo::fail(const std::string& why) {
    // Later failures are still printed, but the stored message stays the first one. Its prefix is
    // the file being parsed, such as an external tileset, or else the map file.
    if (error_.empty()) error_ = (parsingFile_.empty() ? filename_ : parsingFile_) + ": " + why;
    std::fprintf(stderr, "OWTMXMapInfo: %s\n", error_.c_str());
}

std::string OWTMXMapInfo::folderOf(const std::string& path) const {
    const std::string full = OWFileUtils::fullPathFromRelativePath(path);
    const std::size_t slash = full.rfind('/');
    // The result keeps the trailing slash so a relative source can be appended directly. A path
    // with no slash gives an empty folder.
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

bool OWTMXMapInfo::parseXMLFile(const std::string& path) {
    const std::string full = OWFileUtils::fullPathFromRelativePath(path);
    unsigned char* bytes = nullptr;
    const int32_t n = owReadWholeFile(full.c_str(), &bytes);
    if (n < 0) {
        // parsingFile_ is swapped for a moment so the message names the unreadable file rather
        // than the file that included it.
        const std::string saved = parsingFile_;
        parsingFile_ = path;
        fail("cannot read the file");
        parsingFile_ = saved;
        return false;
    }
    const bool ok = parseXMLData(reinterpret_cast<const char*>(bytes), std::size_t(n), path);
    // The file buffer is freed whether the parse succeeded or not.
    std::free(bytes);
    return ok;
}

bool OWTMXMapInfo::parseXMLData(const char* text, std::size_t length, const std::string& path) {
    // depth_ counts nested parses: the map runs at depth 0 and an external tileset at depth 1. A
    // file named from within that tileset would need depth 2, and is refused.
    if (depth_ >= kMaxFileDepth) {
        fail("tileset file " + path + " nests another file");
        return false;
    }
    // XML_Parse takes an int length, so larger inputs cannot be passed.
    if (length > size_t(INT_MAX)) {
        fail("file too large");
        return false;
    }
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        fail("out of memory");
        return false;
    }
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    // No DTD or external entity is ever loaded.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

    // A tileset element starts a nested parse from inside this parse's callback. Restoring these
    // afterwards keeps error prefixes and parser_ pointing at the outer file.
    const std::string savedFile = parsingFile_;
    XML_ParserStruct* savedParser = parser_;
    parsingFile_ = path;
    parser_ = p;
    ++depth_;
    const XML_Status status = XML_Parse(p, text, int(length), XML_TRUE);
    bool ok = true;
    if (status == XML_STATUS_ERROR) {
        const XML_Error code = XML_GetErrorCode(p);
        // XML_ERROR_ABORTED arises only when the parse was stopped through XML_StopParser, so no
        // expat message is added.
        if (code != XML_ERROR_ABORTED) {
            char where[64];
            std::snprintf(where, sizeof where, "line %lu: ", static_cast<unsigned long>(XML_GetCurrentLineNumber(p)));
            fail(where + std::string(XML_ErrorString(code)));
        }
        ok = false;
    }
    --depth_;
    parser_ = savedParser;
    parsingFile_ = savedFile;
    XML_ParserFree(p);
    // error_ persists across nested files. A handler's fail, such as a bad layer size, or a failed
    // external tileset makes this false even when expat itself succeeded.
    return ok && error_.empty();
}

void OWTMXMapInfo::startElement(const char* name, const char** attrs) {
    if (std::strcmp(name, "map") == 0) {
        const std::string o = strAttr(attrs, "orientation");
        // An unknown orientation leaves the previous value in place.
        if (o == "orthogonal") orientation_ = OWTMXOrientationOrtho;
        else if (o == "isometric") orientation_ = OWTMXOrientationIso;
        else if (o == "hexagonal") orientation_ = OWTMXOrientationHex;
        const long long w = intAttr(attrs, "width"), h = intAttr(attrs, "height");
        const long long tw = intAttr(attrs, "tilewidth"), th = intAttr(attrs, "tileheight");
        // Each side is at most 65536, so w * h cannot overflow long long. fail returns void, which
        // lets return fail(...) end the handler.
        if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || w * h > kOWTMXMaxCells) return fail("bad map size");
        if (tw < 0 || th < 0 || tw > kMaxTilePixels || th > kMaxTilePixels) return fail("bad tile size");
        mapSize_ = CGSizeMake(float(w), float(h));
        tileSize_ = CGSizeMake(float(tw), float(th));
        // Property elements after this point belong to the map.
        parentElement_ = OWTMXPropertyMap;
    } else if (std::strcmp(name, "tileset") == 0) {
        if (const char* source = attr(attrs, "source")) {
            // The source path is resolved against the folder of the top-level map file. Errors
            // surface through error_, not through this return value.
            parseXMLFile(folderOf(filename_) + source);
            return;
        }
        const long long firstGid = intAttr(attrs, "firstgid");
        const long long tw = intAttr(attrs, "tilewidth"), th = intAttr(attrs, "tileheight");
        const long long spacing = intAttr(attrs, "spacing"), margin = intAttr(attrs, "margin");
        // A missing attribute reads as 0 and passes. Negative values and values above the pixel
        // limit refuse the tileset.
        if (firstGid < 0 || tw < 0 || th < 0 || tw > kMaxTilePixels || th > kMaxTilePixels || spacing < 0 ||
            margin < 0 || spacing > kMaxTilePixels || margin > kMaxTilePixels)
            return fail("bad tileset attributes");
        OWRef<OWTMXTilesetInfo> t = OWRef<OWTMXTilesetInfo>::adopt(new OWTMXTilesetInfo);
        t->setName(strAttr(attrs, "name"));
        t->setFirstGid(uint32_t(firstGid));
        t->setSpacing(uint32_t(spacing));
        t->setMargin(uint32_t(margin));
        t->setTileSize(CGSizeMake(float(tw), float(th)));
        tilesets_->addObject(t.get());
    } else if (std::strcmp(name, "image") == 0) {
        // The image belongs to the last tileset declared so far.
        auto* t = static_cast<OWTMXTilesetInfo*>(tilesets_->lastObject());
        if (!t) return;  // an image outside a tileset has no owner
        t->setSourceImage(folderOf(filename_) + strAttr(attrs, "source"));
    } else if (std::strcmp(name, "tile") == 0) {
        auto* t = static_cast<OWTMXTilesetInfo*>(tilesets_->lastObject());
        const long long id = intAttr(attrs, "id");
        if (!t || id < 0) {
            // With no tileset or a negative id, the tile's properties are dropped.
            parentElement_ = OWTMXPropertyNone;
            return;
        }
        // The tile id is an offset from the last tileset's firstGid: firstGid 10 and id 3 give GID
        // 13. An empty dictionary replaces any earlier entry for that GID.
        parentGID_ = t->firstGid() + uint32_t(id);
        tileProperties_.set(std::to_string(parentGID_), OWPlistValue::dict());
        parentElement_ = OWTMXPropertyTile;
    } else if (std::strcmp(name, "layer") == 0) {
        const long long w = intAttr(attrs, "width"), h = intAttr(attrs, "height");
        if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || w * h > kOWTMXMaxCells) return fail("bad layer size");
        OWRef<OWTMXLayerInfo> l = OWRef<OWTMXLayerInfo>::adopt(new OWTMXLayerInfo);
        l->setName(strAttr(attrs, "name"));
        l->setLayerSize(CGSizeMake(float(w), float(h)));
        const char* visible = attr(attrs, "visible");
        // Only the exact text "0" hides a layer, so "false" still counts as visible.
        l->setVisible(!(visible && std::strcmp(visible, "0") == 0));
        if (const char* opacity = attr(attrs, "opacity")) {
            double o = std::strtod(opacity, nullptr);
            if (!(o >= 0)) o = 0;  // also NaN
            if (o > 1) o = 1;
            // Opacity is clamped to 0..1, then scaled and truncated: 0.5 becomes 127.
            l->setOpacity(uint8_t(255 * o));
        } else {
            l->setOpacity(255);
        }
        l->setOffset(CGPointMake(float(intAttr(attrs, "x")), float(intAttr(attrs, "y"))));
        layers_->addObject(l.get());
        parentElement_ = OWTMXPropertyLayer;
    } else if (std::strcmp(name, "objectgroup") == 0) {
        OWRef<OWTMXObjectGroup> g = OWRef<OWTMXObjectGroup>::adopt(new OWTMXObjectGroup);
        g->setGroupName(strAttr(attrs, "name"));
        // Group offsets are in tiles and are scaled to pixels: x=2 with 32-pixel tiles gives 64.
        g->setPositionOffset(CGPointMake(float(intAttr(attrs, "x")) * tileSize_.width,
                                         float(intAttr(attrs, "y")) * tileSize_.height));
        objectGroups_->addObject(g.get());
        parentElement_ = OWTMXPropertyObjectGroup;
    } else if (std::strcmp(name, "data") == 0) {
        if (!layers_->lastObject()) return;  // data outside a layer has nowhere to go
        // Only base64 data starts collecting text. Other encodings collect nothing here.
        if (strAttr(attrs, "encoding") == "base64") {
            layerAttribs_ |= OWTMXLayerAttribBase64;
            storingCharacters_ = true;
            currentString_.clear();
            const std::string c = strAttr(attrs, "compression");
            if (c == "gzip") layerAttribs_ |= OWTMXLayerAttribGzip;
            else if (c == "zlib") layerAttribs_ |= OWTMXLayerAttribZlib;
        }
    } else if (std::strcmp(name, "object") == 0) {
        auto* g = static_cast<OWTMXObjectGroup*>(objectGroups_->lastObject());
        if (!g) return;  // dropped: no group to hold it
        OWPlistValue o = OWPlistValue::dict();
        if (const char* n = attr(attrs, "name")) o.set("name", OWPlistValue::string(n));
        if (const char* t = attr(attrs, "type")) o.set("type", OWPlistValue::string(t));
        const long long x = intAttr(attrs, "x") + (long long)g->positionOffset().x;
        // y is flipped to a bottom-left origin. For a map 10 tiles high with 32-pixel tiles, an
        // object at y 64 with height 32 and no group offset gets 320 - 64 - 32 = 224.
        const long long y = (long long)(mapSize_.height * tileSize_.height) -
                            (intAttr(attrs, "y") + (long long)g->positionOffset().y) - intAttr(attrs, "height");
        o.set("x", OWPlistValue::integer(x));
        o.set("y", OWPlistValue::integer(y));
        // Width and height are kept as the attribute text, not as integers.
        if (const char* w = attr(attrs, "width")) o.set("width", OWPlistValue::string(w));
        if (const char* h = attr(attrs, "height")) o.set("height", OWPlistValue::string(h));
        g->objects().push_back(std::move(o));
        parentElement_ = OWTMXPropertyObject;
    } else if (std::strcmp(name, "property") == 0) {
        const char* key = attr(attrs, "name");
        const char* value = attr(attrs, "value");
        if (!key || !value) return;  // nothing sensible to store
        OWPlistValue v = OWPlistValue::string(value);
        // parentElement_ picks the owner. With OWTMXPropertyNone, or with no owner record, the
        // property is dropped.
        switch (parentElement_) {
        case OWTMXPropertyMap:
            properties_.set(key, v);
            break;
        case OWTMXPropertyLayer:
            if (auto* l = static_cast<OWTMXLayerInfo*>(layers_->lastObject())) l->properties().set(key, v);
            break;
        case OWTMXPropertyObjectGroup:
            if (auto* g = static_cast<OWTMXObjectGroup*>(objectGroups_->lastObject())) g->properties().set(key, v);
            break;
        case OWTMXPropertyObject:
            if (auto* g = static_cast<OWTMXObjectGroup*>(objectGroups_->lastObject()))
                if (!g->objects().empty()) g->objects().back().set(key, v);
            break;
        case OWTMXPropertyTile: {
            const std::string gid = std::to_string(parentGID_);
            const OWPlistValue* existing = tileProperties_.find(gid);
            // find gives a const view, so the tile's dictionary is copied, extended and stored
            // back.
            OWPlistValue d = existing ? *existing : OWPlistValue::dict();
            d.set(key, v);
            tileProperties_.set(gid, std::move(d));
            break;
        }
        default:
            break;
        }
    }
}

void OWTMXMapInfo::endElement(const char* name) {
    if (std::strcmp(name, "data") == 0 && (layerAttribs_ & OWTMXLayerAttribBase64)) {
        // Collection may have been stopped by the size limit in characters. In that case nothing
        // is decoded.
        if (!storingCharacters_) return;  // a data element outside a layer
        storingCharacters_ = false;
        auto* layer = static_cast<OWTMXLayerInfo*>(layers_->lastObject());
        if (!layer) return;
        const std::string layerName = "layer \"" + layer->name() + "\": ";
        const std::size_t cells = std::size_t(layer->layerSize().width) * std::size_t(layer->layerSize().height);
        // Each cell takes 4 bytes, so a 3x2 layer needs 24.
        const std::size_t want = cells * 4;
        if (currentString_.size() > size_t(UINT_MAX)) return fail(layerName + "data too long");
        unsigned char* decoded = nullptr;
        const int decodedLength = owDecodeBase64(reinterpret_cast<const unsigned char*>(currentString_.data()),
                                                 unsigned(currentString_.size()), &decoded);
        currentString_.clear();
        if (!decoded) return fail(layerName + "tile data is not base64");
        unsigned char* bytes = decoded;
        std::size_t length = std::size_t(decodedLength);
        if (layerAttribs_ & (OWTMXLayerAttribGzip | OWTMXLayerAttribZlib)) {
            unsigned char* inflated = nullptr;
            // The hint is the expected inflated size. It is at least 1 for a layer with no cells.
            const unsigned hint = want > 0 ? unsigned(want) : 1;
            const int n = owInflateBufferWithHint(decoded, unsigned(decodedLength), &inflated, hint);
            // The base64 buffer is no longer needed once inflation has run, whether it worked or
            // not.
            std::free(decoded);
            if (!inflated) return fail(layerName + "tile data does not inflate");
            bytes = inflated;
            length = std::size_t(n);
        }
        // Any size other than exactly 4 bytes per cell is refused, so no cell is read past the end
        // or left unset.
        if (length != want) {
            std::free(bytes);
            char why[128];
            std::snprintf(why, sizeof why, "tile data holds %zu bytes, the layer needs %zu", length, want);
            return fail(layerName + why);
        }
        // Little-endian on disk; turned to host order in place.
        for (std::size_t i = 0; i < cells; ++i) {
            const unsigned char* b = bytes + i * 4;
            // The bytes 01 02 00 00 give 0x201, which is 513. Each cell is read fully before it is
            // overwritten, so the conversion can work in place.
            const uint32_t g = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            std::memcpy(bytes + i * 4, &g, 4);
        }
        // The converted buffer is handed to the layer through setTiles.
        layer->setTiles(reinterpret_cast<uint32_t*>(bytes));
    } else if (std::strcmp(name, "map") == 0 || std::strcmp(name, "layer") == 0 ||
               std::strcmp(name, "objectgroup") == 0 || std::strcmp(name, "object") == 0) {
        // Closing these elements ends property attachment to their records.
        parentElement_ = OWTMXPropertyNone;
    }
}

void OWTMXMapInfo::characters(const char* s, int len) {
    // Text outside base64 data is ignored.
    if (!storingCharacters_ || len <= 0) return;
    // Text beyond what any layer of the largest size can need is refused.
    if (currentString_.size() + std::size_t(len) > std::size_t(kOWTMXMaxCells) * 8 + 1024 * 1024) {
        storingCharacters_ = false;
        currentString_.clear();
        fail("tile data too long");
        return;
    }
    currentString_.append(s, std::size_t(len));
}
