// The user-defaults file: any bytes on disk load (or are set aside) and every
// typed read of every stored value answers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWPropertyList.h"
#include "OWUserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz-user-defaults-" + std::to_string(::getpid()) + ".plist";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    OWUserDefaults* d = new OWUserDefaults;
    d->initWithFile(path);
    const OWPlistValue all = d->dictionaryRepresentation();
    for (auto& [key, value] : all.items()) {
        (void)d->integerForKey(key);
        (void)d->doubleForKey(key);
        (void)d->boolForKey(key);
        (void)d->stringForKey(key);
        (void)d->dataForKey(key);
        (void)d->arrayForKey(key);
        (void)d->dictionaryForKey(key);
        (void)value;
    }
    if (!d->setAsidePath().empty()) std::remove(d->setAsidePath().c_str());
    d->release();
    std::remove(path.c_str());
    return 0;
}
