// The stage's constant tables and the rules that read them, with no engine
// objects: play types and their differences per picture, worlds, the level
// tables (pictures, seconds, difficulty rows), the picture sequence of a
// run, where a level starts in it, the package paths, and the picture-layer
// classes with the mini-game windows and the kind draw.
//
// Every random draw goes through DGRandom.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "DGStageHost.h"  // DGPlayType

namespace DGStage {

inline constexpr int32_t kLevelCount = 16;
inline constexpr int32_t kLevelsPerWorld = 8;
// Pictures a level's difficulty row covers (one per pick).
inline constexpr int32_t kDifficultyPicks = 5;
// Mini-game kinds (pairs of picture-layer classes); the last is two plain layers.
inline constexpr int32_t kLayerPairCount = 9;
inline constexpr int32_t kPlainPair = 8;

bool isPlayType(int32_t type);

// 1 for every level index up to 8 (0 included), 2 for 9-16, 0 otherwise.
int32_t worldOfLevel(int32_t level);

// 5, 10 or 1 (Classic, Boss, Endless 5; Zen 10; Time Bomb, two players, Time Spot 1).
int32_t differencesPerPicture(int32_t type);

// Whether the stage can be made for this play type and level index: the
// type is 1-7 and the level is one its callers pass (Classic 1-16, Zen and
// Boss 1-8, Endless 1, the others 0). Anything else would read an empty
// sequence or a missing table row.
bool acceptsLevel(int32_t type, int32_t level);

// Level tables (level 1-16; 0 / empty outside).
int32_t normalPictureCount(int32_t level);
int32_t bossPictureCount(int32_t level);
float secondsPerPicture(int32_t level);
// The required difficulty of picks 1-5 of a Classic or Boss picture.
const std::array<uint8_t, kDifficultyPicks>& difficultyRow(int32_t level);

// Length of the picture sequence of a run: Classic 78 (world 1) or 40
// (world 2), Time Bomb, Time Spot and Endless 120, Boss 8, others 0.
int32_t sequenceLength(int32_t type, int32_t world);

// The pictures of the lands: the first land's are numbered 1-100, the
// second land's 101-140. Each picture shows one kind of scene: the first
// land's picture n kind (n - 1) mod 8, the second land's (n - 101) mod 6
// (the level packages are made so).
inline constexpr uint32_t kFirstLandPictures = 100;
inline constexpr uint32_t kSecondLandPictures = 40;
inline constexpr int32_t kFirstLandSceneKinds = 8;
inline constexpr int32_t kSecondLandSceneKinds = 6;
// The kind of scene of picture n within its land; -1 for no picture.
int32_t sceneKindOfPicture(uint32_t number);

// The stretches of a run's sequence that are played as one: in Classic each
// level's pictures (normal then boss), in the other play types the whole
// sequence (empty when the run reads none).
std::vector<int32_t> sequenceSegments(int32_t type, int32_t world);

// The picture sequence of a run. World 1: numbers 1-100 in windows of 100
// entries, distinct within a window (a full window holds each once), drawn
// so that within a stretch no kind of scene comes again while another kind
// has not come yet. World 2: 101-140 in order (each level's five pictures
// are five kinds). World 0: empty. (A world-1 sequence of length 0 still
// holds one number that nothing reads.)
std::vector<uint32_t> makePictureSequence(int32_t type, int32_t level);

// Index in the sequence of the level's first picture. Its normal picture k
// is entry base + k, its boss picture entry base + normalPictureCount.
int32_t stageBaseIndex(int32_t level);
// Where a run of the play type starts in its sequence: the level's base
// index in Classic, 0 for the others.
int32_t runBaseIndex(int32_t type, int32_t level);

// "/LevelPackage/Level/DG<n>.dat" and "/LevelPackage/Level/ZenSpot/DG<level>.dat".
std::string packagePath(int32_t number);
std::string zenPackagePath(int32_t level);

// ------------------------------------------------------------ picture layers

struct LayerPair {
    const char* left;
    const char* right;
};
// The class names of the two sides for mini-game kind 0-8 (8 outside).
const LayerPair& layerPair(int32_t kind);
inline const char* layerClass(int32_t kind, int32_t side) {
    return side == 0 ? layerPair(kind).left : layerPair(kind).right;
}

// A window of normal pictures [floor, ceiling] holding one mini-game picture.
struct Window {
    int32_t floor;
    int32_t ceiling;
};
// The windows of a Classic level (empty at level 1 and 9-16).
std::span<const Window> miniGameWindows(int32_t level);
// The window holding picture p of the level, or nullptr.
const Window* windowOf(int32_t level, int32_t picture);
// The kinds a level may draw: first .. last (level 2: 0-0; level 8: 3-6).
int32_t firstMiniGameKind(int32_t level);
int32_t lastMiniGameKind(int32_t level);
// A kind of the level's range not in `used`, drawn at random; -1 when every
// kind is used (the windows never outnumber the kinds, so the stage's own
// levels never get -1).
int32_t drawMiniGameKind(int32_t level, std::span<const int32_t> used);

// The mini-game choice of one Classic level: which picture of the current
// window carries the mini-game and which kinds the level has used. The stage
// keeps one of these per level.
struct MiniGamePlan {
    bool windowChosen = false;  // the current window's mini-game picture is chosen
    int32_t chosenPicture = 0;  // that picture's number
    std::vector<int32_t> used;  // kinds used in this level, in order

    void reset() { *this = MiniGamePlan{}; }
};

// What the layer of one side of a picture should be.
struct LayerChoice {
    const char* className;
    // The right side of a mini-game picture asks for this kind to be stored
    // as the level's unfinished mini-game (-1: nothing to store).
    int32_t storeKind = -1;
};

// The class of side 0 (left) or 1 (right) of the picture about to be built.
// `modelStatus` is 1 on a normal picture and 2 on a boss picture; `picture`
// is the 0-based picture number in the level; `savedKind` is the level's
// stored unfinished mini-game (-1 none). The plan is read and updated; the
// left side is asked first, then the right.
LayerChoice chooseLayerClass(int32_t type, int32_t level, int32_t modelStatus, int32_t picture, int32_t savedKind,
                             int32_t side, MiniGamePlan& plan);

// ------------------------------------------------------------ the hint button

// Where the hint button stands (layout pixels, its centre at y 35; its count
// at x + 30, y 50): x 856 (Zen on a phone 896), further left for a total of
// 100 hints or more, whose count takes a third digit: 25 pixels, 5 in Zen
// (whose lotus row leaves it less room at the right).
float hintButtonX(int32_t type, bool tablet, int32_t totalHints);
// In Zen with 100 hints or more the node at tag 48 stands here.
inline constexpr float kZenHintPlaceY = 32;
inline float zenHintPlaceX(bool tablet) { return tablet ? 990 : 1040; }

// The mini-game kind of a first-land level's boss picture (the Classic
// level's last picture and the Boss level of the same number): level - 1;
// -1 outside levels 1-8.
int32_t bossPictureKind(int32_t level);
// The boss tip of a level (the intro before its boss picture, the Boss
// level's intro): its sheet "BossTipsRes<n>" (no extension) and its text
// frame, whose words name the boss picture's mini-game.
std::string bossTipSheet(int32_t level);
std::string bossTipTextFrame(int32_t level);

}  // namespace DGStage
