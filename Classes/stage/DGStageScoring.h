// The Classic level end's scoring, as plain rules the stage layer calls: the
// star rule, the count-up's speed and steps, the level's final score, the
// hint reward of a first pass, when the stamps come, and which buttons the
// end panel shows (positions, tags, images and what each leads to).
//
// No engine objects: the stage turns these answers into nodes and actions.
#pragma once

#include <cstdint>
#include <vector>

#include "DGStageHost.h"

namespace DGStageScoring {

// Stars earned with `timeLeft` seconds left over a level of `pictures`
// pictures (normal and boss) of `secondsPerPicture` seconds each: 3 when
// timeLeft >= (S - 50) n, 2 when >= (S - 80) n, 1 when >= (S - 110) n, else 0.
int32_t starCount(int32_t timeLeft, int32_t pictures, float secondsPerPicture);
// The same for a level (1-16) by its tables (getStarCount:).
int32_t levelStarCount(int32_t level, int32_t timeLeft);

// The count-up's speed factor k: 1, or timeLeft / 180 (whole) from 360 s on.
float countUpSpeed(int32_t timeLeftOrigin);

// Seconds of one count-up tick of `dt` seconds at speed k: the whole part of
// dt x 100 x k, and never less than 1, so that short frames still move.
int32_t countUpStep(float dt, float k);

// The level's final score: carrots + 10 per second left + 1000 per level
// hint not used (held to the int32 range).
int32_t finalScore(int32_t carrots, int32_t timeLeft, int32_t hintsLeft);

// The panel's count-up from the carrots of the finds to the final score:
// first the seconds left (10 carrots each), then the level hints left
// (1000 each, one per tick).
struct CountUp {
    int32_t originCarrots = 0;   // carrots when the panel started
    int32_t timeLeftOrigin = 0;  // seconds left when the panel started
    float speed = 1.0f;          // k
    int32_t carrots = 0;         // the number shown
    int32_t timeLeft = 0;        // the seconds shown
    int32_t hintsLeft = 0;

    static CountUp start(int32_t carrots, int32_t timeLeft, int32_t hintsLeft);
    // One tick of the seconds. Answers true on the last one, which leaves the
    // seconds at 0 and the carrots exactly at origin + 10 x seconds.
    bool tickTime(float dt);
    // One tick of the hints: answers false (and changes nothing) when none is
    // left, so the ticking stops.
    bool tickHint();
};

// Hints a pass gives: only a Classic pass of a level below 16 whose next
// level is still locked (its first pass); 2 for levels 5-8, 1 for the others.
int32_t passHintReward(int32_t playType, int32_t stageStatus, int32_t level, bool nextLevelLocked);
// The reward's picture ("PassLevelGetTwoHints.png" or "PassLevelGetOneHint.png").
const char* passHintRewardImage(int32_t hints);

// When the stamps come after the count-up (seconds; negative: not shown):
// the new record at 0.4 s, then Zen 0.4 s and Boss 0.8 s later still, both
// 0.3 s later when the new record came first.
struct StampTimes {
    float newRecord = -1;
    float zenSpot = -1;
    float bossSpot = -1;
};
StampTimes stampTimes(bool newRecord, bool zenSpotUnlocked, bool bossSpotUnlocked);

// ------------------------------------------------------------ the panel's buttons

// What a button of the level-end panel leads to.
enum class ButtonAction {
    BackToMap,                 // Classic back
    BackToZenOrBossSpotMenu,   // Zen and Boss back
    NextLevel,
    Replay,                    // Classic, after a pass
    PlayAgain,                 // Zen and Boss after a pass, every type after a fail (the pulsing one)
    ReplayLevelAtLevelFail,    // Classic, after a fail
    EnterEndlessMode,          // the third button at a land's last level
};

struct Button {
    const char* image;  // a sprite frame, unless isFrame is false (an image file)
    bool isFrame = true;
    int32_t tag = 0;
    float x = 0;
    ButtonAction action = ButtonAction::BackToMap;
    float delay = 0;     // seconds before it pops in
    bool pulses = false; // grows and shrinks for ever once shown
};

struct PanelButtons {
    // The pass of a first land's last level that opened Endless: no buttons;
    // "AllMissionsCompleted.png" shows and the game enters Endless 3.5 s later.
    bool allMissionsCompleted = false;
    std::vector<Button> buttons;
    float y = 0;     // the row's height
    float size = 1;  // the buttons' size (1.0 on tablets, 1.1 on phones, 0.9 of that for three)
};

// What decides the pass panel's buttons.
struct PassPanel {
    int32_t playType = kDGPlayTypeClassic;
    int32_t level = 1;
    int32_t world = 1;                 // 1: levels 1-8, 2: levels 9-16
    bool nextSpotUnlocked = false;     // Zen or Boss: the spot of level + 1 of that type is open
    bool allMissionsCompleted = true;  // false when this pass opened Endless
    bool adsMayShow = false;
    bool tablet = true;
};
PanelButtons passPanelButtons(const PassPanel& panel);

// The fail panel's buttons at height 214: Back, Play (pulsing; plays on from
// the lost picture) and Replay (the level again from its first picture).
PanelButtons failPanelButtons(bool tablet);

}  // namespace DGStageScoring
