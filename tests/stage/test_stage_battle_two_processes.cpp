// Two real copies of the game race over loopback (battle_peer, each launched
// headless with a seed of its own, on a port of each test's own): the race
// to 15 with both copies agreeing on the result (one winner, or a draw when
// both take the deciding picture together: test_stage_battle_race_ends makes
// one on purpose) and showing the same difference on every picture, both
// pressing Play for a second race with the tally kept, a copy killed in the middle of the race, and a copy that
// goes silent (stopped) past the match's time-out; the copy left must end on
// the lost-opponent alert and exit cleanly; windows that go away, while a
// copy looks for its match, before play or in play, in the order each case
// sets (the copies stand still at their marks until told to go: see
// battle_processes.h; each copy records what it read of the other's pauses
// and continues, and when, and every case asserts from those records the
// order it means). Then a copy meets a hostile program that speaks the
// transport (battle_hostile_peer) and sends every kind of bad message: the
// game logs each reason, never crashes and never hangs.
#include <gtest/gtest.h>

#include <thread>

#include "battle_processes.h"

namespace {

using namespace battle_processes;

TEST_F(BattleTwoProcesses, TwoGamesRaceToFifteenAndAgreeOnTheResult) {
    // Ann finds the even pictures at once, Bob the odd ones (a copy slowed
    // down by a loaded machine may leave the other some of its own).
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(11, "tablet", "even", env("local:ann", "Ann"), 1, true);
    bob.start(22, "phone-hd", "odd", env("local:bob", "Bob"), 1, true);
    EXPECT_EQ(ann.exitCode(200), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    const auto a = ann.results(), b = bob.results();
    ASSERT_EQ(a.size(), 1u) << ann.log();
    ASSERT_EQ(b.size(), 1u) << bob.log();
    // One winner at 15, or both copies took the deciding picture together
    // (a draw, both at 15); each copy's own count is the other's opponent
    // count, and each tally counts its end.
    bool draw = false;
    EXPECT_TRUE(endsAgree(a[0], b[0], &draw)) << ann.log() << bob.log();
    EXPECT_TRUE(talliesFollowTheEnds(a));
    EXPECT_TRUE(talliesFollowTheEnds(b));
    EXPECT_NE(a[0].at("player1"), b[0].at("player1"));
    expectSameDifferences(a[0], b[0]);
    // The same 30 different pictures on both sides.
    EXPECT_EQ(a[0].at("sequence"), b[0].at("sequence"));
    std::set<int> pictures;
    std::istringstream seq(a[0].at("sequence"));
    for (std::string n; std::getline(seq, n, ',');) pictures.insert(std::stoi(n));
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kDGBattleSequenceLength));
    EXPECT_GE(*pictures.begin(), 0);
    EXPECT_LT(*pictures.rbegin(), kDGBattlePictureCount);
    // Neither copy closed the battle before it was decided (the first to
    // leave the result tells the other one, whose alert says so).
    for (const GamePeer* p : {&ann, &bob})
        EXPECT_TRUE(battleLinesBefore(p->log(), "match 1 race 1 decided")) << p->log();
}

