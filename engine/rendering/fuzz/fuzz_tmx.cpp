// Parses arbitrary bytes as a TMX map and reads every layer's tiles.
// Seeds (DG_FUZZ_SEED_DIR): maps of each orientation with tilesets, tile
// properties, objects, and layers as XML tiles and as base64 plain, zlib and
// gzip data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OWTMXXMLParser.h"
#include "ow_fuzz_seeds.h"
#include "ow_test_codec.h"

namespace {

// Writes four 4 by 3 maps. They share one tileset, one object group and one layer, and differ only
// in orientation and in how the layer's data is encoded.
void writeSeeds() {
    const int w = 4, h = 3;
    std::vector<uint8_t> gids;
    for (int i = 0; i < w * h; ++i) {
        // The gids cycle through 1 to 5. Cell 7 also sets the top bit, giving 1 + 7 % 5 +
        // 0x80000000 = 0x80000003.
        const uint32_t gid = 1 + i % 5 + (i == 7 ? 0x80000000u : 0);  // one tile flipped
        // Each gid is stored as four little-endian bytes, 48 bytes for the 12 cells. The three
        // encoded layers encode these bytes.
        for (int k = 0; k < 4; ++k) gids.push_back(static_cast<uint8_t>(gid >> (8 * k)));
    }
    const std::string tileset =
        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" spacing=\"1\" margin=\"2\">"
        "<image source=\"tiles.png\"/><tile id=\"2\"><properties><property name=\"solid\" value=\"1\"/>"
        "</properties></tile></tileset>\n";
    const std::string objects =
        "<objectgroup name=\"things\" x=\"1\" y=\"2\"><properties><property name=\"k\" value=\"v\"/></properties>"
        "<object name=\"spawn\" type=\"start\" x=\"8\" y=\"16\" width=\"4\" height=\"4\"/></objectgroup>\n";
    std::string xmlTiles = "<data>";
    // The XML-tile layer repeats the 1 to 5 cycle but has no flipped cell.
    for (int i = 0; i < w * h; ++i) xmlTiles += "<tile gid=\"" + std::to_string(1 + i % 5) + "\"/>";
    xmlTiles += "</data>";
    const struct {
        const char* name;
        const char* orientation;
        std::string data;
    } maps[] = {
        {"orthogonal-xml.tmx", "orthogonal", xmlTiles},
        {"isometric-base64.tmx", "isometric", "<data encoding=\"base64\">" + owtest::base64(gids) + "</data>"},
        {"hexagonal-zlib.tmx", "hexagonal",
         "<data encoding=\"base64\" compression=\"zlib\">" + owtest::base64(owtest::deflate(gids, 15)) + "</data>"},
        {"orthogonal-gzip.tmx", "orthogonal",
         "<data encoding=\"base64\" compression=\"gzip\">" + owtest::base64(owtest::deflate(gids, 31)) + "</data>"},
    };
    // Each map is one text built from the shared pieces. The layer's properties come after its
    // data inside the layer element.
    for (const auto& m : maps) {
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"" +
                                 std::string(m.orientation) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
                                 std::to_string(h) + "\" tilewidth=\"16\" tileheight=\"16\">\n"
                                 "<properties><property name=\"level\" value=\"1\"/></properties>\n" +
                                 tileset + "<layer name=\"ground\" width=\"" + std::to_string(w) + "\" height=\"" +
                                 std::to_string(h) + "\" opacity=\"0.5\" visible=\"1\">" + m.data +
                                 "<properties><property name=\"cc_vertexz\" value=\"automatic\"/></properties></layer>\n" +
                                 objects + "</map>\n";
        owFuzzWriteSeed(m.name, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Without a seed folder nothing is written, so this step adds no work to a plain fuzzing run.
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OWAutoreleasePool pool;
    // adopt takes over the new object's reference, so the info is released when it leaves scope at
    // return.
    OWRef<OWTMXMapInfo> info = OWRef<OWTMXMapInfo>::adopt(new OWTMXMapInfo);
    info->parseXMLData(reinterpret_cast<const char*>(data), size, "/nonexistent/fuzz.tmx");
    volatile uint32_t sink = 0;
    // A layer that never got tile data is skipped. Every other layer is read cell by cell.
    for (OWTMXLayerInfo* layer : owEach<OWTMXLayerInfo>(info->layers())) {
        if (!layer->tiles()) continue;
        // The cell count comes from the layer's own size. Reading all of them makes a tile buffer
        // shorter than width × height visible to a memory checker.
        const size_t cells = size_t(layer->layerSize().width) * size_t(layer->layerSize().height);
        for (size_t i = 0; i < cells; ++i) sink = sink + layer->tiles()[i];
    }
    for (OWTMXTilesetInfo* t : owEach<OWTMXTilesetInfo>(info->tilesets())) {
        // Each tileset gets a fixed 64 by 64 image size first. rectForGID is then asked only for
        // the tileset's first gid, and only when containsGID accepts it.
        t->setImageSize(CGSizeMake(64, 64));
        if (t->containsGID(t->firstGid())) (void)t->rectForGID(t->firstGid());
    }
    return 0;
}
