// The first land's side-mode menus in the launched game: the Zen and Boss
// menus (eight pages with icons, locks and best times, the lock tip, starting
// a level, the page kept by Back) and the Endless menu (its best score, its
// start and Back), and the land's lotus, duck and road that open them. Frames
// are written as PNG files for a look.
#include <gtest/gtest.h>

#include <algorithm>

#include "DGLevelSelectionLandScene.h"
#include "DGSceneRegistry.h"
#include "DGZenAndBossSpotMenuScene.h"
#include "OWLabelBMFont.h"
#include "OWMenu.h"
#include "OWMenuItem.h"
#include "OWSprite.h"
#include "OWUserDefaults.h"
#include "dg_art_lettering_checks.h"
#include "launched_menu_fixture.h"
#include "ow_test_node_rect.h"
#include "ow_test_screen_checks.h"

namespace {

using ZB = DGZenAndBossSpotMenuLayer;
using Endless = DGEndlessLayer;

class ModeMenus : public dgtest::LaunchedMenuTest {
protected:
    void SetUp() override {
        LaunchedMenuTest::SetUp();
        asked = {-1, -1};
    }

    // Launches on the menu with the profile changed by `setUp`.
    bool start(OWDeviceKind kind, const std::function<void(DGUserProfileData*)>& setUp = nullptr,
               bool chinese = false) {
        if (!startOnMenu(kind, [chinese] {
                OWPlistValue languages = OWPlistValue::array();
                languages.append(OWPlistValue::string(chinese ? "zh-Hans" : "en"));
                OWUserDefaults::standardUserDefaults()->setObject(languages, "AppleLanguages");
                OWUserDefaults::standardUserDefaults()->synchronize();
            }))
            return false;
        if (setUp) setUp(profile(delegate.get()));
        // A stage asked for is recorded, not made.
        DGSceneRegistry::registerScene(kDGSceneSpotStage, [this](const DGSceneArgs& a) -> OWScene* {
            asked = a;
            return OWScene::node();
        });
        return true;
    }

    // Frames of 1/60 s with the main thread's tasks.
    void frames(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            OWRunLoop::mainRunLoop()->runOnce(0);
            OWScheduler::sharedScheduler()->tick(1.0f / 60);
            undrawnFrame();
        }
    }

    // Shows a scene and waits for its layer to build.
    template <class Scene, class Built>
    Scene* show(Scene* scene, Built built) {
        director->replaceScene(scene);
        director->drawScene();
        for (int i = 0; i < 600 && !built(scene); ++i) {
            OWTextureCache::sharedTextureCache()->waitForLoaders();
            frames(1.0f / 60);
        }
        frames(0.5f);
        return built(scene) ? scene : nullptr;
    }
    ZB* zenOrBoss(int type) {
        auto* s = show(DGZenAndBossSpotMenuScene::initWithType(type),
                       [](DGZenAndBossSpotMenuScene* sc) { return sc->layer()->isBuilt(); });
        return s ? s->layer() : nullptr;
    }
    Endless* endless() {
        auto* s = show(DGEndlessScene::node(), [](DGEndlessScene* sc) { return sc->layer()->isBuilt(); });
        return s ? s->layer() : nullptr;
    }

    // Waits through a fade for a running scene of type T.
    template <class T>
    T* waitFor() {
        for (int i = 0; i < 180; ++i) {
            if (auto* s = dynamic_cast<T*>(director->runningScene())) return s;
            frames(1.0f / 60);
        }
        return nullptr;
    }

    static OWNode* child(OWNode* parent, int tag) { return parent ? parent->getChildByTag(tag) : nullptr; }
    static OWMenuItem* itemOf(OWNode* parent, int tag) {
        OWNode* menu = child(parent, tag);
        if (!menu || !menu->children() || menu->children()->count() == 0) return nullptr;
        return dynamic_cast<OWMenuItem*>(menu->children()->objectAtIndex(0));
    }
    static std::string labelOf(OWNode* frame) {
        auto* label = dynamic_cast<OWLabelBMFont*>(child(frame, ZB::kPageTagBestLabel));
        return label ? label->string() : "";
    }

    // The Endless menu's "Best" and its number read as one line, the number
    // standing out from the hills behind it.
    static void expectBestReadsAsOneLine(Endless* menu, const std::string& where) {
        OWNode* word = child(menu, Endless::kTagBestTitle);
        OWNode* number = child(menu, Endless::kTagBestLabel);
        ASSERT_TRUE(word && number) << where;
        owtest::expectOneLineOfInk({{word}, {number}}, 2.0f, 2.0f, where + ": \"Best\" and its number");
        owtest::expectTextContrast(number, where + ": the Endless best");
    }

