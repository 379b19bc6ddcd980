// Frames per second of the main menu as a player leaves it standing (the
// garden finished, the sunlight turning, the title swinging, the bird
// hopping) on a tablet's 1024 x 768 window, against the raw GL floor of the
// performance yardstick (1000 moving 32 x 32 sprites of one 256 x 256 sheet as
// one interleaved quad array, one glDrawElements, premultiplied blending) in
// the same window and the same iterations.
//
// Each iteration draws a block of menu frames and a block of floor frames,
// one after the other in turn; every frame is presented and one pixel read
// back, which waits for the frame as a real present does. "menu_fps" and
// "floor_fps" are the medians of a repetition, "vs_floor" their ratio.
//
// Run headless in a Release build, on two cores as a phone-class machine:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null taskset -c 0,1 ./bench_menu
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGMenuScene.h"
#include "GameSoundManager.h"
#include "OWApplication.h"
#include "OWDirector.h"
#include "OWRunLoop.h"
#include "OWScheduler.h"
#include "OWTextureCache.h"
#include "Quillhaven.h"
#include "UIDevice.h"
#include "bench_support/art.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWinW = 1024, kWinH = 768;
constexpr int kFramesPerBlock = 20;

// The yardstick's scene: N sprites bouncing in the window, drawn as one batch.
class Floor {
public:
    explicit Floor(int n) : n_(n) {
        uint32_t s = 1234;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return s;
        };
        auto unit = [&] { return float(next() >> 8) * (1.0f / 16777216.0f); };
        for (int i = 0; i < n_; ++i)
            sprites_.push_back({unit() * (kWinW - 32), unit() * (kWinH - 32), (unit() - 0.5f) * 240, (unit() - 0.5f) * 240,
                                int(next() % 64)});
        std::vector<uint8_t> atlas(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                uint8_t* p = &atlas[(y * 256 + x) * 4];
                const int cell = (y / 32) * 8 + x / 32, dx = x % 32 - 16, dy = y % 32 - 16;
                const bool in = dx * dx + dy * dy < 15 * 15;
                p[3] = in ? 255 : 0;  // premultiplied: colour 0 where clear
                p[0] = in ? uint8_t(60 + cell * 3) : 0;
                p[1] = in ? uint8_t(200 - cell * 2) : 0;
                p[2] = in ? uint8_t(90 + (cell * 7) % 160) : 0;
            }
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
        for (int q = 0; q < n_; ++q) {
            const GLushort b = GLushort(q * 4);
            for (GLushort i : {b, GLushort(b + 1), GLushort(b + 2), GLushort(b + 2), GLushort(b + 1), GLushort(b + 3)})
                idx_.push_back(i);
        }
        verts_.resize(size_t(n_) * 4);
    }
    ~Floor() { glDeleteTextures(1, &tex_); }

    void frame() {
        const float dt = 1.0f / 60, ts = 32.0f / 256;
        Vtx* v = verts_.data();
        for (Sprite& s : sprites_) {
            s.x += s.vx * dt;
            s.y += s.vy * dt;
            if (s.x < 0 || s.x > kWinW - 32) s.vx = -s.vx;
            if (s.y < 0 || s.y > kWinH - 32) s.vy = -s.vy;
            const float x0 = float(int(s.x)), y0 = float(int(s.y)), x1 = x0 + 32, y1 = y0 + 32;
            const float u0 = (s.cell % 8) * ts, v0 = (s.cell / 8) * ts, u1 = u0 + ts, v1 = v0 + ts;
            *v++ = {x0, y0, 0, 255, 255, 255, 255, u0, v0};
            *v++ = {x1, y0, 0, 255, 255, 255, 255, u1, v0};
            *v++ = {x0, y1, 0, 255, 255, 255, 255, u0, v1};
            *v++ = {x1, y1, 0, 255, 255, 255, 255, u1, v1};
        }
        glViewport(0, 0, kWinW, kWinH);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrthof(0, kWinW, kWinH, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClearColor(20 / 255.f, 20 / 255.f, 30 / 255.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        const char* p = reinterpret_cast<const char*>(verts_.data());
        glVertexPointer(3, GL_FLOAT, sizeof(Vtx), p);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vtx), p + 12);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vtx), p + 16);
        glDrawElements(GL_TRIANGLES, n_ * 6, GL_UNSIGNED_SHORT, idx_.data());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

