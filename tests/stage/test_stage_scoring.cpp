// The Classic level end's scoring rules: stars, the count-up, the final
// score, the hint reward, the stamps' timing and the panel's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DGStageScoring.h"

using namespace DGStageScoring;

// Three stars need 70 s left per picture, two need 40 and one needs 10. Level 1 has 6 pictures, so
// its thresholds are 420, 240 and 60 s, and any surplus, such as 100000 s, still gives 3.
TEST(StageScoring, StarsFollowTheTimeLeftPerPicture) {
    // Level 1: 5 pictures and a boss picture of 120 s each.
    const struct {
        int32_t timeLeft;
        int32_t stars;
    } cases[] = {{420, 3}, {419, 2}, {240, 2}, {239, 1}, {60, 1}, {59, 0}, {0, 0}, {100000, 3}};
    for (const auto& c : cases) {
        // levelStarCount must give the same result for level 1 as starCount with 6 pictures of 120
        // s each.
        EXPECT_EQ(starCount(c.timeLeft, 6, 120.0f), c.stars) << c.timeLeft << " s";
        EXPECT_EQ(levelStarCount(1, c.timeLeft), c.stars) << c.timeLeft << " s";
    }
    // Level 8 (12 + 1 pictures) and level 9 (5, no boss) at their thresholds.
    EXPECT_EQ(levelStarCount(8, 70 * 13), 3);
    // Level 8 has 13 pictures, so 3 stars start at 13 × 70 = 910 s. Level 9 has 5 pictures and no
    // boss, so 2 stars start at 5 × 40 = 200 s.
    EXPECT_EQ(levelStarCount(8, 70 * 13 - 1), 2);
    EXPECT_EQ(levelStarCount(9, 40 * 5), 2);
    EXPECT_EQ(levelStarCount(9, 40 * 5 - 1), 1);
}

// The speeds fit one per 180 s left, rounded down and never below 1: 359 gives 1, 540 gives 3 and
// 900 gives 5.
TEST(StageScoring, CountUpSpeedAndStepNeverStall) {
    const struct {
        int32_t timeLeft;
        float k;
    } speeds[] = {{0, 1}, {359, 1}, {360, 2}, {539, 2}, {540, 3}, {900, 5}};
    for (const auto& s : speeds) EXPECT_EQ(countUpSpeed(s.timeLeft), s.k) << s.timeLeft;

    const struct {
        float dt;
        float k;
        int32_t step;
    } steps[] = {{1.0f / 60, 1, 1}, {0.001f, 1, 1}, {0.0f, 1, 1}, {0.05f, 1, 5}, {0.05f, 3, 15}, {1e30f, 5, INT32_MAX}};
    // The step fits dt × 100 × speed, rounded down and at least 1, so a tiny or zero tick still
    // advances. It is held at INT32_MAX when the product overflows. For example, 0.05 s at speed 3
    // gives 15.
    for (const auto& s : steps) EXPECT_EQ(countUpStep(s.dt, s.k), s.step) << s.dt << " x " << s.k;
}

