// Engine sample: what `make run` starts until the game itself exists.
//
// Opens the GL view in a window, runs a scene with a gradient background and
// a coloured square, and reacts to the mouse (or fingers): a tap on the
// square changes its colour, a tap elsewhere swaps the gradient's colours,
// and dragging the square moves it. Closing the window quits.
//
//   owsample [--device tablet|phone|phone-hd] [--frames N]
//
// --frames N quits after N frames (scripted runs and smoke tests).
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EAGLView.h"
#include "OWApplication.h"
#include "OWDirectorIOS.h"
#include "OWLayer.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "UIDevice.h"

namespace {

// Settings from parse, handed by value to SampleDelegate.
struct Options {
    long frames = 0;  // 0: until the window closes
};

// Colours the square cycles through on each tap inside it; index 0 is its first colour.
const owColor3B kPalette[] = {{230, 80, 60}, {250, 200, 40}, {60, 180, 90}, {50, 130, 230}, {170, 90, 200}};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// The square: takes every touch (a standard delegate at priority 0).
class TapLayer : public OWLayerColor {
public:
    // A 200 by 200 square whose lower-left corner is put at the window centre minus 100, so it is
    // centred: in a 480 by 320 window it sits at (140, 60). The gradient is kept so a tap outside
    // the square can swap its colours.
    static TapLayer* make(OWLayerGradient* background, CGSize win) {
        return owMake(new TapLayer, [&](TapLayer* l) {
            if (!l->initWithColor(owc4(kPalette[0].r, kPalette[0].g, kPalette[0].b, 255), 200, 200)) return false;
            l->background_ = background;
            l->setPosition(CGPointMake(win.width / 2 - 100, win.height / 2 - 100));
            l->setIsTouchEnabled(true);
            return true;
        });
    }

    // Only the first touch is used; convertToGL brings it into the same coordinates as position().
    // A tap inside advances the colour, wrapping from 4 back to 0, and starts a drag from that
    // point.
    void owTouchesBegan(const UITouchSet& touches, UIEvent*) override {
        if (touches.empty()) return;
        const CGPoint p = OWDirector::sharedDirector()->convertToGL(touches.front()->locationInView());
        if (contains(p)) {
            colour_ = (colour_ + 1) % kPaletteSize;
            setColor(kPalette[colour_]);
            dragging_ = true;
            last_ = p;
        } else if (background_) {
            // Kept before setStartColor overwrites it, so the two colours swap.
            const owColor3B start = background_->startColor();
            background_->setStartColor(background_->endColor());
            background_->setEndColor(start);
        }
    }
    void owTouchesMoved(const UITouchSet& touches, UIEvent*) override {
        if (!dragging_ || touches.empty()) return;
        const CGPoint p = OWDirector::sharedDirector()->convertToGL(touches.front()->locationInView());
        // Moves by the finger's change since the last event rather than to the finger, so the
        // square keeps its offset under it.
        setPosition(CGPointMake(position().x + p.x - last_.x, position().y + p.y - last_.y));
        last_ = p;
    }
    // Either way a touch ends stops dragging; later moves are ignored until a tap begins inside
    // again.
    void owTouchesEnded(const UITouchSet&, UIEvent*) override { dragging_ = false; }
    void owTouchesCancelled(const UITouchSet&, UIEvent*) override { dragging_ = false; }

private:
    // Treats position() as the lower-left corner; the left and bottom edges count as inside, the
    // right and top edges do not.
    bool contains(CGPoint p) const {
        const CGPoint o = position();
        const CGSize s = contentSize();
        return p.x >= o.x && p.y >= o.y && p.x < o.x + s.width && p.y < o.y + s.height;
    }
    OWLayerGradient* background_ = nullptr;  // not retained: a sibling in the scene
    int colour_ = 0;
    bool dragging_ = false;
    // Set when a drag starts and read only while dragging_ is true.
    CGPoint last_;
};

// Drawn after the scene every frame: ends the run after the frames asked for.
class FrameLimit : public OWNode {
public:
    // Frames to run; 0 never ends the run.
    long limit = 0;
    void draw() override {
        // Fires on the first draw where totalFrames() is at least limit - 1, e.g. 2 for --frames
        // 3. posted_ keeps it to one request, and terminate is queued to the main thread rather
        // than called from inside draw.
        if (limit > 0 && !posted_ && OWDirector::sharedDirector()->totalFrames() + 1 >= static_cast<uint32_t>(limit)) {
            posted_ = true;
            owPerformOnMainThread([] { OWApplication::sharedApplication()->terminate(); });
        }
    }

private:
    bool posted_ = false;
};

class SampleDelegate : public OWApplicationDelegate {
public:
    explicit SampleDelegate(Options o) : options_(o) {}
    // Set when the GL view can't be opened; main turns it into exit status 1.
    bool failed = false;

