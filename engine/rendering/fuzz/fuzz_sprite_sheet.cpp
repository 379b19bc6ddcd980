// Loads arbitrary bytes as a sprite sheet, from memory and from a file, in
// whichever of the four sheet formats the bytes name. Seeds
// (DG_FUZZ_SEED_DIR): a sheet of each format, in XML and binary.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWPropertyList.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "ow_fuzz_seeds.h"

namespace {

// Builds a two-frame sheet, a.png and b.png, in the layout of the given format. The second frame
// is the turned one. Formats 1 and 2 share string rects, and only format 2 records rotation. Any
// value from 3 up uses the sprite-prefixed keys with aliases.
OWPlistValue sheet(int format) {
    auto str = [](const char* s) { return OWPlistValue::string(s); };
    auto num = [](double d) { return OWPlistValue::real(d); };
    OWPlistValue frames = OWPlistValue::dict();
    for (int i = 0; i < 2; ++i) {
        OWPlistValue f = OWPlistValue::dict();
        const bool turned = i == 1;
        switch (format) {
            case 0:
                f.set("x", num(2 + 20 * i)), f.set("y", num(4)), f.set("width", num(16)), f.set("height", num(12));
                f.set("offsetX", num(-1)), f.set("offsetY", num(1.5));
                f.set("originalWidth", OWPlistValue::integer(18)), f.set("originalHeight", OWPlistValue::integer(-14));
                break;
            case 1:
            case 2:
                f.set("frame", str(turned ? "{{20,4},{16,12}}" : "{{2,4},{16,12}}"));
                f.set("offset", str("{-1,1}"));
                f.set("sourceSize", str("{18,14}"));
                if (format == 2) f.set("rotated", OWPlistValue::boolean(turned));
                break;
            default: {
                f.set("spriteSize", str("{16,12}"));
                f.set("spriteOffset", str("{-1,1}"));
                f.set("spriteSourceSize", str("{18,14}"));
                // For the turned frame the texture rect keeps 12 by 16, the sprite size with its
                // sides swapped.
                f.set("textureRect", str(turned ? "{{20,4},{12,16}}" : "{{2,4},{16,12}}"));
                f.set("textureRotated", OWPlistValue::boolean(turned));
                OWPlistValue aliases = OWPlistValue::array();
                aliases.append(str(turned ? "other-b.png" : "other-a.png"));
                f.set("aliases", aliases);
            }
        }
        frames.set(i ? "b.png" : "a.png", f);
    }
    OWPlistValue metadata = OWPlistValue::dict();
    metadata.set("format", OWPlistValue::integer(format));
    metadata.set("textureFileName", str("sheet.png"));
    OWPlistValue root = OWPlistValue::dict();
    root.set("frames", frames);
    root.set("metadata", metadata);
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The seed folder is checked on every pass. When it is set, the loop writes eight seeds:
    // formats 0 to 3, each as XML and as binary.
    for (int format = 0; owFuzzSeedDir() && format < 4; ++format)
        for (bool binary : {false, true})
            owFuzzWriteSeed("format" + std::to_string(format) + (binary ? ".bplist" : ".plist"),
                            OWPlistSerialize(sheet(format), binary));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OWAutoreleasePool pool;
    // The shared cache outlives each input. The removals at the end empty it again, so frames from
    // one input do not carry into the next.
    OWSpriteFrameCache* cache = OWSpriteFrameCache::sharedSpriteFrameCache();
    auto* texture = new OWTexture2D;  // no GL: the frames only refer to it

    // First the sheet is loaded from memory, and only when the bytes parse as a property list.
    if (std::optional<OWPlistValue> sheet = OWPlistParse(data, size)) cache->addSpriteFramesWithDictionary(*sheet, texture);

    // Built once per process. The process id in the name keeps parallel fuzzing processes from
    // writing the same file.
    static const std::string path = "/tmp/fuzz_sprite_sheet_" + std::to_string(getpid()) + ".plist";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        // The same bytes then go through the file loader, and those frames are removed again by
        // file name.
        cache->addSpriteFramesWithFile(path, texture);
        cache->removeSpriteFramesFromFile(path);
    }
    // Removing by texture, then removing everything, catches frames that the memory load added.
    // Those frames were never tied to the file.
    cache->removeSpriteFramesFromTexture(texture);
    cache->removeSpriteFrames();
    // The texture is released only after no cached frame refers to it.
    texture->release();
    return 0;
}
