// A test fixture for screens reached from the launched game's main menu:
// launches the delegate (DelegateLaunchTest) with links sent to a file, makes
// window input reach the application, and drives the window (taps, drags,
// time) and reads frames back as PNG files.
//
// Frames a test steps through without looking at them need not be drawn:
// drawing is most of a frame's cost on the software GL. UndrawnFrame leaves
// the running scene out of the director's drawing while the frame itself
// runs whole (its clock, the scheduler's tick with every action, a scene
// switch, the frame count). A test that reads pixels draws the frame it
// reads (frame(), or drawScene() right before glReadPixels). Setting
// DG_TEST_DRAW_EVERY_FRAME=1 in the environment draws every frame anyway.
#pragma once

#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DGMenuScene.h"
#include "EAGLView.h"
#include "OWDirectorIOS.h"
#include "OWScheduler.h"
#include "OWSettings.h"
#include "OWSpriteFrame.h"
#include "OWTextureCache.h"
#include "OWURLOpener.h"
#include "SNAudioManager.h"
#include "SimpleAudioEngine.h"
#include "app_delegate_fixture.h"
#include "ow_test_images.h"

namespace dgtest {

// While it lives, the scene running when it was made is hidden from the
// director's drawing (a hidden scene's visit draws nothing), then shown
// again and visited into a one-pixel viewport: what a visit does besides
// drawing (each node's layout step, where a scroll view places its content;
// a batch's sprite transforms) still happens once a frame, but next to
// nothing is rasterised. A scene that starts running meanwhile is drawn as
// usual. Nothing of the game reads the running scene's own visibility, and
// the window's pixels of an undrawn frame are never read (a test that reads
// them draws its frame), so only the drawing changes.
class UndrawnFrame {
public:
    explicit UndrawnFrame(OWDirector* director, bool undrawn = true) {
        if (!undrawn || drawEveryFrame() || !director) return;
        OWScene* scene = director->runningScene();
        if (!scene || !scene->visible()) return;
        scene_ = scene;
        scene_->setVisible(false);
    }
    ~UndrawnFrame() {
        if (!scene_) return;
        scene_->setVisible(true);
        auto* director = dynamic_cast<OWDirectorIOS*>(OWDirector::currentDirector());
        if (director && director->runningScene() == scene_.get()) visitUnseen(director, scene_.get());
    }

    // The director's visit of a scene, into a one-pixel viewport.
    static void visitUnseen(OWDirectorIOS* director, OWScene* scene) {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, 1, 1);
        glPushMatrix();
        director->applyOrientation();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        scene->visit();
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    UndrawnFrame(const UndrawnFrame&) = delete;
    UndrawnFrame& operator=(const UndrawnFrame&) = delete;

    // DG_TEST_DRAW_EVERY_FRAME=1: every frame is drawn (to compare).
    static bool drawEveryFrame() {
        static const bool every = [] {
            const char* v = std::getenv("DG_TEST_DRAW_EVERY_FRAME");
            return v && *v && std::string(v) != "0";
        }();
        return every;
    }

private:
    OWRef<OWScene> scene_;
};

class LaunchedMenuTest : public DelegateLaunchTest {
protected:
    void SetUp() override {
        DelegateLaunchTest::SetUp();
        OWSettings::set(kOWSettingOpenURLLog, home + "/links.txt");
    }
    void TearDown() override {
        DelegateLaunchTest::TearDown();
        forgetCaches();
        OWSettings::clear(kOWSettingOpenURLLog);
    }

    // Textures and frames of an earlier launch belong to a GL context that
    // has gone; a new launch must not find them.
    static void forgetCaches() {
        OWSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        OWTextureCache::sharedTextureCache()->removeAllTextures();
    }

    // Launches the game (after `beforeLaunch`, which may seed the stores) and
    // answers the main menu, with window input reaching the application.
    template <class BeforeLaunch>
    DGMenuLayer* startOnMenu(OWDeviceKind kind, BeforeLaunch beforeLaunch) {
        quit();
        forgetCaches();
        relaunchStores();
        beforeLaunch();
        launch(kind);
        director = dynamic_cast<OWDirectorIOS*>(OWDirector::currentDirector());
        if (!director) return nullptr;
        // Time passes only through `run`: a frame the run loop draws on its
        // own (while a tap is delivered) sees no time go by, however slow
        // the machine is.
        director->setWallClock([](owWallTime& t) {
            t = owWallTime{};
            return true;
        });
        director->drawScene();
        undrawTimerFrames();
        OWApplication* app = OWApplication::sharedApplication();
        app->setTouchView(director->openGLView());
        app->becomeActive();
        OWRunLoop::mainRunLoop()->setEventHandler([app](const SDL_Event& e) { app->handleEvent(e); });
        auto* scene = dynamic_cast<DGMenuScene*>(director->runningScene());
        DGMenuLayer* menu = scene ? scene->layer() : nullptr;
        waitForScenery(menu);
        return menu;
    }

