/*
 * Holds the stage's level, sequence and picture-layer tables and the rules that read them.
 * Per-level lookups go through row(), which maps level 1-16 to a table row and gives nullptr
 * elsewhere, so every accessor falls back to 0 or an all-zero row. makePictureSequence builds a
 * run's picture numbers from its segments, using WindowNumbers for the numbers still unused in the
 * current window of 100 and Round for the scene kinds still due. chooseLayerClass picks each
 * side's layer class, and for Classic normal pictures it defers to windowChoice, which reads and
 * updates the caller's MiniGamePlan. The stage must ask for the left side before the right.
 */
#include "DGStageTables.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "DGRandom.h"

namespace DGStage {

namespace {

// One level's table row: its normal and boss picture counts, the seconds allowed per picture, and
// the required difficulty of each pick.
struct LevelRow {
    int32_t normal;
    int32_t boss;
    float seconds;
    std::array<uint8_t, kDifficultyPicks> difficulty;
};

// Levels 1-16.
constexpr LevelRow kLevels[kLevelCount] = {
    {5, 1, 120.0f, {1, 1, 1, 1, 1}},  {5, 1, 120.0f, {1, 1, 1, 1, 2}},  {8, 1, 120.0f, {1, 1, 1, 2, 2}},
    {8, 1, 120.0f, {1, 1, 2, 2, 2}},  {10, 1, 120.0f, {1, 2, 2, 2, 3}}, {10, 1, 120.0f, {2, 2, 2, 3, 3}},
    {12, 1, 120.0f, {2, 2, 3, 3, 3}}, {12, 1, 120.0f, {2, 3, 3, 3, 3}}, {5, 0, 120.0f, {1, 2, 2, 3, 3}},
    {5, 0, 120.0f, {1, 2, 2, 3, 3}},  {5, 0, 120.0f, {1, 2, 2, 3, 3}},  {5, 0, 120.0f, {1, 2, 2, 3, 3}},
    {5, 0, 120.0f, {1, 2, 2, 3, 3}},  {5, 0, 120.0f, {1, 2, 2, 3, 3}},  {5, 0, 120.0f, {1, 2, 2, 3, 3}},
    {5, 0, 120.0f, {1, 2, 2, 3, 3}},
};

// Static all-zero row, so that difficultyRow can still return a reference for a level outside
// 1-16.
constexpr std::array<uint8_t, kDifficultyPicks> kNoRow = {0, 0, 0, 0, 0};

// Level 1 maps to kLevels[0] and level 16 to kLevels[15]; 0, 17 and negatives give nullptr.
const LevelRow* row(int32_t level) { return level >= 1 && level <= kLevelCount ? &kLevels[level - 1] : nullptr; }

// Indexed by mini-game kind (left class, right class); kind 5 uses the panel layer on both sides,
// and kind 8 (kPlainPair) is the fallback for any kind out of range.
constexpr LayerPair kLayerPairs[kLayerPairCount] = {
    {"DGStageBaseLayer", "DGStageRubLayer"},
    {"DGStageBaseLayer", "DGStagePopLayer"},
    {"DGStageBaseLayer", "DGStageBounceBallLayer"},
    {"DGStageBaseLayer", "DGStageMirrorLayer"},
    {"DGStageBaseLayer", "DGStageSearchlightLayer"},
    {"DGStagePanelLayer", "DGStagePanelLayer"},
    {"DGStageBaseLayer", "DGStageJigSawLayer"},
    {"DGStageBaseLayer", "DGStageMatchLayer"},
    {"DGStageBaseLayer", "DGStageBaseLayer"},
};

// Inclusive ranges of 0-based normal picture numbers; for example, level 3 has 8 normal pictures
// (0-7), and its windows 1-3 and 4-6 each get one mini-game picture.
constexpr Window kWindowsLevel2[] = {{1, 3}};
constexpr Window kWindowsLevel3[] = {{1, 3}, {4, 6}};
constexpr Window kWindowsLevel5[] = {{0, 2}, {3, 5}, {6, 8}};
constexpr Window kWindowsLevel7[] = {{0, 2}, {3, 5}, {6, 8}, {9, 11}};

// Equal to kFirstLandPictures, so a full window can hold every first-land number exactly once.
constexpr int32_t kSequenceWindow = 100;
// A kind draw gives up on chance after this many repeats and takes the
// first free kind.
constexpr int kKindDrawLimit = 256;

}  // namespace

// Accepts every value from kDGPlayTypeClassic to kDGPlayTypeEndless inclusive, so this relies on
// those enum values being contiguous, with Classic lowest and Endless highest.
bool isPlayType(int32_t type) { return type >= kDGPlayTypeClassic && type <= kDGPlayTypeEndless; }

int32_t worldOfLevel(int32_t level) {
    // Level 0 counts as world 1, so the level-0 play types get a world-1 sequence.
    if (level >= 0 && level <= kLevelsPerWorld) return 1;
    if (level > kLevelsPerWorld && level <= kLevelCount) return 2;
    return 0;
}

int32_t differencesPerPicture(int32_t type) {
    switch (type) {
        case kDGPlayTypeZen: return 10;
        case kDGPlayTypeTimeBomb:
        case kDGPlayTypeBattle:
        case kDGPlayTypeTimeSpot: return 1;
        // Classic, Boss, Endless and any unrecognised type all get 5.
        default: return 5;
    }
}

bool acceptsLevel(int32_t type, int32_t level) {
    switch (type) {
        case kDGPlayTypeClassic: return level >= 1 && level <= kLevelCount;
        case kDGPlayTypeZen:
        case kDGPlayTypeBoss: return level >= 1 && level <= kLevelsPerWorld;
        case kDGPlayTypeEndless: return level == 1;
        case kDGPlayTypeTimeBomb:
        case kDGPlayTypeBattle:
        case kDGPlayTypeTimeSpot: return level == 0;
        default: return false;
    }
}

// Each accessor looks the row up twice; a level outside 1-16 yields 0.
int32_t normalPictureCount(int32_t level) { return row(level) ? row(level)->normal : 0; }
int32_t bossPictureCount(int32_t level) { return row(level) ? row(level)->boss : 0; }
float secondsPerPicture(int32_t level) { return row(level) ? row(level)->seconds : 0.0f; }
const std::array<uint8_t, kDifficultyPicks>& difficultyRow(int32_t level) {
    return row(level) ? row(level)->difficulty : kNoRow;
}

int32_t sequenceLength(int32_t type, int32_t world) {
    switch (type) {
        // Sums each level's normal and boss pictures: levels 1-8 give 6+6+9+9+11+11+13+13 = 78,
        // and levels 9-16 give 8 × 5 = 40.
        case kDGPlayTypeClassic: {
            if (world != 1 && world != 2) return 0;
            int32_t total = 0;
            // The first level of the world: 1 for world 1, 9 for world 2.
            const int32_t first = world == 1 ? 1 : kLevelsPerWorld + 1;
            for (int32_t l = first; l < first + kLevelsPerWorld; ++l) total += normalPictureCount(l) + bossPictureCount(l);
            return total;
        }
        case kDGPlayTypeTimeBomb:
        case kDGPlayTypeTimeSpot:
        case kDGPlayTypeEndless: return 120;
        case kDGPlayTypeBoss: return 8;
        default: return 0;
    }
}

int32_t sceneKindOfPicture(uint32_t number) {
    // For example, picture 9 gives (9-1) mod 8 = 0 and picture 107 gives (107-101) mod 6 = 0;
    // numbers 0 and above 140 give -1.
    if (number >= 1 && number <= kFirstLandPictures) return static_cast<int32_t>((number - 1) % kFirstLandSceneKinds);
    if (number > kFirstLandPictures && number <= kFirstLandPictures + kSecondLandPictures)
        return static_cast<int32_t>((number - kFirstLandPictures - 1) % kSecondLandSceneKinds);
    return -1;
}

std::vector<int32_t> sequenceSegments(int32_t type, int32_t world) {
    std::vector<int32_t> segments;
    // Classic world 1 yields {6, 6, 9, 9, 11, 11, 13, 13}, one entry per level.
    if (type == kDGPlayTypeClassic && (world == 1 || world == 2)) {
        const int32_t first = world == 1 ? 1 : kLevelsPerWorld + 1;
        for (int32_t l = first; l < first + kLevelsPerWorld; ++l)
            segments.push_back(normalPictureCount(l) + bossPictureCount(l));
    } else if (const int32_t length = sequenceLength(type, world); length > 0) {
        segments.push_back(length);
    }
    return segments;
}

namespace {

// The first land's numbers of one kind that the current window has not used.
struct WindowNumbers {
    // For each scene kind, the first-land numbers not yet taken in this window; after a refill,
    // kinds 0-3 hold 13 numbers and kinds 4-7 hold 12.
    std::array<std::vector<uint32_t>, kFirstLandSceneKinds> left;
    // How many numbers of each kind have been taken since the last refill; Round::start reads it
    // to balance the kinds.
    std::array<int32_t, kFirstLandSceneKinds> used{};

