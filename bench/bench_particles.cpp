// Frames per second with 10,000 live particles updated and drawn every
// frame, by the quad renderer and by the point-sprite renderer, against a
// sprite batch node drawing 10,000 moving sprites of the same image, in one
// 1024 x 768 window, in the same run. The argument is the edge in pixels:
// 32 (drawing dominates in software GL) and 4 (updating and submitting do).
//
// The particles live 2 s and are replaced as they die (a full system at a
// steady rate, so about 9,900 are drawn in a frame), spread over the window,
// with the engine's glow image. Every frame takes a fixed 1/60 s step, draws, presents and reads one
// pixel back, which waits for the frame to be finished.
//
// Run headless in a Release build:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ./bench_particles
// "fps" is the figure; "live" the particles (or sprites) drawn in the last frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWDirector.h"
#include "OWParticleExamples.h"
#include "OWParticleSystemPoint.h"
#include "OWParticleSystemQuad.h"
#include "OWRandom.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteBatchNode.h"
#include "OWTexture2D.h"
#include "bench_engine.h"

namespace {

constexpr int kWinW = 1024, kWinH = 768;
constexpr uint32_t kCount = 10000;
constexpr float kStep = 1.0f / 60.0f;

struct Engine : owbench::EngineView {
    bool ok = false;
    OWRef<OWTexture2D> glow;

    Engine() {
        if (!open(kWinW, kWinH)) return;
        glow = owParticleDefaultTexture();
        if (!glow) return;
        ok = run();
    }
    static Engine& get() {
        static Engine* engine = new Engine;  // lives until the process ends
        return *engine;
    }
};

template <class System>
System* makeSystem(OWTexture2D* glow, float size) {
    auto* s = owMake(new System, [](System* p) { return p->initWithTotalParticles(kCount); });
    if (!s) return nullptr;
    s->setTexture(glow);
    s->setPosition(CGPointMake(kWinW / 2, kWinH / 2));
    s->setPosVar(CGPointMake(kWinW / 2, kWinH / 2));
    s->setLife(2);
    s->setEmissionRate(kCount / 2.f);
    s->setDuration(kOWParticleDurationInfinity);
    s->setSpeed(40);
    s->setAngleVar(180);
    s->setGravity(CGPointMake(0, -20));
    s->setStartSize(size);
    s->setEndSize(kOWParticleStartSizeEqualToEndSize);
    s->setStartSpinVar(90);  // quads turn; points ignore it
    s->setStartColor(owColor4F{0.8f, 0.5f, 0.3f, 1});
    s->setStartColorVar(owColor4F{0.2f, 0.2f, 0.2f, 0});
    s->setEndColor(owColor4F{0.2f, 0.2f, 0.6f, 0.5f});
    return s;
}

template <class System>
void BM_Particles(benchmark::State& state) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view");
        return;
    }
    OWAutoreleasePool pool;
    owRandomSeed(99);
    System* s = makeSystem<System>(engine.glow, float(state.range(0)));
    if (!s) {
        state.SkipWithError("no system");
        return;
    }
    engine.scene->addChild(s);
    s->unscheduleUpdate();  // fixed steps, taken below
    // Fill the system: one full pass, then a life's worth of steps.
    s->update(2.f);
    for (int i = 0; i < 120; ++i) s->update(kStep);
    OWDirector* director = OWDirector::sharedDirector();
    uint8_t probe[4] = {};
    for (auto _ : state) {
        s->update(kStep);
        director->drawScene();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    }
    benchmark::DoNotOptimize(probe);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["live"] = s->particleIdx();
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    engine.scene->removeChild(s, true);
}

// The yardstick: 10,000 sprites of the same image in one batch, moving.
void BM_SpriteBatch(benchmark::State& state) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view");
        return;
    }
    OWAutoreleasePool pool;
    owRandomSeed(99);
    OWSpriteBatchNode* batch = OWSpriteBatchNode::batchNodeWithTexture(engine.glow, kCount);
    struct Mover {
        OWSprite* sprite;
        float x, y, vx, vy;
    };
    std::vector<Mover> movers;
    movers.reserve(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        OWSprite* sp = OWSprite::spriteWithTexture(engine.glow);
        Mover m{sp, owRandom0_1() * kWinW, owRandom0_1() * kWinH, owRandomMinus1_1() * 40, owRandomMinus1_1() * 40};
        sp->setPosition(CGPointMake(m.x, m.y));
        sp->setColor(owc3(200, 128, 80));
        sp->setScale(float(state.range(0)) / 32.f);
        batch->addChild(sp);
        movers.push_back(m);
    }
    engine.scene->addChild(batch);
    OWDirector* director = OWDirector::sharedDirector();
    uint8_t probe[4] = {};
    for (auto _ : state) {
        for (Mover& m : movers) {
            m.x += m.vx * kStep;
            m.y += m.vy * kStep;
            if (m.x < 0 || m.x > kWinW) m.vx = -m.vx;
            if (m.y < 0 || m.y > kWinH) m.vy = -m.vy;
            m.sprite->setPosition(CGPointMake(m.x, m.y));
        }
        director->drawScene();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    }
    benchmark::DoNotOptimize(probe);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["live"] = double(movers.size());
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    engine.scene->removeChild(batch, true);
}

void BM_ParticleQuads(benchmark::State& state) { BM_Particles<OWParticleSystemQuad>(state); }
void BM_ParticlePoints(benchmark::State& state) { BM_Particles<OWParticleSystemPoint>(state); }

}  // namespace

BENCHMARK(BM_SpriteBatch)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ParticleQuads)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ParticlePoints)->Arg(32)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->UseRealTime();
BENCHMARK_MAIN();
