// Reads arbitrary bytes as a property list (XML or binary); whatever reads
// must write back in both forms and read again.
#include <cstddef>
#include <cstdint>

#include "OWPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<OWPlistValue> v = OWPlistParse(data, size);
    if (!v) return 0;
    for (bool binary : {false, true}) {
        std::vector<uint8_t> bytes = OWPlistSerialize(*v, binary);
        if (bytes.empty()) __builtin_trap();
        std::optional<OWPlistValue> again = OWPlistParse(bytes.data(), bytes.size());
        if (!again) __builtin_trap();
        // In the binary form types and sizes survive (dates may move by a
        // microsecond: the list library truncates their fraction when it
        // reads them). XML has no UIDs: they come back as dictionaries.
        if (binary && (again->type() != v->type() || again->size() != v->size())) __builtin_trap();
    }
    return 0;
}
