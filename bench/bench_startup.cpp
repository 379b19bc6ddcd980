// Start-up: from exec to the main menu's first presented frame, against the
// start-up floor (a window, a GL ES 1.1 context and one frame, the
// performance yardstick's program) in the same iterations, one after the
// other in turn. Each iteration starts both programs afresh; a program ends
// right after its first frame (the game with --exit-after-first-frame), so the
// time is exec to first frame. "ours_ms" and "floor_ms" are the medians of a
// repetition, "vs_floor" their ratio, and "paired" the median of the
// iterations' own ratios (each launch against the floor's launch beside it,
// so that drift in the machine's load hits both alike).
//
// Run headless in a Release build, on all cores and on two:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ./bench_startup
//   taskset -c 0,1 ./bench_startup      (children keep the affinity)
// OW_STARTUP_ANCHOR may name the yardstick's own built startup program; it
// then runs in the same iterations too ("anchor_ms").
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/art.h"
#include "bench_support/spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path benchDir() {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    exe[n] = 0;
    return fs::path(exe).parent_path();
}

// Runs the program with its arguments, stdout and stderr to /dev/null;
// answers its wall time in ms, or a negative number when it failed.
double runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    owbench::ChildAttributes attributes;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &files, &attributes.attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void firstFrame(benchmark::State& state, const char* device) {
    const fs::path dir = benchDir();
    const std::string game = (dir.parent_path() / "Classes" / "dapplegrove").string();
    // The game starts on the bundle beside the build's programs.
    owbench::requireArt(std::getenv("OW_RESOURCE_ROOT") ? std::string() : (dir.parent_path() / "resources").string());
    const std::string floorProgram = (dir / "startup_floor").string();
    const char* anchorEnv = std::getenv("OW_STARTUP_ANCHOR");
    const std::string anchor = anchorEnv ? anchorEnv : "";
    // The game's profile and settings live in a home of their own, made by
    // the first launch; every measured launch is a later one.
    const fs::path home = fs::temp_directory_path() / ("dg-bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    const std::vector<std::string> ours = {game, "--device", device, "--exit-after-first-frame"};
    if (runOnce(ours) < 0 || runOnce({floorProgram}) < 0) {
        state.SkipWithError("the game or the floor program did not run (build both; set SDL_VIDEODRIVER=offscreen)");
        return;
    }
    std::vector<double> o, f, a, r;
    bool floorFirst = false;
    for (auto _ : state) {
        floorFirst = !floorFirst;
        double fl = floorFirst ? runOnce({floorProgram}) : 0;
        const double us = runOnce(ours);
        if (!floorFirst) fl = runOnce({floorProgram});
        if (!anchor.empty()) a.push_back(runOnce({anchor}));
        if (us < 0 || fl < 0) {
            state.SkipWithError("a launch failed");
            break;
        }
        state.SetIterationTime(us / 1e3);
        o.push_back(us);
        f.push_back(fl);
        r.push_back(us / fl);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    const double om = median(o), fm = median(f);
    state.counters["ours_ms"] = om;
    state.counters["floor_ms"] = fm;
    state.counters["vs_floor"] = fm > 0 ? om / fm : 0;
    state.counters["paired"] = median(r);
    if (!a.empty()) state.counters["anchor_ms"] = median(a);
}

void BM_FirstMenuFrameTablet(benchmark::State& s) { firstFrame(s, "tablet"); }
void BM_FirstMenuFramePhoneHD(benchmark::State& s) { firstFrame(s, "phone-hd"); }

}  // namespace

BENCHMARK(BM_FirstMenuFrameTablet)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstMenuFramePhoneHD)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
