// The stage's tables: which pictures a run plays and where each level starts,
// the packages they name, the levels and play types the stage refuses, and
// the mini-game windows with their kind draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DGRandom.h"
#include "DGStageTables.h"

using namespace DGStage;

namespace {

struct RunCase {
    int32_t type, level;
    size_t length;       // picture sequence of the run
    int32_t base;        // the run's first entry in it
    int32_t world;
    int32_t differences;
};

const RunCase kRuns[] = {
    {kDGPlayTypeClassic, 1, 78, 0, 1, 5},   {kDGPlayTypeClassic, 2, 78, 6, 1, 5},    {kDGPlayTypeClassic, 3, 78, 12, 1, 5},
    {kDGPlayTypeClassic, 8, 78, 65, 1, 5},  {kDGPlayTypeClassic, 9, 40, 0, 2, 5},    {kDGPlayTypeClassic, 10, 40, 5, 2, 5},
    {kDGPlayTypeClassic, 16, 40, 35, 2, 5}, {kDGPlayTypeTimeBomb, 0, 120, 0, 1, 1},  {kDGPlayTypeTimeSpot, 0, 120, 0, 1, 1},
    {kDGPlayTypeEndless, 1, 120, 0, 1, 5},  {kDGPlayTypeBoss, 4, 8, 0, 1, 5},        {kDGPlayTypeZen, 3, 1, 0, 1, 10},
    {kDGPlayTypeBattle, 0, 1, 0, 1, 1},
};

}  // namespace

TEST(StageTables, EachRunHasItsSequenceLengthBaseIndexWorldAndDifferences) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " level " + std::to_string(c.level));
        DGRandom::seed(7);
        EXPECT_TRUE(acceptsLevel(c.type, c.level));
        EXPECT_EQ(makePictureSequence(c.type, c.level).size(), c.length);
        EXPECT_EQ(runBaseIndex(c.type, c.level), c.base);
        EXPECT_EQ(worldOfLevel(c.level), c.world);
        EXPECT_EQ(differencesPerPicture(c.type), c.differences);
    }
}

TEST(StageTables, LevelPicturesLieWhereTheBaseIndexSays) {
    // Level 3: its normal pictures are entries 12-19, its boss picture 20;
    // level 8's boss picture is the last of world 1.
    EXPECT_EQ(stageBaseIndex(3) + normalPictureCount(3), 20);
    EXPECT_EQ(stageBaseIndex(8) + normalPictureCount(8), sequenceLength(kDGPlayTypeClassic, 1) - 1);
    // World 2 has no boss pictures: level 10 plays packages 106-110.
    const std::vector<uint32_t> world2 = makePictureSequence(kDGPlayTypeClassic, 10);
    std::vector<std::string> paths;
    for (int32_t k = 0; k < normalPictureCount(10) + bossPictureCount(10); ++k)
        paths.push_back(packagePath(static_cast<int32_t>(world2.at(stageBaseIndex(10) + k))));
    EXPECT_EQ(paths, (std::vector<std::string>{"/LevelPackage/Level/DG106.dat", "/LevelPackage/Level/DG107.dat",
                                               "/LevelPackage/Level/DG108.dat", "/LevelPackage/Level/DG109.dat",
                                               "/LevelPackage/Level/DG110.dat"}));
    EXPECT_EQ(zenPackagePath(3), "/LevelPackage/Level/ZenSpot/DG3.dat");
}

TEST(StageTables, WorldOneSequencesDrawDistinctNumbersPerWindowOfHundred) {
    for (uint64_t seed : {1u, 2u, 99u, 12345u}) {
        DGRandom::seed(seed);
        const std::vector<uint32_t> run = makePictureSequence(kDGPlayTypeEndless, 1);
        ASSERT_EQ(run.size(), 120u);
        std::vector<uint32_t> first(run.begin(), run.begin() + 100);
        std::sort(first.begin(), first.end());
        for (uint32_t n = 1; n <= 100; ++n) EXPECT_EQ(first[n - 1], n) << "seed " << seed;
        const std::set<uint32_t> rest(run.begin() + 100, run.end());
        EXPECT_EQ(rest.size(), 20u) << "the second window repeats a number";
        EXPECT_GE(*rest.begin(), 1u);
        EXPECT_LE(*rest.rbegin(), 100u);

        const std::vector<uint32_t> classic = makePictureSequence(kDGPlayTypeClassic, 4);
        EXPECT_EQ(std::set<uint32_t>(classic.begin(), classic.end()).size(), 78u);
    }
}

