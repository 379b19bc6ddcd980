// The user-defaults file: any bytes on disk load (or are set aside) and every
// typed read of every stored value answers.
// Seeds (DG_FUZZ_SEED_DIR): files the store itself wrote, holding values of
// every type the game stores, and the same values as a binary list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OWPropertyList.h"
#include "OWUserDefaults.h"
#include "ow_fuzz_seeds.h"

// Only runs when a seed directory is set. The store is pointed at a file inside that directory, so
// synchronize leaves its own text list there, and the same dictionary is also written as a binary
// list. Kind 0 holds scalars only; kind 1 adds an array, data and a nested dictionary.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = owFuzzSeedDir();
    if (!dir) return 0;
    for (int kind = 0; kind < 2; ++kind) {
        OWUserDefaults* d = new OWUserDefaults;
        d->initWithFile(std::string(dir) + "/defaults-" + std::to_string(kind) + ".plist");
        d->setInteger(7, "LaunchCount");
        // The flag differs between the two seeds: true for kind 0, false for kind 1.
        d->setBool(kind == 0, "SoundOn");
        d->setDouble(0.75, "MusicVolume");
        d->setObject(std::string("en"), "Language");
        if (kind == 1) {
            OWPlistValue languages = OWPlistValue::array();
            languages.append(OWPlistValue::string("zh-Hans"));
            languages.append(OWPlistValue::string("en"));
            d->setObject(languages, "AppleLanguages");
            d->setObject(OWPlistValue::data({1, 2, 3}), "Token");
            OWPlistValue banner = OWPlistValue::dict();
            banner.set("url", OWPlistValue::string("http://host.test/b.png"));
            banner.set("shown", OWPlistValue::integer(3));
            d->setObject(banner, "Banner");
        }
        d->synchronize();
        owFuzzWriteSeed("defaults-" + std::to_string(kind) + ".bplist", OWPlistSerialize(d->dictionaryRepresentation(), true));
        d->release();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Computed once per process; the pid keeps parallel fuzzing processes off each other's file.
    static const std::string path = "/tmp/fuzz-user-defaults-" + std::to_string(::getpid()) + ".plist";
    FILE* f = std::fopen(path.c_str(), "wb");
    // If the file can't be created the input is skipped.
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    OWUserDefaults* d = new OWUserDefaults;
    d->initWithFile(path);
    const OWPlistValue all = d->dictionaryRepresentation();
    // Every typed getter is called for every key whatever its stored type, so mismatched reads
    // must answer too.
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
    // A file the store would not load may have been moved aside; it and the input file are both
    // removed so runs leave nothing behind.
    if (!d->setAsidePath().empty()) std::remove(d->setAsidePath().c_str());
    d->release();
    std::remove(path.c_str());
    return 0;
}
