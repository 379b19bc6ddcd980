// A frame of a rub and of a searchlight picture against a plain picture's
// frame, on 2 cores (the process and the software rasterizer's threads held
// to two CPUs), and against the drawing floor in the same run.
//
// The window is the 1024 x 768 tablet layout: a stage host with the left
// picture plain and the right one the picture under test, both 485 x 655.
// Every frame moves a finger one step along a zig-zag over the right
// picture through the layer's own touch operations (for the rub: the cover
// read back under the finger and a curve segment stamped every second step;
// for the searchlight: the darkness cleared and the light stamped), draws
// the scene and reads one pixel back, which waits for the frame.
//
// Each iteration draws one frame of the picture under test and one plain
// frame, in alternating order, and one frame of the floor: the two pictures
// as two textured quads drawn by raw GL ES 1.1 with the same read-back.
// "ms" is the median frame of the picture under test, "plain_ms" and
// "floor_ms" those of the plain picture and the floor, "vs_plain" and
// "vs_floor" the ratios.
//
// Run headless in a Release build (`make bench`):
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ./bench_minigame_frames
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DGStageBaseLayer.h"
#include "DGStageHost.h"
#include "DGStageLayerClasses.h"
#include "DGSceneRegistry.h"
#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWDirectorIOS.h"
#include "OWFileUtils.h"
#include "OWImage.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "OWTexture2D.h"
#include "UITouch.h"
#include "bench_engine.h"
#include "bench_support/art.h"

namespace {

constexpr int kWinW = 1024, kWinH = 768;
constexpr int kPicW = 485, kPicH = 655;

// The stage the pictures report to; it answers as a stage in play.
class BenchStage : public OWLayer, public DGStageHost {
public:
    static BenchStage* node() {
        return owMake(new BenchStage, [](BenchStage* s) { return s->init(); });
    }
    int32_t selectedSpotIndex() const override { return selected_; }
    void setSelectedSpotIndex(int32_t index) override { selected_ = index; }
    int32_t stageStatus() const override { return kDGStageStatusPlaying; }
    int32_t gameType() const override { return kDGPlayTypeClassic; }
    bool atomSpotAlready() const override { return false; }
    void setAtomSpotAlready(bool) override {}
    void setSpotSelectType(int32_t) override {}
    void updateTimer(owSeconds) override {}
    void displayRedCircle(DGSpotItemObject*, int32_t) override {}
    void handleClickErrorIfNeed() override {}
    bool isFrozen() const override { return false; }
    int32_t currentLeftSpotLayerTag() const override { return kDGLeftSpotLayerTag; }
    int32_t currentRightSpotLayerTag() const override { return kDGRightSpotLayerTag; }
    void handleMaskPanel(float, CGPoint, int32_t) override {}
    std::string className() const override { return "BenchStage"; }

private:
    int32_t selected_ = -1;
};

// A picture: diagonal colour bands, so that every layer draws real texels.
std::vector<uint8_t> picturePixels(int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(kPicW) * kPicH * 4);
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kPicW + x) * 4];
            const int band = ((x + y + seed * 40) / 24) % 6;
            p[0] = static_cast<uint8_t>(60 + band * 30);
            p[1] = static_cast<uint8_t>(180 - band * 20);
            p[2] = static_cast<uint8_t>(90 + (x * 255) / kPicW / 3);
            p[3] = 255;
        }
    return px;
}

OWRef<OWTexture2D> pictureTexture(int seed) {
    const std::vector<uint8_t> px = picturePixels(seed);
    OWRef<OWImage> image = OWRef<OWImage>::adopt(new OWImage);
    if (!image->initWithPixels(kPicW, kPicH, px.data(), true, kOWImageAlphaLast)) return nullptr;
    OWRef<OWTexture2D> texture = OWRef<OWTexture2D>::adopt(new OWTexture2D);
    if (!texture->initWithImage(image)) return nullptr;
    return texture;
}

// The bundle the build made beside the benchmarks (build/resources).
std::string bundleRoot() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (exe.parent_path().parent_path() / "resources").string();
}

// ---- one GL view and director for the whole run ----

struct Engine : owbench::EngineView {
    bool ok = false;
    OWRef<OWTexture2D> pictures[2];

    Engine() {
        const std::string root = bundleRoot();
        if (root.empty() || !std::filesystem::exists(root + "/StageFrameRes.plist")) return;
        OWFileUtils::setResourceRoot(root);
        if (!open(kWinW, kWinH)) return;
        OWSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("StageFrameRes.plist");
        DGRegisterPictureLayerClasses();
        for (int i = 0; i < 2; ++i) pictures[i] = pictureTexture(i);
        ok = pictures[0] && pictures[1] && run();
    }
    static Engine& get() {
        static Engine* engine = new Engine;  // lives until the process ends
        return *engine;
    }
};

// A stage host with a plain left picture and a right picture of `className`,
// and a finger that walks a zig-zag over the right picture.
struct PictureFrame {
    BenchStage* stage = nullptr;
    DGStageBaseLayer* right = nullptr;
    OWRef<UITouch> touch;
    int stepIndex = 0;

