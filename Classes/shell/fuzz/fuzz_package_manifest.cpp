// Package manifests: any text is either read into a package or refused with a
// message, never a crash. The manifest sits in a scratch folder beside two
// small files it may name. Seeds (DG_FUZZ_SEED_DIR): manifests of each shape
// the writer takes (the picture as a file or with a name, groups of each
// kind with optional fields).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <unistd.h>
#include <string>

#include <nlohmann/json.hpp>

#include "DGLevelPackageManifest.h"
#include "ow_fuzz_seeds.h"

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using nlohmann::json;
    const json group1 = {{"id", 1}, {"difficulty", 1}, {"exclusiveWith", 0}, {"kind", 0},
                         {"images", json::array({{{"file", "a.png"}, {"x", 120}, {"y", 300}}})}};
    const json group2 = {{"id", 2}, {"difficulty", 3}, {"exclusiveWith", 1}, {"kind", 1},
                         {"images", json::array({{{"file", "a.png"}, {"x", 40.5}, {"y", 20}, {"name", "cupA.png"},
                                                  {"spareBytes", {1, 2}}, {"spareFloats", {0.5, 0.25}}},
                                                 {{"file", "b.jpg"}, {"x", 40.5}, {"y", 20}}})}};
    const json group3 = {{"id", 3}, {"images", json::array({{{"file", "b.jpg"}, {"x", 0}, {"y", 0}}})}};
    const json seeds[] = {
        {{"picture", "b.jpg"}},
        {{"header", {3, 4}}, {"picture", "b.jpg"}, {"groups", json::array({group1})}},
        {{"picture", {{"file", "b.jpg"}, {"name", "pic.jpg"}}}, {"groups", json::array({group1, group2, group3})}},
        {{"header", {0, 65535}}, {"picture", "a.png"}, {"groups", json::array({group2, group3})}},
    };
    int i = 0;
    for (const json& m : seeds) {
        owFuzzWriteSeed("manifest-" + std::to_string(i), m.dump(i % 2 ? 2 : -1));  // indented and not
        ++i;
    }
    return 0;
}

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
