// Level packages as the game uses them: the loader shares textures with the
// director's GL view, the application delegate's hold array keeps them, the
// engine's sprites find them by key and draw them; a missing package brings
// up the platform's alert. Frames are also written as PNG files for a look.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DGDapplegroveAppDelegate.h"
#include "DGLevelPackage.h"
#include "EAGLView.h"
#include "OWApplication.h"
#include "OWArray.h"
#include "OWDirectorIOS.h"
#include "OWEncryptedTextureCache.h"
#include "OWFileUtils.h"
#include "OWLayer.h"
#include "OWRunLoop.h"
#include "OWScene.h"
#include "OWSprite.h"
#include "RootViewController.h"
#include "UIAlertView.h"
#include "UIView.h"
#include "ow_test_images.h"
#include "ow_test_screen.h"

namespace {

// A failed read is reported with its path but does not stop the test; the caller then gets b as
// dgReadFileBytes left it.
DGBytes fileBytes(const std::string& path) {
    DGBytes b;
    EXPECT_TRUE(dgReadFileBytes(path, b)) << path;
    return b;
}

// Target of the loader's callback. calls only grows, so loadAndWait compares it with the value it
// saw before starting to tell that its own load has called back.
struct Stage : OWObject {
    int calls = 0;
    void loaded() { ++calls; }
};

class PackageOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.open([this] {
            scene_ = OWScene::node();
            // The grey of 30 is what the last check of the sprite test reads for a pixel outside
            // the picture; z -1 keeps the layer under every sprite added later.
            scene_->addChild(OWLayerColor::layerWithColor(owc4(30, 30, 30, 255)), -1);
            return scene_;
        })) << "no GL view";

        // adopt takes over the reference from new, so delegate_ is the delegate's only owner until
        // the application is given it as its delegate.
        delegate_ = OWRef<DGDapplegroveAppDelegate>::adopt(new DGDapplegroveAppDelegate);
        OWApplication::sharedApplication()->setDelegate(delegate_.get());
        dir_ = owtest::scratchDir("package_on_screen");
        // Package paths such as /LevelPackage/Level/DG21.dat are looked up under this root, so the
        // folder is made here before any test writes a package into it.
        OWFileUtils::setResourceRoot(dir_);
        std::filesystem::create_directories(dir_ + "/LevelPackage/Level");
    }
    // Alerts go first, and the loaders are waited for before the cache is emptied, so no load
    // still running can add a texture after removeAllTextures.
    void TearDown() override {
        for (UIAlertView* a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        OWEncryptedTextureCache::sharedTextureCache()->waitForLoaders();
        OWEncryptedTextureCache::sharedTextureCache()->removeAllTextures();
        OWApplication::sharedApplication()->setDelegate(nullptr);
        screen_.close();
        OWFileUtils::setResourceRoot("");
    }

    // The callback arrives through the main run loop, so that loop is pumped in 5 ms steps, at
    // most 4000 times (about 20 s), until calls grows. The ASSERT ends only this helper on a
    // timeout, not the test. The missing-package test relies on the callback coming even when no
    // file is found.
    void loadAndWait(const std::string& path, dgSpotLevelData& record, Stage* stage) {
        int before = stage->calls;
        OWEncryptedTextureCache::sharedTextureCache()->addEncImageAsync(path, &record, stage, owCallFunc(Stage::loaded));
        for (int i = 0; i < 4000 && stage->calls == before; ++i) OWRunLoop::mainRunLoop()->runOnce(0.005);
        ASSERT_GT(stage->calls, before);
    }

    std::vector<uint8_t> frame(const std::string& name) { return screen_.frame("package_on_screen", name); }
    // Reads a pixel by x and a y counted from the bottom, as sprite positions are, out of a frame
    // whose rows are stored from the top.
    static const uint8_t* at(const std::vector<uint8_t>& top, int x, int glY) { return owtest::Screen::at(top, x, glY); }

    // pool_ is declared first, so it is destroyed after the screen and the delegate that are built
    // after it.
    OWAutoreleasePool pool_;
    owtest::Screen screen_;
    OWScene* scene_ = nullptr;
    OWRef<DGDapplegroveAppDelegate> delegate_;
    std::string dir_;
};

} // namespace

