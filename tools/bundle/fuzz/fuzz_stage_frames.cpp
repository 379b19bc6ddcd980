// Any bytes as the stage's frame table: a clear error, or screens whose names
// are safe and few, which the check against a small manifest can walk.
// Seeds (DG_FUZZ_SEED_DIR): tables of screens with sheets, frame patterns
// and files, including names the small manifest lacks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StageFrames.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("frames", {
        "# screens\nPlay\tS.plist\tA.png\tB.png\n",
        "Menu\t-\t-\tB.png\nHUD, phone\tS.plist Other.plist\tA.png Missing.png\t-\n",
        "Counts\tS.plist\tA%d.png[1-3] B%d-%d.png[1-2][1-4]\t-\r\n",
    });
    return 0;
}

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
