// The stage's frame in each play type against its floor, and a find's
// profile save, in the launched game.
//
// - StageFrame/<play type>: the stage's first picture in play at 1024 x 768
//   (both pictures, the frame, the HUD, the leaves open, a find burst started
//   every second), one frame of 1/60 s at a time: the scheduler's tick, the
//   draw, the present and one pixel read back. The clock stands still (the
//   stage's timer is stopped, so a timed mode stays in play for the whole
//   measurement); Boss is measured past its intro's Continue, and Race is
//   the two-player race through the scripted game service, its opponent
//   quiet so the first picture stays in play. The floor is
//   the same frames drawn with raw GL ES 1.1: the frames' own triangles,
//   recorded from their GL calls (bench_support/gl_capture) over one burst's
//   second and drawn again in the stage's turn, with their own textures,
//   colours and blend states, in each frame's order, one draw call per run
//   of one texture and blend state. Each iteration draws a block of
//   stage frames and a block of floor frames, in turn first; "stage_fps" and
//   "floor_fps" are medians of a repetition, "paired" the median of the
//   per-iteration ratios (stage over floor fps, at least 0.9 is the goal),
//   "paired_q1"/"paired_q3" its quartiles, "draws", "runs" the first
//   recorded frame's draw calls and the floor's, "fill" the pixels covered
//   over the window's (mean over the second, "fill_min"/"fill_max"),
//   "stage_cpu_ms"/"floor_cpu_ms" the main thread's CPU time a frame
//   (medians; the rest of a frame is the GL driver's own threads),
//   "in_play" 1 when the picture was still in play at the end.
// - FindSave: what a find costs the main thread in saving: the lifetime
//   count set in the profile and the profile saved (archive, encryption,
//   the temporary file flushed and renamed, the folder flushed). The
//   "frameShare" counter is that time over one frame at 60 fps.
//
// Run headless in a Release build, on two cores:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null taskset -c 0,1 ./bench_stage
//
// `bench_stage --look DIR [--device tablet|phone|phone-hd]` measures nothing:
// it opens each play type as the benchmark does and writes the measured
// frame to DIR/<device>-<play type>.png, and its draw calls, other GL calls
// and the nodes visited to DIR/<device>-<play type>.txt, to see what the
// frame draws and compare frames before and after a change.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "EAGLView.h"
#include "OWObject.h"
#include "bench_support/art.h"
#include "bench_support/frame_look.h"
#include "bench_support/gl_capture.h"
#include "bench_support/stage_game.h"

