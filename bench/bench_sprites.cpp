// Frames per second drawing N moving 32 x 32 sprites of one 256 x 256 sheet
// in a 1024 x 768 window: through a sprite batch node, as N sprites that draw
// themselves, and, beside them, the same scene drawn by SDL's own 2D renderer
// (SDL_RenderCopyEx per sprite, same textures, sizes and window driver).
//
// Every frame moves every sprite by a fixed 1/60 s step (bouncing at the
// window's edges), draws, presents and reads one pixel back, which waits for
// the frame to be finished as a real present would.
//
// Run headless in a Release build:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ./bench_sprites
// The "fps" counter is the figure; the SDL rows carry the backend SDL chose.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWDirector.h"
#include "OWImage.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWTexture2D.h"
#include "bench_engine.h"

namespace {

constexpr int kWinW = 1024, kWinH = 768;
constexpr int kSheet = 256, kSprite = 32, kCells = kSheet / kSprite;  // 8 x 8 cells

// A small deterministic generator, so that every variant sees the same scene.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
};

struct Mover {
    float x, y, vx, vy;
    int cell;
};

std::vector<Mover> makeMovers(int n) {
    Rng r(1234);
    std::vector<Mover> v(static_cast<size_t>(n));
    for (Mover& m : v) {
        m.x = r.unit() * (kWinW - kSprite);
        m.y = r.unit() * (kWinH - kSprite);
        m.vx = (r.unit() - 0.5f) * 240.0f;  // pixels per second
        m.vy = (r.unit() - 0.5f) * 240.0f;
        m.cell = int(r.next() % (kCells * kCells));
    }
    return v;
}

// Share of the window's pixels that are not the cleared background, in the
// last frame: a check that every variant really drew its sprites.
double coverage(const std::vector<uint8_t>& rgba) {
    size_t lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return double(lit) / double(rgba.size() / 4);
}

void step(std::vector<Mover>& v) {
    const float dt = 1.0f / 60.0f;
    for (Mover& m : v) {
        m.x += m.vx * dt;
        m.y += m.vy * dt;
        if (m.x < 0 || m.x > kWinW - kSprite) { m.vx = -m.vx; m.x += m.vx * dt; }
        if (m.y < 0 || m.y > kWinH - kSprite) { m.vy = -m.vy; m.y += m.vy * dt; }
    }
}

// The sheet: 64 round blobs in distinct colours, straight alpha, with its
// premultiplied form for SDL (the engine premultiplies when it uploads).
struct Sheet {
    std::vector<uint8_t> straight, premultiplied;
};

const Sheet& sheetPixels() {
    static const Sheet sheet = [] {
        Sheet s;
        s.straight.resize(kSheet * kSheet * 4);
        s.premultiplied.resize(kSheet * kSheet * 4);
        for (int y = 0; y < kSheet; ++y)
            for (int x = 0; x < kSheet; ++x) {
                const int cell = (y / kSprite) * kCells + x / kSprite;
                const float dx = float(x % kSprite) - 15.5f, dy = float(y % kSprite) - 15.5f;
                const float d = (dx * dx + dy * dy) / (16.0f * 16.0f);
                const float a = d < 1.0f ? 1.0f - d * d : 0.0f;
                const uint8_t rgb[3] = {uint8_t(64 + (cell * 37) % 192), uint8_t(64 + (cell * 91) % 192),
                                        uint8_t(64 + (cell * 53) % 192)};
                uint8_t* st = &s.straight[size_t(y * kSheet + x) * 4];
                uint8_t* pm = &s.premultiplied[size_t(y * kSheet + x) * 4];
                for (int k = 0; k < 3; ++k) {
                    st[k] = rgb[k];
                    pm[k] = uint8_t(a * rgb[k]);
                }
                st[3] = pm[3] = uint8_t(a * 255);
            }
        return s;
    }();
    return sheet;
}

// ---- The engine: one GL view and director for the whole run ----

struct Engine : owbench::EngineView {
    bool ok = false;
    OWRef<OWTexture2D> sheet;

    Engine() {
        if (!open(kWinW, kWinH)) return;
        const Sheet& px = sheetPixels();
        OWRef<OWImage> image = OWRef<OWImage>::adopt(new OWImage);
        if (!image->initWithPixels(kSheet, kSheet, px.straight.data(), true, kOWImageAlphaLast)) return;
        sheet = OWRef<OWTexture2D>::adopt(new OWTexture2D);
        if (!sheet->initWithImage(image)) return;
        ok = run();
    }

