// dglevels: makes every level package of the game into a folder.
//
//   dglevels --out DIR [--jobs N] [--only Level/DG7.dat]... [--force]
//
// Packages go to DIR/Level/DG1.dat .. DG140.dat and DIR/Level/ZenSpot/DG1.dat
// .. DG8.dat, encrypted with the asset key ($DG_ASSET_KEY when it holds 32
// bytes, else the built-in key). The folder keeps a fingerprint of this
// program and the key: when both are unchanged and every package is there,
// nothing is made again. Files whose bytes are unchanged are not rewritten.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Levels.h"

namespace fs = std::filesystem;

namespace {

bool readAll(const std::string& path, DGBytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// Writes through a temporary file and a rename, and only when the bytes differ.
bool writeIfChanged(const fs::path& path, const DGBytes& bytes, bool& changed) {
    DGBytes old;
    changed = !(readAll(path.string(), old) && old == bytes);
    if (!changed) return true;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

// FNV-1a over this program's bytes and the key.
std::string fingerprint(const DGAssetKey& key) {
    DGBytes self;
    if (!readAll("/proc/self/exe", self)) return {};
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : self) h = (h ^ b) * 1099511628211ull;
    for (uint8_t b : key) h = (h ^ b) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(h));
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: dglevels --out DIR [--jobs N] [--only Level/DGn.dat]... [--force]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> only;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--out" || a == "--jobs" || a == "--only") && i + 1 >= argc) return usage();
        if (a == "--out") outDir = argv[++i];
        else if (a == "--jobs") jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--only") only.push_back(argv[++i]);
        else if (a == "--force") force = true;
        else return usage();
    }
    if (outDir.empty()) return usage();
    auto t0 = std::chrono::steady_clock::now();
    const DGAssetKey key = assetKey();

    std::vector<dgl::PackageSpec> specs;
    for (const auto& s : dgl::allPackages())
        if (only.empty() || std::find(only.begin(), only.end(), s.file) != only.end()) specs.push_back(s);
    if (specs.empty()) return usage();

    const fs::path printPath = fs::path(outDir) / ".fingerprint";
    const std::string print = fingerprint(key);
    if (!force && only.empty() && !print.empty()) {
        DGBytes old;
        bool same = readAll(printPath.string(), old) && std::string(old.begin(), old.end()) == print;
        for (const auto& s : specs) same = same && fs::exists(fs::path(outDir) / s.file);
        if (same) {
            std::printf("dglevels: %zu packages up to date\n", specs.size());
            return 0;
        }
    }

    std::atomic<size_t> next{0};
    std::atomic<int> failures{0}, rewritten{0};
    std::mutex printLock;
    auto work = [&] {
        for (size_t i = next++; i < specs.size(); i = next++) {
            DGBytes bytes;
            dgl::PackageStats st;
            std::string err;
            bool changed = false;
            bool ok = dgl::makePackage(specs[i], key, bytes, &st, &err);
            if (ok && !writeIfChanged(fs::path(outDir) / specs[i].file, bytes, changed)) {
                ok = false;
                err = "cannot write " + specs[i].file;
            }
            std::lock_guard<std::mutex> g(printLock);
            if (!ok) {
                ++failures;
                std::fprintf(stderr, "dglevels: %s\n", err.c_str());
                continue;
            }
            rewritten += changed;
            if (!only.empty())
                std::printf("%s: %d groups (%d/%d/%d by difficulty, %d one-sided, %d pairs), %zu bytes\n",
                            specs[i].file.c_str(), st.groups, st.perDifficulty[1], st.perDifficulty[2],
                            st.perDifficulty[3], st.kindZero, st.pairs, st.bytes);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::min<size_t>(jobs, specs.size()); ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failures) return 1;
    bool changed = false;
    if (only.empty() && !print.empty())
        writeIfChanged(printPath, DGBytes(print.begin(), print.end()), changed);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("dglevels: %zu packages, %d rewritten, %.2f s\n", specs.size(), rewritten.load(), secs);
    return 0;
}
