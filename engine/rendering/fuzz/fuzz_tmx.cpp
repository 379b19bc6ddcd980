// Parses arbitrary bytes as a TMX map and reads every layer's tiles.
#include <cstddef>
#include <cstdint>

#include "OWTMXXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OWAutoreleasePool pool;
    OWRef<OWTMXMapInfo> info = OWRef<OWTMXMapInfo>::adopt(new OWTMXMapInfo);
    info->parseXMLData(reinterpret_cast<const char*>(data), size, "/nonexistent/fuzz.tmx");
    volatile uint32_t sink = 0;
    for (OWTMXLayerInfo* layer : owEach<OWTMXLayerInfo>(info->layers())) {
        if (!layer->tiles()) continue;
        const size_t cells = size_t(layer->layerSize().width) * size_t(layer->layerSize().height);
        for (size_t i = 0; i < cells; ++i) sink = sink + layer->tiles()[i];
    }
    for (OWTMXTilesetInfo* t : owEach<OWTMXTilesetInfo>(info->tilesets())) {
        t->setImageSize(CGSizeMake(64, 64));
        if (t->containsGID(t->firstGid())) (void)t->rectForGID(t->firstGid());
    }
    return 0;
}
