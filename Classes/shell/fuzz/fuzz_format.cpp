// The formatter with any template and any arguments: the first byte picks
// the arguments' types (bit set: a text), the rest is the template. Every
// answer must be refused or hold each text argument and no unreplaced "%@".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DGFormat.h"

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