// Within a level (in the side modes, within the whole run) a kind of scene
// comes again only once every kind has come as often: the pictures before
// each one hold its kind no more often than any other kind. Over a whole
// Classic run the kinds' shares stay within one of each other, so no kind
// runs out of pictures while the run still asks for it.
TEST(StageTables, NoSceneKindComesAgainWhileAnotherHasNotCome) {
    struct Case {
        int32_t type, level;
        std::vector<int32_t> stretches;  // pictures of each level, or of the whole run
    };
    const Case cases[] = {
        {kDGPlayTypeClassic, 1, {6, 6, 9, 9, 11, 11, 13, 13}},
        {kDGPlayTypeClassic, 7, {6, 6, 9, 9, 11, 11, 13, 13}},
        {kDGPlayTypeEndless, 1, {120}},
        {kDGPlayTypeTimeSpot, 0, {120}},
        {kDGPlayTypeTimeBomb, 0, {120}},
        {kDGPlayTypeBoss, 3, {8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sequenceSegments(c.type, worldOfLevel(c.level)), c.stretches) << "type " << c.type;
        for (uint64_t seed = 1; seed <= 300; ++seed) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " seed " + std::to_string(seed));
            DGRandom::seed(seed);
            const std::vector<uint32_t> run = makePictureSequence(c.type, c.level);
            size_t at = 0;
            std::array<int32_t, kFirstLandSceneKinds> wholeRun{};
            for (size_t stretch = 0; stretch < c.stretches.size(); ++stretch) {
                std::array<int32_t, kFirstLandSceneKinds> shown{};
                for (int32_t k = 0; k < c.stretches[stretch]; ++k, ++at) {
                    ASSERT_LT(at, run.size());
                    const int32_t kind = sceneKindOfPicture(run[at]);
                    ASSERT_TRUE(kind >= 0 && kind < kFirstLandSceneKinds) << run[at];
                    ASSERT_EQ(shown[kind], *std::min_element(shown.begin(), shown.end()))
                        << "stretch " << stretch << " picture " << k << ": kind " << kind << " again";
                    ++shown[kind];
                    ++wholeRun[kind];
                }
            }
            EXPECT_EQ(at, run.size());
            if (c.type == kDGPlayTypeClassic) {
                EXPECT_LE(*std::max_element(wholeRun.begin(), wholeRun.end()) -
                              *std::min_element(wholeRun.begin(), wholeRun.end()),
                          1);
            }
        }
    }
}

TEST(StageTables, TheKindsOfALevelStillComeInAnyOrder) {
    // Over many runs each kind opens level 1, and each of level 3's first
    // eight pictures, and each picture is drawn from all of its kind's.
    std::array<std::set<int32_t>, 8> kindsAt;
    std::set<uint32_t> opening;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        DGRandom::seed(seed);
        const std::vector<uint32_t> run = makePictureSequence(kDGPlayTypeClassic, 1);
        opening.insert(run[0]);
        for (size_t k = 0; k < kindsAt.size(); ++k)
            kindsAt[k].insert(sceneKindOfPicture(run[static_cast<size_t>(stageBaseIndex(3)) + k]));
    }
    for (size_t k = 0; k < kindsAt.size(); ++k) EXPECT_EQ(kindsAt[k].size(), 8u) << "picture " << k;
    EXPECT_GE(opening.size(), 90u);
    // The lands' kinds as the level packages are made.
    EXPECT_EQ(sceneKindOfPicture(1), 0);
    EXPECT_EQ(sceneKindOfPicture(100), 3);
    EXPECT_EQ(sceneKindOfPicture(101), 0);
    EXPECT_EQ(sceneKindOfPicture(140), 3);
    EXPECT_EQ(sceneKindOfPicture(0), -1);
    EXPECT_EQ(sceneKindOfPicture(141), -1);
}

TEST(StageTables, OnlyTheCallersLevelsAndPlayTypesAreAccepted) {
    struct Refused {
        int32_t type, level;
    };
    for (Refused r : {Refused{kDGPlayTypeClassic, 0}, Refused{kDGPlayTypeClassic, 17}, Refused{kDGPlayTypeClassic, -3}, Refused{kDGPlayTypeZen, 0},
                      Refused{kDGPlayTypeZen, 9}, Refused{kDGPlayTypeBoss, 9}, Refused{kDGPlayTypeEndless, 2}, Refused{kDGPlayTypeTimeBomb, 4},
                      Refused{0, 1}, Refused{8, 1}, Refused{-1, 0}}) {
        EXPECT_FALSE(acceptsLevel(r.type, r.level)) << r.type << "/" << r.level;
    }
    EXPECT_EQ(worldOfLevel(17), 0);
    EXPECT_TRUE(makePictureSequence(kDGPlayTypeClassic, 17).empty());
}