    // The scroll layer's page dots stand on their plate, a socket under
    // each: the plate centred under the row and holding every dot, drawn over
    // the wallpaper and before the scroll layer (which draws its dots last).
    static void expectDotsOnTheirPlate(ZB* menu, const std::string& where) {
        auto* plate = dynamic_cast<OWSprite*>(child(menu, ZB::kTagPageDotsPlate));
        ASSERT_NE(plate, nullptr) << where;
        const std::vector<CGPoint> dots = menu->scrollLayer()->pageDotPositions();
        ASSERT_EQ(dots.size(), 8u);
        const CGRect box = owtest::worldRect(plate);
        const float socketGap = box.size.width * 32 / 272;  // the plate's sockets, as drawn
        for (size_t i = 0; i < dots.size(); ++i) {
            const CGPoint w = menu->convertToWorldSpace(dots[i]);
            EXPECT_TRUE(CGRectContainsPoint(box, w)) << where << " dot " << i;
            EXPECT_NEAR(w.x, CGRectGetMidX(box) + (float(i) - 3.5f) * socketGap, 0.75f) << where << " dot " << i;
            EXPECT_NEAR(w.y, CGRectGetMidY(box), 0.75f) << where << " dot " << i;
        }
        // The plate stays under the Zen card shown (as drawn: its frame keeps
        // a clear foot), with air between them.
        if (menu->sceneType() == 1) {
            OWNode* shown = child(menu->page(menu->scrollLayer()->currentScreen()), ZB::kPageTagBackground);
            EXPECT_GE(owtest::inkAir(owtest::inkOf({shown}), owtest::inkOf({plate})), 4.0f)
                << where << ": the dots' plate stands too close under the card";
        }
        // Each dot (6 points across) keeps 4 points of its plate around it,
        // so the wallpaper's lotuses drifting behind never reach a dot.
        float margin = 1e9f;
        for (const CGPoint& d : dots) {
            const CGPoint w = menu->convertToWorldSpace(d);
            margin = std::min({margin, w.y - CGRectGetMinY(box), CGRectGetMaxY(box) - w.y, w.x - CGRectGetMinX(box),
                               CGRectGetMaxX(box) - w.x});
        }
        EXPECT_GE(margin - 3.0f, 4.0f) << where << ": a dot stands near the plate's edge";
        // The plate hides what drifts behind it: drawn without the wallpaper,
        // its logos and the page's background, the window inside the plate's
        // rim (short of its round ends) reads the same.
        const float rim = 3.0f;
        const CGRect inner = CGRectMake(box.origin.x + box.size.height / 2, box.origin.y + rim,
                                        box.size.width - box.size.height, box.size.height - 2 * rim);
        std::vector<OWNode*> behind;
        for (OWNode* n : owEach<OWNode>(menu->children()))
            if (n != plate && n->zOrder() <= plate->zOrder() &&
                menu->children()->indexOfObject(n) < menu->children()->indexOfObject(plate))
                behind.push_back(n);
        ASSERT_FALSE(behind.empty()) << where;
        const owtest::Ink through = owtest::inkOf(behind, inner);
        EXPECT_TRUE(through.empty()) << where << ": what lies behind the dots' plate shows through it over "
                                     << through.at.size() << " pixels";
        EXPECT_GT(plate->zOrder(), child(menu, ZB::kTagBatch)->zOrder());
        EXPECT_LE(plate->zOrder(), menu->scrollLayer()->zOrder());
        EXPECT_LT(menu->children()->indexOfObject(plate), menu->children()->indexOfObject(menu->scrollLayer()));
    }

    DGSceneArgs asked{-1, -1};
};

