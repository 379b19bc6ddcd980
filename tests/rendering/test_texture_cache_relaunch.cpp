// The texture cache's loader thread across launches of the game in one
// process: each launch makes a new GL view (a new main context, and with the
// video system ended in between, a new EGL display session), while the
// cache and its loader live on. A load after each launch must land in the
// live main context's share group, never in one kept for a context that
// has gone, and the loader's own context must go with the main one.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EAGLView.h"
#include "ES1Renderer.h"
#include "OWFileUtils.h"
#include "OWLoaderGLContext.h"
#include "OWRunLoop.h"
#include "OWTexture2D.h"
#include "OWTextureCache.h"
#include "ow_test_images.h"
#include "ow_test_texture_draw.h"

namespace {

constexpr int kSide = 16;

struct Colour {
    const char* file;
    uint32_t rgba;  // as read back, R in the high byte
};
const Colour kColours[] = {{"red.png", 0xFF0000FFu}, {"green.png", 0x00FF00FFu}, {"blue.png", 0x0000FFFFu}};

bool operator==(const OWLoaderGLContext::Handles& a, const OWLoaderGLContext::Handles& b) {
    return a.display == b.display && a.context == b.context;
}

class TextureCacheRelaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        OWRunLoop::mainRunLoop();  // this thread is the main thread
        dir = owtest::scratchDir("texture_cache_relaunch");
        OWFileUtils::setResourceRoot(dir);
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/red.png", 4, 4, 255, 0, 0));
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/green.png", 4, 4, 0, 255, 0));
        ASSERT_TRUE(owtest::writeSolidPNG(dir + "/blue.png", 4, 4, 0, 0, 255));
        cache = OWRef<OWTextureCache>::adopt(new OWTextureCache);
    }
    void TearDown() override {
        cache = nullptr;
        view = nullptr;
        OWAutoreleasePool::drainCurrent();
        OWFileUtils::setResourceRoot("");
        OWRunLoop::mainRunLoop()->reset();
    }

    // A launch's GL view: a new main context, current on this thread.
    bool launch() {
        view = EAGLView::viewWithFrame(CGRectMake(0, 0, kSide, kSide), kEAGLColorFormatRGBA8, 0, true, nullptr, false, 0);
        if (!view || !view->context()) return false;
        view->layoutSubviews();
        return EAGLContext::currentContext() == view->context();
    }
    // The game's end: the view and its context go (and, when nothing else
    // holds it, the video system and its EGL display with them).
    void end() {
        // Textures of this context go while it is current, as the game's
        // fixtures forget theirs.
        cache->removeAllTextures();
        view = nullptr;
        OWAutoreleasePool::drainCurrent();
    }

    // Asks for `file` on the loader thread and answers what the main
    // thread is handed.
    OWTexture2D* loadInBackground(const char* file) {
        bool answered = false;
        OWTexture2D* got = nullptr;
        cache->addImageAsync(file, [&](OWTexture2D* t) {
            got = t;
            answered = true;
        });
        pumpUntil([&] { return answered; });
        EXPECT_TRUE(answered) << file;
        return got;
    }

    // Runs main-loop passes until `done`, however long a busy machine takes
    // the loads (the two-minute bound only ends a hung loader).
    template <class Pred>
    static void pumpUntil(Pred done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < until) OWRunLoop::mainRunLoop()->runOnce(0.005);
    }

    // Draws `texture` over the whole view with the main context and reads
    // the centre back.
    static uint32_t drawAndRead(OWTexture2D* texture) { return owtest::drawTextureAndRead(texture, kSide); }

    std::string dir;
    OWRef<OWTextureCache> cache;
    OWRef<EAGLView> view;
    OWAutoreleasePool pool;
};

