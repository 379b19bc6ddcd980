// Parses arbitrary bytes as a bitmap-font ".fnt" file (its page image exists,
// so parsing goes all the way), then reads every glyph and some kerning pairs.
// Seeds (DG_FUZZ_SEED_DIR): fonts made by the engine's bitmap-font maker at
// a few sizes and character sets, with and without an outline, and a small
// hand-written one with kerning pairs.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWBMFontMaker.h"
#include "OWLabelBMFont.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    struct Seed {
        const char* name;
        float size;
        int32_t outline;
        const char* characters;  // "" for printable ASCII
    };
    const Seed seeds[] = {{"ascii-14", 14, 0, ""}, {"digits-24-outline", 24, 2, "0123456789:/+-.x"},
                          {"accents-18", 18, 1, "AVTWay\xc3\xa9\xc3\xa8\xc3\xbc"}};
    for (const Seed& s : seeds) {
        OWBMFontMakerOptions options;
        options.fontPath = OW_FUZZ_FONT;
        options.pixelSize = s.size;
        options.outlineWidth = s.outline;
        if (*s.characters) owDecodeUTF8(s.characters, options.characters);
        else options.characters = owBMFontDefaultCharacters();
        options.pageFileName = "p.png";  // the page the target's folder holds
        std::string fnt, error;
        OWBMFontPage page;
        if (owMakeBitmapFont(options, fnt, page, error)) owFuzzWriteSeed(std::string(s.name) + ".fnt", fnt);
    }
    owFuzzWriteSeed("kerning.fnt", std::string(
        "info face=\"Hand\" size=12 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n"
        "common lineHeight=14 base=11 scaleW=64 scaleH=64 pages=1 packed=0\n"
        "page id=0 file=\"a.png\"\n"
        "chars count=3\n"
        "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=1 xadvance=8 page=0 chnl=15\n"
        "char id=86 x=9 y=0 width=8 height=10 xoffset=0 yoffset=1 xadvance=8 page=0 chnl=15\n"
        "char id=233 x=18 y=0 width=7 height=11 xoffset=0 yoffset=0 xadvance=7 page=0 chnl=15\n"
        "kernings count=2\n"
        "kerning first=65 second=86 amount=-2\n"
        "kerning first=86 second=65 amount=-1\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_fnt_XXXXXX";
        if (!mkdtemp(tmpl)) __builtin_trap();
        // The parser only checks that the page exists; its bytes do not matter.
        for (const char* name : {"/p.png", "/a.png"}) {
            FILE* f = std::fopen((std::string(tmpl) + name).c_str(), "wb");
            if (!f) __builtin_trap();
            std::fclose(f);
        }
        return std::string(tmpl);
    }();
    // The parser's refusals go to /dev/null; libFuzzer's own reports still reach stderr.
    static const int devNull = ::open("/dev/null", O_WRONLY);
    static const int realStderr = ::dup(2);
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* c = new OWBMFontConfiguration;
    std::fflush(stderr);
    ::dup2(devNull, 2);
    c->initWithFNTText(text, dir + "/f.fnt");
    std::fflush(stderr);
    ::dup2(realStderr, 2);
    uint64_t sum = c->commonHeight();
    for (uint32_t i = 0; i < kOWBMFontGlyphCount; ++i) sum += static_cast<uint64_t>(c->glyph(i).xAdvance);
    for (size_t i = 0; i + 3 < size && i < 64; i += 4)
        sum += static_cast<uint64_t>(c->kerningAmount(static_cast<uint16_t>(data[i] | data[i + 1] << 8),
                                                       static_cast<uint16_t>(data[i + 2] | data[i + 3] << 8)));
    if (!c->error().empty() && (!c->atlasName().empty() || c->kerningCount() != 0)) __builtin_trap();
    if (c->extentWidth() > 32768 || c->extentHeight() > 32768) __builtin_trap();
    (void)c->description();
    c->release();
    return static_cast<int>(sum & 0);
}
