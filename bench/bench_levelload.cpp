// One picture pair from a level-package file to textures, against the
// level-load yardstick measured in the same run.
//
// OW_LEVELLOAD_ANCHOR names a folder holding the built yardstick
// (build/levelload) and its pictures (assets/pic0, pic1 in .png and .jpg),
// made as its README says. The two pictures go into one package (the picture
// and a group image of the same size), written by our package writer with the
// asset key.
//
// Each iteration loads the pair from the package and, right before or after
// (the order alternates), the yardstick's way in this process (read the
// encrypted files, decrypt, decode straight into a padded buffer, upload), so
// that drift on a busy machine hits both alike. "ours_ms" and "floor_ms" are
// the medians of a repetition, "vs_floor" their ratio. Each repetition also
// runs the yardstick's own program on the same pictures once: "anchor_ms" is
// its median of 20 loads. "paired" is the median of the ratios taken
// iteration by iteration (paired_q1, paired_q3 their quartiles), the figure
// that holds when the machine's speed drifts. BM_PackagePair*Sync parses and uploads on the
// calling thread; BM_PackagePair*Async goes through the loader thread and the
// main-thread callback as the stage does, timed from the request to the
// callback. The two take turns and never overlap: after the callback the
// loader thread is let finish its tidying (returning freed memory) before
// the floor's load starts; "tail_ms" is the median time that took.
// "ours_faults" and "floor_faults" are the median pages each touched for the
// first time (a page fault costs about as much as decoding it): the floor is
// the yardstick's warm load only when it faults none, as its own program
// (anchor_ms) does after its warm-up.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DGLevelPackage.h"
#include "OWArray.h"
#include "OWConfiguration.h"
#include "OWEncryptedTextureCache.h"
#include "OWFileUtils.h"
#include "OWRunLoop.h"
#include "bench_gl.h"
#include "bench_support/spawn.h"
#include "levelload_floor.h"

namespace {

constexpr int kIterations = 20;

// Pages touched for the first time by the whole process so far.
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

using owbench::gl;

std::string anchorDir() {
    const char* d = std::getenv("OW_LEVELLOAD_ANCHOR");
    return d ? d : "";
}

// The bundle folder with DG1.dat (PNG pair) and DG2.dat (JPEG pair).
const std::string& bundle() {
    static const std::string root = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "dg_bench_levelload").string();
        std::filesystem::create_directories(dir + "/LevelPackage/Level");
        const char* ext[2] = {"png", "jpg"};
        for (int i = 0; i < 2; ++i) {
            DGBytes files[2];
            for (int k = 0; k < 2; ++k)
                if (!dgReadFileBytes(anchorDir() + "/assets/pic" + std::to_string(k) + "." + ext[i], files[k]))
                    return std::string();
            DGPackage p;
            p.picture = {std::string("pic0.") + ext[i], files[0]};
            DGPackageGroup g{1, 0, 1, 0, {}};
            g.images.push_back({std::string("pic1.") + ext[i], files[1]});
            p.groups.push_back(g);
            if (!dgWritePackageFile(p, assetKey(), dir + "/LevelPackage/Level/DG" + std::to_string(i + 1) + ".dat")) return std::string();
        }
        return dir;
    }();
    return root;
}

// The yardstick's median total for the pair, in ms; negative when it cannot run.
double anchorMedian(const char* format) {
    std::string out;
    if (!owbench::readCommand(anchorDir() + "/build/levelload --format " + format + " --runs 20 --dir " + anchorDir() + "/assets", out))
        return -1;
    // The line "  total    median= 14.030 ...".
    double total = -1;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        if (std::sscanf(out.substr(at, end - at).c_str(), " total median=%lf", &total) == 1) break;
        total = -1;
        at = end + 1;
    }
    return total;
}

struct Stage : OWObject {
    bool done = false;
    void loaded() { done = true; }
};