    void applicationDidFinishLaunching(OWApplication* app) override {
        // Falls back to the timer director when the display-link type is refused.
        if (!OWDirector::setDirectorType(kOWDirectorTypeDisplayLink)) OWDirector::setDirectorType(kOWDirectorTypeNSTimer);
        OWDirector* director = OWDirector::sharedDirector();
        UIDevice* device = UIDevice::currentDevice();
        EAGLView* view =
            EAGLView::viewWithFrame(CGRect{CGPointZero, device->screenSizeInPoints()}, kEAGLColorFormatRGB565, 0);
        if (!view) {
            std::fprintf(stderr, "owsample: cannot open the GL view\n");
            failed = true;
            // Stops here, so no scene is built without a view.
            app->terminate();
            return;
        }
        director->setOpenGLView(view);
        // Both the application and the director are told about a scale above 1.
        if (device->screenScale() > 1) {
            app->setMainScreenScale(device->screenScale());
            director->enableRetinaDisplay(true);
        }
        director->setAnimationInterval(1.0 / 60);
        director->setDisplayFPS(false);
        view->show();

        OWScene* scene = OWScene::node();
        const CGSize win = director->winSize();
        OWLayerGradient* gradient =
            OWLayerGradient::layerWithColor(owc4(20, 30, 70, 255), owc4(90, 160, 200, 255), CGPointMake(0, 1));
        // Z order 0 keeps the gradient behind the square at 1.
        scene->addChild(gradient, 0);
        scene->addChild(TapLayer::make(gradient, win), 1);
        if (options_.frames > 0) {
            // adopt takes over the reference from new; the node is only installed when --frames
            // was given.
            OWRef<FrameLimit> limit = OWRef<FrameLimit>::adopt(new FrameLimit);
            limit->init();
            limit->limit = options_.frames;
            director->setNotificationNode(limit);
        }
        director->runWithScene(scene);
    }
    void applicationWillResignActive(OWApplication*) override { OWDirector::sharedDirector()->pause(); }
    void applicationDidBecomeActive(OWApplication*) override { OWDirector::sharedDirector()->resume(); }
    void applicationDidEnterBackground(OWApplication*) override { OWDirector::sharedDirector()->stopAnimation(); }
    void applicationWillEnterForeground(OWApplication*) override { OWDirector::sharedDirector()->startAnimation(); }
    void applicationDidReceiveMemoryWarning(OWApplication*) override { OWDirector::sharedDirector()->purgeCachedData(); }
    void applicationSignificantTimeChange(OWApplication*) override {
        OWDirector::sharedDirector()->setNextDeltaTimeZero(true);
    }
    void applicationWillTerminate(OWApplication*) override {
        // Ends the director only if currentDirector returns one.
        if (OWDirector* d = OWDirector::currentDirector()) d->end();
    }

private:
    Options options_;
};

// Every argument must be known: an unknown one, or a flag with no value after it, prints usage and
// fails. --frames takes base-10 text that must be read to its end and be at least 1, so 10x and 0
// are refused.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--device" && hasValue) {
            ++i;  // read by UIDevice::configureFromArguments in main
        } else if (arg == "--frames" && hasValue) {
            char* end = nullptr;
            o.frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || o.frames < 1) {
                std::fprintf(stderr, "owsample: --frames needs a positive number\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "usage: owsample [--device %s] [--frames N]\n", UIDevice::deviceKindNames());
            return false;
        }
    }
    return true;
}

}  // namespace

// Exit status is 2 for bad arguments, 1 for an exception or a failed view, 0 otherwise.
// configureFromArguments runs before parse because parse only skips the --device value.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!UIDevice::currentDevice()->configureFromArguments(argc, argv, &error)) {
        std::fprintf(stderr, "owsample: %s\n", error.c_str());
        return 2;
    }
    if (!parse(argc, argv, options)) return 2;
    OWRunLoop::mainRunLoop();  // this thread is the main thread
    int status = 0;
    {
        // The pool and delegate live in this block, so the director is stopped and released and
        // the pool drained before SDL_Quit.
        OWAutoreleasePool pool;
        SampleDelegate delegate(options);
        try {
            status = OWApplication::sharedApplication()->run(&delegate);
        } catch (const ow::Exception& e) {
            std::fprintf(stderr, "owsample: %s: %s\n", e.name().c_str(), e.reason().c_str());
            status = 1;
        }
        // A view failure counts as failure even when run returned 0.
        if (delegate.failed) status = 1;
        if (OWDirector* d = OWDirector::currentDirector()) {
            d->stopAnimation();
            d->release();
        }
        OWAutoreleasePool::drainCurrent();
        std::printf("owsample: %s\n", status == 0 ? "done" : "failed");
    }
    SDL_Quit();
    return status;
}
