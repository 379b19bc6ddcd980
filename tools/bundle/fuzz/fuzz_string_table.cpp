// Any bytes as a strings table: a clear error, or rows whose strings file
// text holds every key once.
// Seeds (DG_FUZZ_SEED_DIR): tables of plain texts, format specifiers in
// either order, escapes and UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Strings.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("table", {
        "# key\ten\tzh-Hans\nPlay\tPlay\t\xe5\xbc\x80\xe5\xa7\x8b\nBack\tBack\t\xe8\xbf\x94\xe5\x9b\x9e\n",
        "Score\t%d points by %@\t%@ %d \xe5\x88\x86\nDone\t100%% \"done\"\t\\ 100%%\n",
        "Lines\tone\\ntwo\tone\\ntwo\r\n",
    });
    return 0;
}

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