    void refill() {
        for (auto& l : left) l.clear();
        // sceneKindOfPicture is never -1 for 1-100, so the index is always 0-7.
        for (uint32_t n = 1; n <= kFirstLandPictures; ++n) left[static_cast<size_t>(sceneKindOfPicture(n))].push_back(n);
        used.fill(0);
    }
    bool has(int32_t kind) const { return !left[static_cast<size_t>(kind)].empty(); }
    // The caller must first check has(kind): with an empty list the modulo would divide by zero.
    uint32_t take(int32_t kind) {
        auto& l = left[static_cast<size_t>(kind)];
        const size_t at = DGRandom::next() % l.size();
        const uint32_t n = l[at];
        // Erasing the taken number keeps it from coming again within the window.
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(at));
        ++used[static_cast<size_t>(kind)];
        return n;
    }
};

// A round of scene kinds: the kinds still to come in it, and those it had
// to leave out because the window had no number of theirs left (they come
// first when the next window starts).
struct Round {
    // toCome holds the kinds still due in this round; leftOut holds the kinds skipped because the
    // window ran out of their numbers.
    std::vector<int32_t> toCome, leftOut;

    void clear() { toCome.clear(), leftOut.clear(); }
    // Keeps to the kinds the window still has.
    void dropSpent(const WindowNumbers& numbers) {
        // Runs before every pick, since the previous take may have emptied a kind.
        for (auto it = toCome.begin(); it != toCome.end();)
            if (numbers.has(*it)) ++it;
            else leftOut.push_back(*it), it = toCome.erase(it);
    }
    void windowRefilled() {
        // Left-out kinds rejoin at the end of the round once the window has fresh numbers.
        toCome.insert(toCome.end(), leftOut.begin(), leftOut.end());
        leftOut.clear();
    }
    // A new round: every kind, or, when the stretch has fewer pictures left
    // than the window has kinds, as many of the kinds that the window has
    // used least (ties drawn at random), so that the kinds' shares stay
    // within one of each other and none runs out of numbers early.
    void start(const WindowNumbers& numbers, int32_t picturesLeft) {
        // Kinds with no numbers left go straight to leftOut, so they rejoin at the next refill.
        clear();
        std::vector<int32_t> free;
        for (int32_t k = 0; k < kFirstLandSceneKinds; ++k)
            (numbers.has(k) ? free : leftOut).push_back(k);
        // Enough pictures remain for a whole round, so every free kind is due.
        if (picturesLeft >= static_cast<int32_t>(free.size())) {
            toCome = free;
            return;
        }
        // Terminates because picturesLeft is below free.size(). For example, with 3 pictures left
        // and used = {2,2,2,1,1,1,1,1}, each pass picks at random among the least-used kinds still
        // free (3-7), removes it from free, and stops after three kinds.
        while (static_cast<int32_t>(toCome.size()) < picturesLeft) {
            int32_t least = INT32_MAX;
            for (int32_t k : free) least = std::min(least, numbers.used[static_cast<size_t>(k)]);
            std::vector<int32_t> ties;
            for (int32_t k : free)
                if (numbers.used[static_cast<size_t>(k)] == least) ties.push_back(k);
            const int32_t k = ties[DGRandom::next() % ties.size()];
            toCome.push_back(k);
            free.erase(std::find(free.begin(), free.end(), k));
        }
    }
};

}  // namespace

