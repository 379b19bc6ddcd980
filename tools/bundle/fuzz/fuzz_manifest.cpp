// Any bytes as a manifest: a clear error or entries that keep the rules.
// Seeds (DG_FUZZ_SEED_DIR): manifests with rows of every kind, comments and
// blank lines, and one with a collision.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Manifest.h"
#include "ow_fuzz_seeds.h"

// Writes the seed manifests before fuzzing starts. They cover comment and blank lines, CRLF
// endings, rows of many kinds and options, and a last seed whose two names differ only in letter
// case.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("manifest", {
        "# a comment\n\nfonts/A.ttf\tfont\t-\t-\tcopy\tfrom=resources/fonts/A.ttf\n"
        "fonts/A-LICENSE.txt\tlicence\t-\t-\tcopy\tfrom=resources/fonts/A-LICENSE.txt\n",
        "Music.caf\tmusic\t-\t-\tcompose\tkey=C mode=major tempo=112 prog=1,6,4,5\r\n"
        "Click.wav\tsound\t-\t-\tclick\t-\r\n"
        "en.lproj/Localizable.strings\tstrings\t-\t-\ttable\ttable=t.tsv langs=en,zh-Hans lang=en\r\n",
        "Sparks.plist\tparticle\t-\t-\teffect\t-\nCount.fnt\tbmfont\t-\t-\towbmfont\tsize=24 fill=FFE35A chars=0123\n"
        "LevelPackage/Level/DG1.dat\tlevelpackage\t-\t-\tgenerated\tfrom=Level/DG1.dat\n",
        "Res.plist\tsheet\t-\t-\tpack\tmaxside=1024 trim=1\nPanel.png\tframe\tRes.plist\t612x440\tdraw\t"
        "drawing=art-panel text=Hello_there note=a|b\nicon.png\timage\t-\t56x56\tdraw\tdrawing=art-icon hdscale=1\n",
        "A.png\timage\t-\t4x4\tdraw\t-\na.PNG\timage\t-\t4x4\tdraw\t-\n",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err;
    auto m = dgb::parseManifest(std::string(reinterpret_cast<const char*>(data), size), &err);
    // A rejected manifest must come with a message; a failure with an empty message aborts, so the
    // fuzzer reports it as a crash.
    if (!m) {
        if (err.empty()) std::abort();
        return 0;
    }
    // Each accepted entry needs a safe name and a known kind. Each pair of entries is compared
    // once (j below i), so five entries make ten comparisons.
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const auto& e = m->entries[i];
        if (!dgb::isSafeBundlePath(e.name) || !dgb::isKnownKind(e.kind)) std::abort();
        // A pair in which either entry is a frame is never tested for a name collision.
        for (std::size_t j = 0; j < i; ++j)
            if (e.kind != "frame" && m->entries[j].kind != "frame" && dgb::namesCollide(e.name, m->entries[j].name))
                std::abort();
    }
    return 0;
}
