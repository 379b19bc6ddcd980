// Save paths and addresses that come from outside: a save path either
// resolves to a file strictly inside the library folder (no empty, "." or
// ".." part) or is refused; an address accepted for download is http or
// https with a host and no spaces or control characters.
// Seeds (DG_FUZZ_SEED_DIR): save paths and addresses as a host sends them,
// and ones that try to leave the folder.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OWPaths.h"
#include "OWRemoteSprite.h"
#include "ow_fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    owFuzzWriteTextSeeds("input", {"banner.png",         "/banners/today.png",  "a/b/c.jpg",        "../outside.png",
                           "a//b.png",           "./a.png",             "a/../../b.png",    "http://host.test/b.png",
                           "HTTPS://host.test:8080/p?q=1", "https:///nohost", "http://host.test/a b.png"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string lib = [] {
        setenv("XDG_DATA_HOME", "/tmp/fuzz-remote-paths", 1);
        return owLibraryDirectory();
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string file = OWRemoteSprite::libraryFileForSavePath(input);
    if (!file.empty()) {
        if (file.compare(0, lib.size() + 1, lib + "/") != 0) std::abort();
        const std::string rest = file.substr(lib.size() + 1);
        if (rest.find('\0') != std::string::npos) std::abort();
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = rest.find('/', start);
            const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (part.empty() || part == "." || part == "..") std::abort();
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }

    if (OWImageDownloader::isDownloadableURL(input)) {
        std::string head = input.substr(0, 8);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t host = head.rfind("https://", 0) == 0 ? 8 : head.rfind("http://", 0) == 0 ? 7 : 0;
        if (host == 0 || host >= input.size() || input[host] == '/') std::abort();
        for (char c : input)
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) std::abort();
    }
    return 0;
}
