/*
 * Keeps a table of makers keyed by "kind/maker" and drives them over a manifest. generateBundle
 * has a pool of threads pull non-frame entries through a shared atomic counter and run each
 * entry's maker. Each thread writes the entry's main bytes and extra files into the bundle folder.
 * Under one mutex, it records which entry made each file, along with sounds and pictures for the
 * contact pages. After all threads join, and only if no entry failed, it sweeps stale files from a
 * folder it marked, rewrites the ".dgbundle" index and draws contact pages. findMaker registers
 * the built-in makers on first use.
 */
#include "Generator.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "ArtStyle.h"
#include "Drawing.h"
#include "Fonts.h"
#include "Music.h"
#include "Particles.h"
#include "Sounds.h"
#include "Strings.h"

namespace fs = std::filesystem;

namespace dgb {

namespace {

// The map is built on first call, so registerMaker works no matter when it is first reached.
std::map<std::string, Maker>& makers() {
    static std::map<std::string, Maker> m;
    return m;
}

// Averages the channels of each frame into one mono sample: the stereo frame (0.5, -0.1) gives
// 0.2. Integer division drops a trailing partial frame.
SoundView viewOf(const std::string& name, const Buffer& interleaved, int channels, int rate) {
    SoundView v{name, {}, rate, channels};
    v.mono.resize(interleaved.size() / channels);
    for (std::size_t i = 0; i < v.mono.size(); ++i) {
        float s = 0;
        for (int c = 0; c < channels; ++c) s += interleaved[i * channels + c];
        v.mono[i] = s / channels;
    }
    return v;
}

// A file taken as it is: from the repository (relative path) or from an
// installed Debian package's share folder.
bool copyMaker(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    std::string from = e.arg("from");
    if (from.empty()) return fail(error, "copy needs from=");
    fs::path p;
    // Absolute sources are limited to /usr/share/ with no "/../" step. Relative ones must pass
    // isSafeBundlePath and are read from the repository root.
    if (from.front() == '/') {
        if (from.rfind("/usr/share/", 0) != 0 || from.find("/../") != std::string::npos)
            return fail(error, "copy from outside the repository and /usr/share: " + from);
        p = from;
    } else {
        if (!isSafeBundlePath(from)) return fail(error, "bad copy path " + from);
        p = fs::path(o.sourceRoot) / from;
    }
    if (!readFile(p.string(), out.bytes)) return fail(error, "cannot read " + p.string());
    return true;
}

// A file made by another build step (tools/levels makes the level packages):
// from= is relative to the folder given with --generated.
bool generatedMaker(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    std::string from = e.arg("from");
    if (o.generatedDir.empty()) return fail(error, "no --generated folder");
    // An empty or climbing from= fails this check.
    if (!isSafeBundlePath(from)) return fail(error, "bad generated path " + from);
    fs::path p = fs::path(o.generatedDir) / from;
    if (!readFile(p.string(), out.bytes)) return fail(error, "cannot read " + p.string());
    return true;
}

bool soundMaker(const Entry& e, const GenOptions&, Made& out, std::string* error) {
    int rate = static_cast<int>(e.num("rate", 22050));
    if (rate < 8000 || rate > 48000) return fail(error, "rate out of 8000..48000");
    Buffer b;
    // The recipe is named by the entry's maker and seeded by a hash of the entry's name. Sounds
    // are encoded as one channel; the music below uses two.
    if (!renderSound(e.maker, rate, hashName(e.name), b)) return fail(error, "no sound recipe \"" + e.maker + "\"");
    out.bytes = encodePcm16(containerFor(e.name), b, 1, rate);
    if (out.bytes.empty()) return fail(error, "cannot encode");
    out.sounds.push_back(viewOf(e.name, b, 1, rate));
    return true;
}

bool musicMaker(const Entry& e, const GenOptions&, Made& out, std::string* error) {
    int rate = static_cast<int>(e.num("rate", 22050));
    if (rate < 8000 || rate > 48000) return fail(error, "rate out of 8000..48000");
    PieceSpec spec;
    if (!pieceFromEntry(e, spec, error)) return false;
    Buffer b = composePiece(spec, rate, hashName(e.name));
    out.bytes = encodePcm16(containerFor(e.name), b, 2, rate);
    if (out.bytes.empty()) return fail(error, "cannot encode");
    out.sounds.push_back(viewOf(e.name, b, 2, rate));
    return true;
}

bool stringsMaker(const Entry& e, const GenOptions& o, Made& out, std::string* error) {
    std::string tablePath = e.arg("table");
    if (!isSafeBundlePath(tablePath)) return fail(error, "strings need table=<repository path>");
    std::vector<std::string> langs;
    std::string all = e.arg("langs");
    // Splits langs= on commas and drops empty pieces: "en,,de," gives en and de. Because no empty
    // piece is kept, a missing lang= never matches.
    for (std::size_t s = 0; s <= all.size();) {
        std::size_t c = all.find(',', s);
        std::string l = all.substr(s, c == std::string::npos ? std::string::npos : c - s);
        if (!l.empty()) langs.push_back(l);
        if (c == std::string::npos) break;
        s = c + 1;
    }
    std::string lang = e.arg("lang");
    if (std::find(langs.begin(), langs.end(), lang) == langs.end()) return fail(error, "lang= is not among langs=");
    Bytes text;
    if (!readFile((fs::path(o.sourceRoot) / tablePath).string(), text, kMaxStringTableBytes))
        return fail(error, "cannot read " + tablePath);
    std::string err;
    auto table = parseStringTable(std::string(text.begin(), text.end()), langs, &err);
    if (!table) return fail(error, tablePath + " " + err);
    std::string file = stringsFileText(*table, lang);
    out.bytes.assign(file.begin(), file.end());
    return true;
}

bool particleMaker(const Entry& e, const GenOptions&, Made& out, std::string* error) {
    std::string effect = e.arg("effect", e.name);
    out.bytes = particleDescription(effect, error);
    // An empty description is the failure signal.
    if (out.bytes.empty()) return false;
    return true;
}

void registerBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* k : {"font/copy", "licence/copy", "image/copy", "levelpackage/copy"}) registerMaker(k, copyMaker);
        registerMaker("levelpackage/generated", generatedMaker);
        registerMaker("sound/*", soundMaker);
        registerMaker("music/compose", musicMaker);
        registerMaker("strings/table", stringsMaker);
        registerMaker("particle/effect", particleMaker);
        registerMaker("bmfont/owbmfont", makeBitmapFont);
        registerMaker("image/draw", makeDrawnImage);
        registerMaker("sheet/pack", makeSheet);
        registerArtDrawings();
        registerStageArtDrawings();
        registerSideModeArtDrawings();
    });
}

}  // namespace

