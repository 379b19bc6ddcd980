// How a two-process race may end, and the checks of it (battle_processes.h):
// two real copies of the game (battle_peer, TAKES "draw") take the deciding
// picture together on purpose, a draw that both win; and, on result blocks
// and logs made by hand, the checks accept a draw beside one winner and one
// loser and reject every other end. Its own program beside
// test_stage_battle_two_processes, whose races fill that program's time.
#include <gtest/gtest.h>

#include "battle_processes.h"

namespace {

using namespace battle_processes;

// Both copies take the deciding picture together: at 14 to 14 each stands
// still as it is in play, and each, told to go, taps it before anything of
// the other's is read (battle_peer's TAKES "draw"). Each counts both finds:
// both pass 15 and both win, a draw, each tally one win; each drops the
// other's "battle over", come after its own end, with one line.
TEST_F(BattleTwoProcesses, BothCopiesTakingTheDecidingPictureTogetherBothWin) {
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(15, "tablet", "draw", env("local:ann", "Ann"));
    bob.start(26, "phone-hd", "draw", env("local:bob", "Bob"));
    // Up to 28 pictures before 14 to 14 (fewer where both take one): longer
    // than the usual wait for a mark on a loaded machine.
    ASSERT_TRUE(ann.waitForMark("ready", 360)) << ann.log() << bob.log();
    ASSERT_TRUE(bob.waitForMark("ready", 360)) << bob.log() << ann.log();
    ann.go();
    bob.go();
    EXPECT_EQ(ann.exitCode(200), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    const auto a = ann.results(), b = bob.results();
    ASSERT_EQ(a.size(), 1u) << ann.log();
    ASSERT_EQ(b.size(), 1u) << bob.log();
    for (const GamePeer* p : {&ann, &bob}) EXPECT_TRUE(p->recorded({"took the deciding picture"}));
    bool draw = false;
    EXPECT_TRUE(endsAgree(a[0], b[0], &draw)) << ann.log() << bob.log();
    EXPECT_TRUE(draw) << a[0].at("end") << " / " << b[0].at("end") << "\n" << ann.log() << bob.log();
    EXPECT_EQ(a[0].at("wins") + "/" + a[0].at("losses"), "1/0");
    EXPECT_TRUE(talliesFollowTheEnds(a));
    EXPECT_TRUE(talliesFollowTheEnds(b));
    // (Not the differences each copy showed: with both finding every picture
    // at once, a copy running behind sees few of them open.)
    for (const GamePeer* p : {&ann, &bob}) {
        const std::string log = p->log();
        // The other's word of its win is nothing new: no line at all.
        EXPECT_TRUE(battleLinesBefore(log, "match 1 race 1 decided")) << log;
        EXPECT_EQ(log.find("battle: ignored: battle over"), std::string::npos) << log;
    }
}

// The checks of a race's end, on result blocks and logs made by hand: a
// draw (both at 15, both won, a win on each tally) is accepted; every end
// they rejected before still is.
TEST(BattleRaceEnds, ADrawIsAcceptedAndEveryOtherWrongEndRejected) {
    auto block = [](const char* end, int own, int opponent, int wins, int losses) {
        return RaceBlock{{"end", end},
                         {"own", std::to_string(own)},
                         {"opponent", std::to_string(opponent)},
                         {"wins", std::to_string(wins)},
                         {"losses", std::to_string(losses)}};
    };
    const struct {
        const char* name;
        RaceBlock x, y;
        bool agree, draw, tallies;
    } ends[] = {
        {"one winner", block("won", 15, 12, 1, 0), block("lost", 12, 15, 0, 1), true, false, true},
        {"a draw", block("won", 15, 15, 1, 0), block("won", 15, 15, 1, 0), true, true, true},
        {"a draw tallied as a loss", block("won", 15, 15, 1, 0), block("won", 15, 15, 0, 1), true, true, false},
        {"both won below 15", block("won", 15, 14, 1, 0), block("won", 14, 15, 1, 0), false, true, true},
        {"a loser at 15", block("won", 15, 15, 1, 0), block("lost", 15, 15, 0, 1), false, false, true},
        {"both lost", block("lost", 12, 15, 0, 1), block("lost", 15, 12, 0, 1), false, false, true},
        {"the counts disagree", block("won", 15, 12, 1, 0), block("lost", 11, 15, 0, 1), false, false, true},
        {"a winner below 15", block("won", 14, 12, 1, 0), block("lost", 12, 14, 0, 1), false, false, true},
        {"undecided", block("none", 9, 8, 0, 0), block("none", 8, 9, 0, 0), false, false, true},
        {"a win tallied twice", block("won", 15, 12, 1, 0), block("lost", 12, 15, 1, 0), true, false, false},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.name);
        bool draw = !c.draw;
        EXPECT_EQ(static_cast<bool>(endsAgree(c.x, c.y, &draw)), c.agree);
        if (c.agree || c.draw) {
            EXPECT_EQ(draw, c.draw);
        }
        EXPECT_EQ(static_cast<bool>(talliesFollowTheEnds({c.x})) && static_cast<bool>(talliesFollowTheEnds({c.y})),
                  c.tallies);
    }
    // Two races: the tally runs on.
    EXPECT_TRUE(talliesFollowTheEnds({block("won", 15, 15, 1, 0), block("lost", 3, 15, 1, 1)}));
    EXPECT_FALSE(talliesFollowTheEnds({block("won", 15, 15, 1, 0), block("lost", 3, 15, 0, 1)}));

    const std::string late = "battle: ignored: battle over not expected in battle state 7\n";
    const std::string decided = "peer: 9.0 s: match 1 race 1 decided\n";
    const struct {
        const char* name;
        std::string log;
        bool accepted;
    } logs[] = {
        {"nothing of the battle's", "peer: 1.0 s: the race opens\n" + decided, true},
        {"a late word logged", late + decided, false},
        {"a battle closed", "battle: no spot message from the opponent in 30 s\n" + decided + late, false},
        {"another ignored message", "battle: ignored: find not expected in battle state 7\n" + decided, false},
        {"after the decision", decided + "battle: the opponent has left\n", true},
    };
    for (const auto& c : logs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(battleLinesBefore(c.log, "match 1 race 1 decided")), c.accepted);
    }
}

}  // namespace
