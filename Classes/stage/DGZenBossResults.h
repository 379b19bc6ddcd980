// The rules of the Zen and Boss result screens, without GL: the coded Zen
// time, the record rule, where the time labels stand, and the buttons of a
// failed level.
//
// A Zen time of t whole seconds is kept as the code (t / 60) + (t mod 60) /
// 100 (minutes, then seconds as two decimals): 125 s is 2.05. Lower codes are
// better times. A Boss time is kept in whole seconds. A best of -1 (or -1.0)
// means none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CGGeometry.h"

namespace DGZenBoss {

// The coded Zen time of a number of seconds (only whole seconds count).
float zenCode(float seconds);
// The whole seconds a Zen code stands for (the decimals rounded); -1 for a
// code that is none (negative) or not a number.
int32_t zenCodeSeconds(float code);

// Whether a run beats the stored best. A best that is negative (none) or
// not a number always loses; an equal time is no record.
bool isZenRecord(float storedCode, float runCode);
bool isBossRecord(int32_t storedSeconds, int32_t runSeconds);

// Left ends (x, in layout pixels) of the time labels: this run's time and
// the stored best, for Zen (codes) and Boss (seconds).
float zenRunTimeX(float code);
float zenBestTimeX(float code);
float bossRunTimeX(int32_t seconds);
float bossBestTimeX(int32_t seconds);
// Where "secs" stands after the HUD's Boss best time (x, tablet layout).
float bossSecsTitleX(int32_t seconds);

// Where the Zen clock's "min" stands (its left end, bottom-left layout
// pixels) after the number of whole minutes of `seconds`, before the phone's
// own shift.
CGPoint zenMinutesTextAt(float seconds, bool tablet);
// Misses a Zen level allows: 3 on a tablet, 5 on a phone.
int32_t zenMissLimit(bool tablet);

// The buttons of a failed Zen or Boss level.
enum class FailButton { Back, Play, Next };
struct FailButtonSpot {
    FailButton button;
    const char* image;
    int32_t tag;
    CGPoint at;
};
struct FailButtons {
    std::vector<FailButtonSpot> buttons;
    float size = 1.0f;
};
// Three buttons with Next when the level is below the last (8) and the next
// level's spot of the mode is unlocked; else Back and Play.
FailButtons failButtons(int32_t level, bool nextSpotUnlocked, bool tablet);

}  // namespace DGZenBoss
