// Reads arbitrary bytes as a property list (XML or binary); whatever reads
// must write back in both forms and read again.
// Seeds (DG_FUZZ_SEED_DIR): lists of every value type, flat and nested, in
// both forms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "OWPropertyList.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    OWPlistValue scalars = OWPlistValue::dict();
    scalars.set("yes", OWPlistValue::boolean(true));
    scalars.set("no", OWPlistValue::boolean(false));
    scalars.set("int", OWPlistValue::integer(-42));
    scalars.set("big", OWPlistValue::integer(int64_t(1) << 40));
    scalars.set("real", OWPlistValue::real(3.25));
    scalars.set("text", OWPlistValue::string("caf\xc3\xa9 & <tag>"));
    scalars.set("data", OWPlistValue::data({0, 1, 2, 250, 255}));
    scalars.set("date", OWPlistValue::date(1765000000.5));
    OWPlistValue list = OWPlistValue::array();
    for (int i = 0; i < 20; ++i) list.append(OWPlistValue::integer(i * i));
    OWPlistValue nested = OWPlistValue::dict();
    nested.set("scalars", scalars);
    nested.set("list", list);
    OWPlistValue deeper = OWPlistValue::array();
    deeper.append(nested);
    deeper.append(OWPlistValue::array());
    deeper.append(OWPlistValue::dict());
    OWPlistValue archive = OWPlistValue::dict();  // the shape of a keyed archive
    OWPlistValue top = OWPlistValue::dict();
    top.set("root", OWPlistValue::uid(1));
    archive.set("$top", top);
    OWPlistValue objects = OWPlistValue::array();
    objects.append(OWPlistValue::string("$null"));
    objects.append(OWPlistValue::string("value"));
    archive.set("$objects", objects);
    const std::pair<const char*, OWPlistValue> seeds[] = {
        {"scalars", scalars}, {"list", list}, {"nested", nested}, {"deeper", deeper},
        {"archive", archive}, {"text", OWPlistValue::string("just a string")},
    };
    for (const auto& [name, value] : seeds)
        for (bool binary : {false, true})
            owFuzzWriteSeed(std::string(name) + (binary ? ".bplist" : ".plist"), OWPlistSerialize(value, binary));
    return 0;
}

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