TEST_F(ModeMenus, TheZenMenuShowsLocksBestTimesAndStartsAnOpenLevel) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        p->setZenOrBossSpotLocked(1, 1);
        p->setZenOrBossSpotLocked(2, 1);
        p->setZenOrBossSpotLocked(4, 1);
        p->setZenSpotBestTime(2.05f, 1);  // 125 s
        p->setZenSpotBestTime(1.00f, 2);  // 60 s
        p->setZenSpotCurrentPage(2);
    }));
    ZB* zen = zenOrBoss(1);
    ASSERT_NE(zen, nullptr);
    EXPECT_EQ(zen->logoCount(), 22);
    ASSERT_NE(child(zen, ZB::kTagTitleTip), nullptr);
    EXPECT_EQ(child(zen, ZB::kTagTitleTip)->positionInPixels().x, 165);
    EXPECT_EQ(child(zen, ZB::kTagTitleTip)->positionInPixels().y, 714);
    EXPECT_EQ(child(zen, ZB::kTagBack)->positionInPixels().x, 133);
    ASSERT_NE(zen->scrollLayer(), nullptr);
    EXPECT_EQ(zen->scrollLayer()->totalScreens(), 8);
    EXPECT_EQ(zen->scrollLayer()->currentScreen(), 2);

    const struct {
        int n;
        bool locked;
        const char* best;  // "" for no frame
    } pages[] = {{1, false, "2:05"}, {2, false, "1:00"}, {3, true, ""}, {4, false, ""}, {8, true, ""}};
    for (const auto& p : pages) {
        OWNode* board = child(zen->page(p.n), ZB::kPageTagBackground);
        ASSERT_NE(board, nullptr) << p.n;
        EXPECT_EQ(child(board, ZB::kPageTagLock) != nullptr, p.locked) << p.n;
        OWNode* frame = child(board, ZB::kPageTagBestFrame);
        EXPECT_EQ(frame != nullptr, *p.best != 0) << p.n;
        if (frame) {
            EXPECT_EQ(labelOf(frame), p.best) << p.n;
        }
        // The plate lies along the card's top edge (its places are read by
        // the card test below), off the stone.
        if (frame) {
            const CGRect plate = owtest::worldRect(frame);
            EXPECT_FALSE(CGRectIntersectsRect(plate, owtest::worldRect(child(board, ZB::kPageTagIcon)))) << p.n;
        }
    }
    frame("mode-menus", "tablet-zen");

    // A locked page: the lock tip with that level's number, nothing starts.
    zen->iconSelectedCallback(3);
    EXPECT_NE(child(zen, ZB::kTagLockTip), nullptr);
    frames(0.3f);
    frame("mode-menus", "tablet-zen-lock-tip");
    frames(2.0f);
    EXPECT_EQ(child(zen, ZB::kTagLockTip), nullptr);
    EXPECT_EQ(asked.level, -1);

    // An open page: the stage of that level in Zen, the page shown saved.
    zen->iconSelectedCallback(2);
    frames(0.1f);
    EXPECT_EQ(asked.level, 2);
    EXPECT_EQ(asked.playType, 2);
    EXPECT_EQ(profile(delegate.get())->zenSpotCurrentPage(), 2);
}

TEST_F(ModeMenus, TheBossMenuPlacesSecsAfterTheBestAndBackKeepsThePage) {
    for (const auto& c : std::vector<std::pair<int, float>>{{9, 14}, {10, 27}, {99, 32}, {105, 43}, {110, 38}})
        EXPECT_EQ(ZB::bossSecondsOffset(c.first), c.second) << c.first;
    ASSERT_TRUE(start(OWDeviceKind::PhoneHD, [](DGUserProfileData* p) {
        for (int n = 1; n <= 3; ++n) p->setZenOrBossSpotLocked(n, 2);
        p->setBossSpotBestTime(105, 1);
        p->setBossSpotBestTime(9, 2);
        p->setBossSpotCurrentPage(1);
    }));
    ZB* boss = zenOrBoss(2);
    ASSERT_NE(boss, nullptr);
    EXPECT_FLOAT_EQ(boss->scale(), 1.0f);
    EXPECT_FLOAT_EQ(child(boss, ZB::kTagTitleTip)->scale(), 1.2f);
    for (const auto& c : std::vector<std::pair<int, float>>{{1, 79 + 43}, {2, 79 + 14}}) {
        OWNode* frame = child(child(boss->page(c.first), ZB::kPageTagIcon), ZB::kPageTagBestFrame);
        ASSERT_NE(frame, nullptr) << c.first;
        ASSERT_NE(child(frame, ZB::kPageTagSecTitle), nullptr);
        EXPECT_FLOAT_EQ(child(frame, ZB::kPageTagSecTitle)->positionInPixels().x, c.second);
    }
    EXPECT_EQ(child(child(boss->page(3), ZB::kPageTagIcon), ZB::kPageTagBestFrame), nullptr);
    frame("mode-menus", "phone-hd-boss");

    // Back keeps the page shown; the next visit opens on it.
    boss->scrollLayer()->moveToPage(3, 0.3f);
    frames(0.5f);
    itemOf(boss, ZB::kTagBack)->activate();
    EXPECT_NE(waitFor<DGLevelSelectionLandScene>(), nullptr);
    EXPECT_EQ(profile(delegate.get())->bossSpotCurrentPage(), 3);
    ZB* again = zenOrBoss(2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->scrollLayer()->currentScreen(), 3);
}

