// Any bytes as a bundle index: only safe paths come out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto index = dgb::parseBundleIndex(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [file, entry] : index)
        if (!dgb::isSafeBundlePath(file) || !dgb::isSafeBundlePath(entry)) std::abort();
    return 0;
}
