// Decodes arbitrary bytes as Base64 and checks the output bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OWBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char* out = nullptr;
    int n = owDecodeBase64(data, static_cast<unsigned>(size), &out);
    if (n < 0 || static_cast<std::size_t>(n) > size * 3 / 4) __builtin_trap();
    if (n > 0) {
        volatile unsigned char sink = out[n - 1];
        (void)sink;
    }
    std::free(out);
    return 0;
}