TEST_F(BattleTwoProcesses, BothCopiesPressPlayAndRaceAgainWithTheTallyKept) {
    // Both copies press Play on the first result as soon as it is up, and
    // each takes the other half of the pictures in the second race.
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(13, "tablet", "even", env("local:ann", "Ann"), 1, false, 2);
    bob.start(24, "tablet", "odd", env("local:bob", "Bob"), 1, false, 2);
    EXPECT_EQ(ann.exitCode(400), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    const auto a = ann.results(), b = bob.results();
    ASSERT_EQ(a.size(), 2u) << ann.log();
    ASSERT_EQ(b.size(), 2u) << bob.log();
    for (size_t race = 0; race < 2; ++race) {
        SCOPED_TRACE("race " + std::to_string(race + 1));
        const auto &x = a[race], &y = b[race];
        EXPECT_EQ(x.at("race"), std::to_string(race + 1));
        EXPECT_EQ(x.count("rematch"), 0u);
        // Decided (one winner at 15, or a draw at 15 each), the counts agreeing, the same pictures.
        ASSERT_TRUE(endsAgree(x, y)) << ann.log() << bob.log();
        EXPECT_EQ(x.at("sequence"), y.at("sequence"));
        expectSameDifferences(x, y);
        // The roles of the first race stay.
        EXPECT_NE(x.at("player1"), y.at("player1"));
        EXPECT_EQ(x.at("player1"), a[0].at("player1"));
    }
    // The tally counts both races on each side: a win for each race won (a
    // draw included), a loss for each lost.
    EXPECT_TRUE(talliesFollowTheEnds(a));
    EXPECT_TRUE(talliesFollowTheEnds(b));
    // The second race draws its own pictures.
    EXPECT_NE(a[0].at("sequence"), a[1].at("sequence"));
    for (const GamePeer* p : {&ann, &bob}) {
        const std::string log = p->log();
        EXPECT_NE(log.find("battle: both sides play again"), std::string::npos) << log;
        // Nothing else of the battle's was logged before the second race was decided.
        EXPECT_TRUE(battleLinesBefore(log, "match 1 race 2 decided", {"battle: both sides play again"})) << log;
    }
}

// The host's window goes away while it looks for a match, and the other
// copy joins: the race is made while the host's director stands still. The
// joining copy is told to wait (its counting dialog holds it before play,
// rather than a silence it can only take for a lost opponent), and once the
// host's window is back the race goes on.
TEST_F(BattleTwoProcesses, ARaceJoinedWhileTheHostsWindowIsAwayGoesOnWhenItIsBack) {
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(17, "phone-hd", "all", env("local:ann", "Ann"), 1, false, 1, false, "join");
    ASSERT_TRUE(ann.waitForMark("away")) << ann.log();
    bob.start(28, "tablet", "none", env("local:bob", "Bob"));
    // The host stays away until the joining copy is held.
    ASSERT_TRUE(bob.waitForMark("held")) << bob.log() << ann.log();
    ann.back();
    EXPECT_EQ(ann.exitCode(240), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    expectDecidedAlike(ann, bob);
    ASSERT_EQ(bob.results().size(), 1u);
    EXPECT_EQ(bob.results()[0].at("heldbeforeplay"), "1") << bob.log();
}

// Both windows go away together on the preparing screen, each before it
// reads the other's pause: the first back tells the other it plays on and
// waits behind the counting dialog until the other is back too (and says
// so); then they race.
TEST_F(BattleTwoProcesses, BothWindowsAwayBeforePlayRaceOnOnceBothAreBack) {
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(19, "tablet", "all", env("local:ann", "Ann"), 1, false, 1, false, "preparing");
    bob.start(29, "tablet", "none", env("local:bob", "Bob"), 1, false, 1, false, "preparing");
    ASSERT_NO_FATAL_FAILURE(goAwayTogether(ann, bob));
    // Ann is back first and waits behind the counting dialog for Bob, whose
    // window is back once her continue has reached it.
    ann.back();
    ASSERT_TRUE(ann.waitForMark("held")) << ann.log() << bob.log();
    ASSERT_TRUE(bob.waitForEvent("read 6")) << bob.eventsText() << "\n" << ann.log() << bob.log();
    bob.back();
    EXPECT_EQ(ann.exitCode(240), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    expectDecidedAlike(ann, bob);
    ASSERT_EQ(ann.results().size(), 1u);
    EXPECT_EQ(ann.results()[0].at("heldbeforeplay"), "1") << ann.log() << bob.log();
    EXPECT_TRUE(ann.recorded({"gone", "read 5", "back", "sent 6", "read 6"}));
    EXPECT_TRUE(bob.recorded({"gone", "read 5", "read 6", "back", "sent 6"}));
}

// Both windows go away together in play, as the fourth picture opens, each
// before it reads the other's pause. Ann is back first and plays on
// (pressing Continue when her stage shows its pause menu); her continue
// reaches Bob while he is still away; then Bob is back and plays on: the
// race goes on to its end. (Ann finds every picture: no two finds cross, so
// neither copy needs an answer from the other, standing still at its mark,
// to reach its own.)
TEST_F(BattleTwoProcesses, BothWindowsAwayInPlayRaceOnOnceBothAreBack) {
    GamePeer ann(dir_, "ann"), bob(dir_, "bob");
    ann.start(19, "tablet", "all", env("local:ann", "Ann"), 1, false, 1, false, "picture:3");
    bob.start(29, "tablet", "none", env("local:bob", "Bob"), 1, false, 1, false, "picture:3");
    ASSERT_NO_FATAL_FAILURE(goAwayTogether(ann, bob));
    ann.backToPauseMenu();
    ASSERT_TRUE(ann.waitForMark("returned")) << ann.eventsText() << "\n" << ann.log();
    const bool menu = ann.hasMark("menu");
    if (menu) ann.pressContinue();
    ASSERT_TRUE(ann.waitForEvent("sent 6")) << ann.eventsText() << "\n" << ann.log();
    ASSERT_TRUE(bob.waitForEvent("read 6")) << bob.eventsText() << "\n" << ann.log() << bob.log();
    bob.back();
    EXPECT_EQ(ann.exitCode(240), 0) << ann.log();
    EXPECT_EQ(bob.exitCode(60), 0) << bob.log();
    expectDecidedAlike(ann, bob);
    EXPECT_TRUE(ann.recorded(menu ? std::vector<std::string>{"gone", "read 5", "back", "continue", "sent 6", "read 6"}
                                  : std::vector<std::string>{"gone", "read 5", "back", "sent 6", "read 6"}));
    EXPECT_TRUE(bob.recorded({"gone", "read 5", "read 6", "back", "sent 6"}));
}

// The joining copy goes first on the preparing screen and the second copy
// is back once the first is held; in play the host goes first and the
// second is back before the first presses Continue on its pause menu.
// Every place in both orders is the scripted race's table.
TEST_F(BattleTwoProcesses, WindowsAwayAMomentApartInEitherOrderRaceOnOnceBothAreBack) {
    for (const AwayInTurn& c : {AwayInTurn{"preparing", false, Return::AfterTheFirstPlaysOn},
                                AwayInTurn{"picture:3", true, Return::BeforeTheFirstsContinue}})
        raceAwayInTurn(c);
}

// Away a moment apart, the first copy back plays on while the other is
// still away and reads its continue there; then the other is back: it plays
// on too and must say so, or the first, waiting for that behind its
// counting dialog, would count down to "Battle over". Each copy first, on
// the preparing screen (the preparing screen's case with the joining copy
// first is above) and in play.
TEST_F(BattleTwoProcesses, AwayAMomentApartTheFirstBackPlaysOnWhileTheOtherIsAwayAndBothRaceOn) {
    for (const AwayInTurn& c : {AwayInTurn{"preparing", true, Return::AfterTheFirstPlaysOn},
                                AwayInTurn{"picture:3", true, Return::AfterTheFirstPlaysOn},
                                AwayInTurn{"picture:3", false, Return::AfterTheFirstPlaysOn}})
        raceAwayInTurn(c);
}

// A window that goes away while its leaves are still reopening (a moment
// after a hold, its own pause or its own absence ended) comes back to a
// picture that is open: it gets its pause menu, presses Continue and says it plays
// on, the other copy reads that, and the race goes on to its end. Ann, who
// finds every picture against Bob who finds none, is the window that goes
// again, some frames after the row's event (her leaves take 0.5 s to open
// and she taps only once play has opened, so she is away before she could
// find), and comes back by herself 3 s later. Both copies stand still at
// the fourth picture first. Each row gives the copies' records in the order
// it means (from their marks on: each entry the first after the one before).
enum class Reopening {
    AfterTheOthersContinue,  // Bob away alone, back to his pause menu and Continue; Ann, held, reads his 6
    AfterOwnContinue,        // Ann presses pause, then Continue
    AfterTheOthersReturn,    // both away; Ann back, held; Bob back from the joint absence: Ann reads his 6
    AfterOwnReturn,          // both away; Bob back first, his 6 read by Ann while away; Ann back
};
struct AwayAsTheLeavesReopen {
    const char* name;
    Reopening after;
    const char* event;  // Ann's record the second absence counts its frames from
    int frames[2];      // two delays after it, each a race: her leaves reopening
    std::vector<std::string> ann, bob;
};

class BattleTwoProcessesReopening : public BattleTwoProcesses {
protected:
    // One row at one delay, its two copies on `port`.
    void raceAwayAsTheLeavesReopen(const AwayAsTheLeavesReopen& r, int frames, uint16_t port) {
        constexpr int kAwayFrames = 180;
        const std::string name = std::string(r.name) + "-" + std::to_string(frames);
        SCOPED_TRACE(name + " frames");
        auto on = [&](const char* id, const char* player) {
            auto e = env(id, player);
            for (std::string& v : e)
                if (v.rfind("DG_MATCH_PORT=", 0) == 0) v = "DG_MATCH_PORT=" + std::to_string(port);
            return e;
        };
        GamePeer ann(dir_ + "/" + name, "ann"), bob(dir_ + "/" + name, "bob");
        ann.start(19, "tablet", "all", on("local:ann", "Ann"), 1, false, 1, false, "picture:3");
        bob.start(29, "tablet", "none", on("local:bob", "Bob"), 1, false, 1, false, "picture:3");
        auto both = [&] { return ann.eventsText() + "\n" + bob.eventsText() + "\n" + ann.log() + bob.log(); };
        ann.awayAgain(r.event, frames, kAwayFrames);
        switch (r.after) {
            case Reopening::AfterTheOthersContinue:
                ASSERT_TRUE(ann.waitForMark("ready")) << ann.log();
                ASSERT_TRUE(bob.waitForMark("ready")) << bob.log();
                bob.go();
                ASSERT_TRUE(bob.waitForMark("gone")) << bob.log();
                ann.goOn();
                // Ann is held behind her closed leaves before Bob is back.
                ASSERT_TRUE(ann.waitForMark("heldbyopponent")) << both();
                EXPECT_NE(readFile(ann.file("result.txt.heldbyopponent")).find("leaves:1"), std::string::npos);
                bob.backToPauseMenu();
                ASSERT_TRUE(bob.waitForMark("returned")) << both();
                ASSERT_TRUE(bob.hasMark("menu")) << both();
                bob.pressContinue();
                break;
            case Reopening::AfterOwnContinue:
                ASSERT_TRUE(ann.waitForMark("ready")) << ann.log();
                ASSERT_TRUE(bob.waitForMark("ready")) << bob.log();
                bob.goOn();
                ann.goOn(true);
                break;
            case Reopening::AfterTheOthersReturn:
                ASSERT_NO_FATAL_FAILURE(goAwayTogether(ann, bob));
                ann.back();
                ASSERT_TRUE(ann.waitForEvent("sent 6")) << both();
                ASSERT_TRUE(ann.waitForMark("heldbyopponent")) << both();
                EXPECT_NE(readFile(ann.file("result.txt.heldbyopponent")).find("leaves:1"), std::string::npos);
                bob.back();
                break;
            case Reopening::AfterOwnReturn:
                ASSERT_NO_FATAL_FAILURE(goAwayTogether(ann, bob));
                bob.back();
                ASSERT_TRUE(ann.waitForEvent("read 6")) << both();
                ann.back();
                break;
        }
        EXPECT_EQ(ann.exitCode(240), 0) << both();
        EXPECT_EQ(bob.exitCode(60), 0) << both();
        // Ann went again before her play had opened.
        EXPECT_EQ(readFile(ann.file("result.txt.awayagain")), "play not open\n") << both();
        expectDecidedAlike(ann, bob);
        for (const GamePeer* p : {&ann, &bob})
            EXPECT_EQ(p->log().find("battle: the opponent is lost"), std::string::npos) << p->log();
        EXPECT_TRUE(ann.recorded(r.ann)) << "Ann";
        EXPECT_TRUE(bob.recorded(r.bob)) << "Bob";
        // Ann's last 6 went after her last 5, and Bob read it after hers.
        for (const auto& [p, sent] : {std::pair{&ann, "sent "}, std::pair{&bob, "read "}}) {
            const auto e = p->events();
            const auto last = [&](const std::string& what) { return std::find(e.rbegin(), e.rend(), what) - e.rbegin(); };
            EXPECT_LT(last(std::string(sent) + "6"), last(std::string(sent) + "5")) << p->eventsText();
        }
    }
};

TEST_F(BattleTwoProcessesReopening, AWindowAwayAsItsLeavesReopenComesBackToItsPauseMenuAndRacesOn) {
    const AwayAsTheLeavesReopen rows[] = {
        {"others-continue", Reopening::AfterTheOthersContinue, "read 6", {9, 27},
         {"read 5", "read 6", "sent 5", "gone", "back", "continue", "sent 6"},
         {"gone", "back", "continue", "sent 6", "read 5", "read 6"}},
        // Her own Continue fades her menu out for 0.15 s before her leaves reopen.
        {"own-continue", Reopening::AfterOwnContinue, "continue", {15, 27},
         {"pause", "sent 5", "continue", "sent 6", "sent 5", "gone", "back", "continue", "sent 6"},
         {"read 5", "read 6", "read 5", "read 6"}},
        {"others-return", Reopening::AfterTheOthersReturn, "read 6", {9, 27},
         {"gone", "read 5", "back", "sent 6", "read 6", "sent 5", "gone", "back", "continue", "sent 6"},
         {"gone", "read 5", "read 6", "back", "sent 6", "read 5", "read 6"}},
        {"own-return", Reopening::AfterOwnReturn, "back", {9, 27},
         {"gone", "read 5", "read 6", "back", "sent 6", "sent 5", "gone", "back", "continue", "sent 6"},
         {"gone", "read 5", "back", "sent 6", "read 6", "read 5", "read 6"}},
    };
    // A sixth of a second (a quarter after her own Continue) and nearly
    // half a second after the event. The rows race side by side (a race is
    // a minute of mostly idle copies), each pair on a port of its own; each
    // row takes its delays in turn.
    std::set<uint16_t> ports = {port_};
    while (ports.size() <= std::size(rows)) ports.insert(gkFreePort());
    ports.erase(port_);
    std::vector<std::thread> orders;
    auto port = ports.begin();
    for (const AwayAsTheLeavesReopen& r : rows)
        orders.emplace_back([this, &r, p = *port++] {
            for (int frames : r.frames) raceAwayAsTheLeavesReopen(r, frames, p);
        });
    for (std::thread& t : orders) t.join();
}

TEST_F(BattleTwoProcesses, ACopyKilledInTheRaceLeavesTheOtherOnTheLostOpponentAlert) { raceAndLoseTheOther(SIGKILL); }

// A stopped copy says nothing more, keep-alives included: the match gives it up after its time-out.
TEST_F(BattleTwoProcesses, ACopyGoneSilentPastTheTimeOutLeavesTheOtherOnTheLostOpponentAlert) {
    raceAndLoseTheOther(SIGSTOP);
}

TEST_F(BattleTwoProcesses, MalformedMessagesOfAHostilePeerCloseTheBattleWithTheirReason) {
    meetTheHostilePeer({
        {"short", "battle: 2 bytes, too short for a message type"},
        {"long", "battle: message 3 of 8 bytes, expected 4"},
        {"disrupt", "battle: disrupt kind 7 outside 0..2"},
        {"sequence", "battle: sequence entry 0 is 95, outside 0..89"},
    });
}

TEST_F(BattleTwoProcesses, AHostilePeerBreakingTheRulesNeitherCrashesNorHangsTheGame) {
    meetTheHostilePeer({
        {"spot", "battle: spot id 999 is not a difference of picture 0"},
        {"ties", "battle: the opponent's random ties ours 17 times"},
        {"flood", "battle: the opponent claims more finds than the battle has pictures"},
        {"outofstate", "battle: ignored: find not expected in battle state"},
        {"outofstate", "battle: ignored: random not expected in battle state 4"},
    });
}

}  // namespace