TEST(StageTables, DifficultyRowsAndLevelTables) {
    EXPECT_EQ(difficultyRow(2), (std::array<uint8_t, 5>{1, 1, 1, 1, 2}));
    EXPECT_EQ(difficultyRow(8), (std::array<uint8_t, 5>{2, 3, 3, 3, 3}));
    EXPECT_EQ(difficultyRow(13), (std::array<uint8_t, 5>{1, 2, 2, 3, 3}));
    EXPECT_EQ(difficultyRow(0), (std::array<uint8_t, 5>{}));
    EXPECT_EQ(secondsPerPicture(5), 120.0f);
    EXPECT_EQ(sequenceLength(kDGPlayTypeClassic, 1), 78);
    EXPECT_EQ(sequenceLength(kDGPlayTypeClassic, 2), 40);
}

// ------------------------------------------------------------ mini-games

namespace {

// Builds every normal picture of a Classic level in order, then its boss
// picture, and answers the (left, right) classes of each.
struct LevelRun {
    std::vector<std::pair<std::string, std::string>> classes;
    std::vector<int32_t> stored;  // per picture: the kind stored for it, -1 none
    MiniGamePlan plan;
};

LevelRun playLevel(int32_t level, int32_t savedKindAtStart = -1, int32_t firstPicture = 0) {
    LevelRun run;
    int32_t saved = savedKindAtStart;
    for (int32_t p = firstPicture; p < normalPictureCount(level); ++p) {
        const LayerChoice left = chooseLayerClass(kDGPlayTypeClassic, level, 1, p, saved, 0, run.plan);
        const LayerChoice right = chooseLayerClass(kDGPlayTypeClassic, level, 1, p, saved, 1, run.plan);
        run.classes.emplace_back(left.className, right.className);
        run.stored.push_back(right.storeKind);
        saved = -1;  // a completed picture clears the level's unfinished mini-game
    }
    const LayerChoice left = chooseLayerClass(kDGPlayTypeClassic, level, 2, 0, -1, 0, run.plan);
    const LayerChoice right = chooseLayerClass(kDGPlayTypeClassic, level, 2, 0, -1, 1, run.plan);
    run.classes.emplace_back(left.className, right.className);
    return run;
}

bool isMiniGame(const std::pair<std::string, std::string>& c) {
    return c.first != "DGStageBaseLayer" || c.second != "DGStageBaseLayer";
}

}  // namespace

TEST(StageMiniGames, LevelFiveHasOneMiniGamePerWindowWithDistinctKindsAndTheSearchlightBoss) {
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        DGRandom::seed(seed);
        const LevelRun run = playLevel(5);
        std::set<int32_t> kinds;
        for (const Window& w : miniGameWindows(5)) {
            int found = 0;
            for (int32_t p = w.floor; p <= w.ceiling; ++p) {
                if (!isMiniGame(run.classes[p])) continue;
                ++found;
                const int32_t kind = run.stored[p];
                ASSERT_GE(kind, 0);
                ASSERT_LE(kind, 3);
                EXPECT_EQ(run.classes[p].second, layerPair(kind).right);
                kinds.insert(kind);
            }
            EXPECT_EQ(found, 1) << "seed " << seed << " window " << w.floor;
        }
        EXPECT_EQ(kinds.size(), 3u) << "seed " << seed;
        EXPECT_FALSE(isMiniGame(run.classes[9]));  // outside every window
        EXPECT_EQ(run.classes.back(), std::make_pair(std::string("DGStageBaseLayer"), std::string("DGStageSearchlightLayer")));
    }
}

TEST(StageMiniGames, EachLevelDrawsOnlyItsKinds) {
    struct Range {
        int32_t level, first, last;
        size_t windows;
    };
    for (Range r : {Range{1, 0, -1, 0}, Range{2, 0, 0, 1}, Range{3, 0, 1, 2}, Range{4, 0, 2, 2}, Range{6, 1, 4, 3},
                    Range{7, 2, 5, 4}, Range{8, 3, 6, 4}, Range{12, 0, -1, 0}}) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        EXPECT_EQ(miniGameWindows(r.level).size(), r.windows);
        for (uint64_t seed = 1; seed <= 50; ++seed) {
            DGRandom::seed(seed);
            const LevelRun run = playLevel(r.level);
            EXPECT_EQ(run.plan.used.size(), r.windows);
            EXPECT_EQ(std::set<int32_t>(run.plan.used.begin(), run.plan.used.end()).size(), r.windows);
            for (int32_t k : run.plan.used) {
                EXPECT_GE(k, r.first);
                EXPECT_LE(k, r.last);
            }
        }
    }
    const int32_t all[] = {3, 4, 5, 6};
    EXPECT_EQ(drawMiniGameKind(8, all), -1);
}

