// dglevels: makes every level package of the game into a folder.
//
//   dglevels --out DIR [--contact DIR] [--jobs N] [--only Level/DG7.dat]... [--force]
//
// Packages go to DIR/Level/DG1.dat .. DG140.dat and DIR/Level/ZenSpot/DG1.dat
// .. DG8.dat, encrypted with the asset key ($DG_ASSET_KEY when it holds 32
// bytes, else the built-in key), each with its notes beside it (DG7.notes:
// what each difference is, for the tests). With --contact, contact pages go
// to that folder: one per land and one per kind of scene, every scene as a
// thumbnail, so that their variety can be judged in one look. The folder keeps a fingerprint of this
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
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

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
    std::fprintf(stderr, "usage: dglevels --out DIR [--contact DIR] [--jobs N] [--only Level/DGn.dat]... [--force]\n");
    return 2;
}

struct Thumb {
    std::string label;
    const dgl::PackageStats* stats;
};

// A page of thumbnails in rows, each labelled with its package.
bool writeContactPage(const fs::path& path, const std::string& title, const std::vector<Thumb>& thumbs) {
    if (thumbs.empty()) return true;
    const int tw = thumbs[0].stats->thumbWidth, th = thumbs[0].stats->thumbHeight, gap = 6, head = 28;
    const int columns = std::min<int>(10, static_cast<int>(thumbs.size()));
    const int rows = (static_cast<int>(thumbs.size()) + columns - 1) / columns;
    const int w = gap + columns * (tw + gap), h = head + rows * (th + gap + 14) + gap;
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.18);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, gap, 20);
    cairo_show_text(cr, title.c_str());
    cairo_set_font_size(cr, 11);
    for (size_t i = 0; i < thumbs.size(); ++i) {
        const auto& st = *thumbs[i].stats;
        const int x = gap + static_cast<int>(i % columns) * (tw + gap);
        const int y = head + static_cast<int>(i / columns) * (th + gap + 14);
        cairo_surface_t* t = cairo_image_surface_create_for_data(const_cast<uint8_t*>(st.thumb.data()), CAIRO_FORMAT_RGB24,
                                                                 st.thumbWidth, st.thumbHeight, st.thumbStride);
        cairo_set_source_surface(cr, t, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(t);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, x, y + th + 12);
        cairo_show_text(cr, thumbs[i].label.c_str());
    }
    cairo_destroy(cr);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    bool ok = cairo_surface_write_to_png(page, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    return ok;
}

