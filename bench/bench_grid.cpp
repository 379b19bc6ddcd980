// One 1024 x 768 frame of a sprite scene (1,000 batched 32 x 32 sprites) drawn
// plainly and drawn through a 32 x 24 waves grid (captured into the grid's
// texture, then drawn on the deformed mesh), in the same run.
//
// Run headless in a Release build:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ./bench_grid
// Compare the two rows' times (or "fps").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWActionGrid.h"
#include "OWDirector.h"
#include "OWImage.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWTexture2D.h"

namespace {

constexpr int kWinW = 1024, kWinH = 768, kSprites = 1000;

// The engine is built once per process through get(). ok is set only at the end, so any failed
// step leaves it false and every benchmark skips.
struct Engine {
    bool ok = false;
    OWRef<EAGLView> view;
    OWRef<OWScene> scene;
    OWRef<OWSpriteBatchNode> batch;

    Engine() {
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, kWinW, kWinH), kEAGLColorFormatRGBA8, 0);
        if (!view) return;
        OWDirector* director = OWDirector::sharedDirector();
        director->setOpenGLView(view);
        view->layoutSubviews();
        // A 32 x 32 sheet of one soft disc.
        std::vector<uint8_t> px(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // With the centre at 15.5 and r² < 256, the disc is opaque out to radius 16 and
                // alpha is 0 outside it. Red and green rise by 8 per pixel, so x = 31 gives 248.
                const float dx = x - 15.5f, dy = y - 15.5f;
                const uint8_t a = dx * dx + dy * dy < 256 ? 255 : 0;
                uint8_t* p = &px[size_t(y * 32 + x) * 4];
                p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 200, p[3] = a;
            }
        OWRef<OWImage> image = OWRef<OWImage>::adopt(new OWImage);
        if (!image->initWithPixels(32, 32, px.data(), true, kOWImageAlphaLast)) return;
        OWRef<OWTexture2D> texture = OWRef<OWTexture2D>::adopt(new OWTexture2D);
        if (!texture->initWithImage(image)) return;
        scene = OWRef<OWScene>::adopt(new OWScene);
        if (!scene->init()) return;
        batch = OWSpriteBatchNode::batchNodeWithTexture(texture, kSprites);
        // This is a linear congruential generator with a fixed seed, so every run places the
        // sprites the same way. x = s % 1024 and y = (s >> 12) % 768 keep each sprite inside the
        // window.
        uint32_t s = 99;
        for (int i = 0; i < kSprites; ++i) {
            s = s * 1664525u + 1013904223u;
            OWSprite* sprite = OWSprite::spriteWithTexture(texture);
            sprite->setPosition(CGPointMake(float(s % kWinW), float((s >> 12) % kWinH)));
            batch->addChild(sprite);
        }
        scene->addChild(batch);
        director->runWithScene(scene);
        ok = true;
    }
    static Engine& get() {
        // The engine is never deleted, so the view and scene outlive every benchmark run.
        static Engine* engine = new Engine;
        return *engine;
    }
};

void BM_Frame(benchmark::State& state) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view");
        return;
    }
    EAGLContext::setCurrentContext(engine.view->context());
    OWAutoreleasePool pool;
    // Argument 0 draws plainly and argument 1 draws through the waves grid.
    const bool grid = state.range(0) != 0;
    OWWaves* waves = nullptr;
    if (grid) {
        waves = OWWaves::actionWithWaves(2, 15, true, true, owGridSize{32, 24}, 1);
        waves->startWithTarget(engine.scene);
    }
    OWDirector* director = OWDirector::sharedDirector();
    uint8_t probe[4] = {};
    float t = 0;
    for (auto _ : state) {
        if (waves) {
            // t runs 0, 1/60, 2/60 and so on, then goes back to 0 once it reaches 1, so the waves
            // repeat about every 61 frames.
            t = t >= 1 ? 0 : t + 1.0f / 60;
            waves->update(t);
        }
        director->drawScene();
        // Reading one pixel waits for the frame to finish, so the time covers the drawing and not
        // just its submission.
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    }
    benchmark::DoNotOptimize(probe);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Stopping the grid leaves the scene plain for the next run, since every run shares the same
    // engine and scene.
    if (grid) OWStopGrid::action()->startWithTarget(engine.scene);
}

// Each argument runs five repetitions of at least one second each, timed in wall-clock time, and
// only their aggregates are reported.
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->ArgName("waves_grid")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