// A second registration under the same key replaces the first.
void registerMaker(const std::string& key, Maker m) { makers()[key] = std::move(m); }

const Maker* findMaker(const Entry& e) {
    registerBuiltins();
    auto& all = makers();
    if (auto it = all.find(e.kind + "/" + e.maker); it != all.end()) return &it->second;
    if (auto it = all.find(e.kind + "/*"); it != all.end()) return &it->second;
    return nullptr;
}

namespace {

// Labels in reading order: runs of digits compare by their value, so
// "Run2" comes before "Run10".
bool naturalLess(const std::string& a, const std::string& b) {
    // Leading zeros are skipped, and a longer digit run is the larger number; runs of equal length
    // compare digit by digit. "Run2" against "Run10" compares runs of length 1 and 2, so it is
    // less, while "a07" and "a7" compare equal.
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t i0 = i, j0 = j;
            while (i0 < a.size() && a[i0] == '0') ++i0;
            while (j0 < b.size() && b[j0] == '0') ++j0;
            std::size_t i1 = i0, j1 = j0;
            while (i1 < a.size() && digit(a[i1])) ++i1;
            while (j1 < b.size() && digit(b[j1])) ++j1;
            if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0;
            if (int c = a.compare(i0, i1 - i0, b, j0, j1 - j0)) return c < 0;
            i = i1;
            j = j1;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one label is a prefix of the other, the one with less left over comes first: "ab"
    // before "abc".
    return a.size() - i < b.size() - j;
}

}  // namespace

