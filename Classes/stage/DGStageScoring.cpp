/*
 * Turns a Classic level's end into the numbers the stage layer shows. These are the stars earned
 * from the seconds left, the count-up that moves seconds and unused hints into the carrot score,
 * the hint reward of a first pass, the stamps' timing and the end panels' button rows.
 * CountUp::start takes the values once; the stage then calls tickTime until it answers true, and
 * then tickHint until it answers false. The free functions keep no state.
 */
#include "DGStageScoring.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DGStageTables.h"

namespace DGStageScoring {

int32_t starCount(int32_t timeLeft, int32_t pictures, float secondsPerPicture) {
    const float t = static_cast<float>(timeLeft);
    const float n = static_cast<float>(pictures);
    // Example: 150 s per picture over 4 pictures sets the bars at 400, 280 and 160 s, so 300 s
    // left earns 2 stars.
    if (t >= (secondsPerPicture - 50) * n) return 3;
    if (t >= (secondsPerPicture - 80) * n) return 2;
    if (t >= (secondsPerPicture - 110) * n) return 1;
    return 0;
}

int32_t levelStarCount(int32_t level, int32_t timeLeft) {
    return starCount(timeLeft, DGStage::normalPictureCount(level) + DGStage::bossPictureCount(level),
                     DGStage::secondsPerPicture(level));
}

float countUpSpeed(int32_t timeLeftOrigin) {
    // Whole division: 359 s gives 1, 360 s gives 2 and 540 s gives 3.
    return timeLeftOrigin >= 360 ? static_cast<float>(timeLeftOrigin / 180) : 1.0f;
}

int32_t countUpStep(float dt, float k) {
    const float seconds = dt * 100.0f * k;
    // A long stall (or a bad dt) must not wrap: the caller stops at 0 anyway.
    if (!(seconds < static_cast<float>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
    // Example: a 1/60 s frame at k 1 gives 1.67, so 1 second; at k 2 it gives 3.33, so 3 seconds.
    // A negative dt also gives 1.
    return std::max<int32_t>(1, static_cast<int32_t>(seconds));
}

int32_t finalScore(int32_t carrots, int32_t timeLeft, int32_t hintsLeft) {
    // The sum is made in 64 bits, so large inputs cannot overflow before the clamp.
    const int64_t f = int64_t{carrots} + 10 * int64_t{timeLeft} + 1000 * int64_t{hintsLeft};
    return static_cast<int32_t>(std::clamp<int64_t>(f, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

CountUp CountUp::start(int32_t carrots, int32_t timeLeft, int32_t hintsLeft) {
    CountUp c;
    c.originCarrots = carrots;
    c.timeLeftOrigin = timeLeft;
    c.speed = countUpSpeed(timeLeft);
    c.carrots = carrots;
    c.timeLeft = timeLeft;
    c.hintsLeft = hintsLeft;
    return c;
}

bool CountUp::tickTime(float dt) {
    // The step never goes past the seconds still shown; with none left it is 0 and the call
    // finishes at once.
    const int32_t n = std::min(countUpStep(dt, speed), std::max(timeLeft, 0));
    timeLeft -= n;
    // Each counted second adds 10 carrots to the number shown.
    carrots = finalScore(carrots, n, 0);
    if (timeLeft >= 1) return false;
    timeLeft = 0;
    // The total is worked out again from the starting values, not taken from the running sum.
    carrots = finalScore(originCarrots, timeLeftOrigin, 0);
    return true;
}

bool CountUp::tickHint() {
    if (hintsLeft < 1) return false;
    carrots = finalScore(carrots, 0, 1);
    hintsLeft -= 1;
    return true;
}

int32_t passHintReward(int32_t playType, int32_t stageStatus, int32_t level, bool nextLevelLocked) {
    // Zen, Boss, fails and passes whose next level is already open earn nothing. The last level
    // (kLevelCount) has no next level to open.
    if (playType != kDGPlayTypeClassic || stageStatus != kDGStageStatusPassed) return 0;
    if (level < 1 || level >= DGStage::kLevelCount || !nextLevelLocked) return 0;
    return level >= 5 && level <= 8 ? 2 : 1;
}

const char* passHintRewardImage(int32_t hints) {
    return hints >= 2 ? "PassLevelGetTwoHints.png" : "PassLevelGetOneHint.png";
}

StampTimes stampTimes(bool newRecord, bool zenSpotUnlocked, bool bossSpotUnlocked) {
    StampTimes t;
    const float d = newRecord ? 0.3f : 0.0f;
    if (newRecord) t.newRecord = 0.4f;
    // Example: a new record with both spots shows the stamps at 0.4, 0.7 and 1.1 s; without a
    // record, Zen comes at 0.4 s and Boss at 0.8 s.
    if (zenSpotUnlocked) t.zenSpot = 0.4f + d;
    if (bossSpotUnlocked) t.bossSpot = 0.8f + d;
    return t;
}

// ---------------------------------------------------------------- buttons

PanelButtons passPanelButtons(const PassPanel& p) {
    PanelButtons out;
    const bool classic = p.playType == kDGPlayTypeClassic;
    const bool zenOrBoss = p.playType == kDGPlayTypeZen || p.playType == kDGPlayTypeBoss;
    // A land's last level is 8 in the first world and 16 in the second. a is extra room for the
    // row: 38 when ads may show, 22 otherwise.
    const int32_t lastOfLand = p.world == 2 ? 16 : 8;
    const float a = p.adsMayShow ? 38.0f : 22.0f;
    // Rows placed above the banner's room stand 10 px higher on phones.
    const float rowLift = p.tablet ? 0.0f : 10.0f;
    out.size = p.tablet ? 1.0f : 1.1f;
    const ButtonAction back = classic ? ButtonAction::BackToMap : ButtonAction::BackToZenOrBossSpotMenu;
    const Button backButton{"Back.png", true, 114, 0, back};
    const Button again = classic ? Button{"Replay.png", true, 115, 0, ButtonAction::Replay}
                                 : Button{"Play.png", true, 115, 0, ButtonAction::PlayAgain};

    // Classic always gets Next below a land's last level. Zen and Boss get it only when the next
    // spot is open; otherwise they fall to the two-button row.
    const bool next = p.level < lastOfLand && (classic || (zenOrBoss && p.nextSpotUnlocked));
    if (next) {
        const float xs[3] = {classic ? 295.0f : 289.0f, classic ? 521.0f : 517.0f, classic ? 739.0f : 735.0f};
        // Next comes first in the list, placed at the right, with Back at the left and the again
        // button in the middle. Example: Classic on a tablet without ads gives y = 135 + 20 + 22 =
        // 177.
        out.buttons = {Button{"Next.png", true, 117, xs[2], ButtonAction::NextLevel}, backButton, again};
        out.buttons[1].x = xs[0];
        out.buttons[2].x = xs[1];
        out.y = (classic ? 135.0f : 158.0f) + 20 + a + rowLift;
        return out;
    }
    if (classic && p.level == lastOfLand) {
        // The pass that opened Endless shows no buttons at all.
        if (!p.allMissionsCompleted) {
            out.allMissionsCompleted = true;
            return out;
        }
        out.size *= 0.9f;
        // In the second world the third button is an image file, not a sprite frame.
        Button third = p.world == 2 ? Button{"MoreGamesToSeeButton.png", false, 116, 768, ButtonAction::EnterEndlessMode}
                                    : Button{"EndlessSpotButton.png", true, 116, 768, ButtonAction::EnterEndlessMode};
        out.buttons = {backButton, again, third};
        out.buttons[0].x = 248;
        out.buttons[1].x = 503;
        out.y = p.tablet ? 195.0f : 215.0f;
        return out;
    }
    out.buttons = {backButton, again};
    out.buttons[0].x = 375;
    out.buttons[1].x = 655;
    // Example: Zen level 8 in world 1, on a tablet without ads, gives y = 132 + 20 + 22 = 174.
    out.y = (p.level < lastOfLand ? 158.0f : 132.0f) + 20 + a + rowLift;
    return out;
}

PanelButtons failPanelButtons(bool tablet) {
    PanelButtons out;
    out.size = tablet ? 1.0f : 1.1f;
    out.y = 214;
    // Play goes on at the picture where the level was lost, Replay starts the
    // level over: the same faces as the pass panel's and the resume dialog's
    // (each with its own colour and sign), short words that read on the small
    // phone; Play at the largest it pulses to stays clear of Replay.
    out.buttons = {Button{"Back.png", true, 118, 255, ButtonAction::BackToMap, 0.1f},
                   Button{"Play.png", true, 119, 521, ButtonAction::PlayAgain, 0.1f, true},
                   Button{"Replay.png", true, 120, 781, ButtonAction::ReplayLevelAtLevelFail, 0.1f}};
    return out;
}

}  // namespace DGStageScoring
