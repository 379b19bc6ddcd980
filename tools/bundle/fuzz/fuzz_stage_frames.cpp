// Any bytes as the stage's frame table: a clear error, or screens whose names
// are safe and few, which the check against a small manifest can walk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StageFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err;
    auto screens = dgb::parseStageFrames(std::string(reinterpret_cast<const char*>(data), size), &err);
    if (!screens) {
        if (err.empty()) std::abort();
        return 0;
    }
    std::size_t names = 0;
    for (const auto& s : *screens) {
        if (s.screen.empty()) std::abort();
        for (const auto& f : s.files)
            if (!dgb::isSafeBundlePath(f)) std::abort();
        names += s.frames.size();
    }
    if (names > dgb::kMaxStageFrameNames) std::abort();
    static const dgb::Manifest m = [] {
        std::string e;
        return *dgb::parseManifest("S.plist\tsheet\t-\t-\tpack\t-\nA.png\tframe\tS.plist\t4x4\tdraw\t-\nB.png\timage\t-\t4x4\tdraw\t-\n", &e);
    }();
    dgb::checkStageFrames(*screens, m);
    return 0;
}
