// Every screen a player meets from the main menu, on a tablet, a phone and a
// double-density phone, read from the node tree: every button and dialog lies
// whole inside the window, no two buttons that take taps overlap, and nothing
// is drawn over an open dialog. The double-density phone's intro leaves the
// animals where the finished garden of later showings draws them. Each
// screen is written as a PNG file and all of them onto one contact page in
// the build folder (screens-contact/screens.png), so one picture shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "AppHubScene.h"
#include "Contact.h"
#include "DGDapplegroveAppDelegate.h"
#include "DGDigitalWithStroke.h"
#include "DGGameServiceOverlay.h"
#include "DGGreenValleyScene.h"
#include "DGLandRoad.h"
#include "DGLandShared.h"
#include "DGLevelSelectionLandScene.h"
#include "DGMenuGardenLayout.h"
#include "DGMenuScene.h"
#include "DGMultiplayerScene.h"
#include "DGUserProfileData.h"
#include "GameKitHelper.h"
#include "OWFontRenderer.h"
#include "OWLabelTTF.h"
#include "OWLocalizedStrings.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWRGBAProtocol.h"
#include "OWScrollView.h"
#include "OWSprite.h"
#include "OWSpriteFrame.h"
#include "UIAlertView.h"
#include "land_map_checks.h"
#include "launched_menu_fixture.h"
#include "ow_test_images.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"
#include "dg_art_lettering_checks.h"

namespace {

using owtest::worldRect;
using owtest::screen_checks::collectDrawn;
using owtest::screen_checks::describe;
using owtest::screen_checks::Drawn;
using owtest::screen_checks::inside;
using owtest::screen_checks::isDescendant;
using owtest::screen_checks::overlaps;
using owtest::screen_checks::takesTaps;

// Pictures whose words may read under 10 points on the phones (none now).
const std::vector<std::string> kWordsAwaitingAFixElsewhere = {};

// What one screen must hold: its dialogs (nodes, or rectangles in window
// points for the game-service views), and the dialogs' own buttons when
// they are not the dialog's children.
struct Screen {
    std::vector<OWNode*> dialogs = {};
    std::vector<CGRect> dialogRects = {};
    std::vector<OWNode*> dialogParts = {};
};

class ScreenLayout : public dgtest::LaunchedMenuTest, public ::testing::WithParamInterface<OWDeviceKind> {
protected:
    static std::vector<dgb::PictureView>& pictures() {
        static std::vector<dgb::PictureView> all;
        return all;
    }
    static void TearDownTestSuite() {
        const std::string dir = DG_SCREENS_CONTACT_DIR;
        ::mkdir(dir.c_str(), 0755);
        const dgb::Bytes page = dgb::pictureContactPage("Screens on tablet, phone and phone-hd", pictures(), 480);
        std::ofstream(dir + "/screens.png", std::ios::binary).write(reinterpret_cast<const char*>(page.data()),
                                                                     static_cast<std::streamsize>(page.size()));
    }

    static std::string deviceName(OWDeviceKind k) {
        return k == OWDeviceKind::Tablet ? "tablet" : k == OWDeviceKind::PhoneHD ? "phone-hd" : "phone";
    }

    // Frames of 1/60 s: timers, actions, the main thread's tasks, drawing.
    void step(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            OWRunLoop::mainRunLoop()->runOnce(0);
            OWScheduler::sharedScheduler()->tick(1.0f / 60);
            undrawnFrame();
        }
    }

    template <class Scene>
    Scene* waitFor() {
        Scene* s = nullptr;
        for (int i = 0; i < 600 && !s; ++i) {
            step(1.0f / 60);
            s = dynamic_cast<Scene*>(director->runningScene());
        }
        return s;
    }

    // The land builds when its sheet arrives from the loader's thread.
    template <class Layer>
    void waitUntilBuilt(Layer* layer) {
        for (int i = 0; i < 600 && !layer->isBuilt(); ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            OWRunLoop::mainRunLoop()->runOnce(0.01);
            step(1.0f / 60);
        }
        ASSERT_TRUE(layer->isBuilt());
    }

    DGMenuLayer* menu() {
        auto* s = dynamic_cast<DGMenuScene*>(director->runningScene());
        return s ? s->layer() : nullptr;
    }