// The pages: one per land, one per kind of scene.
bool writeContactPages(const fs::path& dir, const std::vector<dgl::PackageSpec>& specs,
                       const std::vector<dgl::PackageStats>& stats) {
    const std::pair<dgl::Mood, const char*> lands[] = {
        {dgl::Mood::GreenForest, "first land"}, {dgl::Mood::FantasyValley, "second land"}, {dgl::Mood::Zen, "zen gardens"}};
    bool ok = true;
    for (const auto& [mood, name] : lands) {
        std::vector<Thumb> land;
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i].mood == mood) land.push_back({specs[i].file.substr(specs[i].file.rfind('/') + 1), &stats[i]});
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '-');
        ok = writeContactPage(dir / ("land-" + file + ".png"), name, land) && ok;
        for (dgl::SceneKind kind : dgl::sceneKinds(mood)) {
            std::vector<Thumb> same;
            for (size_t i = 0; i < specs.size(); ++i)
                if (specs[i].mood == mood && specs[i].kind == kind)
                    same.push_back({specs[i].file.substr(specs[i].file.rfind('/') + 1), &stats[i]});
            std::string k = dgl::sceneKindName(kind);
            std::replace(k.begin(), k.end(), ' ', '-');
            ok = writeContactPage(dir / ("kind-" + k + ".png"), std::string(name) + ": " + dgl::sceneKindName(kind), same) && ok;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, contactDir;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> only;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--out" || a == "--jobs" || a == "--only" || a == "--contact") && i + 1 >= argc) return usage();
        if (a == "--out") outDir = argv[++i];
        else if (a == "--contact") contactDir = argv[++i];
        else if (a == "--jobs") jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--only") only.push_back(argv[++i]);
        else if (a == "--force") force = true;
        else return usage();
    }
    if (outDir.empty()) return usage();
    auto t0 = std::chrono::steady_clock::now();
    const DGAssetKey key = assetKey();

    // A package is chosen with the others of its pool: --only makes the
    // whole pools of the packages it names, and writes only those.
    std::vector<dgl::PackageSpec> specs;
    std::vector<bool> wanted;
    for (const auto& s : dgl::allPackages()) {
        bool pool = only.empty();
        for (const auto& t : dgl::allPackages())
            pool = pool || (dgl::poolOf(t) == dgl::poolOf(s) && std::find(only.begin(), only.end(), t.file) != only.end());
        if (!pool) continue;
        specs.push_back(s);
        wanted.push_back(only.empty() || std::find(only.begin(), only.end(), s.file) != only.end());
    }
    if (specs.empty()) return usage();

    const fs::path printPath = fs::path(outDir) / ".fingerprint";
    const std::string print = fingerprint(key);
    if (!force && only.empty() && !print.empty()) {
        DGBytes old;
        bool same = readAll(printPath.string(), old) && std::string(old.begin(), old.end()) == print;
        for (const auto& s : specs)
            same = same && fs::exists(fs::path(outDir) / s.file) && fs::exists(fs::path(outDir) / dgl::notesPath(s.file));
        if (!contactDir.empty()) same = same && fs::exists(fs::path(contactDir) / "land-first-land.png");
        if (same) {
            std::printf("dglevels: %zu packages up to date\n", specs.size());
            return 0;
        }
    }

    std::vector<DGBytes> made;
    std::vector<dgl::PackageStats> stats;
    std::string err;
    if (!dgl::makePackages(specs, key, jobs, made, &stats, &err)) {
        std::fprintf(stderr, "dglevels: %s\n", err.c_str());
        return 1;
    }
    int failures = 0, rewritten = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (!wanted[i]) continue;
        const dgl::PackageStats& st = stats[i];
        bool changed = false, notesChanged = false;
        if (!writeIfChanged(fs::path(outDir) / specs[i].file, made[i], changed) ||
            !writeIfChanged(fs::path(outDir) / dgl::notesPath(specs[i].file), DGBytes(st.notes.begin(), st.notes.end()),
                            notesChanged)) {
            ++failures;
            std::fprintf(stderr, "dglevels: cannot write %s\n", specs[i].file.c_str());
            continue;
        }
        rewritten += changed;
        if (!only.empty())
            std::printf("%s: %d groups (%d/%d/%d by difficulty, %d one-sided, %d pairs), %zu bytes\n", specs[i].file.c_str(),
                        st.groups, st.perDifficulty[1], st.perDifficulty[2], st.perDifficulty[3], st.kindZero, st.pairs,
                        st.bytes);
    }
    if (failures) return 1;
    if (!contactDir.empty() && only.empty() && !writeContactPages(contactDir, specs, stats)) {
        std::fprintf(stderr, "dglevels: cannot write the contact pages to %s\n", contactDir.c_str());
        return 1;
    }
    if (only.empty()) {
        // How often each kind of difference comes up in the levels' pictures.
        std::map<int, std::vector<dgl::DrawnDifference>> drawn;
        for (size_t i = 0; i < specs.size(); ++i)
            if (!specs[i].zen) drawn[specs[i].number] = stats[i].drawn;
        std::vector<dgl::VarietyLine> lines = dgl::varietyPlays();
        std::string err;
        if (!dgl::measureVariety(drawn, lines, &err)) {
            std::fprintf(stderr, "dglevels: variety: %s\n", err.c_str());
            return 1;
        }
        const std::string report = dgl::varietyReport(lines, dgl::kKindShareLimit);
        bool written = false;
        writeIfChanged(fs::path(outDir) / "variety.txt", DGBytes(report.begin(), report.end()), written);
        std::printf("%s", report.c_str());
        for (const auto& l : lines)
            if (l.most > dgl::kKindShareLimit + 1e-9) {
                std::fprintf(stderr, "dglevels: %s: %s in %.0f%% of its pictures, above %.0f%%\n", l.play.c_str(),
                             l.commonest.c_str(), l.most * 100, dgl::kKindShareLimit * 100);
                return 1;
            }
    }
    bool changed = false;
    if (only.empty() && !print.empty())
        writeIfChanged(printPath, DGBytes(print.begin(), print.end()), changed);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("dglevels: %zu packages, %d rewritten, %.2f s\n", specs.size(), rewritten, secs);
    return 0;
}
