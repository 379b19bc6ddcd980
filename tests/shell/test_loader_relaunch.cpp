// The game launched, ended and launched again in one program, as the test
// programs do: after each launch the loader thread's textures (the menu's
// scenery sheets, a level package's picture pair, a plain picture) reach
// the new launch's GL context, and the loader's own context shares with
// that context and goes with it.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <string>

#include "DGLevelPackage.h"
#include "OWArray.h"
#include "OWEncryptedTextureCache.h"
#include "OWLoaderGLContext.h"
#include "OWTexture2D.h"
#include "launched_menu_fixture.h"
#include "ow_test_texture_draw.h"

namespace {

struct Stage : OWObject {
    int calls = 0;
    void loaded() { ++calls; }
};

class LoaderRelaunch : public dgtest::LaunchedMenuTest {
protected:
    // Draws `texture` into the corner of the window with the main context
    // and reads a pixel of it back.
    static uint32_t drawAndRead(OWTexture2D* texture) { return owtest::drawTextureAndRead(texture, 16); }

    // Runs main-loop passes until `done`, each after the loader thread has
    // ended every load asked so far (the loader, not the clock, is waited for).
    static void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            OWTextureCache::sharedTextureCache()->waitForIdleLoader();
            OWRunLoop::mainRunLoop()->runOnce(0.005);
        }
    }
};

TEST_F(LoaderRelaunch, EveryLaunchGetsItsLoaderTexturesInItsOwnContext) {
    const std::string dir = owtest::scratchDir("loader_relaunch");
    struct Round {
        OWDeviceKind kind;
        uint8_t r, g, b;
    };
    const Round rounds[] = {{OWDeviceKind::Tablet, 255, 0, 0},
                            {OWDeviceKind::PhoneHD, 0, 255, 0},
                            {OWDeviceKind::Phone, 0, 0, 255},
                            {OWDeviceKind::Tablet, 255, 255, 0}};
    int n = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE("launch " + std::to_string(++n));
        // The menu's scenery arrives from the loader thread (checked inside).
        ASSERT_NE(startOnMenu(round.kind, [] {}), nullptr);
        const OWLoaderGLContext::Handles main = OWLoaderGLContext::currentHandles();
        ASSERT_NE(main.context, nullptr);
        EXPECT_EQ(OWLoaderGLContext::sharedMadeFor().context, main.context);
        OWEncryptedTextureCache* cache = OWEncryptedTextureCache::sharedTextureCache();

        // A level package's picture pair, as the stage asks for it.
        OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
        // Held here: the main loop drains what is autoreleased.
        OWRef<OWArray> hold = OWRef<OWArray>::adopt(new OWArray(35));
        OWEncryptedTextureCache::setHoldTextureArrayProvider([&hold] { return hold.get(); });
        dgSpotLevelData record;
        cache->addEncImageAsync("/LevelPackage/Level/DG1.dat", &record, stage.get(), owCallFunc(Stage::loaded));
        pumpUntil([&] { return stage->calls > 0; });
        OWEncryptedTextureCache::setHoldTextureArrayProvider(nullptr);
        ASSERT_EQ(stage->calls, 1);
        EXPECT_TRUE(record.filled) << "the loader made no context to load the pair in";
        EXPECT_GE(hold->count(), 2u);

        // A plain picture of this launch's own colour, drawn by the new context.
        const std::string file = dir + "/colour" + std::to_string(n) + ".png";
        ASSERT_TRUE(owtest::writeSolidPNG(file, 4, 4, round.r, round.g, round.b));
        OWTexture2D* got = nullptr;
        bool answered = false;
        cache->addImageAsync(file, [&](OWTexture2D* t) {
            got = t;
            answered = true;
        });
        pumpUntil([&] { return answered; });
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(drawAndRead(got), (uint32_t{round.r} << 24) | (uint32_t{round.g} << 16) | (uint32_t{round.b} << 8) | 0xFF);
        EXPECT_EQ(OWLoaderGLContext::sharedMadeFor().context, main.context);

        quit();
        EXPECT_EQ(OWLoaderGLContext::sharedMadeFor().context, nullptr) << "the loader's context went with the game's";
    }
}

}  // namespace
