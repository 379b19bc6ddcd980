// Inflates arbitrary bytes as an OWZ container and as a zlib or gzip stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OWZipUtils.h"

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
