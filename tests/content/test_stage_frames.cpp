// The stage's pictures where and how the stage needs them: every screen of
// the stage and its modes finds each frame it makes on a sheet it has loaded
// at that moment, and each picture it loads by name as a file
// (resources/stage_frames.tsv against the manifest); the pictures whose size a
// layout rule fixes are big enough for it; and the table's checker names the
// screen, the name and the sheets of every miss.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Manifest.h"
#include "StageFrames.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

dgb::Manifest parsed(const std::string& text) {
    std::string err;
    auto m = dgb::parseManifest(text, &err);
    EXPECT_TRUE(m) << err;
    return m ? *m : dgb::Manifest{};
}

const dgb::Manifest& manifest() {
    static dgb::Manifest m = parsed(readText(DG_BUNDLE_MANIFEST));
    return m;
}

const dgb::Entry* entry(const std::string& name, const std::string& sheet) {
    for (const dgb::Entry& e : manifest().entries)
        if (e.name == name && e.sheet == sheet) return &e;
    return nullptr;
}

}  // namespace

TEST(StageFrames, EveryScreenFindsItsNamesOnWhatItHasLoaded) {
    std::string err;
    auto screens = dgb::parseStageFrames(readText(std::string(DG_SOURCE_DIR) + "/resources/stage_frames.tsv"), &err);
    ASSERT_TRUE(screens) << err;
    ASSERT_FALSE(screens->empty());
    for (const std::string& problem : dgb::checkStageFrames(*screens, manifest())) ADD_FAILURE() << problem;
}