void packagePair(benchmark::State& state, const char* format, bool async) {
    if (anchorDir().empty() || bundle().empty()) {
        state.SkipWithError("set OW_LEVELLOAD_ANCHOR to the built yardstick folder (build/levelload, assets/)");
        return;
    }
    if (!gl().context) {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_GL_MakeCurrent(gl().window, gl().context);
    OWAutoreleasePool pool;
    OWRunLoop::mainRunLoop();
    OWConfiguration::sharedConfiguration();
    OWFileUtils::setResourceRoot(bundle());
    const double anchor = anchorMedian(format);
    const std::string path = std::string("/LevelPackage/Level/DG") + (format[0] == 'p' ? "1" : "2") + ".dat";

    // The yardstick's key: byte i is i * 7 + 3.
    unsigned char floorKey[32];
    for (int i = 0; i < 32; ++i) floorKey[i] = static_cast<unsigned char>(i * 7 + 3);
    using Clock = std::chrono::steady_clock;
    auto floorPair = [&] {
        auto start = Clock::now();
        GLuint names[2];
        glGenTextures(2, names);
        for (int k = 0; k < 2; ++k) {
            DGBytes file, plain;
            if (!dgReadFileBytes(anchorDir() + "/assets/pic" + std::to_string(k) + "." + format + ".enc", file) ||
                !owFloorDecrypt(file, floorKey, plain) || !owFloorDecodeAndUpload(plain.data(), plain.size(), names[k]))
                state.SkipWithError("the yardstick's load failed");
        }
        glFinish();
        double t = std::chrono::duration<double>(Clock::now() - start).count();
        glDeleteTextures(2, names);
        return t;
    };

    OWEncryptedTextureCache* cache = new OWEncryptedTextureCache;
    std::vector<double> tails;  // ms from the callback to a quiet loader
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    auto oursPair = [&] {
        OWArray* hold = new OWArray(35);
        OWEncryptedTextureCache::setHoldTextureArrayProvider([hold] { return hold; });
        dgSpotLevelData record;
        auto start = Clock::now();
        if (async) {
            stage->done = false;
            cache->addEncImageAsync(path, &record, stage.get(), owCallFunc(Stage::loaded));
            while (!stage->done) OWRunLoop::mainRunLoop()->runOnce(0.0005);
        } else {
            cache->loadSpotImageAsync(path, &record, hold);
            glFinish();
        }
        const auto answered = Clock::now();
        double t = std::chrono::duration<double>(answered - start).count();
        // The loader thread's tidying after the callback (returning freed
        // memory) would otherwise run beside the floor's load or delay the
        // next request: the two take turns with the loader quiet.
        if (async) {
            cache->waitForIdleLoader();
            tails.push_back(std::chrono::duration<double, std::milli>(Clock::now() - answered).count());
        }
        if (hold->count() != 2) state.SkipWithError("the pair did not load");
        hold->release();
        cache->removeAllTextures();
        OWAutoreleasePool::drainCurrent();
        return t;
    };

    // One untimed turn of each first: the loader thread and its GL context
    // are made once in the game's life, and the first decode of each kind
    // pages its buffers in.
    floorPair();
    oursPair();
    std::vector<double> ours, floors, ratios, oursFaults, floorFaults;
    bool floorFirst = false;
    for (auto _ : state) {
        floorFirst = !floorFirst;
        long f0 = minorFaults();
        double f = floorFirst ? floorPair() : 0;
        long f1 = minorFaults();
        double o = oursPair();
        long f2 = minorFaults();
        if (!floorFirst) f = floorPair();
        long f3 = minorFaults();
        oursFaults.push_back(static_cast<double>(f2 - f1));
        floorFaults.push_back(static_cast<double>(floorFirst ? f1 - f0 : f3 - f2));
        state.SetIterationTime(o);
        ours.push_back(o * 1e3);
        floors.push_back(f * 1e3);
        if (f > 0) ratios.push_back(o / f);
    }
    cache->waitForLoaders();
    cache->release();
    OWEncryptedTextureCache::setHoldTextureArrayProvider(nullptr);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    const double o = median(ours), f = median(floors);
    state.counters["ours_ms"] = o;
    state.counters["floor_ms"] = f;
    state.counters["vs_floor"] = f > 0 ? o / f : 0;
    // The ratio taken per iteration (each load beside its own floor load),
    // its median and its quartiles.
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    state.counters["paired"] = n ? ratios[n / 2] : 0;
    state.counters["paired_q1"] = n ? ratios[n / 4] : 0;
    state.counters["paired_q3"] = n ? ratios[(3 * n) / 4] : 0;
    state.counters["anchor_ms"] = anchor;
    if (async) state.counters["tail_ms"] = median(tails);
    state.counters["ours_faults"] = median(oursFaults);
    state.counters["floor_faults"] = median(floorFaults);
}

void BM_PackagePairPNGSync(benchmark::State& s) { packagePair(s, "png", false); }
void BM_PackagePairJPEGSync(benchmark::State& s) { packagePair(s, "jpg", false); }
void BM_PackagePairPNGAsync(benchmark::State& s) { packagePair(s, "png", true); }
void BM_PackagePairJPEGAsync(benchmark::State& s) { packagePair(s, "jpg", true); }

} // namespace

BENCHMARK(BM_PackagePairPNGSync)->UseManualTime()->Iterations(kIterations)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePairJPEGSync)->UseManualTime()->Iterations(kIterations)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePairPNGAsync)->UseManualTime()->Iterations(kIterations)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackagePairJPEGAsync)->UseManualTime()->Iterations(kIterations)->Repetitions(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