    // From the first land back to the menu and on into the second land,
    // built; nullptr (with a failure) when a screen does not come.
    DGGreenValleyScene* fromFirstLandToSecond(DGLevelSelectionLandScene* land) {
        land->layer()->ReplaceToPreScene(0);
        if (!waitFor<DGMenuScene>()) {
            ADD_FAILURE() << "the menu did not come back";
            return nullptr;
        }
        step(0.5f);
        menu()->selectFantasyValleyScene(nullptr);
        auto* valley = waitFor<DGGreenValleyScene>();
        if (!valley) {
            ADD_FAILURE() << "the second land did not open";
            return nullptr;
        }
        waitUntilBuilt(valley->layer());
        step(0.6f);
        return valley;
    }

    // A land's flowers stand whole off its road (its edge included), as the
    // map's art notes them; answers how many it checked.
    static int expectFlowersOffTheRoad(OWNode* map, const dgtest::RoadBand& road, const std::string& where) {
        int flowers = 0;
        for (const owtest::DrawnArtFrame& f : owtest::drawnArtFrames(map, owtest::bundleManifest(DG_BUNDLE_MANIFEST)))
            for (const auto& [what, box] : f.pieces) {
                if (what != "flower") continue;
                ++flowers;
                EXPECT_GE(dgtest::clearanceFromRoad(box, road), 1.0f)
                    << where << ": a flower on the road's edge at (" << box.origin.x << ", " << box.origin.y << ")";
            }
        return flowers;
    }
    static int expectFlowersOffTheRoad(DGLevelSelectionLandLayer* land, bool tablet, const std::string& where) {
        OWNode* map = dgtest::firstLandMap(land);
        EXPECT_NE(map, nullptr) << where;
        return map ? expectFlowersOffTheRoad(map, dgtest::roadOnScreen(map, tablet), where) : 0;
    }
    static int expectFlowersOffTheRoad(DGGreenValleyLayer* land, bool tablet, const std::string& where) {
        OWNode* map = dgtest::secondLandMap(land);
        EXPECT_NE(map, nullptr) << where;
        return map ? expectFlowersOffTheRoad(map, dgtest::secondRoadOnScreen(map, tablet), where) : 0;
    }

