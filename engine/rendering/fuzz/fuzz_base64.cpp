// Decodes arbitrary bytes as Base64 and checks the output bound.
// Seeds (DG_FUZZ_SEED_DIR): text with and without padding, broken into
// lines, and with stray characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OWBase64.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("text", {"", "TQ==", "TWE=", "TWFu", "SGVsbG8sIHdvcmxkIQ==", "SGVs\nbG8s\r\nIHdv\ncmxk",
                           "SGVsbG8 gd29ybGQ", "QUJD*REVG", "AAAA////++++", "=AAA"});
    return 0;
}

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