TEST(StageFrames, AMissNamesTheScreenTheNameAndTheSheets) {
    const dgb::Manifest m = parsed(
        "Hud.plist\tsheet\t-\t-\tpack\t-\n"
        "End.plist\tsheet\t-\t-\tpack\t-\n"
        "Title.png\tframe\tHud.plist\t40x40\tdraw\tdrawing=art-icon icon=star\n"
        "Stamp.png\tframe\tEnd.plist\t40x40\tdraw\tdrawing=art-icon icon=star\n"
        "Tip.png\timage\t-\t40x40\tdraw\tdrawing=art-icon icon=star\n");
    struct Case {
        const char* row;
        const char* problem;   // empty: no problem
    };
    const Case cases[] = {
        {"HUD\tHud.plist\tTitle.png\tTip.png", ""},
        {"HUD\tHud.plist End.plist\tStamp.png\t-", ""},
        {"HUD\tHud.plist\tStamp.png\t-", "screen \"HUD\" (line 1): frame \"Stamp.png\" is on no sheet it loads (Hud.plist); sheets holding it: End.plist"},
        {"HUD\t-\tTitle.png\t-", "frame \"Title.png\" is on no sheet it loads (none); sheets holding it: Hud.plist"},
        {"HUD\tHud.plist\tGone.png\t-", "frame \"Gone.png\" is on no sheet it loads (Hud.plist); sheets holding it: none"},
        {"HUD\tHud.plist\tTitle%d.png[1-2]\t-", "frame \"Title1.png\""},
        {"HUD\tHud.plist\t-\tStamp.png", "file \"Stamp.png\" is not made by the bundle; it is a frame of End.plist"},
        {"HUD\tHud.plist\t-\tNone.png", "file \"None.png\" is not made by the bundle"},
        {"HUD\tNope.plist\t-\t-", "loads sheet \"Nope.plist\", which the manifest does not make"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::string err;
        auto screens = dgb::parseStageFrames(c.row, &err);
        ASSERT_TRUE(screens) << err;
        auto problems = dgb::checkStageFrames(*screens, m);
        if (!*c.problem) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
    }
}

TEST(StageFrames, PatternsStandForTheirNames) {
    std::string err;
    auto two = dgb::expandFramePattern("Match%d-%d.png[1-2][4-5]", &err);
    ASSERT_TRUE(two) << err;
    EXPECT_EQ(*two, (std::vector<std::string>{"Match1-4.png", "Match1-5.png", "Match2-4.png", "Match2-5.png"}));
    auto plain = dgb::expandFramePattern("Go.png", &err);
    ASSERT_TRUE(plain) << err;
    EXPECT_EQ(*plain, std::vector<std::string>{"Go.png"});
}

TEST(StageFrames, RefusesTablesItCannotRead) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"HUD\tHud.plist\tGo.png\n", "line 1: expected 4 tab-separated columns, found 3"},
        {"HUD\t-\t-\t-\nHUD\t-\t-\t-\n", "line 2: screen \"HUD\" is listed twice"},
        {"\t-\t-\t-\n", "line 1: no screen"},
        {"HUD\t../up.plist\t-\t-\n", "bad sheet"},
        {"HUD\t-\t-\t/abs.png\n", "bad file"},
        {"HUD\t-\tA%d.png\t-\n", "one [first-last] for each %d"},
        {"HUD\t-\tA%d.png[1-2][3-4]\t-\n", "one [first-last] for each %d"},
        {"HUD\t-\tA%d.png[3-1]\t-\n", "a range runs upwards"},
        {"HUD\t-\tA%d.png[1-x]\t-\n", "whole numbers"},
        {"HUD\t-\tA%d.png[1-2\t-\n", "a range is [first-last]"},
        {"HUD\t-\tA%d.png[1-2]x\t-\n", "nothing may follow the ranges"},
        {"HUD\t-\tA%s.png\t-\n", "no other '%'"},
        {"HUD\t-\tA%d%d.png[1-100][1-100]\t-\n", "stands for too many names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        EXPECT_FALSE(dgb::parseStageFrames(c.text, &err));
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

// Sizes that the stage's layout fixes, in the layout's pixels (a stage sheet
// with hdscale=1 has its frames at those pixels on every device).
TEST(StageArt, PicturesMeetTheSizesTheLayoutNeeds) {
    const double pictureW = 485, pictureH = 655;
    // The phone's visible layout: 960 / 0.8333 (and 480 / 0.41665) pixels wide.
    const double phoneLayoutW = 1152.1;
    struct Case {
        const char* name;
        const char* sheet;   // "" for a file
        double minW, minH;
        const char* rule;
    };
    const Case cases[] = {
        // A found spot's ring goes round spots up to 75, 76 to 100, and from 101 pixels.
        {"spotCircle1.png", "StageFrameRes.plist", 76, 76, "ring of spots up to 75 px"},
        {"spotCircle2.png", "StageFrameRes.plist", 101, 101, "ring of spots up to 100 px"},
        {"spotCircle3.png", "StageFrameRes.plist", 125, 125, "ring of spots from 101 px"},
        {"spotOtherCircle1.png", "StageFrameRes.plist", 76, 76, "ring of spots up to 75 px"},
        {"spotOtherCircle2.png", "StageFrameRes.plist", 101, 101, "ring of spots up to 100 px"},
        {"spotOtherCircle3.png", "StageFrameRes.plist", 125, 125, "ring of spots from 101 px"},
        // The strip fills the gap between the outgoing and the incoming picture.
        {"TransitionLayer.png", "StageFrameRes.plist", pictureW, pictureH, "the slide's gap"},
        // Each shutter half is half the picture high when they meet.
        {"SpotNowTop.png", "SpotNowRes.plist", pictureW, pictureH / 2, "half the picture"},
        {"SpotNowBottom.png", "SpotNowRes.plist", pictureW, pictureH / 2, "half the picture"},
        // A jigsaw piece's bevel is cut from the file's origin: a piece wide, a piece high.
        {"JigSawWhiteLineHori.png", "", std::ceil(pictureW / 4), pictureH / 5, "a jigsaw piece"},
        {"JigSawGrayLineHori.png", "", std::ceil(pictureW / 4), pictureH / 5, "a jigsaw piece"},
        // Match tiles fill their cells: five across, six down.
        {"Match1-1.png", "MatchPictureRes.plist", pictureW / 5, pictureH / 6, "a match cell"},
        {"Match15-5.png", "MatchPictureRes_iPhone.plist", pictureW / 5, pictureH / 6, "a match cell"},
        // Tutorial pictures fill the page that slides by the screen's width.
        {"Tutorial-1.png", "TutorialRes.plist", 1024, 0, "a tutorial page"},
        {"Tutorial-3.png", "TutorialRes_iPhone.plist", 1024, 0, "a tutorial page"},
        // Backdrops drawn at scale 4 from the screen's corner cover it.
        {"BlackBgColor.png", "TutorialRes.plist", 1024 / 4.0, 768 / 4.0, "the tablet's screen at scale 4"},
        {"BlackBgColor.png", "TutorialRes_iPhone.plist", phoneLayoutW / 4, 768 / 4.0, "the phone's screen at scale 4"},
        {"ZenSpotBlueColor.png", "", 1024 / 4.0, 768 / 4.0, "the tablet's screen at scale 4"},
        {"ZenSpotPurpleColor.png", "", 1024 / 4.0, 768 / 4.0, "the tablet's screen at scale 4"},
        // On phones the frame's additions cover the margins beside the scaled layout.
        {"WoodenFrameAddLeft.png", "StageFrameRes_iPhoneAdd.plist", (phoneLayoutW - 1024) / 2, 768, "the phone's margin"},
        {"WoodenFrameAddRight.png", "StageFrameRes_iPhoneAdd.plist", (phoneLayoutW - 1024) / 2, 768, "the phone's margin"},
        // The lost screen's picture fills the screen from its corner.
        {"ExplodeBunny.png", "ExplodeBunnyRes.plist", 1024, 768, "the screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + (*c.sheet ? c.sheet : "its own file") + ": " + c.rule);
        const dgb::Entry* e = entry(c.name, c.sheet);
        ASSERT_NE(e, nullptr);
        EXPECT_GE(e->width, c.minW);
        EXPECT_GE(e->height, c.minH);
        if (*c.sheet) {
            // Pixel rules hold on the double-density phone only when the "-hd" page keeps the pixels.
            const dgb::Entry* sheet = manifest().find(c.sheet);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->num("hdscale", 2), 1);
        }
    }
    // And what must stay small: each shutter half meets the other rather than
    // overlapping it; rows of indicators stand apart, in the frame's top bar
    // (the bunnies hang from 757 pixels, the bar's foot is at 710); banners
    // show whole.
    struct Most {
        const char* name;
        const char* sheet;
        double maxW, maxH;   // 0: no limit
        const char* rule;
    };
    const Most most[] = {
        {"SpotNowTop.png", "SpotNowRes.plist", pictureW, std::ceil(pictureH / 2), "half the picture"},
        {"BunnyFail.png", "StageFrameRes.plist", 37, 757 - 710, "bunnies 37 pixels apart in the top bar"},
        {"BunnySuccess.png", "StageFrameRes.plist", 37, 757 - 710, "bunnies 37 pixels apart in the top bar"},
        {"MissIconGray.png", "StageFrameRes.plist", 37, 0, "miss icons 37 pixels apart"},
        {"Lotus.png", "StageFrameRes.plist", 60, 0, "lotus flowers 60 pixels apart"},
        {"LotusLeaves.png", "StageFrameRes.plist", 60, 0, "lotus leaves 60 pixels apart"},
        // The mini-game banner slides 116 pixels into view; its tip sits centred at (96, 37) on it.
        {"BossLayerTipBg.png", "StageFrameRes.plist", 1024, 116, "the banner's slide"},
        // Centred 37 points up the banner: whole in the lower 66 points that phones show.
        {"BossLayerTipRub.png", "StageFrameRes.plist", 0, 2 * (66 - 37), "the banner's part a phone shows"},
        {"BossLayerTipPannel.png", "StageFrameRes.plist", 0, 2 * (66 - 37), "the banner's part a phone shows"},
    };
    for (const Most& m : most) {
        SCOPED_TRACE(std::string(m.name) + ": " + m.rule);
        const dgb::Entry* e = entry(m.name, m.sheet);
        ASSERT_NE(e, nullptr);
        if (m.maxW > 0) {
            EXPECT_LE(e->width, m.maxW);
        }
        if (m.maxH > 0) {
            EXPECT_LE(e->height, m.maxH);
        }
    }
    // The menus' backdrops on phones: the plain file under a layer scaled 0.5
    // on a 480-point screen, the "-hd" file at its points on a 960-pixel one.
    for (const char* name : {"ZenSpotBlueColor.png", "ZenSpotPurpleColor.png"}) {
        const dgb::Entry* e = entry(name, "");
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->arg("hd", "1"), "0") << name << " needs its -hd file";
        EXPECT_GE(e->width * 4 * 0.5, 480) << name;
        EXPECT_GE(e->height * 4 * 0.5, 320) << name;
    }
}