private:
    struct Vtx {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };
    struct Sprite {
        float x, y, vx, vy;
        int cell;
    };
    int n_;
    std::vector<Sprite> sprites_;
    std::vector<Vtx> verts_;
    std::vector<GLushort> idx_;
    GLuint tex_ = 0;
};

// The game launched once for the whole program, on a tablet.
struct Game {
    OWRef<DGDapplegroveAppDelegate> delegate;
    OWDirector* director = nullptr;
    Game() {
        const fs::path home = fs::temp_directory_path() / ("dg-bench-menu-" + std::to_string(::getpid()));
        fs::create_directories(home);
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"})
            ::setenv(v, (home / v).c_str(), 1);
        UIDevice* device = UIDevice::currentDevice();
        device->setKind(OWDeviceKind::Tablet);
        OWApplication* app = OWApplication::sharedApplication();
        app->setMainScreenScale(device->screenScale());
        delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        app->setDelegate(delegate.get());
        if (!delegate->applicationDidFinishLaunchingWithOptions(app, OWPlistValue()) || delegate->launchFailed()) return;
        Quillhaven::waitForEntryCalls(30);
        director = OWDirector::currentDirector();
        director->drawScene();
        settle();
    }
    // The sheets come, then the intro plays to its end (12 s of game time).
    void settle() {
        for (int i = 0; i < 600; ++i) {
            auto* scene = dynamic_cast<DGMenuScene*>(director->runningScene());
            if (scene && scene->layer() && scene->layer()->isSceneryReady()) break;
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            OWRunLoop::mainRunLoop()->runOnce(0.01);
        }
        for (int i = 0; i < 12 * 60; ++i) OWScheduler::sharedScheduler()->tick(1.0f / 60);
        director->drawScene();
    }
    // A later showing: the menu built again, as on the way back from a land.
    void showAgain() {
        director->replaceScene(DGMenuScene::node());
        director->drawScene();
        settle();
    }
};

Game& game() {
    static Game g;
    return g;
}

void menuAgainstFloor(benchmark::State& state, bool later) {
    Game& g = game();
    if (!g.director) {
        state.SkipWithError("the game did not launch (set SDL_VIDEODRIVER=offscreen)");
        return;
    }
    if (later) g.showAgain();
    Floor floor(1000);
    uint32_t probe = 0;
    using Clock = std::chrono::steady_clock;
    auto block = [&](bool menu) {
        const auto start = Clock::now();
        for (int i = 0; i < kFramesPerBlock; ++i) {
            if (menu) g.director->drawScene();
            else {
                floor.frame();
                SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
            }
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &probe);
        }
        return kFramesPerBlock / std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> menus, floors;
    bool floorFirst = false;
    for (auto _ : state) {
        floorFirst = !floorFirst;
        double f = floorFirst ? block(false) : 0;
        const double m = block(true);
        if (!floorFirst) f = block(false);
        state.SetIterationTime(kFramesPerBlock / m);
        menus.push_back(m);
        floors.push_back(f);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    const double m = median(menus), f = median(floors);
    state.counters["menu_fps"] = m;
    state.counters["floor_fps"] = f;
    state.counters["vs_floor"] = f > 0 ? m / f : 0;
}

void BM_MenuFirstShowing(benchmark::State& s) { menuAgainstFloor(s, false); }
void BM_MenuLaterShowing(benchmark::State& s) { menuAgainstFloor(s, true); }

}  // namespace

BENCHMARK(BM_MenuFirstShowing)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuLaterShowing)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);


int main(int argc, char** argv) {
    owbench::requireArt();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The launched game's audio and loader threads are not taken down: the
    // process ends here.
    std::fflush(stdout);
    std::_Exit(0);
}