std::vector<uint32_t> makePictureSequence(int32_t type, int32_t level) {
    std::vector<uint32_t> sequence;
    const int32_t world = worldOfLevel(level);
    if (world == 2) {
        // World 2 ignores the play type and lists 101-140 in order.
        for (uint32_t n = kFirstLandPictures + 1; n <= kFirstLandPictures + kSecondLandPictures; ++n) sequence.push_back(n);
        return sequence;
    }
    if (world != 1) return sequence;
    const int32_t length = sequenceLength(type, world);
    // A run that reads no sequence still gets one number, with one draw.
    const std::vector<int32_t> segments = sequenceSegments(type, world);
    // For example, Zen (length 0) yields a single number from 1 to 100.
    if (segments.empty()) {
        sequence.push_back(DGRandom::next() % static_cast<uint32_t>(kSequenceWindow) + 1);
        return sequence;
    }
    // Reserves at least 1, since length can be 0.
    sequence.reserve(static_cast<size_t>(std::max(length, 1)));
    // Pictures come in rounds of scene kinds, each kind once a round in a
    // random order, and every level (segment) starts a new round: a level
    // shows a kind again only once it has shown them all. Each window of
    // 100 entries holds distinct numbers (a full one every number once);
    // a window is drawn anew when it ends.
    WindowNumbers numbers;
    Round round;
    // The kind of the previous pick; -1 at the start, so the first choice excludes nothing.
    int32_t last = -1;
    for (int32_t segment : segments) {
        // Each segment (level) starts a fresh round; this also discards any left-out kinds.
        round.clear();
        for (int32_t left = segment; left > 0; --left) {
            // Refills at entries 0, 100 and so on; a 120-entry run refills once more at entry 100.
            if (sequence.size() % static_cast<size_t>(kSequenceWindow) == 0) {
                numbers.refill();
                round.windowRefilled();
            }
            round.dropSpent(numbers);
            // The new round is sized by the pictures still left in this segment.
            if (round.toCome.empty()) round.start(numbers, left);
            // A new round does not start with the kind that ended the last.
            std::vector<int32_t> choice = round.toCome;
            // The previous kind is removed only when another choice exists, so a round of one kind
            // may repeat it.
            if (choice.size() > 1) choice.erase(std::remove(choice.begin(), choice.end(), last), choice.end());
            last = choice[DGRandom::next() % choice.size()];
            round.toCome.erase(std::find(round.toCome.begin(), round.toCome.end(), last));
            // take is valid here because toCome only holds kinds that still have numbers, after
            // dropSpent or start.
            sequence.push_back(numbers.take(last));
        }
    }
    return sequence;
}

