// A Classic stage frame and a find's profile save, in the launched game.
//
// - StageFrame: level 3's first picture in play at 1024 x 768 (both
//   pictures, the frame, the HUD, the leaves open, a find burst started
//   every second), one frame of 1/60 s per iteration: the scheduler's tick,
//   the draw, the present and one pixel read back. The "fps" counter is the
//   figure (at least 120 on two cores: run it under `taskset -c 0,1`).
// - RawQuads: the floor, in the same run: the textured quads that frame drew
//   (one per sprite and particle the frame's tree shows, at their sizes),
//   drawn with raw GL ES 1.1 as one interleaved array and one draw call.
//   The frame's cost against the floor is StageFrame's time over RawQuads'.
// - FindSave: what a find costs the main thread in saving: the lifetime
//   count set in the profile and the profile saved (archive, encryption,
//   the temporary file flushed and renamed, the folder flushed). The
//   "frameShare" counter is that time over one frame at 60 fps.
//
// Run headless in a Release build:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null taskset -c 0,1 ./bench_stage
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGRandom.h"
#include "DGSceneRegistry.h"
#include "DGSpotStageLayer.h"
#include "DGSpotStageScene.h"
#include "DGStageBaseLayer.h"
#include "DGUserProfileData.h"
#include "DGUserProfileDoc.h"
#include "EAGLView.h"
#include "OWApplication.h"
#include "OWArray.h"
#include "OWDirector.h"
#include "OWParticleSystemQuad.h"
#include "OWRandom.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWTextureCache.h"
#include "UIDevice.h"
#include "bench_support/art.h"

namespace {

constexpr int kWinW = 1024, kWinH = 768;

// The launched game with a Classic stage in play, made once.
struct Game {
    bool ok = false;
    OWRef<DGDapplegroveAppDelegate> delegate;
    DGSpotStageLayer* stage = nullptr;
    int64_t wallMicros = 0;
    std::vector<CGSize> quads;  // what one frame draws (for the floor)

    Game() {
        char dir[] = "/tmp/bench-stage-XXXXXX";
        if (!mkdtemp(dir)) return;
        const std::string home = dir;
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        ::setenv("OW_RESOURCE_ROOT", DG_BUNDLE_DIR, 0);
        UIDevice::currentDevice()->setKind(OWDeviceKind::Tablet);
        OWApplication* app = OWApplication::sharedApplication();
        app->setMainScreenScale(1);
        delegate = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        app->setDelegate(delegate.get());
        if (!delegate->applicationDidFinishLaunchingWithOptions(app, OWPlistValue()) || delegate->launchFailed()) return;
        OWDirector* director = OWDirector::currentDirector();
        if (!director) return;
        // Frames are drawn here, each 1/60 s after the last.
        director->stopAnimation();
        director->setWallClock([this](owWallTime& t) {
            t.seconds = static_cast<int32_t>(wallMicros / 1000000);
            t.microseconds = static_cast<int32_t>(wallMicros % 1000000);
            return true;
        });
        director->markLastUpdate();
        DGRandom::seed(1);
        owRandomSeed(1);
        OWScene* scene = DGSceneRegistry::makeScene(kDGSceneSpotStage, DGSceneArgs{3, kDGPlayTypeClassic});
        if (!scene) return;
        director->replaceScene(scene);
        for (int i = 0; i < 600 && !inPlay(); ++i) frame();
        if (!inPlay()) return;
        // The clock stands still: the picture stays in play however long the run.
        stage->unschedule(owSelector(DGSpotStageLayer::updateTimer));
        for (int i = 0; i < 90; ++i) frame();  // the leaves away
        burst();
        frame();
        collectQuads(director->runningScene());
        ok = true;
    }

    bool inPlay() {
        auto* scene = dynamic_cast<DGSpotStageScene*>(OWDirector::currentDirector()->runningScene());
        stage = scene ? scene->layer() : nullptr;
        return stage && stage->stageStatus() == kDGStageStatusPlaying && !stage->isFrozen();
    }