namespace {

constexpr int kFramesPerBlock = 15;
constexpr int kBurstFrames = 60;  // a find burst every second

OWDeviceKind gDevice = OWDeviceKind::Tablet;

owbench::StageGame& game() {
    static owbench::StageGame* g = [] {
        auto* made = new owbench::StageGame;  // lives until the process ends
        made->launch(gDevice);
        return made;
    }();
    return *g;
}

// The race has no play type of its own: it is opened through the game service.
constexpr int32_t kRace = -1;

struct PlayType {
    const char* name;
    int32_t type, level;
};
const PlayType kTypes[] = {
    {"Classic", kDGPlayTypeClassic, 3}, {"Zen", kDGPlayTypeZen, 1},     {"TimeBomb", kDGPlayTypeTimeBomb, 0},
    {"TimeSpot", kDGPlayTypeTimeSpot, 0}, {"Boss", kDGPlayTypeBoss, 1}, {"Endless", kDGPlayTypeEndless, 1},
    {"Race", kRace, 0},
};

bool inPlay(owbench::StageGame& g, int32_t playType) { return playType == kRace ? g.raceInPlay() : g.inPlay(); }

// Opens the play type and brings it to the measured frame: the clock stopped
// (the picture stays in play however long the run), the leaves away, a find
// burst started. False when it did not reach play.
bool prepare(owbench::StageGame& g, int32_t playType, int32_t level) {
    if (!(playType == kRace ? g.openRace() : g.openStage(level, playType))) {
        DGSpotStageLayer* st = g.runningStage();
        std::fprintf(stderr, "bench_stage: the stage is %s (status %d, frozen %d, tutorial %d)\n", st ? "made" : "not made",
                     st ? st->stageStatus() : -1, st ? st->isFrozen() : -1, st ? st->isTutorialDisplay() : -1);
        return false;
    }
    g.stage->unschedule(owSelector(DGSpotStageLayer::updateTimer));
    g.stage->unschedule(owSelector(DGSpotStageLayer::checkTimeSpotDifficultImage));  // Time Spot's 12 s a picture
    for (int i = 0; i < 90; ++i) g.frame();  // the leaves away
    g.burst();
    g.frame();
    return true;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void stageFrame(benchmark::State& state, int32_t playType, int32_t level) {
    owbench::StageGame& g = game();
    if (!g.launched) {
        state.SkipWithError("the game did not launch");
        return;
    }
    OWAutoreleasePool pool;
    if (!prepare(g, playType, level)) {
        state.SkipWithError("the stage did not reach play");
        return;
    }
    // The floor: every frame of one burst's second recorded, to be drawn
    // again in the same turn as the stage's frames (a burst every
    // kBurstFrames stage frames), so that it draws what the stage draws at
    // each moment of the burst.
    std::vector<owbench::FloorFrame> cycle;
    cycle.reserve(kBurstFrames);
    int n = 0, draws = 0, runs = 0;
    double fill = 0, fillMin = 1e9, fillMax = 0;
    for (int k = 0; k < kBurstFrames; ++k) {
        if (++n % kBurstFrames == 0) g.burst();
        owbench::beginCapture();
        g.frame();
        const owbench::CapturedFrame captured = owbench::endCapture();
        cycle.emplace_back(captured);
        const double f =
            captured.width > 0 ? captured.coveredPixels / (double(captured.width) * captured.height) : 0;
        fill += f / kBurstFrames;
        fillMin = std::min(fillMin, f), fillMax = std::max(fillMax, f);
        if (k == 0) draws = captured.draws, runs = static_cast<int>(captured.batches.size());
    }
    EAGLView* view = OWDirector::currentDirector()->openGLView();
    uint8_t probe[4];
    int blockStart = n;  // the stage's frame count when this iteration's stage block starts
    using Clock = std::chrono::steady_clock;
    std::vector<double> stageCpu, floorCpu;  // the main thread's CPU time a frame, ms
    auto block = [&](bool stage) {
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        for (int i = 0; i < kFramesPerBlock; ++i) {
            if (stage) {
                if (++n % kBurstFrames == 0) g.burst();
                g.frame();
            } else {
                // Stage frame blockStart + i + 1 is recorded frame (blockStart + i) % kBurstFrames.
                cycle[static_cast<std::size_t>((blockStart + i) % kBurstFrames)].draw();
                if (view) view->swapBuffers();
                glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (stage ? stageCpu : floorCpu).push_back((threadCpuMs() - cpuStart) / kFramesPerBlock);
        return kFramesPerBlock / seconds;
    };
    std::vector<double> stages, floors, ratios;
    bool floorFirst = false;
    for (auto _ : state) {
        floorFirst = !floorFirst;
        blockStart = n;
        double f = floorFirst ? block(false) : 0;
        const double st = block(true);
        if (!floorFirst) f = block(false);
        state.SetIterationTime(kFramesPerBlock / st);
        stages.push_back(st);
        floors.push_back(f);
        if (f > 0) ratios.push_back(st / f);
        OWAutoreleasePool::drainCurrent();
    }
    benchmark::DoNotOptimize(probe);
    std::sort(ratios.begin(), ratios.end());
    const std::size_t r = ratios.size();
    // 1 when the picture was still in play at the end (nothing ended it).
    state.counters["in_play"] = inPlay(g, playType) ? 1 : 0;
    state.counters["stage_fps"] = median(stages);
    state.counters["floor_fps"] = median(floors);
    state.counters["paired"] = r ? ratios[r / 2] : 0;
    state.counters["paired_q1"] = r ? ratios[r / 4] : 0;
    state.counters["paired_q3"] = r ? ratios[(3 * r) / 4] : 0;
    state.counters["stage_cpu_ms"] = median(stageCpu);
    state.counters["floor_cpu_ms"] = median(floorCpu);
    state.counters["draws"] = draws;
    state.counters["runs"] = runs;
    state.counters["fill"] = fill;
    state.counters["fill_min"] = fillMin;
    state.counters["fill_max"] = fillMax;
}

// A find's save on the main thread.
void BM_FindSave(benchmark::State& state) {
    owbench::StageGame& g = game();
    DGUserProfileDoc* doc = g.launched ? g.delegate->profileDoc() : nullptr;
    if (!doc || !doc->data()) {
        state.SkipWithError("no profile");
        return;
    }
    int32_t count = doc->data()->spotDifferencesCount();
    for (auto _ : state) {
        doc->data()->setSpotDifferencesCount(++count);
        if (!doc->saveData()) state.SkipWithError("the save failed");
    }
    state.counters["frameShare"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each play type in turn; within each, the stage and its floor alternate.
void registerAll() {
    for (const PlayType& t : kTypes)
        benchmark::RegisterBenchmark((std::string("StageFrame/") + t.name).c_str(),
                                     [t](benchmark::State& s) { stageFrame(s, t.type, t.level); })
            ->UseManualTime()
            ->Iterations(12)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FindSave", &BM_FindSave)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}

// The look: each play type's measured frame written out (see the top).
int look(const std::string& dir) {
    const std::string device = UIDevice::nameOfDeviceKind(gDevice);
    owbench::StageGame& g = game();
    if (!g.launched) {
        std::fprintf(stderr, "bench_stage: the game did not launch\n");
        return 1;
    }
    int failed = 0;
    for (const PlayType& t : kTypes) {
        OWAutoreleasePool pool;
        const std::string base = dir + "/" + device + "-" + t.name;
        if (!prepare(g, t.type, t.level)) {
            std::fprintf(stderr, "bench_stage: %s did not reach play\n", t.name);
            ++failed;
            continue;
        }
        owbench::beginCapture();
        g.frame();
        const owbench::CapturedFrame captured = owbench::endCapture();
        FILE* out = std::fopen((base + ".txt").c_str(), "w");
        if (!out || !owbench::writeFramePNG(base + ".png")) {
            std::fprintf(stderr, "bench_stage: cannot write %s\n", base.c_str());
            if (out) std::fclose(out);
            return 1;
        }
        owbench::listDraws(captured, out);
        std::fprintf(out, "nodes:\n");
        owbench::listNodes(OWDirector::currentDirector()->runningScene(), out);
        std::fclose(out);
        std::printf("%s: %d draws, %s\n", base.c_str(), captured.draws, inPlay(g, t.type) ? "in play" : "NOT IN PLAY");
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("OW_RESOURCE_ROOT", DG_BUNDLE_DIR, 0);
    owbench::requireArt();
    std::string lookDir;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--look") == 0 && hasValue) {
            lookDir = argv[i + 1];
        } else if (std::strcmp(argv[i], "--device") == 0 && hasValue) {
            const auto kind = UIDevice::deviceKindFromName(argv[i + 1]);
            if (!kind) {
                std::fprintf(stderr, "bench_stage: --device %s\n", UIDevice::deviceKindNames());
                return 2;
            }
            gDevice = *kind;
        } else {
            continue;
        }
        std::memmove(argv + i, argv + i + 2, sizeof(char*) * static_cast<std::size_t>(argc - i - 1));
        argc -= 2;
        --i;
    }
    if (!lookDir.empty()) {
        const int status = look(lookDir);
        _exit(status);
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    _exit(0);  // the game's threads and audio are not torn down
}