int32_t stageBaseIndex(int32_t level) {
    // For example, level 3 gives 6 + 6 = 12, and level 10 starts counting at level 9, giving 5.
    const int32_t first = worldOfLevel(level) == 2 ? kLevelsPerWorld + 1 : 1;
    int32_t base = 0;
    for (int32_t l = first; l < level; ++l) base += normalPictureCount(l) + bossPictureCount(l);
    return base;
}

int32_t runBaseIndex(int32_t type, int32_t level) { return type == kDGPlayTypeClassic ? stageBaseIndex(level) : 0; }

std::string packagePath(int32_t number) { return "/LevelPackage/Level/DG" + std::to_string(number) + ".dat"; }
std::string zenPackagePath(int32_t level) {
    return "/LevelPackage/Level/ZenSpot/DG" + std::to_string(level) + ".dat";
}

// ------------------------------------------------------------ picture layers

const LayerPair& layerPair(int32_t kind) {
    // Any kind outside 0-8 falls back to two plain layers.
    return kind >= 0 && kind < kLayerPairCount ? kLayerPairs[kind] : kLayerPairs[kPlainPair];
}

std::span<const Window> miniGameWindows(int32_t level) {
    // Levels 3-4, 5-6 and 7-8 share window sets; every other level has none.
    switch (level) {
        case 2: return kWindowsLevel2;
        case 3:
        case 4: return kWindowsLevel3;
        case 5:
        case 6: return kWindowsLevel5;
        case 7:
        case 8: return kWindowsLevel7;
        default: return {};
    }
}

const Window* windowOf(int32_t level, int32_t picture) {
    for (const Window& w : miniGameWindows(level))
        if (picture >= w.floor && picture <= w.ceiling) return &w;
    return nullptr;
}

int32_t firstMiniGameKind(int32_t level) {
    switch (level) {
        case 6: return 1;
        case 7: return 2;
        case 8: return 3;
        default: return 0;
    }
}

// Combined with firstMiniGameKind, level 5 draws kinds 0-3 and level 8 draws 3-6; at level 1 the
// last kind is -1, so drawMiniGameKind returns -1.
int32_t lastMiniGameKind(int32_t level) { return level - 2; }

