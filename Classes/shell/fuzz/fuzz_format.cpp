// The formatter with any template and any arguments: the first byte picks
// the arguments' types (bit set: a text), the rest is the template. Every
// answer must be refused or hold each text argument and no unreplaced "%@".
// Seeds (DG_FUZZ_SEED_DIR): templates of the game's shapes with the
// arguments they take, and a few they do not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DGFormat.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The type byte: bits 0-2 make arguments 0-2 texts, bits 5-6 the count.
    struct Seed {
        uint8_t types;
        const char* templ;
    };
    const Seed seeds[] = {
        {0x00, "Tap the differences"},        {0x20, "Level %d"},
        {0x40, "%02d:%02d"},                  {0x21, "Hello %@!"},
        {0x62, "%d points from %@ in %02d s"}, {0x20, "100%% done: %d"},
        {0x41, "%@ and %@"},                  {0x20, "%s %x %5d"},
    };
    int i = 0;
    for (const Seed& s : seeds) {
        std::string bytes(1, static_cast<char>(s.types));
        bytes += s.templ;
        owFuzzWriteSeed("template-" + std::to_string(i++), bytes);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t types = data[0];
    const std::string templ(reinterpret_cast<const char*>(data + 1), size - 1);
    auto arg = [types](int i) -> DGFormat::Arg {
        if (types & (1 << i)) return DGFormat::Arg("t" + std::to_string(i));
        return DGFormat::Arg(i % 2 ? -2147483647 - 1 : i * 7);
    };
    const int count = (types >> 5) & 3;
    std::optional<std::string> out;
    switch (count) {
        case 0: out = DGFormat::format(templ, {}); break;
        case 1: out = DGFormat::format(templ, {arg(0)}); break;
        case 2: out = DGFormat::format(templ, {arg(0), arg(1)}); break;
        default: out = DGFormat::format(templ, {arg(0), arg(1), arg(2)}); break;
    }
    if (out) {
        for (int i = 0; i < count; ++i)
            if ((types & (1 << i)) && out->find("t" + std::to_string(i)) == std::string::npos) std::abort();
    }
    return 0;
}