// The best time on the Zen card and on the Boss stone, on every device and
// in both languages: the plate by its top-left corner at its place on the
// card or stone, the time by its top-left corner at its place on the plate
// (Zen: further right in Chinese), "secs" after the Boss number by the
// number's width; the plate centred on what holds it, the time and "secs"
// inside it on one line, and every text of the menu readable on the phone.
TEST_F(ModeMenus, TheCardsBestTimesStandAtTheirPlacesOnEveryDevice) {
    struct Device {
        OWDeviceKind kind;
        const char* name;
    };
    for (Device d : {Device{OWDeviceKind::Tablet, "tablet"}, Device{OWDeviceKind::Phone, "phone"},
                     Device{OWDeviceKind::PhoneHD, "phone-hd"}})
        for (bool chinese : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (chinese ? " zh" : " en"));
            ASSERT_TRUE(start(
                d.kind,
                [](DGUserProfileData* p) {
                    for (int n = 1; n <= 3; ++n) {
                        p->setZenOrBossSpotLocked(n, 1);
                        p->setZenOrBossSpotLocked(n, 2);
                    }
                    p->setZenSpotBestTime(2.05f, 1);
                    p->setZenSpotBestTime(12.34f, 2);
                    p->setBossSpotBestTime(105, 1);
                    p->setBossSpotBestTime(9, 2);
                    p->setBossSpotBestTime(20, 3);
                    p->setZenSpotCurrentPage(1);
                    p->setBossSpotCurrentPage(1);
                },
                chinese));
            for (int type : {1, 2}) {
                ZB* menu = zenOrBoss(type);
                ASSERT_NE(menu, nullptr);
                const std::string where = std::string(d.name) + (type == 1 ? " zen" : " boss");
                if (!chinese) {
                    frame("mode-menus", std::string("cards-") + d.name + (type == 1 ? "-zen" : "-boss"));
                    owtest::expectReadableText(menu, where);
                    expectDotsOnTheirPlate(menu, where);
                    owtest::expectControlsApartAndInside(menu, where);
                }
                const struct {
                    int n;
                    const char* text;
                    float secsX;  // Boss: where "secs" starts on the plate
                } pages[] = {{1, type == 1 ? "2:05" : "105", 79 + 43}, {2, type == 1 ? "12:34" : "9", 79 + 14},
                             {3, type == 1 ? "" : "20", 79 + 32}};
                for (const auto& pg : pages) {
                    if (!*pg.text) continue;
                    SCOPED_TRACE(pg.n);
                    OWNode* holder = child(menu->page(pg.n), type == 1 ? ZB::kPageTagBackground : ZB::kPageTagIcon);
                    ASSERT_NE(holder, nullptr);
                    OWNode* plate = child(holder, ZB::kPageTagBestFrame);
                    ASSERT_NE(plate, nullptr);
                    EXPECT_EQ(plate->anchorPoint().x, 0);
                    EXPECT_EQ(plate->anchorPoint().y, 1);
                    EXPECT_FLOAT_EQ(plate->scale(), 1.0f);
                    const CGPoint plateAt = type == 1 ? CGPointMake(92, 383) : CGPointMake(131, 104);
                    EXPECT_FLOAT_EQ(plate->positionInPixels().x, plateAt.x);
                    EXPECT_FLOAT_EQ(plate->positionInPixels().y, plateAt.y);
                    auto* label = dynamic_cast<OWLabelBMFont*>(child(plate, ZB::kPageTagBestLabel));
                    ASSERT_NE(label, nullptr);
                    EXPECT_EQ(label->string(), pg.text);
                    ASSERT_NE(label->configuration(), nullptr);
                    EXPECT_NE(label->configuration()->atlasName().find("SweetNumber17Blank"), std::string::npos);
                    EXPECT_EQ(label->anchorPoint().x, 0);
                    EXPECT_EQ(label->anchorPoint().y, 1);
                    EXPECT_FLOAT_EQ(label->positionInPixels().x, type == 1 && chinese ? 83 : 79);
                    EXPECT_FLOAT_EQ(label->positionInPixels().y, 31);
                    const owColor3B colour = label->color();
                    const owColor3B want = type == 1 ? owColor3B{0xDC, 0xF2, 0xFF} : owColor3B{0xAD, 0x38, 0x80};
                    EXPECT_TRUE(colour.r == want.r && colour.g == want.g && colour.b == want.b);
                    // The art fits the places: the plate centred on its card
                    // or stone, the time (and "secs") inside the plate.
                    const CGSize holderSize = holder->contentSizeInPixels(), plateSize = plate->contentSizeInPixels();
                    EXPECT_NEAR(plateAt.x + plateSize.width / 2, holderSize.width / 2, 3);
                    const CGRect plateBox = owtest::worldRect(plate), labelBox = owtest::worldRect(label);
                    EXPECT_TRUE(CGRectContainsRect(plateBox, labelBox)) << where;
                    if (type == 2) {
                        OWNode* secs = child(plate, ZB::kPageTagSecTitle);
                        ASSERT_NE(secs, nullptr);
                        EXPECT_FLOAT_EQ(secs->positionInPixels().x, pg.secsX);
                        EXPECT_FLOAT_EQ(secs->positionInPixels().y, 31);
                        EXPECT_EQ(secs->anchorPoint().x, 0);
                        EXPECT_EQ(secs->anchorPoint().y, 1);
                        const CGRect secsBox = owtest::worldRect(secs);
                        EXPECT_TRUE(CGRectContainsRect(plateBox, secsBox)) << where;
                        // The number and "secs" stand on one line: the word
                        // is as tall as the number's line.
                        EXPECT_NEAR(secs->contentSizeInPixels().height, label->contentSizeInPixels().height, 1.5f);
                    }
                }
            }
        }
}

