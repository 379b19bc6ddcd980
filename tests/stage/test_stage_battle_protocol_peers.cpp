// A copy of the game (battle_peer) against programs that speak the match
// transport: one floods it with what no player can make (a pause storm, the
// types no copy sends, disrupt items against the rules) or claims a win it
// did not make, and the game drops or closes with a short log and the memory
// of a race; the other plays by the protocol to the letter
// (battle_literal_peer) through a rematch and a pause each way, and the two
// agree on every count.
#include <gtest/gtest.h>

#include "battle_processes.h"

namespace {

using namespace battle_processes;

using BattleProtocolPeers = BattleTwoProcesses;

// Floods a player cannot make: a pause storm (the game's memory stays that of
// a race and the battle closes), types no copy sends and disrupt items to a
// side that does not lead (dropped, a line a kind, the log stays short), and
// a "battle over" in play with no find made (the game loses the race). The
// floods that must not close are each followed by a find of the program's:
// the game's answer to it, with no closing message before it, shows it took
// the whole flood without closing (see battle_hostile_peer).
TEST_F(BattleProtocolPeers, AHostilePeersFloodsAreDroppedOrCloseTheBattleWithTheLogAndMemoryBounded) {
    std::string log;
    const auto results = meetTheHostilePeer(
        {
            {"pausestorm", "battle: the opponent paused 5 times within 1 s"},
            {"unused", "battle: ignored: message type 2, which no copy sends (no more lines for it"},
            {"unused", "battle: ignored: message type 9, which no copy sends (no more lines for it"},
            {"unused", "battle: ignored: message type 15, which no copy sends (no more lines for types above 14"},
            {"disrupts", "battle: ignored: disrupt while"},
            {"disrupts", " more disrupt messages in the last 1 s"},
            {"battleover", "battle: the opponent won with 0 of 15 pictures counted here", "lost"},
        },
        &log);
    ASSERT_EQ(results.size(), 4u);
    // Through the storm and after it the game's memory stays that of a race.
    const long open = std::stol(results[0].at("rssopenkb")), most = std::stol(results[0].at("rssmaxkb"));
    const long nextOpen = std::stol(results[1].at("rssopenkb"));
    EXPECT_GT(open, 0);
    EXPECT_LT(most - open, 64 * 1024) << open << " KiB at the race's start, " << most << " KiB at most";
    EXPECT_LT(nextOpen - open, 64 * 1024) << open << " KiB at the storm's start, " << nextOpen << " KiB after it";
    // Tens of thousands of dropped messages, a few lines.
    size_t dropped = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) dropped += line.rfind("battle: ignored", 0) == 0;
    EXPECT_LT(dropped, 60u) << log;
    // Neither the unused types nor the disrupt items closed the battle.
    EXPECT_EQ(log.find("battle: unknown message type"), std::string::npos);
}

// A copy of the game against a program that plays by the protocol to the
// letter (battle_literal_peer), in either role of the draw (it leads, with
// messages 1 and 4, when it wins it): it also sends the types no copy uses,
// claims its wins with "battle over", pauses once and is paused once, and
// plays a rematch. Both sides end each race on the same counts, nothing is
// closed as a rule break, and each pause held the other side: the game
// showed its counting dialog with the leaves closed and took no find, and
// the program, whose find of the game's paused picture came due while that
// pause held it, made it only after the game's continue, which the game
// sent as its player pressed Continue: the game counted no find of the
// program's during its pause.
class BattleLiteralPeer : public BattleTwoProcesses, public ::testing::WithParamInterface<bool> {};

TEST_P(BattleLiteralPeer, AProgramPlayingByTheProtocolToTheLetterRacesTheGameThroughARematchAndPausesEachWay) {
    const bool programLeads = GetParam();
    GamePeer game(dir_, "game");
    GamePeer literal(dir_, "literal");
    game.start(17, "tablet", "even", env("local:game", "Game"), 1, false, 2, true);
    // The program keeps its clocks to the game's pictures (the game's result file's marks).
    std::vector<std::string> args = {std::to_string(port_), literal.file("result.txt"), "2", "odd",
                                     programLeads ? "lead" : "-", game.file("result.txt")};
    literal.Process::start(DG_BATTLE_LITERAL_PEER, args, {});
    EXPECT_EQ(game.exitCode(400), 0) << game.log() << literal.log();
    EXPECT_EQ(literal.exitCode(180), 0) << literal.log() << game.log();
    const auto g = game.results(), l = literal.results("race");
    ASSERT_EQ(g.size(), 2u) << game.log();
    ASSERT_EQ(l.size(), 2u) << literal.log();
    for (size_t race = 0; race < 2; ++race) {
        SCOPED_TRACE("race " + std::to_string(race + 1));
        ASSERT_TRUE((g[race].at("end") == "won" && l[race].at("end") == "lost") ||
                    (g[race].at("end") == "lost" && l[race].at("end") == "won"))
            << g[race].at("end") << " / " << l[race].at("end") << "\n" << game.log() << literal.log();
        EXPECT_EQ(g[race].at("own"), l[race].at("opponent"));
        EXPECT_EQ(g[race].at("opponent"), l[race].at("own"));
        EXPECT_EQ((g[race].at("end") == "won" ? g[race] : l[race]).at("own"), "15");
        EXPECT_EQ(g[race].at("player1"), programLeads ? "0" : "1");
        EXPECT_EQ(l[race].at("player1"), programLeads ? "1" : "0");
    }
    EXPECT_EQ(literal.results("closed").size(), 0u) << literal.log();
    // The game dropped the unused types with a line each, and closed nothing.
    const std::string log = game.log();
    EXPECT_NE(log.find("battle: ignored: message type 2, which no copy sends"), std::string::npos) << log;
    EXPECT_NE(log.find("battle: ignored: message type 9, which no copy sends"), std::string::npos) << log;
    std::istringstream lines(log.substr(0, log.find("match 1 race 2 decided")));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("battle: ", 0) == 0 && line.rfind("battle: ignored", 0) != 0) {
            EXPECT_EQ(line, "battle: both sides play again") << log;
        }
    }
    // Each side's pause held the other: the program's pause showed the
    // game's counting dialog over closed leaves and no tap counted; through
    // the game's pause the program was held (its 5, then its 6) with its
    // find due, and the game counted none of its finds before its Continue.
    EXPECT_EQ(g[0].at("heldbyopponent"), "dialog:1,leaves:1,find:0") << log;
    EXPECT_EQ(l[0].at("heldbygame"), "1") << literal.log();
    EXPECT_EQ(l[0].at("findduewhileheld"), "1") << literal.log() << log;
    EXPECT_EQ(g[0].at("ownpauseopponentfinds"), "0") << log << literal.log();
    EXPECT_EQ(l[0].at("findswhileheld"), "0") << literal.log();
    EXPECT_NE(log.find("pause pressed"), std::string::npos);
    EXPECT_NE(literal.log().find(" s: pauses\n"), std::string::npos) << literal.log();
}

INSTANTIATE_TEST_SUITE_P(EitherRole, BattleLiteralPeer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("TheProgramLeads") : std::string("TheGameLeads");
                         });

}  // namespace
