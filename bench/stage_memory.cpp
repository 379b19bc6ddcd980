// Resident memory of the game on its way into play: launches the game on a
// device and goes as a player goes, each scene change a 1 s fade like the
// game's own (--fade 0: at once):
//   land  (default) menu -> first land -> Classic level N in play
//   menu            menu -> Classic level N in play, the land skipped
//   race            menu -> two-player menu -> a race against the scripted
//                   opponent in play
//   invite          the same race, its match started while the main menu
//                   shows (an invitation accepted there)
//   zen             menu -> Zen and Boss menu -> Zen picture N in play
// Level 1 opens on the tutorial with a fresh player, which is paged through.
// The level is kept in play for FRAMES frames of 1/60 s with a find burst
// every second. Prints one line per stretch of the way, each with the
// resident set at its end and the highest resident set during it (the
// kernel's peak is reset at each stretch's start), in kB, then the whole
// run's figures:
//   stage_memory [--device tablet|phone|phone-hd] [--level N] [--frames N]
//                [--from land|menu|race|invite|zen] [--fade SECONDS] [--png FILE]
//   -> "phase=menu resident_kb=... peak_kb=..." ...
//      "resident_kb=... peak_kb=... in_play=1"
// Run headless: LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DGScriptedGameService.h"
#include "GameKitHelper.h"
#include "OWImage.h"
#include "OWTransition.h"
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

// Starts the kernel's peak again from the present resident set; false when
// the kernel does not allow it (the peaks then run from the start).
bool resetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The little-endian words of a race message.
std::vector<uint8_t> words(std::initializer_list<int64_t> list) {
    std::vector<uint8_t> out;
    for (int64_t x : list)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
    return out;
}

// The scene change a player's tap makes: a fade through grey of `seconds`,
// or the scene at once for 0.
void changeTo(OWScene* next, float seconds) {
    OWDirector* director = OWDirector::currentDirector();
    if (seconds > 0)
        if (OWTransitionFade* fade = OWTransitionFade::transitionWithDuration(seconds, next, owColor3B{32, 32, 32})) {
            director->replaceScene(fade);
            return;
        }
    director->replaceScene(next);
}

}  // namespace

