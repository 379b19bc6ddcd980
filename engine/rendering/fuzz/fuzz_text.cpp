// Lays out and draws arbitrary bytes as text in boxes and bitmaps of
// arbitrary sizes, alignments and line-break modes.
// Seeds (DG_FUZZ_SEED_DIR): short and wrapping texts, accented and CJK
// letters, line breaks, in each break mode and alignment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OWFontRenderer.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* texts[] = {"Level 1", "Find the five differences before the time runs out!",
                           "Caf\xc3\xa9 na\xc3\xafve \xc3\x9f", "\xe6\x89\xbe\xe4\xb8\x8d\xe5\x90\x8c", "one\ntwo\n\nthree",
                           "averyveryverylongwordthatcannotbreak"};
    int i = 0;
    for (const char* t : texts)
        for (uint8_t mode = 0; mode < 18; mode += 5) {
            // bitmap 64 x 32, box at 2 of 96 x 48 (then mode and alignment)
            std::string bytes = {64, 32, 8, static_cast<char>(128), 96, static_cast<char>(mode)};
            bytes += t;
            owFuzzWriteSeed("text-" + std::to_string(i++), bytes);
        }
    return 0;
}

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