    static Engine& get() {
        static Engine* engine = new Engine;  // lives until the process ends
        return *engine;
    }
};

void BM_EngineSprites(benchmark::State& state, bool batched) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view");
        return;
    }
    engine.makeCurrent();
    OWAutoreleasePool pool;
    const int n = int(state.range(0));
    // SDL's renderer samples its textures with the nearest texel unless told
    // otherwise; the engine's textures start with linear filtering. The second
    // argument picks the engine's filter: 0 nearest (as SDL), 1 linear.
    if (state.range(1)) engine.sheet->setAntiAliasTexParameters();
    else engine.sheet->setAliasTexParameters();
    std::vector<Mover> movers = makeMovers(n);

    OWNode* root = batched ? static_cast<OWNode*>(OWSpriteBatchNode::batchNodeWithTexture(engine.sheet, uint32_t(n)))
                           : OWNode::node();
    std::vector<OWSprite*> sprites;
    sprites.reserve(size_t(n));
    for (const Mover& m : movers) {
        const CGRect rect = CGRectMake(float((m.cell % kCells) * kSprite), float((m.cell / kCells) * kSprite),
                                       kSprite, kSprite);
        OWSprite* s = OWSprite::spriteWithTexture(engine.sheet, rect);
        s->setAnchorPoint(CGPointZero);
        s->setPosition(CGPointMake(m.x, m.y));
        root->addChild(s);
        sprites.push_back(s);
    }
    engine.scene->addChild(root);
    OWDirector* director = OWDirector::sharedDirector();
    uint8_t probe[4] = {};

    for (auto _ : state) {
        step(movers);
        for (size_t i = 0; i < sprites.size(); ++i) sprites[i]->setPosition(CGPointMake(movers[i].x, movers[i].y));
        director->drawScene();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    }
    benchmark::DoNotOptimize(probe);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::vector<uint8_t> frame(size_t(kWinW) * kWinH * 4);
    glReadPixels(0, 0, kWinW, kWinH, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    state.counters["covered"] = coverage(frame);
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    engine.scene->removeChild(root, true);
}

void BM_Batched(benchmark::State& state) { BM_EngineSprites(state, true); }
void BM_Unbatched(benchmark::State& state) { BM_EngineSprites(state, false); }

// ---- SDL's own renderer on a window of its own ----

void BM_SDLRenderer(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, kWinW, kWinH, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    SDL_Texture* tex =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kSheet, kSheet);
    SDL_UpdateTexture(tex, nullptr, sheetPixels().premultiplied.data(), kSheet * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);

    std::vector<Mover> movers = makeMovers(int(state.range(0)));
    uint32_t probe = 0;
    const SDL_Rect one{0, 0, 1, 1};
    for (auto _ : state) {
        step(movers);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Mover& m : movers) {
            const SDL_Rect src{(m.cell % kCells) * kSprite, (m.cell / kCells) * kSprite, kSprite, kSprite};
            const SDL_Rect dst{int(m.x), int(m.y), kSprite, kSprite};
            SDL_RenderCopyEx(renderer, tex, &src, &dst, 0.0, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer);
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, &probe, 4);
    }
    benchmark::DoNotOptimize(probe);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::vector<uint8_t> frame(size_t(kWinW) * kWinH * 4);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, frame.data(), kWinW * 4);
    state.counters["covered"] = coverage(frame);
    state.SetLabel(info.name);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The engine's context is made current again by the next engine run.
}

// Each size runs the three variants one after the other, so that drift on a
// shared machine hits them alike.
void registerAll() {
    struct Variant {
        const char* name;
        void (*fn)(benchmark::State&);
        int linear;
    };
    const Variant variants[] = {{"SDLRenderer", &BM_SDLRenderer, 0},
                                {"Batched", &BM_Batched, 0},
                                {"Unbatched", &BM_Unbatched, 0},
                                {"BatchedLinearFilter", &BM_Batched, 1}};
    for (int n : {1000, 5000, 20000}) {
        for (const Variant& v : variants) {
            benchmark::RegisterBenchmark(v.name, v.fn)
                ->Args({n, v.linear})
                ->UseRealTime()
                ->MinWarmUpTime(1.0)
                ->MinTime(3.0)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