TEST_F(PackageOnScreen, SpritesMadeByKeyShowThePackagePictures) {
    // A 485 x 655 picture of four coloured bands and a spot of a fifth colour.
    std::vector<uint8_t> pic(485 * 655 * 4), spot(40 * 30 * 4);
    // Band colours from the picture's top row down: red, green, blue, yellow. Each keeps its first
    // two or three channels apart from the others, so one pixel read tells the band.
    const uint8_t bands[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 60}};
    for (int y = 0; y < 655; ++y)
        for (int x = 0; x < 485; ++x) {
            // The band index is y * 4 / 655, with integer division. Row 163 gives 652 / 655 = 0
            // and row 164 gives 656 / 655 = 1, so each band is about 164 rows high and row 654
            // still falls in band 3.
            const uint8_t* c = bands[y * 4 / 655];
            uint8_t* p = &pic[(static_cast<size_t>(y) * 485 + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    // The spot is a solid 250 grey, lighter than any band, so its pixel cannot be confused with
    // the picture beneath it.
    for (size_t i = 0; i < spot.size(); i += 4) spot[i] = 250, spot[i + 1] = 250, spot[i + 2] = 250, spot[i + 3] = 255;
    ASSERT_TRUE(owtest::writePNG(dir_ + "/pic.png", 485, 655, pic));
    ASSERT_TRUE(owtest::writePNG(dir_ + "/spot.png", 40, 30, spot));
    DGBytes picFile = fileBytes(dir_ + "/pic.png"), spotFile = fileBytes(dir_ + "/spot.png");
    DGPackage p;
    p.picture = {"pic.png", picFile};
    DGPackageGroup g{1, 0, 1, 0, {}};
    // The spot is placed at (100, 50) in picture coordinates. The sprite test reads this position
    // back from record to place the child sprite.
    g.images.push_back({"spot.png", spotFile, 0, 0, 100, 50});
    p.groups.push_back(g);
    const std::string path = "/LevelPackage/Level/DG21.dat";
    // The package is written with assetKey() to the path loadAndWait reads, under the resource
    // root.
    ASSERT_TRUE(dgWritePackageFile(p, assetKey(), dir_ + path));

    // Once the delegate is given this array, the load puts into it the picture's texture and the
    // spot's, which is the 2 checked below.
    OWArray* hold = OWArray::arrayWithCapacity(35);
    delegate_->setHoldTextureArray(hold);
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    loadAndWait(path, record, stage.get());
    ASSERT_TRUE(record.filled);
    EXPECT_EQ(hold->count(), 2u);  // the delegate's array, without any provider set

    // As the stage builds a picture: the picture's sprite at the layer's
    // origin, the spot as its child at the image's position, anchor (0, 0).
    OWSprite* left = OWSprite::spriteWithFile(record.textureKey);
    // spriteWithFile is given the key that the load stored in record, not a path on disk. A null
    // sprite means the cache did not keep the texture under that key.
    ASSERT_NE(left, nullptr);
    left->setAnchorPoint(CGPointMake(0, 0));
    left->setPosition(CGPointMake(20, 65));
    OWSprite* item = OWSprite::spriteWithFile(record.groups[0].images[0].textureKey);
    ASSERT_NE(item, nullptr);
    item->setAnchorPoint(CGPointMake(0, 0));
    item->setPosition(CGPointMake(record.groups[0].images[0].x, record.groups[0].images[0].y));
    left->addChild(item);
    scene_->addChild(left);
    // The delegate lets go of the hold array only after both sprites have been made from their
    // keys.
    delegate_->setHoldTextureArray(nullptr);

    std::vector<uint8_t> top = frame("package_sprites");
    // Bands run from the picture's top row (red) to its bottom (yellow).
    const uint8_t* topBand = at(top, 20 + 240, 65 + 640);
    // The picture spans y 65 to 720. y = 705 is 15 rows below its top, inside the red band, and x
    // = 260 is well within its width.
    EXPECT_EQ(topBand[0], 200);
    EXPECT_EQ(topBand[1], 40);
    // y = 75 is 10 rows above the picture's bottom, in the yellow band.
    const uint8_t* bottomBand = at(top, 20 + 400, 65 + 10);
    EXPECT_EQ(bottomBand[0], 220);
    EXPECT_EQ(bottomBand[2], 60);
    // 20 + 100 + 20 and 65 + 50 + 15 add the picture's origin, the spot's position and half of its
    // 40 x 30 size: the spot's centre.
    const uint8_t* spotPixel = at(top, 20 + 100 + 20, 65 + 50 + 15);
    EXPECT_EQ(spotPixel[0], 250);
    EXPECT_EQ(spotPixel[1], 250);
    // x = 900 is past the picture's right edge at 20 + 485 = 505, so only the grey background
    // shows there.
    const uint8_t* outside = at(top, 900, 700);
    EXPECT_EQ(outside[0], 30);
}

TEST_F(PackageOnScreen, MissingPackageBringsUpOneGameErrorAlert) {
    OWRef<Stage> stage = OWRef<Stage>::adopt(new Stage);
    dgSpotLevelData record;
    // The load calls back even though DG404.dat does not exist, so loadAndWait returns. The extra
    // turns of the loop let the alert, posted as a task, come up.
    loadAndWait("/LevelPackage/Level/DG404.dat", record, stage.get());
    for (int i = 0; i < 5; ++i) OWRunLoop::mainRunLoop()->runOnce(0);
    EXPECT_FALSE(record.filled);
    std::vector<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Game Error");
    EXPECT_EQ(alerts[0]->message(), "Cannot find spot game data");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    // The frame is written for a look only; nothing is checked in its pixels.
    frame("missing_package_alert");
}