GenReport generateBundle(const Manifest& m, const GenOptions& options) {
    registerBuiltins();
    // A copy, so the manifest pointer can be set for the makers without touching the caller's
    // options.
    GenOptions opt = options;
    opt.manifest = &m;
    GenReport report;
    std::error_code ec;
    fs::create_directories(opt.outDir, ec);
    // The bundle folder carries a mark, so that stale files are only ever
    // swept from a folder this generator made.
    const std::string mark = (fs::path(opt.outDir) / ".dgbundle").string();
    // The folder counts as this generator's only when it already bears the mark or is empty.
    bool ours = fs::exists(mark, ec) || fs::is_empty(opt.outDir, ec);
    if (ours && !fs::exists(mark, ec)) writeIfChanged(mark, Bytes{});

    std::vector<const Entry*> files;
    for (const Entry& e : m.entries) {
        // Frames are not made on their own; only their sheet reference is checked here.
        if (e.kind != "frame") {
            files.push_back(&e);
        } else if (const Entry* sheet = m.find(e.sheet); !sheet || sheet->kind != "sheet") {
            // Frames live inside their sheet's files: a frame needs its sheet.
            report.errors.push_back(e.name + " (manifest line " + std::to_string(e.line) + "): no sheet \"" + e.sheet + "\"");
        }
    }

    std::mutex lock;
    std::map<std::string, std::string> index;   // file -> entry
    std::vector<SoundView> sounds;
    std::map<std::string, std::vector<PictureView>> pages;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each thread takes the next index from the atomic counter, so every entry is taken once,
        // without holding the lock.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const Entry& e = *files[i];
            Made made;
            std::string err;
            const Maker* mk = findMaker(e);
            bool ok = mk && (*mk)(e, opt, made, &err);
            // A missing maker leaves ok false and sets the error text.
            if (!mk) err = "no maker \"" + e.maker + "\" for kind " + e.kind;
            bool changed = false;
            // The main bytes go first, under the entry's own name, so one loop writes them and
            // every extra file alike.
            made.extra.emplace(made.extra.begin(), e.name, std::move(made.bytes));
            std::size_t rewritten = 0;
            for (const auto& [name, bytes] : made.extra) {
                // After the first failure, no further files of the entry are written.
                if (!ok) break;
                if (!isSafeBundlePath(name)) {
                    ok = false;
                    err = "bad file name " + name;
                } else if (!writeIfChanged((fs::path(opt.outDir) / name).string(), bytes, &changed)) {
                    ok = false;
                    err = "cannot write " + name;
                }
                rewritten += changed;
            }
            // Everything below touches state shared by the threads: the index, the report, the
            // sounds and the pages.
            std::lock_guard<std::mutex> g(lock);
            for (const auto& [name, bytes] : made.extra) {
                // Names are claimed even for failed entries. The first entry to claim a file keeps
                // it, and a later entry making the same file gets the error.
                auto [it, fresh] = index.emplace(name, e.name);
                if (!fresh && ok) {
                    ok = false;
                    err = name + " is also made by " + it->second;
                }
            }
            if (!ok) {
                report.errors.push_back(e.name + " (manifest line " + std::to_string(e.line) + "): " + err);
                continue;
            }
            report.files += made.extra.size();
            report.rewritten += rewritten;
            for (auto& s : made.sounds) sounds.push_back(std::move(s));
            for (auto& p : made.pictures) pages[made.page].push_back(std::move(p));
        }
    };
    std::vector<std::thread> pool;
    // jobs = 0 counts as 1. The calling thread is one of the workers, so n - 1 threads are
    // started.
    unsigned n = std::max(1u, opt.jobs);
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();

    // Sweep files that no manifest entry makes any more.
    if (ours && report.errors.empty()) {
        // Sweeping only after an error-free run means a failing run deletes nothing. Files are
        // matched by their path relative to the folder with '/' separators, as the index stores
        // them.
        std::set<std::string> wanted = {".dgbundle"};
        for (const auto& [name, entry] : index) wanted.insert(name);
        std::vector<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(opt.outDir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file()) continue;
            std::string rel = fs::relative(it->path(), opt.outDir, ec).generic_string();
            if (!wanted.count(rel)) stale.push_back(it->path());
        }
        // Removal waits until the walk is done so that the directory iterator isn't disturbed.
        for (const auto& p : stale)
            if (fs::remove(p, ec)) ++report.removed;
    }

    if (report.errors.empty()) {
        std::string text;
        for (const auto& [name, entry] : index) text += name + "\t" + entry + "\n";
        // The mark doubles as the index, with lines in file-name order from the map.
        writeIfChanged(mark, Bytes(text.begin(), text.end()));
    }

    if (!opt.contactDir.empty() && report.errors.empty()) {
        // Particle textures are drawn inside the descriptions: show them on a page of their own.
        for (const std::string& t : particleTextures()) pages["particle-textures"].push_back({t, drawParticleTexture(t)});
        // Sounds sort by name and each page's pictures in natural order, so the contact pages
        // don't depend on which thread finished first.
        std::sort(sounds.begin(), sounds.end(), [](const SoundView& a, const SoundView& b) { return a.name < b.name; });
        writeIfChanged((fs::path(opt.contactDir) / "sounds.png").string(), soundContactPage(sounds));
        for (auto& [page, pics] : pages) {
            std::sort(pics.begin(), pics.end(), [](const PictureView& a, const PictureView& b) { return naturalLess(a.label, b.label); });
            writeIfChanged((fs::path(opt.contactDir) / (page + ".png")).string(), pictureContactPage(page, pics));
        }
    }
    // Threads append errors in any order; sorting makes the report stable.
    std::sort(report.errors.begin(), report.errors.end());
    return report;
}

std::map<std::string, std::string> readBundleIndex(const std::string& outDir) {
    Bytes text;
    // A missing, unreadable or oversized index gives an empty map.
    if (!readFile((fs::path(outDir) / ".dgbundle").string(), text, kMaxIndexBytes)) return {};
    return parseBundleIndex(std::string(text.begin(), text.end()));
}

}  // namespace dgb