    explicit PictureFrame(const char* className) {
        Engine& engine = Engine::get();
        stage = BenchStage::node();
        const char* classes[2] = {kDGPictureLayerBase, className};
        for (int side = 0; side < 2; ++side) {
            OWSprite* picture = OWSprite::spriteWithTexture(engine.pictures[side]);
            picture->setPositionInPixels(CGPointMake(kPicW / 2.0f, kPicH / 2.0f));
            const float x = side ? DGStageBaseLayer::kRightOffsetX : DGStageBaseLayer::kLeftOffsetX;
            DGStageBaseLayer* layer =
                DGSceneRegistry::makePictureLayer(classes[side], CGSizeMake(kPicW, kPicH), CGPointMake(x, 65), picture);
            stage->addChild(layer, 0, side ? kDGRightSpotLayerTag : kDGLeftSpotLayerTag);
            if (side) right = layer;
        }
        engine.scene->addChild(stage);
        touch = OWRef<UITouch>::adopt(new UITouch);
        touch->setView(engine.view.get());
        send(UITouchPhase::Began);
    }
    ~PictureFrame() {
        send(UITouchPhase::Ended);
        Engine::get().scene->removeChild(stage, true);
    }
    // The finger's view point (tablet: points, y downward) at step i: rows
    // 12 pixels apart, 9 pixels a step.
    static CGPoint at(int i) {
        const int perRow = 50, rows = 50;
        const int row = (i / perRow) % rows, col = i % perRow;
        const float x = 10 + 9.3f * static_cast<float>(row % 2 ? perRow - 1 - col : col);
        const float y = 20 + 12.0f * static_cast<float>(row);
        return CGPointMake(DGStageBaseLayer::kRightOffsetX + x, kPicH + 48 - y);
    }
    void send(UITouchPhase phase) {
        touch->setLocation(at(stepIndex));
        touch->setPhase(phase);
        const UITouchSet set{touch.get()};
        switch (phase) {
            case UITouchPhase::Began: right->owTouchesBegan(set, nullptr); break;
            case UITouchPhase::Moved: right->owTouchesMoved(set, nullptr); break;
            default: right->owTouchesEnded(set, nullptr); break;
        }
    }
    // One frame: a finger step, the scene drawn, one pixel read back.
    double frame(uint8_t* probe) {
        const auto t0 = std::chrono::steady_clock::now();
        stage->setVisible(true);
        ++stepIndex;
        send(UITouchPhase::Moved);
        OWDirector::sharedDirector()->drawScene();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
        stage->setVisible(false);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

// The floor: both pictures as two textured quads in raw GL ES 1.1.
double floorFrame(uint8_t* probe) {
    Engine& engine = Engine::get();
    const auto t0 = std::chrono::steady_clock::now();
    glViewport(0, 0, kWinW, kWinH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kWinW, 0, kWinH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
    for (int side = 0; side < 2; ++side) {
        OWTexture2D* t = engine.pictures[side];
        const float x = side ? DGStageBaseLayer::kRightOffsetX : DGStageBaseLayer::kLeftOffsetX, y = 65;
        const float u = t->maxS(), v = t->maxT();
        const GLfloat verts[] = {x, y, x + kPicW, y, x, y + kPicH, x + kPicW, y + kPicH};
        const GLfloat uvs[] = {0, v, u, v, 0, 0, u, 0};
        glBindTexture(GL_TEXTURE_2D, t->name());
        glVertexPointer(2, GL_FLOAT, 0, verts);
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PictureFrame(benchmark::State& state, const char* className) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view or no bundle beside the benchmark (build/resources)");
        return;
    }
    engine.makeCurrent();
    OWAutoreleasePool pool;
    PictureFrame game(className);
    PictureFrame plain(kDGPictureLayerBase);
    uint8_t probe[4] = {};
    std::vector<double> ours, plains, floors;
    bool gameFirst = true;
    for (auto _ : state) {
        if (gameFirst) {
            ours.push_back(game.frame(probe));
            plains.push_back(plain.frame(probe));
        } else {
            plains.push_back(plain.frame(probe));
            ours.push_back(game.frame(probe));
        }
        gameFirst = !gameFirst;
        floors.push_back(floorFrame(probe));
        OWDirector::sharedDirector()->setGLDefaultValues();
    }
    benchmark::DoNotOptimize(probe);
    const double m = median(ours), p = median(plains), f = median(floors);
    state.counters["ms"] = m;
    state.counters["plain_ms"] = p;
    state.counters["floor_ms"] = f;
    state.counters["vs_plain"] = p > 0 ? m / p : 0;
    state.counters["vs_floor"] = f > 0 ? m / f : 0;
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
}

void BM_RubFrame(benchmark::State& state) { BM_PictureFrame(state, "DGStageRubLayer"); }
void BM_SearchlightFrame(benchmark::State& state) { BM_PictureFrame(state, "DGStageSearchlightLayer"); }
void BM_PlainFrame(benchmark::State& state) { BM_PictureFrame(state, kDGPictureLayerBase); }

// Two cores: the process and the software rasterizer's threads.
void holdToTwoCores() {
    setenv("LP_NUM_THREADS", "2", 1);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
}

}  // namespace

BENCHMARK(BM_RubFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SearchlightFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) {
    owbench::requireArt(bundleRoot());
    holdToTwoCores();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
