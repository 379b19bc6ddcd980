// Any bytes as a manifest: a clear error or entries that keep the rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err;
    auto m = dgb::parseManifest(std::string(reinterpret_cast<const char*>(data), size), &err);
    if (!m) {
        if (err.empty()) std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const auto& e = m->entries[i];
        if (!dgb::isSafeBundlePath(e.name) || !dgb::isKnownKind(e.kind)) std::abort();
        for (std::size_t j = 0; j < i; ++j)
            if (e.kind != "frame" && m->entries[j].kind != "frame" && dgb::namesCollide(e.name, m->entries[j].name))
                std::abort();
    }
    return 0;
}