    // The first showing builds its garden when its sheets arrive from the
    // loader thread: wait for the loader, not for the clock.
    static void waitForScenery(DGMenuLayer* menu) {
        for (int i = 0; i < 600 && menu && !menu->isSceneryReady(); ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            OWRunLoop::mainRunLoop()->runOnce(0.01);
        }
        EXPECT_TRUE(!menu || menu->isSceneryReady());
    }

    // The director's own frame timer runs a frame whenever a pass of the run
    // loop finds 1/60 s of real time gone (on a busy machine, nearly every
    // pass); with the fixture's still wall clock those frames take no game
    // time and no test looks at them. Its timer gives way to one of the same
    // interval that runs the same frame undrawn (UndrawnFrame). Once the
    // director's own timer runs again (the game or a fixture started its
    // animation: the stage fixture does, on its own clocks), the fixture's
    // timer ends at its next firing without running a frame.
    void undrawTimerFrames() {
        // The timer and display-link drivers both run their frames from a
        // repeating run-loop timer.
        auto* timer = dynamic_cast<OWDirectorTimer*>(director);
        auto* link = dynamic_cast<OWDirectorDisplayLink*>(director);
        auto animating = [timer, link] { return timer ? timer->isAnimating() : link && link->isAnimating(); };
        if (!animating() || UndrawnFrame::drawEveryFrame()) return;
        const double interval = link ? link->frameInterval() / 60.0 : director->animationInterval();
        director->stopAnimation();
        OWDirectorIOS* d = director;
        auto id = std::make_shared<OWRunLoop::TimerId>(0);
        *id = OWRunLoop::mainRunLoop()->scheduleTimer(interval, true, [d, id, animating] {
            if (OWDirector::currentDirector() != d || animating()) {
                OWRunLoop::mainRunLoop()->invalidateTimer(*id);
                return;
            }
            UndrawnFrame undrawn(d);
            d->drawScene();
        });
    }

    // One frame of the director without drawing the running scene (see
    // UndrawnFrame): for the frames a test waits through.
    void undrawnFrame() {
        UndrawnFrame undrawn(director);
        director->drawScene();
    }

    // Time passes in steps of 1/60 s.
    static void run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) OWScheduler::sharedScheduler()->tick(1.0f / 60);
    }

    // A GL point as a mouse position in the window (which may count pixels).
    CGPoint mouseAt(CGPoint gl) const {
        EAGLView* view = director->openGLView();
        const CGPoint ui = director->convertToUI(gl);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(view->windowID()), &ww, &wh);
        const float k = ww > 0 ? static_cast<float>(ww) / view->bounds().size.width : 1.0f;
        return CGPointMake(ui.x * k, ui.y * k);
    }

    // The finger goes down at `from`, moves to `to` in `steps` steps (none:
    // a tap) and lifts there, through the window.
    void dragGL(CGPoint from, CGPoint to, int steps) {
        const uint32_t window = director->openGLView()->windowID();
        const CGPoint a = mouseAt(from);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button = SDL_MouseButtonEvent{SDL_MOUSEBUTTONDOWN, 0, window, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0,
                                        static_cast<int>(a.x), static_cast<int>(a.y)};
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        for (int i = 1; i <= steps; ++i) {
            OWRunLoop::mainRunLoop()->runOnce();
            const CGPoint p =
                mouseAt(CGPointMake(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
            SDL_Event m{};
            m.type = SDL_MOUSEMOTION;
            m.motion.windowID = window;
            m.motion.state = SDL_BUTTON_LMASK;
            m.motion.x = static_cast<int>(p.x);
            m.motion.y = static_cast<int>(p.y);
            ASSERT_EQ(SDL_PushEvent(&m), 1);
        }
        const CGPoint z = mouseAt(to);
        SDL_Event u = e;
        u.type = u.button.type = SDL_MOUSEBUTTONUP;
        u.button.state = SDL_RELEASED;
        u.button.x = static_cast<int>(z.x);
        u.button.y = static_cast<int>(z.y);
        ASSERT_EQ(SDL_PushEvent(&u), 1);
        OWRunLoop::mainRunLoop()->runOnce();
    }
    void tapGL(CGPoint at) { dragGL(at, at, 0); }
    // A tap on the middle of a node as the player sees it.
    void tapNode(OWNode* node) {
        ASSERT_NE(node, nullptr);
        const CGSize s = node->contentSize();
        tapGL(node->convertToWorldSpace(CGPointMake(s.width / 2, s.height / 2)));
    }

    // Draws a frame and writes it as NAME.png in a scratch folder named after
    // `group` and NAME; answers the file's path.
    std::string frame(const std::string& group, const std::string& name) {
        director->drawScene();
        const CGSize px = director->winSizeInPixels();
        const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
        std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4), top(raw.size());
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(raw.begin() + (h - 1 - y) * row, row, top.begin() + y * row);
        const std::string path = owtest::scratchDir(group + "_" + name) + "/" + name + ".png";
        EXPECT_TRUE(owtest::writePNG(path, w, h, top, false));
        return path;
    }

    // The links opened so far, one a line.
    std::string links() const {
        std::ifstream in(home + "/links.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    OWDirectorIOS* director = nullptr;
};

}  // namespace dgtest