    // Checks the running screen and writes its picture.
    void look(const std::string& name, const Screen& screen = {}) {
        SCOPED_TRACE(name);
        const CGSize win = director->winSize();
        std::vector<Drawn> drawn;
        collectDrawn(director->runningScene(), false, drawn);
        owtest::expectControlsApartAndInside(director->runningScene(), name);
        // On the 480 x 320 phones every text a player reads is 10 points or
        // more, labels and the words drawn into the art alike.
        if (GetParam() != OWDeviceKind::Tablet) {
            owtest::expectReadableText(director->runningScene(), name);
            owtest::expectReadableArtWords(director->runningScene(), owtest::bundleManifest(DG_BUNDLE_MANIFEST), name, 10.f,
                                           kWordsAwaitingAFixElsewhere);
        }
        for (OWNode* dialog : screen.dialogs) {
            ASSERT_NE(dialog, nullptr);
            const CGRect box = worldRect(dialog);
            EXPECT_TRUE(inside(box, win)) << "dialog cut by the edge: " << describe(dialog);
            size_t at = 0;
            while (at < drawn.size() && drawn[at].node != dialog) ++at;
            for (size_t k = at + 1; k < drawn.size(); ++k) {
                OWNode* n = drawn[k].node;
                if (isDescendant(n, dialog) || n->contentSize().width <= 0) continue;
                if (std::any_of(screen.dialogParts.begin(), screen.dialogParts.end(),
                                [&](OWNode* part) { return isDescendant(n, part); }))
                    continue;
                if (!dynamic_cast<OWMenuItem*>(n) && !dynamic_cast<OWSprite*>(n)) continue;
                EXPECT_FALSE(overlaps(worldRect(n), box)) << "drawn over the dialog: " << describe(n);
            }
            // Nothing under it still takes taps: a tap on the dialog would reach it.
            for (size_t k = 0; k < at && k < drawn.size(); ++k) {
                auto* item = dynamic_cast<OWMenuItem*>(drawn[k].node);
                if (!item || !item->isEnabled() || !takesTaps(item) || isDescendant(item, dialog)) continue;
                EXPECT_FALSE(overlaps(worldRect(item), box)) << "the dialog covers a button that still takes taps: " << describe(item);
            }
        }
        for (const CGRect& r : screen.dialogRects) EXPECT_TRUE(inside(r, win)) << name << " view cut by the edge";
        const std::string path = frame("screens", deviceName(GetParam()) + "-" + name);
        std::ifstream in(path, std::ios::binary);
        pictures().push_back({deviceName(GetParam()) + " " + name,
                              dgb::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }

    // Every level button of a land stands on the road its map draws: the
    // button's anchor (its menu's place) lies on the road's place for that
    // level, the place mapped through the map sprite as it is drawn.
    void levelsOnTheRoad(OWNode* map, const dgLandRoad::Place (&places)[8], double mapW, double mapH,
                         const std::function<OWNode*(int)>& levelMenu) {
        ASSERT_NE(map, nullptr);
        const CGRect r = worldRect(map);
        const CGSize win = director->winSize();
        for (int i = 0; i < 8; ++i) {
            OWNode* menu = levelMenu(i);
            ASSERT_NE(menu, nullptr) << "level " << i + 1;
            const CGPoint at = menu->parent()->convertToWorldSpace(menu->position());
            const float x = r.origin.x + static_cast<float>(places[i].x / mapW) * r.size.width;
            const float y = r.origin.y + static_cast<float>(places[i].y / mapH) * r.size.height;
            // Within a hundredth of the screen: the road is wider than that.
            EXPECT_NEAR(at.x, x, win.width / 100) << "level " << i + 1 << " off the road";
            EXPECT_NEAR(at.y, y, win.width / 100) << "level " << i + 1 << " off the road";
        }
    }

    // The main menu's four buttons, as drawn, keep 4 points or more from
    // the window's edges (a phone shows less of the menu than a tablet).
    void expectMainButtonsClearOfTheEdges(DGMenuLayer* m, const std::string& where) {
        const CGSize win = director->winSize();
        for (int32_t tag : {DGMenuLayer::kTagPlay, DGMenuLayer::kTagMultiplayer, DGMenuLayer::kTagScore, DGMenuLayer::kTagStore}) {
            OWNode* menu = m->getChildByTag(tag);
            ASSERT_NE(menu, nullptr) << where << ": button " << tag;
            const CGRect ink = owtest::inkOf({menu}).bounds;
            ASSERT_GT(ink.size.width, 0) << where << ": button " << tag << " draws nothing";
            const float air = std::min({ink.origin.x, ink.origin.y, win.width - (ink.origin.x + ink.size.width),
                                        win.height - (ink.origin.y + ink.size.height)});
            EXPECT_GE(air, 4.0f) << where << ": button " << tag << " stands " << air << " points from the window's edge, "
                                 << dgtest::showRect(ink);
        }
    }

    // The land board's star plates: each plate with its count stands whole
    // in the window, 4 points or more from its edges, and the count's ink
    // lies on its plate, inside its rim.
    void expectStarPlatesWhole(DGMenuLayer* m) {
        for (int32_t tag : {DGMenuLayer::kTagLandFirst, DGMenuLayer::kTagLandSecond}) {
            SCOPED_TRACE("land board item " + std::to_string(tag));
            OWNode* landMenu = m->getChildByTag(tag);
            ASSERT_TRUE(landMenu && landMenu->children() && landMenu->children()->count() > 0);
            auto* item = dynamic_cast<OWNode*>(landMenu->children()->objectAtIndex(0));
            ASSERT_NE(item, nullptr);
            OWSprite* plate = nullptr;
            for (OWNode* n : owEach<OWNode>(item->children()))
                if (auto* s = dynamic_cast<OWSprite*>(n);
                    s && s->isFrameDisplayed(OWSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("StarDisplayBg.png")))
                    plate = s;
            ASSERT_NE(plate, nullptr) << "no star plate";
            DGDigitalWithStroke* count = nullptr;
            for (OWNode* n : owEach<OWNode>(plate->children()))
                if (auto* d = dynamic_cast<DGDigitalWithStroke*>(n)) count = d;
            ASSERT_TRUE(count && count->normalLabel());
            const std::string text = "\"" + count->normalLabel()->string() + "\"";
            const CGSize win = director->winSize();
            const CGRect ink = owtest::inkOf({plate}).bounds;
            EXPECT_GE(ink.origin.x, 4.0f) << "the star plate's ink at " << dgtest::showRect(ink);
            EXPECT_GE(ink.origin.y, 4.0f) << "the star plate's ink at " << dgtest::showRect(ink);
            EXPECT_LE(ink.origin.x + ink.size.width, win.width - 4) << "the star plate's ink at " << dgtest::showRect(ink);
            EXPECT_LE(ink.origin.y + ink.size.height, win.height - 4) << "the star plate's ink at " << dgtest::showRect(ink);
            const CGRect digits = owtest::inkOf({count}).bounds, board = worldRect(plate);
            EXPECT_GE(digits.origin.x, board.origin.x + 2) << text << " " << dgtest::showRect(digits) << " off its plate";
            EXPECT_LE(digits.origin.x + digits.size.width, board.origin.x + board.size.width - 2)
                << text << " " << dgtest::showRect(digits) << " runs off its plate " << dgtest::showRect(board);
        }
    }

    // The game service's view over the menu, then closed.
    void lookAtServiceView(const std::string& name) {
        auto* shown = dynamic_cast<DGOverlayViewController*>(GameKitHelper::sharedGameKitHelper()->presentedViewController());
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->overlay(), nullptr);
        step(0.1f);
        look(name, {{}, {shown->overlay()->panelFrame(), shown->overlay()->buttonFrame()}});
        // Its rows read on the paper, on the small phones too (the white
        // title on the wooden bar and the button's white word on orange, 2.2
        // and 1.9 : 1, are the look of every title bar and button).
        if (GetParam() != OWDeviceKind::Tablet)
            owtest::expectTextContrast(shown->overlay(), name, 4.5f, {"Achievements", "Leaderboard", "Done"});
        // Everything laid on the panel (rows, their medals and locks, the
        // button) keeps inside its dashed border, 48 of its 640 points in.
        const CGRect panel = shown->overlay()->panelFrame();
        const float border = 54 * panel.size.width / 640;
        for (OWNode* n : owEach<OWNode>(shown->overlay()->children())) {
            if (n->zOrder() < 3) continue;  // the dimming, the panel, the title bar
            const CGRect r = worldRect(n);
            EXPECT_GE(r.origin.x, panel.origin.x + border) << "on the panel's border: " << describe(n);
            EXPECT_LE(r.origin.x + r.size.width, panel.origin.x + panel.size.width - border)
                << "on the panel's border: " << describe(n);
        }
        GameKitHelper::sharedGameKitHelper()->dismissModalViewController();
    }
};

TEST_P(ScreenLayout, EveryScreenIsWholeOnScreenWithoutOverlapsOrAnythingOverItsDialogs) {
    DGMenuLayer* m = startOnMenu(GetParam(), [] {});
    ASSERT_NE(m, nullptr);
    const float cs = director->contentScaleFactor();

    // The intro, to its end.
    step(6.0f);
    look("menu-first");
    expectMainButtonsClearOfTheEdges(m, "menu-first");
    // The animals end where the finished garden draws them (layout pixels).
    for (const dgGarden::Animal& a : dgGarden::kAnimals) {
        OWNode* animal = m->sceneBatchNode()->getChildByTag(a.tag);
        ASSERT_NE(animal, nullptr) << a.frame;
        const CGPoint end = dgGarden::animalEnd(a);
        EXPECT_NEAR(animal->positionInPixels().x, end.x, 0.5f * cs) << a.frame;
        EXPECT_NEAR(animal->positionInPixels().y, end.y, 0.5f * cs) << a.frame;
    }

    // The promotion banner pulled down by its tab: whole on screen, clear of
    // the right-hand menus, which it turns off and which look off.
    m->showTopBanner(nullptr);
    step(0.4f);
    look("menu-banner");
    {
        OWMenuItemSprite* banner = m->topBannerMenuItem();
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(inside(worldRect(banner), director->winSize())) << describe(banner);
        for (int32_t tag : {DGMenuLayer::kTagGiftApp, DGMenuLayer::kTagMusicSwitch, DGMenuLayer::kTagSoundSwitch}) {
            auto* menu = dynamic_cast<OWMenu*>(m->getChildByTag(tag));
            ASSERT_NE(menu, nullptr) << tag;
            EXPECT_FALSE(menu->isTouchEnabled()) << tag;
            for (OWNode* item : owEach<OWNode>(menu->children())) {
                EXPECT_FALSE(overlaps(worldRect(item), worldRect(banner))) << "the banner covers " << describe(item);
                auto* rgba = dynamic_cast<OWRGBAProtocol*>(item);
                ASSERT_NE(rgba, nullptr);
                EXPECT_LT(rgba->opacity(), 160) << "an idle button looks as if it worked: " << describe(item);
            }
        }
    }
    m->showTopBanner(nullptr);
    step(0.4f);
    for (int32_t tag : {DGMenuLayer::kTagGiftApp, DGMenuLayer::kTagMusicSwitch, DGMenuLayer::kTagSoundSwitch})
        for (OWNode* item : owEach<OWNode>(m->getChildByTag(tag)->children()))
            EXPECT_EQ(dynamic_cast<OWRGBAProtocol*>(item)->opacity(), 255) << tag;

    m->menuBoardSelectedCallback(nullptr);
    step(0.8f);
    look("menu-link-board");
    m->aboutDialogCallback(nullptr);
    step(0.4f);
    look("menu-about", {{m->getChildByTag(DGMenuLayer::kTagAboutDialog)}});
    m->fadeoutAboutDialog();
    step(0.5f);

    m->menuScoreSelectedCallback(nullptr);
    step(0.4f);
    look("menu-score", {{m->getChildByTag(DGMenuLayer::kTagScoreDialog)}});
    {
        // Its two buttons carry their words at one size; the signs in its
        // foot and the buttons laid on it keep air to the board's frame.
        OWNode* dialog = m->getChildByTag(DGMenuLayer::kTagScoreDialog);
        ASSERT_NE(dialog, nullptr);
        auto item = [&](int32_t tag) -> OWNode* {
            OWNode* menu = dialog->getChildByTag(tag);
            return menu && menu->children() && menu->children()->count() ? dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0)) : nullptr;
        };
        const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
        owtest::expectButtonsOneWordSize(dialog, manifest, {item(DGMenuLayer::kTagScoreLeaderboard), item(DGMenuLayer::kTagScoreAchievements)},
                                         "menu-score");
        std::vector<std::pair<std::string, CGRect>> laid;
        for (int32_t tag : {DGMenuLayer::kTagScoreLeaderboard, DGMenuLayer::kTagScoreAchievements, DGMenuLayer::kTagScoreBack})
            if (OWNode* b = item(tag)) laid.push_back({"button " + std::to_string(tag), worldRect(b)});
        owtest::expectContentKeepsAirToItsFrame(m, manifest, "menu-score", laid, {"ScoreDialogBg.png"});
    }
    m->menuLeaderboardsSelectedCallback(nullptr);
    lookAtServiceView("leaderboard");
    m->fadeoutScoreDialog();
    step(0.5f);

    m->openPlaySceneSelection();
    step(0.5f);
    look("menu-lands");
    {
        // The land board's back arrow keeps air to the dimmed "2 Players" beside it.
        auto firstItem = [&](int32_t tag) -> OWNode* {
            OWNode* menu = m->getChildByTag(tag);
            return menu && menu->children() && menu->children()->count()
                       ? dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0))
                       : nullptr;
        };
        OWNode* back = firstItem(DGMenuLayer::kTagLandBack);
        OWNode* two = firstItem(DGMenuLayer::kTagMultiplayer);
        ASSERT_TRUE(back && two);
        EXPECT_GE(owtest::inkAir(owtest::inkOf({back}), owtest::inkOf({two})), 3.0f)
            << "the land board's back arrow " << describe(back) << " touches \"2 Players\" " << describe(two);
    }
    m->back2MainScene(nullptr);
    step(0.2f);
    // Every star of both lands for a moment: the widest counts, "24/24".
    {
        DGUserProfileData* p = profile(delegate.get());
        for (int n = 1; n <= 16; ++n) p->setStarCountAtLevel(n, 3);
        m->openPlaySceneSelection();
        step(0.5f);
        look("menu-lands-every-star");
        expectStarPlatesWhole(m);
        m->back2MainScene(nullptr);
        step(0.2f);
        for (int n = 1; n <= 16; ++n) p->setStarCountAtLevel(n, -1);
    }

    m->openStoreSelectedCallback(nullptr);
    step(0.5f);
    // Each offer says what it does and pays, in the rounded lettering of the
    // shop's title (the font file the game's art letters with), whole in the
    // window.
    OWNode* content = m->getChildByTag(DGDapplegroveAppDelegate::kShopTagScrollView);
    ASSERT_NE(content, nullptr);
    auto fontFile = [](const std::string& name) {
        OWFont* font = OWFont::fontWithName(name, 20);
        if (!font) font = OWFont::customFontWithName(name, 20);
        return font ? font->filePath() : std::string("(no font)");
    };
    for (int offer = 2; offer <= 5; ++offer) {
        std::vector<Drawn> all;
        collectDrawn(content, true, all);
        auto found = std::find_if(all.begin(), all.end(), [&](const Drawn& d) {
            return d.node->tag() == DGDapplegroveAppDelegate::kShopTagOfferWordsBase + offer;
        });
        ASSERT_NE(found, all.end()) << "offer " << offer;
        auto* words = dynamic_cast<OWLabelTTF*>(found->node);
        ASSERT_NE(words, nullptr) << "offer " << offer;
        EXPECT_EQ(fontFile(words->fontName()), fontFile("SweetAsCandy"))
            << "offer " << offer << "'s words are set in \"" << words->fontName() << "\"";
        EXPECT_TRUE(inside(worldRect(words), director->winSize())) << "offer " << offer << "'s words are cut: " << describe(words);
    }
    look("shop");
    m->closeShopMenuCallback(nullptr);
    step(0.3f);

    // The hub, and back to the menu's later showing.
    m->openGiftBoxMenuCallback(nullptr);
    auto* hub = waitFor<OWScene>();
    ASSERT_NE(hub, nullptr);
    step(1.0f);
    AppHubScene* hubLayer = nullptr;
    for (OWNode* n : owEach<OWNode>(director->runningScene()->children()))
        if (auto* h = dynamic_cast<AppHubScene*>(n)) hubLayer = h;
    ASSERT_NE(hubLayer, nullptr);
    // The list's panel stands whole on the screen with nothing over it but
    // the list it holds.
    look("hub", {{hubLayer->panel()}, {}, {hubLayer->scrollView()}});
    // Without a web host nothing comes: the list says so.
    ASSERT_NE(hubLayer->hubLayerSprite(), nullptr);
    EXPECT_NE(hubLayer->hubLayerSprite()->getChildByTag(AppHubScene::kTagNothingToShow), nullptr);
    hubLayer->closeAppHubScene(nullptr);
    step(1.0f);
    m = menu();
    ASSERT_NE(m, nullptr);
    step(1.0f);
    look("menu-later");
    expectMainButtonsClearOfTheEdges(m, "menu-later");


    // Both lands.
    m->selectGreenForestScene(nullptr);
    auto* land = waitFor<DGLevelSelectionLandScene>();
    ASSERT_NE(land, nullptr);
    waitUntilBuilt(land->layer());
    step(0.6f);
    look("land-1");
    {
        DGLevelSelectionLandLayer* l = land->layer();
        const bool tablet = GetParam() == OWDeviceKind::Tablet;
        OWNode* batch = l->getChildByTag(DGLevelSelectionLandLayer::kTagBatch);
        levelsOnTheRoad(batch ? batch->getChildByTag(DGLevelSelectionLandLayer::kTagBackground) : nullptr,
                        tablet ? dgLandRoad::kFirstTablet : dgLandRoad::kFirstPhone,
                        tablet ? dgLandRoad::kFirstTabletW : dgLandRoad::kFirstPhoneW,
                        tablet ? dgLandRoad::kFirstTabletH : dgLandRoad::kFirstPhoneH,
                        [&](int i) { return l->getChildByTag(DGLevelSelectionLandLayer::kTagLevelFirst + i); });
        EXPECT_GE(expectFlowersOffTheRoad(l, tablet, "land-1"), 8);
        // The arrow over the current level is whole on screen (it is no button).
        OWNode* arrow = l->getChildByTag(DGLevelSelectionLandLayer::kTagArrow);
        ASSERT_NE(arrow, nullptr);
        EXPECT_TRUE(inside(worldRect(arrow), director->winSize())) << "the arrow is cut: " << describe(arrow);
    }
    land->layer()->timeChallengeCallback(nullptr);
    step(0.3f);
    look("land-1-time-spot-locked", {{land->layer()->getChildByTag(DGLevelSelectionLandLayer::kTagLockedDialog)},
                                     {},
                                     {land->layer()->getChildByTag(DGLevelSelectionLandLayer::kTagLockedDialogOk)}});
    {
        // Its words say what opens Time Spot, whole on the dialog and clear of its button.
        OWNode* dialog = land->layer()->getChildByTag(DGLevelSelectionLandLayer::kTagLockedDialog);
        OWNode* okMenu = land->layer()->getChildByTag(DGLevelSelectionLandLayer::kTagLockedDialogOk);
        ASSERT_TRUE(dialog && okMenu && okMenu->children());
        OWNode* okItem = nullptr;
        for (OWNode* n : owEach<OWNode>(okMenu->children())) okItem = n;
        ASSERT_NE(okItem, nullptr);
        const CGRect ok = worldRect(okItem);
        for (int32_t tag : {DGLevelSelectionLandLayer::kTagLockedDialogTitle, DGLevelSelectionLandLayer::kTagLockedDialogMessage}) {
            auto* words = dynamic_cast<OWLabelTTF*>(dialog->getChildByTag(tag));
            ASSERT_NE(words, nullptr) << tag;
            EXPECT_FALSE(overlaps(worldRect(words), ok)) << "the OK button covers " << words->string();
            const CGRect w = worldRect(words), d = worldRect(dialog);
            EXPECT_TRUE(CGRectContainsRect(d, w)) << words->string();
        }
        EXPECT_EQ(dynamic_cast<OWLabelTTF*>(dialog->getChildByTag(DGLevelSelectionLandLayer::kTagLockedDialogMessage))->string(),
                  OWLocalizedString("TimeSpotLockedMessage"));
        EXPECT_NE(OWLocalizedString("TimeSpotLockedMessage").find('4'), std::string::npos) << "passing level 4 opens it";
    }
    land->layer()->timeChallengeLockedOkCallback(nullptr);
    step(0.6f);
    // The Endless road's tip while it is locked.
    land->layer()->endlessSpotTipMenuSceneCallback(nullptr);
    step(0.4f);
    look("land-1-endless-locked");
    step(3.0f);
    auto* valley = fromFirstLandToSecond(land);
    ASSERT_NE(valley, nullptr);
    look("land-2");
    {
        DGGreenValleyLayer* l = valley->layer();
        const bool tablet = GetParam() == OWDeviceKind::Tablet;
        OWNode* batch = l->getChildByTag(DGGreenValleyLayer::kTagBatch);
        levelsOnTheRoad(batch ? batch->getChildByTag(DGGreenValleyLayer::kTagMap) : nullptr,
                        tablet ? dgLandRoad::kSecondTablet : dgLandRoad::kSecondPhone,
                        tablet ? dgLandRoad::kSecondTabletW : dgLandRoad::kSecondPhoneW,
                        tablet ? dgLandRoad::kSecondTabletH : dgLandRoad::kSecondPhoneH,
                        [&](int i) { return l->getChildByTag(DGGreenValleyLayer::kTagLevelFirst + i); });
        EXPECT_GE(dgtest::expectValleyTreesClear(l, tablet, "land-2"), 5);
        EXPECT_GE(expectFlowersOffTheRoad(l, tablet, "land-2"), 8);
        // A locked level tapped: the tip that says how to open it.
        OWNode* level = l->getChildByTag(DGGreenValleyLayer::kTagLevelFirst + 1);
        ASSERT_TRUE(level && level->children() && level->children()->count() > 0);
        l->selectedCarrotCallback(dynamic_cast<OWNode*>(level->children()->objectAtIndex(0)));
        step(0.4f);
        look("land-2-locked-tip");
        step(3.0f);
    }

    // The achievements view stops the menu's animations for good: last.
    valley->layer()->menuBackToMenuSceneCallback(nullptr);
    ASSERT_NE(waitFor<DGMenuScene>(), nullptr);
    step(0.5f);
    m = menu();
    m->menuScoreSelectedCallback(nullptr);
    step(0.4f);
    m->menuArchievementsSelectedCallback(nullptr);
    lookAtServiceView("achievements");
}