int32_t drawMiniGameKind(int32_t level, std::span<const int32_t> used) {
    const int32_t first = firstMiniGameKind(level);
    const int32_t span = lastMiniGameKind(level) - first + 1;
    if (span < 1) return -1;
    auto isUsed = [&](int32_t k) { return std::find(used.begin(), used.end(), k) != used.end(); };
    // The first free kind is found first, so a fully used range returns -1 without drawing.
    int32_t firstFree = -1;
    for (int32_t k = first; k < first + span && firstFree < 0; ++k)
        if (!isUsed(k)) firstFree = k;
    if (firstFree < 0) return -1;
    // Draws at random up to kKindDrawLimit times, then falls back to the first free kind.
    for (int i = 0; i < kKindDrawLimit; ++i) {
        const int32_t k = first + static_cast<int32_t>(DGRandom::next() % static_cast<uint32_t>(span));
        if (!isUsed(k)) return k;
    }
    return firstFree;
}

namespace {

// The side's class within a window [floor, ceiling] of a normal picture.
LayerChoice windowChoice(int32_t level, const Window& w, int32_t picture, int32_t savedKind, int32_t side,
                         MiniGamePlan& plan) {
    // Pictures that are not the window's chosen one stay plain.
    LayerChoice choice{layerClass(kPlainPair, side)};
    if (savedKind == -1) {
        // The first query in a window, made for the left side, picks both the picture and the
        // kind; the right side then reuses them.
        if (!plan.windowChosen) {
            // For example, window {1, 3} picks picture 1, 2 or 3.
            plan.chosenPicture = w.floor + static_cast<int32_t>(DGRandom::next() % static_cast<uint32_t>(w.ceiling - w.floor + 1));
            plan.windowChosen = true;
            const int32_t kind = drawMiniGameKind(level, plan.used);
            if (kind < 0)
                std::fprintf(stderr, "stage: level %d has no mini-game kind left for pictures %d-%d\n", level, w.floor,
                             w.ceiling);
            else
                plan.used.push_back(kind);
        }
        // Uses the most recently pushed kind, which is this window's draw.
        if (picture == plan.chosenPicture && !plan.used.empty()) {
            choice.className = layerClass(plan.used.back(), side);
            // Only the right side carries storeKind, so the stage stores the unfinished mini-game
            // once per picture.
            if (side == 0) return choice;
            choice.storeKind = plan.used.back();
        }
    } else if (!plan.windowChosen) {
        plan.used.push_back(savedKind);
        choice.className = layerClass(savedKind, side);
        if (side == 0) return choice;
        plan.windowChosen = true;
    }
    // After the right side of the window's last picture, the plan clears so the next window draws
    // anew.
    if (side == 1 && picture == w.ceiling) plan.windowChosen = false;
    return choice;
}

}  // namespace

LayerChoice chooseLayerClass(int32_t type, int32_t level, int32_t modelStatus, int32_t picture, int32_t savedKind,
                             int32_t side, MiniGamePlan& plan) {
    // Boss pictures use the level's boss kind; levels 9-16 give -1 and stay plain.
    if ((type == kDGPlayTypeClassic && modelStatus == 2) || type == kDGPlayTypeBoss) {
        if (const int32_t kind = bossPictureKind(level); kind >= 0) return {layerClass(kind, side)};
        return {layerClass(kPlainPair, side)};
    }
    // Only Classic normal pictures that fall inside a window can carry a mini-game.
    if (type == kDGPlayTypeClassic && modelStatus == 1)
        if (const Window* w = windowOf(level, picture)) return windowChoice(level, *w, picture, savedKind, side, plan);
    return {layerClass(kPlainPair, side)};
}

float hintButtonX(int32_t type, bool tablet, int32_t totalHints) {
    const bool zen = type == kDGPlayTypeZen;
    // tablet only matters in Zen.
    float x = zen && !tablet ? 896 : 856;
    // For example, Zen on a phone with 120 hints gives 896 - 5 = 891, and any other type gives 856
    // - 25 = 831.
    if (totalHints > 99) x -= zen ? 5 : 25;
    return x;
}

int32_t bossPictureKind(int32_t level) { return level >= 1 && level <= kLevelsPerWorld ? level - 1 : -1; }

std::string bossTipSheet(int32_t level) { return "BossTipsRes" + std::to_string(level); }

std::string bossTipTextFrame(int32_t level) { return "BossTipText" + std::to_string(level) + ".png"; }

}  // namespace DGStage
