// Resolves arbitrary save names and checks that a relative name never leads
// out of the save folder and that full paths are kept as given.
// Seeds (DG_FUZZ_SEED_DIR): names a game saves under, and ones that try to
// leave the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "OWRenderTexture.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("name", {"shot.png", "shots/1.jpg", "/tmp/full.png", "../up.png", "a/./b.png", "a//b.png", "a/..", ""});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string path = OWRenderTexture::savePath(name);
    if (path.empty()) return 0;
    if (!name.empty() && name[0] == '/') {
        if (path != name) __builtin_trap();
        return 0;
    }
    const std::string folder = OWRenderTexture::saveFolder();
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.compare(0, folder.size() + 1, folder + "/") != 0 || normal.size() <= folder.size() + 1) __builtin_trap();
    if (path != folder + "/" + name) __builtin_trap();
    return 0;
}