TEST_F(ModeMenus, TheEndlessMenuShowsItsBestOnlyAboveZeroAndStartsEndless) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet));
    Endless* none = endless();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(child(none, Endless::kTagBestLabel), nullptr);
    EXPECT_EQ(child(none, Endless::kTagBestTitle), nullptr);

    profile(delegate.get())->setEndlessSpotBestScore(1234);
    Endless* best = endless();
    ASSERT_NE(best, nullptr);
    auto* label = dynamic_cast<OWLabelBMFont*>(child(best, Endless::kTagBestLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "1234");
    EXPECT_NE(child(best, Endless::kTagBestTitle), nullptr);
    EXPECT_EQ(child(best, Endless::kTagEndless)->positionInPixels().x, 547);
    frame("mode-menus", "tablet-endless");
    expectBestReadsAsOneLine(best, "tablet");
    // The number in the game's number style: a light fill in a dark rim.
    owtest::expectOutlinedNumber({label}, "the Endless best");
    OWMenuItem* go = itemOf(best, Endless::kTagEndless);
    ASSERT_NE(go, nullptr);
    go->activate();
    EXPECT_FALSE(go->isEnabled());
    frames(0.1f);
    EXPECT_EQ(asked.level, 1);
    EXPECT_EQ(asked.playType, 7);
}

