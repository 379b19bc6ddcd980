/*
 * Holds the result-screen rules for Zen and Boss levels. Zen times are stored as a code of minutes
 * plus seconds/100 (125 s becomes 2.05), and zenCodeSeconds turns a code back into whole seconds
 * so that record checks compare integers rather than floats. A negative stored value means no
 * record yet. The remaining functions give text x positions that step left as the number gains
 * digits, plus the fail screen's buttons.
 */
#include "DGZenBossResults.h"

#include <cmath>

namespace DGZenBoss {

namespace {
constexpr int32_t kLastLevel = 8;
constexpr int32_t kTagBack = 114, kTagPlay = 115, kTagNext = 117;
}  // namespace

float zenCode(float seconds) {
    // Negative times clamp to 0, and fractions of a second are dropped.
    const int32_t t = seconds > 0 ? static_cast<int32_t>(seconds) : 0;
    return static_cast<float>(t / 60) + static_cast<float>(t % 60) / 100.0f;
}

int32_t zenCodeSeconds(float code) {
    // A NaN fails the comparison and returns -1, which isZenRecord treats as no stored time.
    if (!(code >= 0)) return -1;  // none, or not a number
    // Caps huge codes so that the int32 conversion and minutes * 60 stay in range.
    if (code > 3.0e7f) return INT32_MAX / 2;  // far beyond any time a level takes
    const int32_t minutes = static_cast<int32_t>(code);
    // lround undoes float error: 2.05f gives about 4.9999 after subtracting 2 and multiplying by
    // 100, which rounds to 5 seconds, so the result is 125.
    const int32_t seconds = static_cast<int32_t>(std::lround((code - static_cast<float>(minutes)) * 100.0f));
    return minutes * 60 + seconds;
}

bool isZenRecord(float storedCode, float runCode) {
    const int32_t best = zenCodeSeconds(storedCode);
    // A time equal to the best is not a record.
    return best < 0 || best > zenCodeSeconds(runCode);
}

bool isBossRecord(int32_t storedSeconds, int32_t runSeconds) {
    return storedSeconds < 0 || storedSeconds > runSeconds;
}

float zenRunTimeX(float code) { return code > 99 ? 306 : code > 9 ? 326 : 346; }
float zenBestTimeX(float code) { return code > 99 ? 517 : code > 9 ? 537 : 557; }
float bossRunTimeX(int32_t seconds) { return seconds >= 100 ? 371 : seconds >= 10 ? 382 : 400; }
float bossBestTimeX(int32_t seconds) { return seconds >= 100 ? 579 : seconds >= 10 ? 590 : 604; }

float bossSecsTitleX(int32_t seconds) {
    // The number starts at x 190, after the "Best" title.
    constexpr float kShift = 82;
    if (seconds >= 110) return 161 + kShift;
    if (seconds >= 100) return 170 + kShift;
    if (seconds >= 20) return 152 + kShift;
    if (seconds >= 10) return 148 + kShift;
    return 128 + kShift;
}

CGPoint zenMinutesTextAt(float seconds, bool tablet) {
    if (seconds >= 60000) return CGPointMake(118, 45);
    if (seconds >= 6000) return CGPointMake(tablet ? 106 : 120, 45);
    if (seconds >= 600) return CGPointMake(tablet ? 94 : 100, 45);
    return CGPointMake(82, 45);
}

int32_t zenMissLimit(bool tablet) { return tablet ? 3 : 5; }

FailButtons failButtons(int32_t level, bool nextSpotUnlocked, bool tablet) {
    FailButtons f;
    // Below the last level with the next spot unlocked, there are three buttons (Back, Play,
    // Next); otherwise there are two, placed at y 162 on level 8 and y 217 elsewhere.
    if (level < kLastLevel && nextSpotUnlocked) {
        f.size = tablet ? 0.9f : 0.99f;
        f.buttons = {{FailButton::Back, "Back.png", kTagBack, CGPointMake(286, 223)},
                     {FailButton::Play, "Play.png", kTagPlay, CGPointMake(516, 223)},
                     {FailButton::Next, "Next.png", kTagNext, CGPointMake(742, 223)}};
        return f;
    }
    const float y = level == kLastLevel ? 162 : 217;
    f.buttons = {{FailButton::Back, "Back.png", kTagBack, CGPointMake(396, y)},
                 {FailButton::Play, "Play.png", kTagPlay, CGPointMake(660, y)}};
    return f;
}

}  // namespace DGZenBoss