    // One frame: the loads answered, the tick and the draw, one pixel read back.
    void frame() {
        wallMicros += 16667;
        OWTextureCache::sharedTextureCache()->waitForLoaders();
        OWRunLoop::mainRunLoop()->runOnce(0);
        OWDirector::currentDirector()->drawScene();
        uint8_t probe[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
        benchmark::DoNotOptimize(probe);
    }

    // The find burst on the left picture.
    void burst() {
        if (auto* left = dynamic_cast<DGStageBaseLayer*>(stage->getChildByTag(stage->currentLeftSpotLayerTag())))
            left->createActuralSpotParticle(CGPointMake(240, 320));
    }

    void collectQuads(OWNode* node) {
        if (!node || !node->visible()) return;
        if (auto* particles = dynamic_cast<OWParticleSystemQuad*>(node)) {
            for (uint32_t i = 0; i < particles->particleCount(); ++i) quads.push_back(CGSizeMake(32, 32));
        } else if (auto* sprite = dynamic_cast<OWSprite*>(node)) {
            quads.push_back(sprite->contentSizeInPixels());
        }
        if (OWArray* children = node->children())
            for (size_t i = 0; i < children->count(); ++i) collectQuads(dynamic_cast<OWNode*>(children->objectAtIndex(i)));
    }

    static Game& get() {
        static Game* game = new Game;  // lives until the process ends
        return *game;
    }
};

void BM_StageFrame(benchmark::State& state) {
    Game& game = Game::get();
    if (!game.ok) {
        state.SkipWithError("the stage did not reach play");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (++n % 60 == 0) game.burst();
        game.frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads"] = double(game.quads.size());
}

// The same quads with raw GL ES 1.1 on the game's context.
void BM_RawQuads(benchmark::State& state) {
    Game& game = Game::get();
    if (!game.ok) {
        state.SkipWithError("the stage did not reach play");
        return;
    }
    struct Vtx {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };
    std::vector<Vtx> verts;
    std::vector<GLushort> idx;
    float x = 0, y = 0;
    for (const CGSize& q : game.quads) {
        const auto base = static_cast<GLushort>(verts.size());
        const float w = q.width, h = q.height;
        verts.push_back({x, y, 0, 255, 255, 255, 255, 0, 0});
        verts.push_back({x + w, y, 0, 255, 255, 255, 255, 1, 0});
        verts.push_back({x, y + h, 0, 255, 255, 255, 255, 0, 1});
        verts.push_back({x + w, y + h, 0, 255, 255, 255, 255, 1, 1});
        for (GLushort k : {0, 1, 2, 2, 1, 3}) idx.push_back(static_cast<GLushort>(base + k));
        x = x + 37 > kWinW - 64 ? 0 : x + 37;
        y = x == 0 ? (y + 53 > kWinH - 64 ? 0 : y + 53) : y;
    }
    std::vector<uint8_t> pixels(256 * 256 * 4, 200);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glViewport(0, 0, kWinW, kWinH);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, kWinW, 0, kWinH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    EAGLView* view = OWDirector::currentDirector()->openGLView();
    uint8_t probe[4];
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        const char* p = reinterpret_cast<const char*>(verts.data());
        glVertexPointer(3, GL_FLOAT, sizeof(Vtx), p);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vtx), p + 12);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vtx), p + 16);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_SHORT, idx.data());
        if (view) view->swapBuffers();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    }
    benchmark::DoNotOptimize(probe);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDeleteTextures(1, &tex);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads"] = double(game.quads.size());
}

// A find's save on the main thread.
void BM_FindSave(benchmark::State& state) {
    Game& game = Game::get();
    DGUserProfileDoc* doc = game.ok ? game.delegate->profileDoc() : nullptr;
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

// Rounds of the frame and its floor one after the other, so that drift on a
// shared machine hits both alike.
void registerAll() {
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("StageFrame", &BM_StageFrame)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RawQuads", &BM_RawQuads)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("FindSave", &BM_FindSave)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("OW_RESOURCE_ROOT", DG_BUNDLE_DIR, 0);
    owbench::requireArt();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    _exit(0);  // the game's threads and audio are not torn down
}
