// The spot choice on small made-up packages with a seeded random source:
// what each play type picks, what the two sides show, exclusivity, and the
// packages that cannot be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "DGRandom.h"
#include "DGSpotChoice.h"
#include "DGStageTables.h"

using namespace DGStage;

namespace {

// One made-up spot: difficulty and group id, the id of a spot it excludes (0 for none), its kind,
// and how many images it has; a spot written {1, 1} is difficulty 1, id 1, of kind 1 with two
// images.
struct Spot {
    uint8_t difficulty;
    uint16_t id;
    uint8_t exclusiveWith = 0;
    uint8_t kind = 1;
    uint8_t images = 2;
};

// Builds a package marked as read, with one group per spot in the order given. Image i gets x = 10
// * i, so a spot's images differ: with two images they sit at x 0 and 10.
dgSpotLevelData package(std::initializer_list<Spot> spots) {
    dgSpotLevelData record;
    record.filled = true;
    for (const Spot& s : spots) {
        dgStageData g;
        g.difficulty = s.difficulty;
        g.groupId = s.id;
        g.exclusiveWith = s.exclusiveWith;
        g.kind = s.kind;
        g.imageCount = s.images;
        g.images.resize(s.images);
        for (uint8_t i = 0; i < s.images; ++i) g.images[i].x = 10.0f * i;
        record.groups.push_back(g);
    }
    // The count is narrowed to 8 bits, so a package of more than 255 spots would wrap here.
    record.groupCount = static_cast<uint8_t>(record.groups.size());
    return record;
}

// Linear search of the shown spots by bind index; nullptr means the spot is drawn on neither side.
const SpotShow* showOf(const SpotChoice& c, int32_t bind) {
    for (const SpotShow& s : c.shows)
        if (s.bindIndex == bind) return &s;
    return nullptr;
}

}  // namespace

TEST(SpotChoice, ClassicPicksFollowTheLevelsDifficultyRow) {
    // Level 5 asks for 1, 2, 2, 2, 3.
    const dgSpotLevelData record = package({{1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 7}, {3, 8}});
    // A hundred seeds, so the difficulty row must hold for every draw and not just one lucky one.
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        DGRandom::seed(seed);
        const SpotChoice c = chooseSpots(record, kDGPlayTypeClassic, 5, 5);
        ASSERT_TRUE(c.ok) << c.problem;
        ASSERT_EQ(c.chosen.size(), 5u);
        std::vector<int> difficulties;
        // Chosen entries are used as one-based positions in the groups, so entry 3 reads the
        // difficulty of the third spot given.
        for (int32_t i : c.chosen) difficulties.push_back(record.groups[i - 1].difficulty);
        EXPECT_EQ(difficulties, (std::vector<int>{1, 2, 2, 2, 3}));
        // Five distinct entries: no spot is picked twice to fill the row.
        EXPECT_EQ(std::set<int32_t>(c.chosen.begin(), c.chosen.end()).size(), 5u);
        // Every spot is shown, chosen ones as two different images.
        EXPECT_EQ(c.shows.size(), record.groups.size());
        for (int32_t i : c.chosen) {
            const SpotShow* s = showOf(c, i);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->kind, SpotShow::Change);
            EXPECT_NE(s->leftImage, s->rightImage);
        }
    }
}

TEST(SpotChoice, KindZeroShowsOnTheLeftAboutOnceInFive) {
    // All five spots are of kind 0 with a single image, so none can change between the sides.
    const dgSpotLevelData record = package({{1, 1, 0, 0, 1}, {1, 2, 0, 0, 1}, {1, 3, 0, 0, 1}, {1, 4, 0, 0, 1},
                                            {1, 5, 0, 0, 1}});
    int left = 0, shown = 0;
    for (uint64_t seed = 1; seed <= 1000; ++seed) {
        DGRandom::seed(seed);
        const SpotChoice c = chooseSpots(record, kDGPlayTypeClassic, 1, 5);
        ASSERT_TRUE(c.ok) << c.problem;
        const SpotShow* s = showOf(c, 3);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->kind, SpotShow::OneSide);
        // A one-sided spot is visible on exactly one side; counting the left side gives the share
        // that lands there.
        EXPECT_NE(s->leftVisible, s->rightVisible);
        left += s->leftVisible;
        ++shown;
    }
    // 1,000 playings at p = 1/5: mean 200, standard deviation about 13.
    EXPECT_GT(left, 150);
    EXPECT_LT(left, 250);
    // Every seed showed spot 3, so the count above is out of the full 1,000.
    EXPECT_EQ(shown, 1000);
}

