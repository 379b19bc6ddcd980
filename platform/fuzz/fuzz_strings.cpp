// Strings tables: any bytes either parse or are refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OWLocalizedStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto table = OWParseStrings(data, size, "fuzz.strings", &error);
    if (!table && error.rfind("fuzz.strings:", 0) != 0) __builtin_trap();
    if (table) {
        for (auto& [k, v] : *table) {
            if (k.find('\0') != std::string::npos || v.find('\0') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