TEST_F(ModeMenus, PhonesScaleTheEndlessLayoutAndCentreIt) {
    for (OWDeviceKind kind : {OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        ASSERT_TRUE(start(kind, [](DGUserProfileData* p) { p->setEndlessSpotBestScore(88); }));
        Endless* e = endless();
        ASSERT_NE(e, nullptr);
        const float x = kind == OWDeviceKind::Phone ? 0.5f : 1.0f;
        EXPECT_FLOAT_EQ(e->scale(), 0.93f * x);
        const CGSize win = director->winSizeInPixels();
        EXPECT_NEAR(e->positionInPixels().x, (win.width - 952.32f * x) / 2, 0.01);
        EXPECT_NEAR(e->positionInPixels().y, (win.height - 714.24f * x) / 2, 0.01);
        frame("mode-menus", kind == OWDeviceKind::Phone ? "phone-endless" : "phone-hd-endless");
        expectBestReadsAsOneLine(e, kind == OWDeviceKind::Phone ? "phone" : "phone-hd");
        ZB* zen = zenOrBoss(1);
        ASSERT_NE(zen, nullptr);
        frame("mode-menus", kind == OWDeviceKind::Phone ? "phone-zen" : "phone-hd-zen");
    }
}

// The three side modes' menus speak in one voice: the Endless menu's tip
// carries its words at the size of the Zen and Boss menus' tips, on every
// device. Within a fifth of each: the menus show their tips at scales of
// their own (on phones the Endless tip 1.4 times its tablet size, the Boss
// tip 1.2 times, the Zen tip as large), so no one drawing matches both
// exactly everywhere; the Zen and Boss tips differ by a ninth themselves.
TEST_F(ModeMenus, TheEndlessTipsWordsAreAsLargeAsTheZenAndBossTips) {
    const dgb::Manifest& manifest = owtest::bundleManifest(DG_BUNDLE_MANIFEST);
    auto tipWords = [&](OWNode* menu, const std::string& tip) {
        float h = 0;
        for (const owtest::DrawnArtWords& w : owtest::drawnArtWords(menu, manifest))
            if (w.frame == tip) h = w.heightPx;
        return h;
    };
    for (OWDeviceKind kind : {OWDeviceKind::Tablet, OWDeviceKind::Phone, OWDeviceKind::PhoneHD}) {
        const std::string device = kind == OWDeviceKind::Tablet ? "tablet" : kind == OWDeviceKind::Phone ? "phone" : "phone-hd";
        SCOPED_TRACE(device);
        ASSERT_TRUE(start(kind));
        ZB* zen = zenOrBoss(1);
        ASSERT_NE(zen, nullptr);
        const float zenTip = tipWords(zen, "ZenSpotTip.png");
        ZB* boss = zenOrBoss(2);
        ASSERT_NE(boss, nullptr);
        const float bossTip = tipWords(boss, "BossSpotTip.png");
        Endless* e = endless();
        ASSERT_NE(e, nullptr);
        const float endlessTip = tipWords(e, "NewLevelsComingsoon.png");
        frame("mode-menus", device + "-endless-tip");
        ASSERT_GT(zenTip, 0);
        ASSERT_GT(bossTip, 0);
        ASSERT_GT(endlessTip, 0) << "the Endless tip's words are not drawn";
        for (const auto& [name, other] : {std::pair{"Zen", zenTip}, std::pair{"Boss", bossTip}})
            EXPECT_NEAR(endlessTip, other, other * 0.2f)
                << "the Endless tip's capitals " << endlessTip << " points beside the " << name << " tip's " << other;
        // Whole in the window, its bubble a few points clear of the edges.
        const CGRect ink = owtest::inkOf({child(e, Endless::kTagComingSoon)}).bounds;
        const CGSize win = director->winSize();
        EXPECT_GE(ink.origin.x, 3.0f) << owtest::screen_checks::describe(child(e, Endless::kTagComingSoon));
        EXPECT_GE(ink.origin.y, 3.0f) << owtest::screen_checks::describe(child(e, Endless::kTagComingSoon));
        EXPECT_LE(ink.origin.x + ink.size.width, win.width - 3) << owtest::screen_checks::describe(child(e, Endless::kTagComingSoon));
        EXPECT_LE(ink.origin.y + ink.size.height, win.height - 3) << owtest::screen_checks::describe(child(e, Endless::kTagComingSoon));
    }
}

TEST_F(ModeMenus, TheLandsLotusDuckAndRoadOpenTheirMenus) {
    ASSERT_TRUE(start(OWDeviceKind::Tablet, [](DGUserProfileData* p) {
        p->unlockAllLevel();
        p->setIsEndlessSpotLock(false);
    }));
    const struct {
        int tag;
        int type;  // 1 Zen, 2 Boss, 0 Endless
    } cases[] = {{DGLevelSelectionLandLayer::kTagZen, 1},
                 {DGLevelSelectionLandLayer::kTagBoss, 2},
                 {DGLevelSelectionLandLayer::kTagEndlessRoad, 0}};
    for (const auto& c : cases) {
        auto* land = show(DGLevelSelectionLandScene::node(),
                          [](DGLevelSelectionLandScene* s) { return s->layer()->isBuilt(); });
        ASSERT_NE(land, nullptr);
        OWMenuItem* item = itemOf(land->layer(), c.tag);
        ASSERT_NE(item, nullptr) << c.tag;
        item->activate();
        if (c.type == 0) {
            EXPECT_NE(waitFor<DGEndlessScene>(), nullptr);
        } else {
            auto* menu = waitFor<DGZenAndBossSpotMenuScene>();
            ASSERT_NE(menu, nullptr) << c.tag;
            EXPECT_EQ(menu->layer()->sceneType(), c.type);
        }
    }
}

}  // namespace
