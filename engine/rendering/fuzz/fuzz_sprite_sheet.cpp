// Loads arbitrary bytes as a sprite sheet, from memory and from a file, in
// whichever of the four sheet formats the bytes name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWPropertyList.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OWAutoreleasePool pool;
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    auto* texture = new OWTexture2D;  // no GL: the frames only refer to it

    if (std::optional<OWPlistValue> sheet = OWPlistParse(data, size)) cache->addSpriteFramesWithDictionary(*sheet, texture);

    static const std::string path = "/tmp/fuzz_sprite_sheet_" + std::to_string(getpid()) + ".plist";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        cache->addSpriteFramesWithFile(path, texture);
        cache->removeSpriteFramesFromFile(path);
    }
    cache->removeSpriteFramesFromTexture(texture);
    cache->removeSpriteFrames();
    texture->release();
    return 0;
}