// The score is the carrots plus 10 per second left plus 1000 per hint left: 2500 + 950 + 2000 =
// 5450. An overflowing sum stays at INT32_MAX.
TEST(StageScoring, FinalScoreCountsSecondsAndHintsLeft) {
    const struct {
        int32_t carrots, timeLeft, hints, score;
    } cases[] = {{2500, 95, 0, 3450}, {2500, 95, 2, 5450}, {0, 0, 0, 0}, {600, 0, 3, 3600}, {INT32_MAX, 100, 1, INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(finalScore(c.carrots, c.timeLeft, c.hints), c.score);
}

TEST(StageScoring, CountUpEndsExactlyOnTheFinalScoreWhateverTheTicks) {
    // Ticks of uneven length, some far too short to add a whole second.
    const std::vector<float> ticks = {0.0001f, 1.0f / 60, 0.002f, 0.05f, 1.0f / 30};
    const struct {
        int32_t carrots, timeLeft, hints;
    } cases[] = {{2500, 95, 0}, {1200, 400, 2}, {3000, 0, 1}, {100, 1, 0}};
    for (const auto& c : cases) {
        CountUp up = CountUp::start(c.carrots, c.timeLeft, c.hints);
        int ticksRun = 0;
        // With no seconds left nothing is counted, so no tick runs and the time phase must already
        // read as finished.
        if (c.timeLeft > 0) {
            int32_t lastShown = up.carrots;
            // tickTime returns true once the seconds are used up. The tick lengths are cycled so
            // each case meets both short and long ticks.
            while (!up.tickTime(ticks[ticksRun++ % ticks.size()])) {
                // Even a 0.0001 s tick must raise the shown carrots, or the count-up could stall
                // on fast frames.
                ASSERT_GT(up.carrots, lastShown) << "a tick added nothing";
                // Bounds the loop so that a count-up which never finishes fails instead of
                // hanging.
                ASSERT_LT(ticksRun, 100000);
                lastShown = up.carrots;
            }
        }
        EXPECT_EQ(up.timeLeft, 0);
        EXPECT_EQ(up.carrots, c.carrots + 10 * c.timeLeft);
        int hintTicks = 0;
        while (up.tickHint()) ++hintTicks;
        // tickHint returns true once per hint left, then false on later calls.
        EXPECT_EQ(hintTicks, c.hints);
        // Whatever the tick lengths, the count-up must land exactly on finalScore.
        EXPECT_EQ(up.carrots, finalScore(c.carrots, c.timeLeft, c.hints));
        EXPECT_FALSE(up.tickHint());
    }
}

// A first Classic pass, with the next level still locked, earns 1 hint on levels 1-4 and 9-15, 2
// on levels 5-8 and none on 16. A replay, a failure or another play type earns none.
TEST(StageScoring, HintRewardOnlyForTheFirstClassicPassBelowTheLastLevel) {
    const struct {
        int32_t type, status, level;
        bool nextLocked;
        int32_t hints;
    } cases[] = {
        {kDGPlayTypeClassic, kDGStageStatusPassed, 1, true, 1},  {kDGPlayTypeClassic, kDGStageStatusPassed, 4, true, 1},
        {kDGPlayTypeClassic, kDGStageStatusPassed, 5, true, 2},  {kDGPlayTypeClassic, kDGStageStatusPassed, 8, true, 2},
        {kDGPlayTypeClassic, kDGStageStatusPassed, 9, true, 1},  {kDGPlayTypeClassic, kDGStageStatusPassed, 15, true, 1},
        {kDGPlayTypeClassic, kDGStageStatusPassed, 16, true, 0}, {kDGPlayTypeClassic, kDGStageStatusPassed, 5, false, 0},
        {kDGPlayTypeClassic, kDGStageStatusFailed, 5, true, 0},  {kDGPlayTypeZen, kDGStageStatusPassed, 5, true, 0},
        {kDGPlayTypeBoss, kDGStageStatusPassed, 3, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passHintReward(c.type, c.status, c.level, c.nextLocked), c.hints)
            << "type " << c.type << " status " << c.status << " level " << c.level;
    // The reward image is chosen by the number of hints won.
    EXPECT_STREQ(passHintRewardImage(2), "PassLevelGetTwoHints.png");
    EXPECT_STREQ(passHintRewardImage(1), "PassLevelGetOneHint.png");
}

TEST(StageScoring, StampsComeInTurn) {
    // The stamps that show start at 0.4 s. The Zen spot stamp comes 0.3 s after the record stamp,
    // and the boss spot stamp 0.4 s after that.
    const StampTimes all = stampTimes(true, true, true);
    EXPECT_FLOAT_EQ(all.newRecord, 0.4f);
    EXPECT_FLOAT_EQ(all.zenSpot, 0.7f);
    EXPECT_FLOAT_EQ(all.bossSpot, 1.1f);
    // A stamp that does not show gets a negative time, and the later stamps move up into its slot.
    // Without the record, Zen comes at 0.4 s and boss at 0.8 s.
    const StampTimes noRecord = stampTimes(false, true, true);
    EXPECT_LT(noRecord.newRecord, 0);
    EXPECT_FLOAT_EQ(noRecord.zenSpot, 0.4f);
    EXPECT_FLOAT_EQ(noRecord.bossSpot, 0.8f);
    const StampTimes recordOnly = stampTimes(true, false, false);
    EXPECT_LT(recordOnly.zenSpot, 0);
    EXPECT_LT(recordOnly.bossSpot, 0);
}

namespace {

// "tag:image@x" for each button, in order.
std::string describe(const PanelButtons& p) {
    std::string out;
    for (const Button& b : p.buttons) {
        if (!out.empty()) out += " ";
        // x is cast to int, so a fractional position appears truncated in the text.
        out += std::to_string(b.tag) + ":" + b.image + "@" + std::to_string(static_cast<int>(b.x));
    }
    return out;
}

}  // namespace

// Next leads when present. On levels 8 and 16 it gives way to an Endless or More Games button on
// the right, and the row sits lower (195) and smaller (0.9). Zen with the next level locked drops
// Next and spreads its two buttons to 375 and 655.
TEST(StageScoring, PassPanelButtonsByCase) {
    const struct {
        const char* name;
        PassPanel panel;
        const char* buttons;
        float y;
        float size;
    } cases[] = {
        {"Classic 7", {kDGPlayTypeClassic, 7, 1, false, true, false, true}, "117:Next.png@739 114:Back.png@295 115:Replay.png@521", 177, 1.0f},
        {"Classic 7 with ads, phone", {kDGPlayTypeClassic, 7, 1, false, true, true, false}, "117:Next.png@739 114:Back.png@295 115:Replay.png@521", 203, 1.1f},
        {"Classic 12", {kDGPlayTypeClassic, 12, 2, false, true, false, true}, "117:Next.png@739 114:Back.png@295 115:Replay.png@521", 177, 1.0f},
        {"Classic 8 again", {kDGPlayTypeClassic, 8, 1, false, true, false, true}, "114:Back.png@248 115:Replay.png@503 116:EndlessSpotButton.png@768", 195, 0.9f},
        {"Classic 8 again, phone", {kDGPlayTypeClassic, 8, 1, false, true, true, false}, "114:Back.png@248 115:Replay.png@503 116:EndlessSpotButton.png@768", 215, 0.99f},
        {"Classic 16", {kDGPlayTypeClassic, 16, 2, false, true, false, true}, "114:Back.png@248 115:Replay.png@503 116:MoreGamesToSeeButton.png@768", 195, 0.9f},
        {"Zen 3, Zen 4 open", {kDGPlayTypeZen, 3, 1, true, true, false, true}, "117:Next.png@735 114:Back.png@289 115:Play.png@517", 200, 1.0f},
        {"Zen 3, Zen 4 locked", {kDGPlayTypeZen, 3, 1, false, true, false, true}, "114:Back.png@375 115:Play.png@655", 200, 1.0f},
        {"Boss 8", {kDGPlayTypeBoss, 8, 1, true, true, true, true}, "114:Back.png@375 115:Play.png@655", 190, 1.0f},
        {"Boss 8, phone", {kDGPlayTypeBoss, 8, 1, true, true, false, false}, "114:Back.png@375 115:Play.png@655", 184, 1.1f},
    };
    for (const auto& c : cases) {
        const PanelButtons p = passPanelButtons(c.panel);
        // Every case here has its fifth panel field true, so none reports all missions completed.
        EXPECT_FALSE(p.allMissionsCompleted) << c.name;
        EXPECT_EQ(describe(p), c.buttons) << c.name;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
        EXPECT_FLOAT_EQ(p.size, c.size) << c.name;
    }
}

TEST(StageScoring, PassPanelButtonsLeadWhereTheirPlayTypeGoes) {
    const PanelButtons classic = passPanelButtons({kDGPlayTypeClassic, 8, 1, false, true, false, true});
    ASSERT_EQ(classic.buttons.size(), 3u);
    // On a land's last Classic level the row runs Back, Replay, then the endless entry, which is
    // drawn as a frame on level 8 but not on level 16.
    EXPECT_EQ(classic.buttons[0].action, ButtonAction::BackToMap);
    EXPECT_EQ(classic.buttons[1].action, ButtonAction::Replay);
    EXPECT_EQ(classic.buttons[2].action, ButtonAction::EnterEndlessMode);
    EXPECT_TRUE(classic.buttons[2].isFrame);
    EXPECT_FALSE(passPanelButtons({kDGPlayTypeClassic, 16, 2, false, true, false, true}).buttons[2].isFrame);

    const PanelButtons zen = passPanelButtons({kDGPlayTypeZen, 2, 1, true, true, false, true});
    ASSERT_EQ(zen.buttons.size(), 3u);
    // Zen's Back returns to the Zen or boss spot menu rather than the map, and its last button
    // starts play again.
    EXPECT_EQ(zen.buttons[0].action, ButtonAction::NextLevel);
    EXPECT_EQ(zen.buttons[1].action, ButtonAction::BackToZenOrBossSpotMenu);
    EXPECT_EQ(zen.buttons[2].action, ButtonAction::PlayAgain);
}

TEST(StageScoring, OpeningEndlessLeavesThePanelWithoutButtons) {
    // At level 8 with the fifth field false, the panel reports all missions completed and shows no
    // buttons.
    const PanelButtons opened = passPanelButtons({kDGPlayTypeClassic, 8, 1, false, false, true, true});
    EXPECT_TRUE(opened.allMissionsCompleted);
    EXPECT_TRUE(opened.buttons.empty());
    // Below the land's last level the flag does not matter.
    EXPECT_FALSE(passPanelButtons({kDGPlayTypeClassic, 7, 1, false, false, true, true}).allMissionsCompleted);
}

TEST(StageScoring, FailPanelButtons) {
    const PanelButtons p = failPanelButtons(false);
    // The fail panel uses its own tags, 118-120, apart from the pass panel's 114-117, and has no
    // Next button.
    EXPECT_EQ(describe(p), "118:Back.png@255 119:Play.png@521 120:Replay.png@781");
    EXPECT_FLOAT_EQ(p.y, 214);
    EXPECT_FLOAT_EQ(p.size, 1.1f);
    EXPECT_EQ(p.buttons[0].action, ButtonAction::BackToMap);
    EXPECT_EQ(p.buttons[1].action, ButtonAction::PlayAgain);
    // Play again pulses.
    EXPECT_TRUE(p.buttons[1].pulses);
    EXPECT_EQ(p.buttons[2].action, ButtonAction::ReplayLevelAtLevelFail);
    // Passing true keeps the row at size 1.0 instead of 1.1.
    EXPECT_FLOAT_EQ(failPanelButtons(true).size, 1.0f);
}
