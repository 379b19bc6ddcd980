// Lays out and draws arbitrary bytes as text in boxes and bitmaps of
// arbitrary sizes, alignments and line-break modes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OWFontRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OWFont* font = [] {
        OWFont* f = new OWFont;
        if (!f->initWithFile(OW_FUZZ_FONT, 14)) __builtin_trap();
        return f;
    }();
    if (size < 6) return 0;
    const uint32_t bitmapW = data[0] % 97, bitmapH = data[1] % 61;
    const float boxX = static_cast<int8_t>(data[2]) / 4.f, boxW = data[3] * 0.75f, boxH = data[4] * 0.5f;
    const auto mode = static_cast<UILineBreakMode>(data[5] % 6);
    const auto alignment = static_cast<UITextAlignment>((data[5] / 6) % 3);
    std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    std::vector<uint8_t> bitmap(static_cast<std::size_t>(bitmapW) * bitmapH);
    font->drawInRect(text, CGRectMake(boxX, -boxX, boxW, boxH), mode, alignment, bitmap.data(), bitmapW, bitmapH);
    CGSize s = font->sizeWithString(text);
    if (s.width < 0 || s.height < 0) __builtin_trap();
    return 0;
}
