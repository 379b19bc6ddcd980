// dgbundle: makes the game's resource bundle from its manifest.
//
//   dgbundle --manifest FILE --src REPO --out BUNDLE [--contact DIR] [--generated DIR] [--jobs N]
//
// Files whose bytes are unchanged are left alone; files that no manifest entry
// makes any more are removed from the bundle folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Generator.h"

int main(int argc, char** argv) {
    std::string manifestPath;
    dgb::GenOptions opt;
    // hardware_concurrency may return 0, so the default job count is raised to at least 1.
    opt.jobs = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // value() consumes the next argument and advances i, so the loop skips it. A flag given
        // last exits with status 2 before any file is read.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "dgbundle: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--manifest") manifestPath = value();
        else if (a == "--src") opt.sourceRoot = value();
        else if (a == "--out") opt.outDir = value();
        else if (a == "--contact") opt.contactDir = value();
        else if (a == "--generated") opt.generatedDir = value();
        else if (a == "--jobs") opt.jobs = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else {
            std::fprintf(stderr, "usage: dgbundle --manifest FILE --src REPO --out BUNDLE [--contact DIR] [--generated DIR] [--jobs N]\n");
            return 2;
        }
    }
    // Only the manifest, source and output paths are required; the contact and generated folders
    // stay empty when they are not given.
    if (manifestPath.empty() || opt.sourceRoot.empty() || opt.outDir.empty()) {
        std::fprintf(stderr, "usage: dgbundle --manifest FILE --src REPO --out BUNDLE [--contact DIR] [--generated DIR] [--jobs N]\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    dgb::Bytes text;
    // The manifest is read under the kMaxManifestBytes cap, and any failure of readFile ends with
    // status 1.
    if (!dgb::readFile(manifestPath, text, dgb::kMaxManifestBytes)) {
        std::fprintf(stderr, "dgbundle: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    std::string err;
    auto manifest = dgb::parseManifest(std::string(text.begin(), text.end()), &err);
    if (!manifest) {
        std::fprintf(stderr, "%s: %s\n", manifestPath.c_str(), err.c_str());
        return 1;
    }
    // generateBundle returns its errors instead of stopping. Every error is printed, and the
    // counts and time still print, but any error makes the exit status 1.
    dgb::GenReport r = dgb::generateBundle(*manifest, opt);
    for (const auto& e : r.errors) std::fprintf(stderr, "dgbundle: %s\n", e.c_str());
    // The time counts from before the manifest was read, so it includes reading and parsing.
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("dgbundle: %zu files, %zu rewritten, %zu removed, %.2f s\n", r.files, r.rewritten, r.removed, secs);
    return r.errors.empty() ? 0 : 1;
}
