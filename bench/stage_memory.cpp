// Resident memory of the game with a stage in play: launches the game on a
// device, goes from the menu to the first land, opens a Classic level (level 1 opens on the tutorial with a fresh
// player, which is paged through), keeps its first picture in play for
// FRAMES frames of 1/60 s with a find burst every second, and prints the
// resident set at the end and the process's peak, in kB:
//   stage_memory [--device tablet|phone|phone-hd] [--level N] [--frames N]
//   -> "resident_kb=... peak_kb=... in_play=1"
// Run headless: LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <algorithm>
#include <vector>

#include "OWImage.h"
#include "bench_support/art.h"
#include "bench_support/stage_game.h"

namespace {

// VmRSS and VmHWM of this process, in kB.
void residentAndPeak(long& resident, long& peak) {
    resident = peak = -1;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "VmRSS: %ld kB", &resident);
        std::sscanf(line, "VmHWM: %ld kB", &peak);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    OWDeviceKind device = OWDeviceKind::Tablet;
    int level = 1;
    long frames = 600;
    std::string png;  // the last frame written there, when given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name == "tablet") device = OWDeviceKind::Tablet;
            else if (name == "phone") device = OWDeviceKind::Phone;
            else if (name == "phone-hd") device = OWDeviceKind::PhoneHD;
            else {
                std::fprintf(stderr, "stage_memory: unknown device %s\n", name.c_str());
                return 2;
            }
        } else if (arg == "--level" && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else if (arg == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (arg == "--frames" && i + 1 < argc) {
            frames = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: stage_memory [--device tablet|phone|phone-hd] [--level N] [--frames N] [--png FILE]\n");
            return 2;
        }
    }
    owbench::requireArt();
    OWAutoreleasePool pool;
    owbench::StageGame game;
    if (!game.launch(device)) {
        std::fprintf(stderr, "stage_memory: the game did not launch\n");
        return 1;
    }
    long phaseResident = 0, phasePeak = 0;
    const bool trace = std::getenv("STAGE_MEMORY_TRACE") != nullptr;
    const bool trimEach = std::getenv("STAGE_MEMORY_TRIM_EACH") != nullptr;
    long frameNo = 0, lastPeak = 0;
    game.afterFrame = [&] {
        ++frameNo;
        if (trimEach) {
            const auto t0 = std::chrono::steady_clock::now();
            malloc_trim(0);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (trace && frameNo % 30 == 0) std::printf("  trim %.3f ms\n", ms);
        }
        if (!trace) return;
        long r = 0, p = 0;
        residentAndPeak(r, p);
        if (p > lastPeak + 1024) {
            std::printf("  frame %ld resident_kb=%ld peak_kb=%ld\n", frameNo, r, p);
            std::fflush(stdout);
            if (std::getenv("STAGE_MEMORY_TEXTURES")) OWTextureCache::sharedTextureCache()->dumpCachedTextureInfo();
        }
        lastPeak = p;
    };
    auto phase = [&](const char* name) {
        if (!trace) return;
        residentAndPeak(phaseResident, phasePeak);
        std::printf("%s resident_kb=%ld peak_kb=%ld\n", name, phaseResident, phasePeak);
        std::fflush(stdout);
        OWTextureCache::sharedTextureCache()->dumpCachedTextureInfo();
    };
    phase("launched");
    // The menu's first second, as a player sees it before choosing.
    for (int i = 0; i < 60; ++i) game.frame();
    phase("menu");
    // The land, as a player goes from the menu to a level.
    if (OWScene* land = DGSceneRegistry::makeScene(kDGSceneFirstLand, DGSceneArgs{})) {
        OWDirector::currentDirector()->replaceScene(land);
        for (int i = 0; i < 60; ++i) game.frame();
    }
    phase("land");
    if (!game.openStage(level, kDGPlayTypeClassic)) {
        std::fprintf(stderr, "stage_memory: the stage did not reach play\n");
        return 1;
    }
    phase("in_play");
    for (long i = 0; i < frames; ++i) {
        if (i % 60 == 0) game.burst();
        game.frame();
        OWAutoreleasePool::drainCurrent();
    }
    if (!png.empty()) {
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        const int w = view[2], h = view[3];
        std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4), top(px.size()), file;
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(px.begin() + (h - 1 - y) * row, row, top.begin() + y * row);
        for (std::size_t i = 3; i < top.size(); i += 4) top[i] = 255;
        if (FILE* f = owEncodeStraightPNG(top.data(), w, h, row, file) ? std::fopen(png.c_str(), "wb") : nullptr) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
    }
    long resident = 0, peak = 0;
    residentAndPeak(resident, peak);
    std::printf("resident_kb=%ld peak_kb=%ld in_play=%d\n", resident, peak, game.inPlay() ? 1 : 0);
    // Where the resident set lies: anonymous and file pages, the
    // allocator's blocks in use and free.
    const struct mallinfo2 m = mallinfo2();
    long anon = -1, file = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "RssAnon: %ld kB", &anon);
            std::sscanf(line, "RssFile: %ld kB", &file);
        }
        std::fclose(f);
    }
    std::printf("anon_kb=%ld file_kb=%ld malloc_in_use_kb=%zu malloc_free_kb=%zu malloc_mmapped_kb=%zu\n", anon, file,
                m.uordblks / 1024, m.fordblks / 1024, m.hblkhd / 1024);
    if (std::getenv("STAGE_MEMORY_TRIM")) {
        malloc_trim(0);
        residentAndPeak(resident, peak);
        std::printf("after_trim resident_kb=%ld\n", resident);
    }
    std::fflush(stdout);
    std::_Exit(0);  // the game's threads and audio are not torn down
}
