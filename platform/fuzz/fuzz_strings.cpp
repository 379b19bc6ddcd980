// Strings tables: any bytes either parse or are refused with a message.
// Seeds (DG_FUZZ_SEED_DIR): tables with comments, bare words and every
// escape, in UTF-8 with and without a byte-order mark and in UTF-16 of
// either order, with and without one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OWLocalizedStrings.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string text =
        "/* Menu */\n\"Play\" = \"Play\";\n// the shop\nShop = \"Shop \\\"now\\\"\";\n"
        "\"Score\" = \"%d points\\n\\tby %@ \\U4E2D \\uD83D\\uDE00 \\101\";\n\"Alone\";\n"
        "key_2$+/:.- = bare;\n\"Zh\" = \"\xe6\x89\xbe\";\n";
    auto utf16 = [&text](bool bigEndian, bool mark) {
        std::string out;
        auto put = [&](uint16_t u) {
            out.push_back(static_cast<char>(bigEndian ? u >> 8 : u & 0xff));
            out.push_back(static_cast<char>(bigEndian ? u & 0xff : u >> 8));
        };
        if (mark) put(0xFEFF);
        for (std::size_t i = 0; i < text.size();) {  // the text is UTF-8 of the basic plane
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) put(c), i += 1;
            else if (c < 0xE0) put(static_cast<uint16_t>((c & 0x1F) << 6 | (text[i + 1] & 0x3F))), i += 2;
            else put(static_cast<uint16_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F))), i += 3;
        }
        return out;
    };
    owFuzzWriteSeed("utf8.strings", text);
    owFuzzWriteSeed("utf8-bom.strings", "\xef\xbb\xbf" + text);
    owFuzzWriteSeed("utf16le-bom.strings", utf16(false, true));
    owFuzzWriteSeed("utf16be-bom.strings", utf16(true, true));
    owFuzzWriteSeed("utf16le.strings", utf16(false, false));
    owFuzzWriteSeed("utf16be.strings", utf16(true, false));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto table = OWParseStrings(data, size, "fuzz.strings", &error);
    if (!table && error.rfind("fuzz.strings:", 0) != 0) __builtin_trap();
    if (table) {
        for (auto& [k, v] : *table) {
            if (k.find('\0') != std::string::npos || v.find('\0') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
