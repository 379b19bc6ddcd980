// Package manifests: any text is either read into a package or refused with a
// message, never a crash. The manifest sits in a scratch folder beside two
// small files it may name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <unistd.h>
#include <string>

#include "DGLevelPackageManifest.h"

namespace {
std::string scratch() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path() / ("fuzz_manifest_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        for (const char* f : {"a.png", "b.jpg"}) {
            FILE* fp = std::fopen((d + "/" + f).c_str(), "wb");
            if (fp) std::fputs("not really an image", fp), std::fclose(fp);
        }
        return d;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch() + "/m.json";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    DGPackage p;
    std::list<DGBytes> files;
    std::string error;
    if (!dgPackageFromManifest(path, p, files, error) && error.empty()) std::abort();
    return 0;
}