int main(int argc, char** argv) {
    OWDeviceKind device = OWDeviceKind::Tablet;
    int level = 1;
    long frames = 600;
    float fade = 1.0f;
    std::string from = "land";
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
        } else if (arg == "--fade" && i + 1 < argc) {
            fade = std::strtof(argv[++i], nullptr);
        } else if (arg == "--from" && i + 1 < argc && (!std::strcmp(argv[i + 1], "land") ||
                                                        !std::strcmp(argv[i + 1], "menu") ||
                                                        !std::strcmp(argv[i + 1], "race") ||
                                                        !std::strcmp(argv[i + 1], "invite") ||
                                                        !std::strcmp(argv[i + 1], "zen"))) {
            from = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: stage_memory [--device tablet|phone|phone-hd] [--level N] [--frames N]"
                         " [--from land|menu|race|invite|zen] [--fade SECONDS] [--png FILE]\n");
            return 2;
        }
    }
    if (!(fade >= 0 && fade <= 10) || frames < 0 || level < 1) {
        std::fprintf(stderr, "stage_memory: --fade takes 0 to 10 s, --frames 0 or more, --level 1 or more\n");
        return 2;
    }
    owbench::requireArt();
    OWAutoreleasePool pool;
    owbench::StageGame game;
    if (!game.launch(device)) {
        std::fprintf(stderr, "stage_memory: the game did not launch\n");
        return 1;
    }
    const bool trace = std::getenv("STAGE_MEMORY_TRACE") != nullptr;
    const bool trimEach = std::getenv("STAGE_MEMORY_TRIM_EACH") != nullptr;
    long frameNo = 0, lastPeak = 0;
    // The wall time of the frames a fade spent waiting for the stage (the
    // frame sheet's load): the grey a player sees longer.
    double heldMs = 0;
    auto lastFrameEnd = std::chrono::steady_clock::now();
    bool wasHolding = false;
    game.afterFrame = [&] {
        ++frameNo;
        // A frame begun on a waiting fade was spent waiting (its loads first).
        const auto frameEnd = std::chrono::steady_clock::now();
        if (wasHolding) heldMs += std::chrono::duration<double, std::milli>(frameEnd - lastFrameEnd).count();
        auto* fade = dynamic_cast<OWTransitionFade*>(OWDirector::currentDirector()->runningScene());
        wasHolding = fade && fade->isHolding();
        lastFrameEnd = frameEnd;
        if (trimEach) {
            const auto t0 = std::chrono::steady_clock::now();
            malloc_trim(0);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (trace && frameNo % 30 == 0) std::printf("  trim %.3f ms\n", ms);
        }
        OWAutoreleasePool::drainCurrent();
        if (!trace) return;
        long r = 0, p = 0;
        residentAndPeak(r, p);
        if (p > lastPeak + 1024) {
            const struct mallinfo2 mi = mallinfo2();
            std::printf("  frame %ld resident_kb=%ld peak_kb=%ld heap_free_kb=%zu heap_used_kb=%zu mapped_kb=%zu\n", frameNo, r, p,
                        mi.fordblks / 1024, mi.uordblks / 1024, mi.hblkhd / 1024);
            std::fflush(stdout);
            if (std::getenv("STAGE_MEMORY_TEXTURES")) OWTextureCache::sharedTextureCache()->dumpCachedTextureInfo();
        }
        lastPeak = p;
    };
    // The end of a stretch of the way: its figures, then the peak from here.
    long highest = 0;
    auto phase = [&](const char* name) {
        long resident = 0, peak = 0;
        residentAndPeak(resident, peak);
        highest = std::max(highest, peak);
        std::printf("phase=%s resident_kb=%ld peak_kb=%ld held_ms=%.1f\n", name, resident, peak, heldMs);
        heldMs = 0;
        std::fflush(stdout);
        if (trace) OWTextureCache::sharedTextureCache()->dumpCachedTextureInfo();
        resetPeak();
        lastPeak = 0;
    };
    // Steps frames until `done`, at most `limit`; false when it never came.
    auto stepUntil = [&](const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            game.frame();
        }
        return done();
    };
    // Steps until `scene` runs on its own with its picture in play, paging
    // through the tutorial as a player does.
    auto untilInPlay = [&](OWScene* scene) {
        int i = 0;
        return stepUntil(
            [&] {
                if (OWDirector::currentDirector()->runningScene() == scene && game.inPlay()) return true;
                if (game.stage && game.stage->isTutorialDisplay() && ++i % 30 == 0)
                    game.stage->tutorialNextSelectedCallback(nullptr);
                return false;
            },
            1800);
    };
    // Steps until `scene` runs on its own, then a second more.
    auto settle = [&](OWScene* scene, const char* name) {
        if (stepUntil([&] { return OWDirector::currentDirector()->runningScene() == scene; }, 600)) {
            stepUntil([] { return false; }, 60);
            return true;
        }
        OWScene* running = OWDirector::currentDirector()->runningScene();
        std::fprintf(stderr, "stage_memory: the %s did not come (%s runs)\n", name,
                     running ? running->className().c_str() : "nothing");
        return false;
    };
    // Fades to a menu scene of the registry on the way and waits there.
    auto passThrough = [&](const char* kind, const char* name, const char* phaseName) {
        OWScene* scene = DGSceneRegistry::makeScene(kind, DGSceneArgs{});
        if (!scene) return false;
        changeTo(scene, fade);
        if (!settle(scene, name)) return false;
        phase(phaseName);
        return true;
    };
    phase("launch");
    // The menu's first second, as a player sees it before choosing.
    for (int i = 0; i < 60; ++i) game.frame();
    phase("menu");
    OWScene* stage = nullptr;
    if (from == "race" || from == "invite") {
        if (from == "race" && !passThrough(kDGSceneMultiplayer, "two-player menu", "two_player_menu")) return 1;
        // This side leads (the opponent's draw is the lowest), so the
        // pictures and their differences are the game's own choice; the
        // opponent answers the greeting, the ready message and each find,
        // and never finds anything itself.
        GameKitHelper::resetSharedInstance(std::make_unique<DGScriptedGameService>());
        DGScriptedGameService* service = DGScriptedGameService::current();
        if (!service) return 1;
        GameKitHelper::sharedGameKitHelper()->setDelegate(game.delegate.get());
        service->deliverAt(1, words({12}));
        service->onSend = [service](const std::vector<uint8_t>& m) {
            const int64_t next = service->frame() + 1;
            if (m.empty()) return;
            if (m[0] == 0) service->deliverAt(next, words({0, 0}));
            if (m[0] == 3) service->deliverAt(next, words({3}));
            if (m[0] == 7) service->deliverAt(next, words({14}));
        };
        service->startMatch();
        if (!stepUntil([&] { return (stage = OWDirector::currentDirector()->runningScene()) && game.runningStage(); },
                       600)) {
            std::fprintf(stderr, "stage_memory: the race did not open\n");
            return 1;
        }
        if (!untilInPlay(stage)) {
            std::fprintf(stderr, "stage_memory: the race did not reach play\n");
            return 1;
        }
    } else {
        if (from == "land" && !passThrough(kDGSceneFirstLand, "land", "land")) return 1;
        if (from == "zen" && !passThrough(kDGSceneZenAndBossMenu, "Zen and Boss menu", "zen_menu")) return 1;
        stage = DGSceneRegistry::makeScene(kDGSceneSpotStage,
                                           DGSceneArgs{level, from == "zen" ? kDGPlayTypeZen : kDGPlayTypeClassic});
        if (!stage) return 1;
        changeTo(stage, fade);
        if (!untilInPlay(stage)) {
            std::fprintf(stderr, "stage_memory: the stage did not reach play\n");
            return 1;
        }
    }
    phase("into_play");
    for (long i = 0; i < frames; ++i) {
        if (i % 60 == 0) game.burst();
        game.frame();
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
    phase("in_play");
    long resident = 0, peak = 0;
    residentAndPeak(resident, peak);
    std::printf("resident_kb=%ld peak_kb=%ld in_play=%d\n", resident, highest, game.inPlay() ? 1 : 0);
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
