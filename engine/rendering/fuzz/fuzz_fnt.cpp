// Parses arbitrary bytes as a bitmap-font ".fnt" file (its page image exists,
// so parsing goes all the way), then reads every glyph and some kerning pairs.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWLabelBMFont.h"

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
