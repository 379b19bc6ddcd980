// A countdown clock: every frame a label gets the next "MM:SS.d" text and is
// drawn into a 480 x 320 view, then one pixel is read back (which waits for
// the frame). Compared in the same run: a font label (a new text texture each
// time), a bitmap-font label (character sprites re-targeted in place) and a
// character-map label (quads rewritten). The bitmap font is made at start-up
// from the bundled DejaVu font by our font maker.
//
// Run headless in a Release build:
//   LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen ./bench_labels
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWBMFontMaker.h"
#include "OWDirector.h"
#include "OWFileUtils.h"
#include "OWLabelAtlas.h"
#include "OWLabelBMFont.h"
#include "OWLabelTTF.h"
#include "OWScene.h"

namespace {

constexpr int kWinW = 480, kWinH = 320;

struct Engine {
    bool ok = false;
    OWRef<EAGLView> view;
    std::string fnt;

    Engine() {
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, kWinW, kWinH), kEAGLColorFormatRGBA8, 0);
        if (!view) return;
        OWDirector* director = OWDirector::sharedDirector();
        director->setOpenGLView(view);
        view->layoutSubviews();
        OWBMFontMakerOptions o;
        o.fontPath = OWFileUtils::fullPathFromRelativePath("fonts/DejaVuSans-Bold.ttf");
        o.pixelSize = 32;
        o.outlineWidth = 2;
        o.characters = U"0123456789:.";
        o.pageFileName = "bench_clock.png";
        std::string text, error;
        OWBMFontPage page;
        char dir[] = "/tmp/bench_labels_XXXXXX";
        if (!mkdtemp(dir) || !owMakeBitmapFont(o, text, page, error) ||
            !owWritePagePNG(std::string(dir) + "/bench_clock.png", page, error) ||
            !owWriteTextFile(std::string(dir) + "/bench_clock.fnt", text, error)) {
            std::fprintf(stderr, "bench_labels: %s\n", error.c_str());
            return;
        }
        fnt = std::string(dir) + "/bench_clock.fnt";
        ok = true;
    }
    void makeCurrent() { EAGLContext::setCurrentContext(view->context()); }
    static Engine& get() {
        static Engine* engine = new Engine;  // lives until the process ends
        return *engine;
    }
};

// The clock's text for frame i, counting down from 59:59.9.
std::string clockText(int64_t frame) {
    const int64_t tenths = 36000 - 1 - frame % 36000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d.%d", int(tenths / 600), int(tenths / 10 % 60), int(tenths % 10));
    return buf;
}

template <typename Make>
void runClock(benchmark::State& state, Make make) {
    Engine& engine = Engine::get();
    if (!engine.ok) {
        state.SkipWithError("no GL view");
        return;
    }
    engine.makeCurrent();
    OWAutoreleasePool pool;
    OWNode* label = make(engine);
    if (!label) {
        state.SkipWithError("no label");
        return;
    }
    auto* text = dynamic_cast<OWLabelProtocol*>(label);
    label->setPosition(CGPointMake(kWinW / 2.0f, kWinH / 2.0f));
    int64_t frame = 0;
    uint8_t px[4];
    for (auto _ : state) {
        text->setString(clockText(frame++));
        glClear(GL_COLOR_BUFFER_BIT);
        label->visit();
        glReadPixels(kWinW / 2, kWinH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        benchmark::DoNotOptimize(px[0]);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClockTTF(benchmark::State& state) {
    runClock(state, [](Engine&) -> OWNode* { return OWLabelTTF::labelWithString("59:59.9", "Helvetica-Bold", 32); });
}

void BM_ClockBMFont(benchmark::State& state) {
    runClock(state, [](Engine& e) -> OWNode* { return OWLabelBMFont::labelWithString("59:59.9", e.fnt); });
}

void BM_ClockCharMap(benchmark::State& state) {
    runClock(state, [](Engine&) -> OWNode* {
        auto* l = dynamic_cast<OWLabelAtlas*>(owMakeFPSLabel());
        if (l) l->setString("59:59.9");
        return l;
    });
}

}  // namespace

BENCHMARK(BM_ClockTTF)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_ClockBMFont)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_ClockCharMap)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

BENCHMARK_MAIN();