// Several launches in one process, with the video system ending between
// them and kept up between them (another part of the program holding it):
// after each launch a background load draws in the new main context, the
// loader shares with that context, and its context goes with it.
TEST_F(TextureCacheRelaunchTest, EveryLaunchLoadsIntoItsOwnMainContext) {
    struct Case {
        const char* name;
        bool videoKeptUp;
    };
    const Case cases[] = {{"the video system ends between launches", false},
                          {"the video system stays up between launches", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool keptUp = c.videoKeptUp && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        ASSERT_EQ(keptUp, c.videoKeptUp) << SDL_GetError();
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("launch " + std::to_string(round + 1));
            ASSERT_TRUE(launch());
            const OWLoaderGLContext::Handles main = OWLoaderGLContext::currentHandles();
            ASSERT_NE(main.context, nullptr);
            EXPECT_TRUE(OWLoaderGLContext::notedMainContext() == main) << "the new main context is noted at its making";

            const Colour& colour = kColours[round % 3];
            OWTexture2D* texture = loadInBackground(colour.file);
            ASSERT_NE(texture, nullptr);
            EXPECT_TRUE(OWLoaderGLContext::sharedMadeFor() == main) << "the loader shares with the live main context";
            EXPECT_EQ(drawAndRead(texture), colour.rgba);

            end();
            EXPECT_EQ(OWLoaderGLContext::sharedMadeFor().context, nullptr) << "the loader's context went with the main one";
            EXPECT_EQ(OWLoaderGLContext::notedMainContext().context, nullptr);
        }
        if (keptUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// With no main context left, a background load answers nothing rather than
// loading into a context that has gone; the next launch loads again.
TEST_F(TextureCacheRelaunchTest, BetweenLaunchesLoadsAnswerNothing) {
    ASSERT_TRUE(launch());
    ASSERT_NE(loadInBackground("red.png"), nullptr);
    end();
    EXPECT_EQ(loadInBackground("green.png"), nullptr);
    ASSERT_TRUE(launch());
    OWTexture2D* blue = loadInBackground("blue.png");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(drawAndRead(blue), 0x0000FFFFu);
    end();
}

// The main context ends while loads are queued and one is in the loader's
// hands: the ending waits for that load, every request is still answered,
// and the next launch loads and draws. The main thread meanwhile notes its
// context again and hears of other contexts ending, as the platform's code
// may do at any time.
TEST_F(TextureCacheRelaunchTest, TheMainContextEndsWhileLoadsRun) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("launch " + std::to_string(round + 1));
        ASSERT_TRUE(launch());
        const OWLoaderGLContext::Handles main = OWLoaderGLContext::currentHandles();
        constexpr int kLoads = 40;
        std::atomic<int> answered{0};
        int textures = 0;
        for (int i = 0; i < kLoads; ++i) {
            // Distinct keys: each request is a real load on the loader thread.
            const std::string file = std::string(kColours[i % 3].file);
            cache->removeTextureForKey(file);
            cache->addImageAsync(file, [&](OWTexture2D* t) {
                textures += t != nullptr;
                ++answered;
            });
        }
        int otherContext = 0;
        // Until the loader has answered one of them (however long a busy
        // machine takes to start it; the bound only ends a hung loader).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (answered == 0 && std::chrono::steady_clock::now() < until) {
            OWLoaderGLContext::noteMainContext(main);
            OWLoaderGLContext::mainContextEnding(main.display, &otherContext);  // a context the loader never shared with
            (void)OWLoaderGLContext::sharedMadeFor();
            OWRunLoop::mainRunLoop()->runOnce(0.001);
        }
        ASSERT_GT(answered.load(), 0);
        end();
        EXPECT_EQ(OWLoaderGLContext::sharedMadeFor().context, nullptr);
        pumpUntil([&] { return answered == kLoads; });
        EXPECT_EQ(answered.load(), kLoads);
        EXPECT_GT(textures, 0);
        cache->waitForLoaders();

        ASSERT_TRUE(launch());
        cache->removeAllTextures();
        OWTexture2D* green = loadInBackground("green.png");
        ASSERT_NE(green, nullptr);
        EXPECT_EQ(drawAndRead(green), 0x00FF00FFu);
        end();
    }
}

}  // namespace