TEST(StageMiniGames, AnUnfinishedMiniGamePictureComesBackWithTheSameKind) {
    // Level 3 left on picture 5 (window 4-6) during the balloons (kind 1).
    DGRandom::seed(3);
    const LevelRun run = playLevel(3, 1, 5);
    EXPECT_EQ(run.classes[0], std::make_pair(std::string("DGStageBaseLayer"), std::string("DGStagePopLayer")));
    EXPECT_FALSE(isMiniGame(run.classes[1]));  // picture 6: the window has its mini-game
    EXPECT_EQ(run.stored[0], -1);              // the kind is stored already
    EXPECT_EQ(run.plan.used.front(), 1);
}

TEST(StageMiniGames, PlayTypesWithoutWindowsUseTheirPairs) {
    MiniGamePlan plan;
    EXPECT_STREQ(chooseLayerClass(kDGPlayTypeBoss, 6, 2, 0, -1, 0, plan).className, "DGStagePanelLayer");
    EXPECT_STREQ(chooseLayerClass(kDGPlayTypeBoss, 6, 2, 0, -1, 1, plan).className, "DGStagePanelLayer");
    EXPECT_STREQ(chooseLayerClass(kDGPlayTypeClassic, 7, 2, 0, -1, 1, plan).className, "DGStageJigSawLayer");
    for (int32_t type : {kDGPlayTypeZen, kDGPlayTypeTimeBomb, kDGPlayTypeBattle, kDGPlayTypeTimeSpot, kDGPlayTypeEndless})
        EXPECT_STREQ(chooseLayerClass(type, 0, 1, 2, -1, 1, plan).className, "DGStageBaseLayer");
    EXPECT_TRUE(plan.used.empty());
}

// The boss intro's tip is drawn from the level's tip sheet: its words must
// name the mini-game of the level's boss picture (a player who trusts the
// tip looks for the wrong trick otherwise). The manifest holds the words
// each tip picture is drawn with.
TEST(StageMiniGames, EachBossTipNamesTheMiniGameOfItsBossPicture) {
    // A word only the tips of that picture layer use.
    const std::pair<const char*, const char*> kWords[] = {
        {"DGStageRubLayer", "rub"},          {"DGStagePopLayer", "balloon"},   {"DGStageBounceBallLayer", "bouncing"},
        {"DGStageMirrorLayer", "mirror"},    {"DGStageSearchlightLayer", "searchlight"},
        {"DGStagePanelLayer", "panel"},      {"DGStageJigSawLayer", "jigsaw"}, {"DGStageMatchLayer", "pair"},
    };
    std::ifstream in(DG_BUNDLE_MANIFEST);
    ASSERT_TRUE(in) << DG_BUNDLE_MANIFEST;
    std::map<std::string, std::string> words;  // tip picture -> its words, lower case
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BossTipText", 0) != 0) continue;
        const size_t at = line.find("text=");
        ASSERT_NE(at, std::string::npos) << line;
        std::string text = line.substr(at + 5, line.find_first_of(" \t", at) - at - 5);
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        words[line.substr(0, line.find('\t'))] = text;
    }
    for (int32_t level = 1; level <= kLevelsPerWorld; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // The boss picture of the Classic level and of Boss mode is the same pair.
        MiniGamePlan plan;
        const std::string boss = chooseLayerClass(kDGPlayTypeBoss, level, 2, 0, -1, 1, plan).className;
        EXPECT_EQ(chooseLayerClass(kDGPlayTypeClassic, level, 2, 0, -1, 1, plan).className, boss);
        const auto tip = words.find(bossTipTextFrame(level));
        ASSERT_NE(tip, words.end()) << bossTipTextFrame(level);
        for (const auto& [layer, word] : kWords)
            EXPECT_EQ(tip->second.find(word) != std::string::npos, boss == layer)
                << "\"" << tip->second << "\" and the boss picture " << boss << " (" << word << ")";
    }
}

// The hint button makes room for a third digit of its count: 25 pixels
// further left, 5 in Zen (whose phone button stands further right).
TEST(StageTables, TheHintButtonMovesLeftForAThreeDigitTotal) {
    struct Case {
        int32_t type;
        bool tablet;
        int32_t total;
        float x;
    } cases[] = {{kDGPlayTypeClassic, true, 99, 856},  {kDGPlayTypeClassic, true, 100, 831},
                 {kDGPlayTypeBoss, false, 150, 831},   {kDGPlayTypeTimeSpot, true, 0, 856},
                 {kDGPlayTypeZen, true, 99, 856},      {kDGPlayTypeZen, true, 100, 851},
                 {kDGPlayTypeZen, false, 99, 896},     {kDGPlayTypeZen, false, 100, 891}};
    for (const Case& c : cases)
        EXPECT_EQ(hintButtonX(c.type, c.tablet, c.total), c.x) << c.type << " " << c.tablet << " " << c.total;
    EXPECT_EQ(zenHintPlaceX(true), 990);
    EXPECT_EQ(zenHintPlaceX(false), 1040);
}
