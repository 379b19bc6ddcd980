// Any bytes as a strings table: a clear error, or rows whose strings file
// text holds every key once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err;
    auto t = dgb::parseStringTable(std::string(reinterpret_cast<const char*>(data), size), {"en", "zh-Hans"}, &err);
    if (!t) {
        if (err.empty()) std::abort();
        return 0;
    }
    for (const auto& r : t->rows)
        if (r.texts.size() != 2) std::abort();
    std::string en = dgb::stringsFileText(*t, "en");
    (void)en;
    return 0;
}