// The screens of a player well on the way: every level of the first land
// played (scores of five digits on their boards, stars), the side modes
// open, a few levels of the second land; the score dialog, both lands, the
// "Love it?" bubble, and the two-player menu with its two tips.
TEST_P(ScreenLayout, APlayersProgressAndTheTwoPlayerMenuAreWholeAndApart) {
    DGMenuLayer* m = startOnMenu(GetParam(), [] {});
    ASSERT_NE(m, nullptr);
    DGUserProfileData* p = profile(delegate.get());
    for (int n = 2; n <= 11; ++n) p->setLevelUnlockStatus(n);
    for (int n = 1; n <= 10; ++n) {
        p->setScoreWith(n == 8 ? 99999 : 10000 + 1111 * n, n);
        p->setStarCountAtLevel(n, n % 4 == 0 ? 3 : n % 3);
    }
    p->setProgressAtLevel(4, 2, 300, 60, 3, true);
    p->setArrowIndex(11);
    p->setIsTimeSpotLock(false);
    p->setIsEndlessSpotLock(false);
    step(6.0f);
    look("progress-menu");
    m->menuScoreSelectedCallback(nullptr);
    step(0.4f);
    look("progress-score", {{m->getChildByTag(DGMenuLayer::kTagScoreDialog)}});
    m->fadeoutScoreDialog();
    step(0.5f);

    // The land board with each land's star plate: the plate and its count
    // stand whole in the window, air between them and its edges, the count
    // on its plate.
    m->openPlaySceneSelection();
    step(0.5f);
    look("progress-lands");
    expectStarPlatesWhole(m);
    m->back2MainScene(nullptr);
    step(0.3f);

    m->selectGreenForestScene(nullptr);
    auto* land = waitFor<DGLevelSelectionLandScene>();
    ASSERT_NE(land, nullptr);
    waitUntilBuilt(land->layer());
    step(0.6f);
    look("progress-land-1");
    // Each played level's card stands apart from the others and off the map's trees.
    EXPECT_EQ(dgtest::expectCardsApartAndOffTheTrees(land->layer(), GetParam() == OWDeviceKind::Tablet, "progress-land-1"), 8);
    EXPECT_GE(expectFlowersOffTheRoad(land->layer(), GetParam() == OWDeviceKind::Tablet, "progress-land-1"), 8);
    land->layer()->loveThisAppCallback(nullptr);
    step(0.4f);
    look("progress-land-1-love-it");
    for (UIAlertView* alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    step(0.4f);
    auto* valley = fromFirstLandToSecond(land);
    ASSERT_NE(valley, nullptr);
    look("progress-land-2");
    EXPECT_GE(dgtest::expectValleyTreesClear(valley->layer(), GetParam() == OWDeviceKind::Tablet, "progress-land-2"), 5);
    EXPECT_GE(expectFlowersOffTheRoad(valley->layer(), GetParam() == OWDeviceKind::Tablet, "progress-land-2"), 8);
    valley->layer()->menuBackToMenuSceneCallback(nullptr);
    ASSERT_NE(waitFor<DGMenuScene>(), nullptr);
    step(0.5f);

    // The two-player menu: its modes, then each mode's tip and back.
    menu()->menuMultiPlayerSelectedCallback(nullptr);
    auto* two = waitFor<DGMultiplayerScene>();
    ASSERT_NE(two, nullptr);
    waitUntilBuilt(two->layer());
    step(1.2f);  // the buttons pop in
    look("two-players");
    // The words of the buttons that stand together are of one size: the
    // modes and Back, then the tip's Start and Back.
    const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
    auto item = [&](int32_t tag) -> OWNode* {
        OWNode* menu = two->layer()->getChildByTag(tag);
        return menu && menu->children() && menu->children()->count() ? dynamic_cast<OWNode*>(menu->children()->objectAtIndex(0))
                                                                      : nullptr;
    };
    owtest::expectButtonsOneWordSize(two->layer(), manifest,
                                     {item(DGMultiplayerLayer::kTagBattle), item(DGMultiplayerLayer::kTagTimeBomb),
                                      item(DGMultiplayerLayer::kTagBack)},
                                     "two-players");
    two->layer()->timeBombSelectedCallback(nullptr);
    step(0.4f);
    look("two-players-time-bomb-tip");
    owtest::expectButtonsOneWordSize(two->layer(), manifest,
                                     {item(DGMultiplayerLayer::kTagStart), item(DGMultiplayerLayer::kTagBack)},
                                     "two-players-time-bomb-tip");
    two->layer()->dialogTipBackSelectedCallback(nullptr);
    step(0.4f);
    two->layer()->battleOnlineSelectedCallback(nullptr);
    step(0.4f);
    look("two-players-race-tip");
    two->layer()->dialogTipBackSelectedCallback(nullptr);
    step(0.4f);
    look("two-players-again");
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenLayout,
                         ::testing::Values(OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD),
                         [](const auto& info) {
                             return info.param == OWDeviceKind::Tablet ? "Tablet"
                                    : info.param == OWDeviceKind::PhoneHD ? "PhoneHD" : "Phone";
                         });

}  // namespace
