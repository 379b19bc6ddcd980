// Any bytes as a bundle index: only safe paths come out.
// Seeds (DG_FUZZ_SEED_DIR): indexes as the generator writes them, and lines
// it skips.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Manifest.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("index", {
        "Click.wav\tClick.wav\nRes.plist\tRes.plist\nRes.png\tRes.plist\nRes-hd.png\tRes.plist\n",
        "en.lproj/Localizable.strings\ten.lproj/Localizable.strings\r\nLevelPackage/Level/DG1.dat\tLevelPackage/Level/DG1.dat\r\n",
        "no tab here\n../up\tx\n/abs\ty\nok\t\n",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto index = dgb::parseBundleIndex(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [file, entry] : index)
        if (!dgb::isSafeBundlePath(file) || !dgb::isSafeBundlePath(entry)) std::abort();
    return 0;
}