TEST(SpotChoice, ExclusivityKeepsNamedSpotsApart) {
    // Spot 6 names spot 1, which level 1 always picks: spot 6 is drawn on
    // neither side. Spots 7 and 8 name each other: only 7 is drawn.
    const dgSpotLevelData record = package({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6, 1}, {2, 7, 8}, {2, 8, 7}});
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        DGRandom::seed(seed);
        const SpotChoice c = chooseSpots(record, kDGPlayTypeClassic, 1, 5);
        ASSERT_TRUE(c.ok) << c.problem;
        EXPECT_EQ(showOf(c, 6), nullptr);
        ASSERT_NE(showOf(c, 7), nullptr);
        // Spot 7 is drawn but not chosen: it looks the same on both sides and is not a difference
        // to find.
        EXPECT_EQ(showOf(c, 7)->kind, SpotShow::Same);
        EXPECT_EQ(showOf(c, 8), nullptr);
    }
    // Zen draws any difficulty but never two spots that name each other.
    const dgSpotLevelData zen = package({{1, 1, 2}, {2, 2, 1}, {1, 3}, {1, 4}});
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        DGRandom::seed(seed);
        // Three of four spots with 1 and 2 excluding each other: every good draw is 3, 4 and
        // exactly one of the pair.
        const SpotChoice c = chooseSpots(zen, kDGPlayTypeZen, 1, 3);
        ASSERT_TRUE(c.ok) << c.problem;
        const bool one = std::count(c.chosen.begin(), c.chosen.end(), 1) > 0;
        const bool two = std::count(c.chosen.begin(), c.chosen.end(), 2) > 0;
        EXPECT_FALSE(one && two) << "seed " << seed;
    }
    EXPECT_TRUE(includesExclusive(7, {7}, record));
    EXPECT_TRUE(includesExclusive(7, {7 + 256}, record));  // bind indexes compare modulo 256
    EXPECT_FALSE(includesExclusive(7, {1, 2}, record));
}

TEST(SpotChoice, SingleDifferenceModesTakeDifficultyOneAndEndlessAnyRequiredOne) {
    // Difficulties by id are 2, 3, 1, 2, so spot 3 is the only difficulty-1 spot.
    const dgSpotLevelData record = package({{2, 1}, {3, 2}, {1, 3}, {2, 4}});
    for (int32_t type : {kDGPlayTypeTimeBomb, kDGPlayTypeTimeSpot, kDGPlayTypeBattle}) {
        DGRandom::seed(11);
        // Whatever the seed, the one-difference modes have only spot 3 to pick.
        const SpotChoice c = chooseSpots(record, type, 0, 1);
        ASSERT_TRUE(c.ok) << c.problem;
        EXPECT_EQ(c.chosen, std::vector<int32_t>{3});
    }
    DGRandom::seed(5);
    const SpotChoice endless = chooseSpots(record, kDGPlayTypeEndless, 1, 4);
    ASSERT_TRUE(endless.ok) << endless.problem;
    EXPECT_EQ(std::set<int32_t>(endless.chosen.begin(), endless.chosen.end()), (std::set<int32_t>{1, 2, 3, 4}));
    // The second player takes the first player's spot.
    const SpotChoice second = chooseSpots(record, kDGPlayTypeBattle, 0, 1, 2);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.chosen, std::vector<int32_t>{2});
}

TEST(SpotChoice, PackagesThatCannotBePlayedAreRefusedNotRetriedForEver) {
    struct Case {
        const char* what;
        dgSpotLevelData record;
        int32_t type, level, differences;
        std::optional<int32_t> given;
    };
    dgSpotLevelData unfilled = package({{1, 1}});
    unfilled.filled = false;
    // Each case lacks what its type needs: images for a changing spot, enough spots or the right
    // difficulty, or a usable spot for the given index.
    const Case cases[] = {
        {"no spots", package({}), kDGPlayTypeClassic, 1, 5, {}},
        {"an unread package", unfilled, kDGPlayTypeZen, 1, 1, {}},
        {"a changing spot with one image", package({{1, 1, 0, 1, 1}}), kDGPlayTypeTimeBomb, 0, 1, {}},
        {"spots without images", package({{1, 1, 0, 0, 0}, {1, 2, 0, 1, 0}}), kDGPlayTypeTimeSpot, 0, 1, {}},
        {"no difficulty 3 for level 5", package({{1, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}), kDGPlayTypeClassic, 5, 5, {}},
        {"too few spots for Zen", package({{1, 1}, {1, 2}}), kDGPlayTypeZen, 1, 10, {}},
        {"no difficulty 1", package({{2, 1}}), kDGPlayTypeBattle, 0, 1, {}},
        {"the other player's spot outside", package({{1, 1}}), kDGPlayTypeBattle, 0, 1, 2},
        {"the other player's spot unusable", package({{1, 1, 0, 1, 1}}), kDGPlayTypeBattle, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Reseeded per case so every refusal comes from the package, not the draw; a choice that
        // redrew until it succeeded would hang here instead of failing.
        DGRandom::seed(1);
        const SpotChoice choice = chooseSpots(c.record, c.type, c.level, c.differences, c.given);
        EXPECT_FALSE(choice.ok) << c.what;
        EXPECT_FALSE(choice.problem.empty()) << c.what;
    }
    // A spot with too few images is skipped and the others still play.
    DGRandom::seed(2);
    // Spot 1 is a changing spot with one image; it is dropped and spot 2 fills the single
    // difference.
    const SpotChoice skipped = chooseSpots(package({{1, 1, 0, 1, 1}, {1, 2}}), kDGPlayTypeTimeBomb, 0, 1);
    ASSERT_TRUE(skipped.ok) << skipped.problem;
    EXPECT_EQ(skipped.chosen, std::vector<int32_t>{2});
}
