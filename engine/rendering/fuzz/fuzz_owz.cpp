// Inflates arbitrary bytes as an OWZ container and as a zlib or gzip stream.
// Seeds (DG_FUZZ_SEED_DIR): OWZ containers of each version, and zlib and
// gzip streams of text and of repetitive bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "OWZipUtils.h"
#include "ow_fuzz_seeds.h"
#include "ow_test_codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    const std::string text = "The engine's containers hold sprite sheets and tile maps.";
    std::vector<uint8_t> plain(text.begin(), text.end());
    std::vector<uint8_t> runs(3000);
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>(i / 100);
    for (int windowBits : {15, 31}) {
        const std::string kind = windowBits == 15 ? "zlib" : "gzip";
        owFuzzWriteSeed("text." + kind, owtest::deflate(plain, windowBits));
        owFuzzWriteSeed("runs." + kind, owtest::deflate(runs, windowBits));
    }
    for (uint16_t version : {0, 1, 2}) {
        const std::vector<uint8_t>& content = version == 1 ? runs : plain;
        const uint32_t n = static_cast<uint32_t>(content.size());
        std::vector<uint8_t> owz = {'O', 'W', 'Z', '!', 0, 0, 0, static_cast<uint8_t>(version), 0, 0, 0, 0,
                                    static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        const std::vector<uint8_t> z = owtest::deflate(content, 15);
        owz.insert(owz.end(), z.begin(), z.end());
        owFuzzWriteSeed("version" + std::to_string(version) + ".owz", owz);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char* out = nullptr;
    int n = owInflateOWZData(data, size, &out);
    if ((n < 0) != (out == nullptr)) __builtin_trap();
    if (n > 0) {
        volatile unsigned char sink = out[n - 1];
        (void)sink;
    }
    std::free(out);

    // The first byte picks a small first buffer so that growth is exercised.
    unsigned hint = size ? data[0] : 0;
    out = nullptr;
    n = owInflateBufferWithHint(data, static_cast<unsigned>(size), &out, hint);
    if ((n == 0) != (out == nullptr) && n != 0) __builtin_trap();
    if (n > 0) {
        volatile unsigned char sink = out[n - 1];
        (void)sink;
    }
    std::free(out);
    return 0;
}
