// The race between two stages, without the engine: two races wired back to
// back play whole battles, and a race fed by hand meets every malformed and
// out-of-turn message a broken or hostile peer can send.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

#include "DGBattleRace.h"
#include "DGRandom.h"
#include "DGSpotChoice.h"
#include "DGStageTables.h"
#include "OWSceneGame.h"

namespace {

using T = DGBattleMessageType;
constexpr float kFrame = 1.0f / 60;

// 32-bit little-endian words.
std::vector<uint8_t> words(const std::vector<int64_t>& w) {
    std::vector<uint8_t> out;
    for (int64_t x : w)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
    return out;
}
std::vector<uint8_t> le(std::initializer_list<int64_t> w) { return words(std::vector<int64_t>(w)); }
// A sequence message whose picture i is `f(i)`.
std::vector<uint8_t> sequenceMessage(const std::function<int64_t(int)>& f) {
    std::vector<int64_t> w{1};
    for (int i = 0; i < kDGBattleSequenceLength; ++i) w.push_back(f(i));
    return words(w);
}

// A stage that records what its race asks and answers a picture load on the
// next frame; picture n's differences are the record numbers 1..3.
class RecordingHost : public DGBattleRaceHost {
public:
    std::function<void(const std::vector<uint8_t>&)> wire;  // where sends go (a peer's inbox)
    std::vector<int32_t> sent;                              // message types, in order
    std::vector<std::string> log, events;
    bool opponentStarted = false;
    bool sendFails = false;
    bool messagesWaiting = false;  // the opponent's bytes wait unread this frame
    int32_t loadAsked = -1;
    int32_t spotToChoose = 2;
    std::vector<int32_t> loaded;  // stage indexes asked, in order
    DGBattleRace* race = nullptr;

    bool raceSend(const std::vector<uint8_t>& bytes) override {
        if (sendFails) return false;
        sent.push_back(static_cast<int32_t>(bytes[0]));
        if (wire) wire(bytes);
        return true;
    }
    void raceDrawSequence(std::array<int32_t, kDGBattleSequenceLength>& pictures) override {
        OWSceneGame::createRandomNumberInArray(pictures.data(), kDGBattlePictureCount, kDGBattleSequenceLength);
    }
    bool raceTakeOpponentStarted() override { return std::exchange(opponentStarted, false); }
    void raceLoadPicture(int32_t stageIndex, int32_t) override {
        loadAsked = stageIndex;
        loaded.push_back(stageIndex);
    }
    bool racePreparingDone() override { return true; }
    void raceBeginPlay() override { events.push_back("begin"); }
    void raceBunnyRun(int32_t who) override { events.push_back("bunny" + std::to_string(who)); }
    void raceShowOpponentFind() override { events.push_back("opponentFind"); }
    void raceSwitchPicture() override { events.push_back("switch"); }
    void raceShowWaitingDialog(int32_t count, const std::string& key) override {
        events.push_back("dialog:" + std::to_string(count) + ":" + key);
    }
    void raceUpdateWaitingDialog(int32_t count) override { events.push_back("count:" + std::to_string(count)); }
    void raceRemoveWaitingDialog() override { events.push_back("dialogGone"); }
    void raceEnded(bool won) override { events.push_back(won ? "won" : "lost"); }
    void raceLostOpponent() override { events.push_back("lostOpponent"); }
    void raceMatchEnded(bool shown) override { events.push_back(shown ? "matchEnded:quiet" : "matchEnded"); }
    void raceLog(const std::string& line) override { log.push_back(line); }
    void racePresenceChanged() override {
        if (!race) return;
        static constexpr const char* kScreens[] = {"play", "menu", "held", "away", "over"};
        events.push_back(std::string("screen:") + kScreens[static_cast<int>(race->screen())]);
    }
    void raceRematchRequested() override { events.push_back("rematchAsked"); }
    void raceRematchStarted() override { events.push_back("rematchStarted"); }
    void raceDisrupted(int32_t kind) override { events.push_back("disrupted:" + std::to_string(kind)); }
    bool raceMessagesWaiting() const override { return messagesWaiting; }

    // Answers a pending load the way the stage does once the package is built.
    void answerLoad() {
        if (loadAsked < 0 || !race) return;
        loadAsked = -1;
        if (!race->checkReceivedSpot({1, 2, 3})) return;
        race->pictureLoaded(race->isPlayer1() ? spotToChoose : race->currentSpotId());
    }
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    int count(int32_t type) const { return static_cast<int>(std::count(sent.begin(), sent.end(), type)); }
    bool logged(const std::string& start) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
};

// Two races wired back to back: what one sends arrives at the other on the
// next frame, in order.
struct Pair {
    RecordingHost hostA, hostB;
    std::deque<std::vector<uint8_t>> toA, toB;
    DGBattleRace a, b;
    // A's window is away: its frames stand still (messages still arrive).
    bool aAway = false;
    Pair(uint32_t randomA, uint32_t randomB) : a(hostA, randomA), b(hostB, randomB) {
        hostA.race = &a;
        hostB.race = &b;
        hostA.wire = [this](const std::vector<uint8_t>& m) {
            if (m[0] == static_cast<uint8_t>(T::SpotSceneStarted)) hostB.opponentStarted = true;  // the delegate's mark
            toB.push_back(m);
        };
        hostB.wire = [this](const std::vector<uint8_t>& m) {
            if (m[0] == static_cast<uint8_t>(T::SpotSceneStarted)) hostA.opponentStarted = true;
            toA.push_back(m);
        };
    }
    void frame() {
        auto deliver = [](std::deque<std::vector<uint8_t>>& q, DGBattleRace& r, const char* from) {
            std::deque<std::vector<uint8_t>> now;
            now.swap(q);
            for (auto& m : now) r.receive(m.data(), m.size(), from);
        };
        deliver(toA, a, "B");
        deliver(toB, b, "A");
        if (!aAway) hostA.answerLoad();
        hostB.answerLoad();
        if (!aAway) a.tick(kFrame);
        b.tick(kFrame);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool runUntil(const std::function<bool()>& done, int limit = 6000) {
        for (int i = 0; i < limit && !done(); ++i) frame();
        return done();
    }
};

// Plays a battle of two wired races to its end: A takes the odd pictures, B
// the even ones (B reaches 15 first).
void playToTheEnd(Pair& p) {
    int guard = 0;
    while (!p.a.isOver() && !p.b.isOver() && guard++ < 20000) {
        DGBattleRace& finder = p.a.currentStageIndex() % 2 ? p.a : p.b;
        if (finder.inPlay() && !finder.pictureTaken() && finder.state() == kDGBattleStatePlaying) finder.ownFind();
        p.frame();
    }
    p.frames(30);
}

TEST(BattleRace, TwoRacesAgreeOnRolesAndSequenceAndRaceToFifteen) {
    DGRandom::seed(7);
    Pair p(0x80000000u, 0x7fffffffu);  // the top bit wins the unsigned comparison
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    EXPECT_TRUE(p.a.isPlayer1());
    EXPECT_FALSE(p.b.isPlayer1());
    EXPECT_EQ(p.a.sequence(), p.b.sequence());
    const std::set<int32_t> distinct(p.a.sequence().begin(), p.a.sequence().end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kDGBattleSequenceLength));
    EXPECT_GE(*distinct.begin(), 0);
    EXPECT_LT(*distinct.rbegin(), kDGBattlePictureCount);
    EXPECT_EQ(p.b.currentSpotId(), 2);

    // B takes the even pictures, A the odd ones, until someone has 15.
    playToTheEnd(p);
    // B takes stage 0 and so reaches 15 first.
    EXPECT_TRUE(p.b.won());
    EXPECT_FALSE(p.a.won());
    EXPECT_EQ(p.b.ownCount(), 15);
    EXPECT_EQ(p.a.ownCount(), 14);
    EXPECT_EQ(p.a.opponentCount(), p.b.ownCount());
    EXPECT_EQ(p.b.opponentCount(), p.a.ownCount());
    EXPECT_TRUE(p.hostB.has("won"));
    EXPECT_TRUE(p.hostA.has("lost"));
    EXPECT_EQ(p.hostB.count(8), 1);
    EXPECT_EQ(p.hostA.count(8), 0);
    // Player 2 loaded every picture player 1 loaded, each from a spot
    // message: the sequence, sent once, stayed known.
    ASSERT_GE(p.hostB.loaded.size(), 28u);
    EXPECT_TRUE(std::equal(p.hostB.loaded.begin(), p.hostB.loaded.end(), p.hostA.loaded.begin()));
    EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
    EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
    EXPECT_FALSE(p.a.lostOpponent());
    EXPECT_FALSE(p.b.lostOpponent());
}

TEST(BattleRace, BothFindingThePictureAtOnceBothCountIt) {
    DGRandom::seed(3);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    EXPECT_TRUE(p.a.ownFind());
    EXPECT_TRUE(p.b.ownFind());
    EXPECT_FALSE(p.b.ownFind());  // the picture is taken
    ASSERT_TRUE(p.runUntil([&] { return p.a.currentStageIndex() == 1 && p.b.currentStageIndex() == 1 &&
                                        p.a.state() == kDGBattleStatePlaying && p.b.state() == kDGBattleStatePlaying &&
                                        !p.a.pictureTaken() && !p.b.pictureTaken(); }));
    EXPECT_EQ(p.a.ownCount(), 1);
    EXPECT_EQ(p.a.opponentCount(), 1);
    EXPECT_EQ(p.b.ownCount(), 1);
    EXPECT_EQ(p.b.opponentCount(), 1);
    EXPECT_FALSE(p.hostA.has("opponentFind"));
    EXPECT_FALSE(p.hostB.has("opponentFind"));
}

// The picture that decides the battle found on both sides at once: the
// winner's find ends its battle before the loser's find arrives, and that
// find still counts, so both sides show the same counts (from 14 to 13 the
// score is 15 to 14; from 14 all both reach 15, a draw both sides win).
TEST(BattleRace, BothFindingTheDecidingPictureAtOnceAgreeOnTheCounts) {
    struct Case {
        int bFirst;  // pictures B takes before A takes the rest up to 14
        int aEnd, bEnd;
        bool bWins;
    };
    for (const Case& c : {Case{13, 15, 14, false}, Case{14, 15, 15, true}}) {
        SCOPED_TRACE(c.bFirst);
        DGRandom::seed(3);
        Pair p(9, 4);
        p.a.start();
        p.b.start();
        ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
        auto ready = [&] {
            return p.a.state() == kDGBattleStatePlaying && p.b.state() == kDGBattleStatePlaying &&
                   !p.a.pictureTaken() && !p.b.pictureTaken() && p.a.currentStageIndex() == p.b.currentStageIndex();
        };
        for (int n = 0; n < c.bFirst + 14; ++n) {
            ASSERT_TRUE(p.runUntil(ready)) << n;
            ASSERT_TRUE((n < c.bFirst ? p.b : p.a).ownFind()) << n;
        }
        ASSERT_TRUE(p.runUntil(ready));
        ASSERT_EQ(p.a.ownCount(), 14);
        ASSERT_EQ(p.b.ownCount(), c.bFirst);
        EXPECT_TRUE(p.a.ownFind());
        EXPECT_TRUE(p.b.ownFind());
        p.frames(30);
        ASSERT_TRUE(p.a.isOver() && p.b.isOver());
        EXPECT_TRUE(p.a.won());
        EXPECT_EQ(p.b.won(), c.bWins);
        EXPECT_EQ(p.a.ownCount(), c.aEnd);
        EXPECT_EQ(p.b.ownCount(), c.bEnd);
        EXPECT_EQ(p.a.opponentCount(), p.b.ownCount());
        EXPECT_EQ(p.b.opponentCount(), p.a.ownCount());
        EXPECT_FALSE(p.a.lostOpponent() || p.b.lostOpponent());
        // The opponent's bunny ran for the last find too.
        EXPECT_EQ(std::count(p.hostA.events.begin(), p.hostA.events.end(), "bunny2"), c.bEnd);
        // Neither side logs the other's late messages as unexpected: the
        // winner's word after the deciding find (a draw's second win too)
        // is nothing new.
        EXPECT_EQ(p.hostA.log, std::vector<std::string>{});
        EXPECT_EQ(p.hostB.log, std::vector<std::string>{});
    }
}

TEST(BattleRace, EqualRandomsDrawAgainUntilTheyDiffer) {
    DGRandom::seed(11);
    Pair p(5, 5);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    EXPECT_NE(p.a.isPlayer1(), p.b.isPlayer1());
    EXPECT_GE(p.a.ties() + p.b.ties(), 1);
}

// The two copies draw from random sources of their own; the difference of a
// picture must look the same on both anyway: the spot player 1 chose, with
// the same image on each side (or the object on the same side).
TEST(BattleRace, BothPlayersSeeTheSameLookOfTheChosenSpot) {
    dgSpotLevelData record;
    record.filled = true;
    std::snprintf(record.textureKey, sizeof record.textureKey, "%s", "0f3a9c41d2b7e8a6");
    const struct {
        uint8_t kind, images;
    } spots[] = {{1, 2}, {1, 3}, {1, 4}, {0, 1}, {0, 1}, {1, 5}};
    for (const auto& sp : spots) {
        dgStageData g;
        g.difficulty = 1;
        g.kind = sp.kind;
        g.imageCount = sp.images;
        g.images.resize(sp.images);
        record.groups.push_back(g);
    }
    record.groupCount = static_cast<uint8_t>(record.groups.size());
    auto lookOf = [&](int32_t spot) {
        const DGStage::SpotChoice c = DGStage::chooseSpots(record, kDGPlayTypeBattle, 0, 1, spot);
        EXPECT_TRUE(c.ok) << c.problem;
        for (const DGStage::SpotShow& show : c.shows)
            if (show.bindIndex == spot)
                return std::to_string(static_cast<int>(show.kind)) + ":" + std::to_string(show.leftImage) + "/" +
                       std::to_string(show.rightImage) + ":" + std::to_string(show.leftVisible) +
                       std::to_string(show.rightVisible);
        return std::string("none");
    };
    for (int32_t spot = 1; spot <= static_cast<int32_t>(record.groups.size()); ++spot) {
        DGRandom::seed(1);
        const std::string first = lookOf(spot);
        for (uint64_t seed = 2; seed < 40; ++seed) {
            DGRandom::seed(seed);
            EXPECT_EQ(lookOf(spot), first) << "spot " << spot << ", seed " << seed;
        }
        // Player 1's own draw of the spot shows it the same way as player 2's given one.
        for (uint64_t seed = 1; seed < 200; ++seed) {
            DGRandom::seed(seed);
            const DGStage::SpotChoice drawn = DGStage::chooseSpots(record, kDGPlayTypeBattle, 0, 1);
            if (drawn.ok && drawn.chosen.front() == spot) {
                EXPECT_EQ(lookOf(spot), first);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- one race fed by hand

class BattleRaceScript : public ::testing::Test {
protected:
    RecordingHost host;
    DGBattleRace race{host, 1000};
    void SetUp() override {
        DGRandom::seed(5);
        host.race = &race;
    }
    void feed(const std::vector<uint8_t>& bytes) { race.receive(bytes.data(), bytes.size(), "peer"); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            host.answerLoad();
            race.tick(kFrame);
        }
    }
    // Runs this side as player 2 (the peer's random 2000 beats ours) up to play.
    void toPlayAsPlayer2() {
        race.start();
        host.opponentStarted = true;
        feed(le({0, 2000}));
        frames(1);
        feed(sequenceMessage([](int i) { return i * 3; }));
        feed(le({4, 2, 0}));
        frames(2);
        feed(le({3}));
        frames(1);
        ASSERT_TRUE(race.inPlay());
        ASSERT_FALSE(race.isPlayer1());
    }
    // Runs this side as player 1 (the peer's random 10 loses) up to play.
    void toPlayAsPlayer1() {
        race.start();
        host.opponentStarted = true;
        frames(1);
        feed(le({0, 10}));
        frames(2);
        feed(le({3}));
        frames(1);
        ASSERT_TRUE(race.inPlay());
        ASSERT_TRUE(race.isPlayer1());
    }
    void expectClosed(const std::string& why) {
        EXPECT_TRUE(host.logged("battle: " + why)) << (host.log.empty() ? "no log" : host.log.back());
        EXPECT_TRUE(host.has("lostOpponent"));
        ASSERT_FALSE(host.sent.empty());
        EXPECT_EQ(host.sent.back(), 11);
        EXPECT_TRUE(race.isOver());
        // Nothing more is taken.
        const size_t sends = host.sent.size();
        feed(le({7}));
        feed(le({11}));
        frames(120);
        EXPECT_EQ(host.sent.size(), sends);
    }
};

// After this side's find, the opponent's find that comes before the answer
// is of the same picture (both count it); one that comes after the answer is
// of the next picture, taken by the opponent once that picture is set up.
class BattleRaceFindOrder : public BattleRaceScript, public ::testing::WithParamInterface<bool> {};

TEST_P(BattleRaceFindOrder, AnOpponentsFindAfterTheAnswerToOursIsOfTheNextPicture) {
    const bool answerFirst = GetParam();
    toPlayAsPlayer2();
    ASSERT_TRUE(race.ownFind());
    if (answerFirst) {
        feed(le({14}));
        feed(le({7}));
    } else {
        feed(le({7}));
        feed(le({14}));
    }
    frames(2);
    EXPECT_EQ(race.ownCount(), 1);
    EXPECT_EQ(race.opponentCount(), answerFirst ? 0 : 1);
    // Player 1 names the next picture's spot; it is built and switched to.
    feed(le({4, 3, 1}));
    frames(4);
    ASSERT_EQ(race.currentStageIndex(), 1);
    EXPECT_TRUE(host.has("switch"));
    EXPECT_EQ(race.opponentCount(), 1);
    EXPECT_EQ(race.pictureTaken(), answerFirst);
    EXPECT_EQ(host.has("opponentFind"), answerFirst);
    EXPECT_EQ(race.pendingOpponentFinds(), 0);
}

INSTANTIATE_TEST_SUITE_P(AnswerFirstOrNot, BattleRaceFindOrder, ::testing::Bool());

TEST_F(BattleRaceScript, TheOpponentsRandomBeforeItsStageStartLeavesTheStateAtZero) {
    race.start();
    feed(le({0, 2000}));
    EXPECT_EQ(race.state(), kDGBattleStateCreated);
    EXPECT_TRUE(race.rolesKnown());
    host.opponentStarted = true;
    frames(1);
    EXPECT_EQ(race.state(), kDGBattleStateRolesKnown);
    EXPECT_FALSE(race.isPlayer1());
}

TEST_F(BattleRaceScript, APeerThatEchoesEveryRandomIsCutOff) {
    race.start();
    host.opponentStarted = true;
    frames(1);
    for (int i = 0; i <= kDGBattleMaxTies && !race.isOver(); ++i) feed(le({0, race.ownRandom()}));
    EXPECT_EQ(race.ties(), kDGBattleMaxTies);
    expectClosed("the opponent's random ties ours");
}

TEST_F(BattleRaceScript, MalformedMessagesCloseTheBattle) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"short", {7, 0}},
        {"long", le({7, 0})},
        {"random too short", le({0})},
        {"duplicate picture", sequenceMessage([](int i) { return i == 5 ? 4 : i; })},
        {"picture out of range", sequenceMessage([](int i) { return i == 0 ? 90 : i; })},
        {"disrupt kind 3", le({13, 3})},
        {"spot stage out of range", le({4, 1, 30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost h;
        DGBattleRace r(h, 1000);
        h.race = &r;
        r.start();
        h.opponentStarted = true;
        r.tick(kFrame);
        r.receive(le({0, 2000}).data(), 8, "peer");
        r.receive(c.bytes.data(), c.bytes.size(), "peer");
        ASSERT_FALSE(h.log.empty());
        EXPECT_EQ(h.log.back().rfind("battle: ", 0), 0u) << h.log.back();
        EXPECT_TRUE(h.has("lostOpponent"));
        EXPECT_EQ(h.sent.back(), 11);
        EXPECT_TRUE(r.isOver());
    }
}

TEST_F(BattleRaceScript, ASpotForTheWrongPictureClosesTheBattle) {
    toPlayAsPlayer2();
    feed(le({4, 1, 5}));  // the next one must name stage 1
    expectClosed("spot for stage index 5, expected 1");
}

TEST_F(BattleRaceScript, ASpotThatIsNotOneOfThePicturesDifferencesClosesTheBattle) {
    race.start();
    host.opponentStarted = true;
    feed(le({0, 2000}));
    frames(1);
    feed(sequenceMessage([](int i) { return i; }));
    feed(le({4, 77, 0}));
    frames(2);
    expectClosed("spot id 77 is not a difference of picture 0");
}

// The opponent's word that it won ends the battle as this side's loss in
// play, whatever the counts here (nobody can check them); outside play it is
// dropped.
TEST_F(BattleRaceScript, ABattleOverInPlayIsALossWhateverTheCounts) {
    toPlayAsPlayer2();
    ASSERT_TRUE(race.ownFind());
    feed(le({14}));
    feed(le({7}));
    feed(le({8}));
    EXPECT_TRUE(race.isOver());
    EXPECT_FALSE(race.won());
    EXPECT_TRUE(host.has("lost"));
    EXPECT_FALSE(host.has("lostOpponent"));
    EXPECT_EQ(race.ownCount(), 1);
    EXPECT_EQ(race.opponentCount(), 1);  // its find came first and counts
    EXPECT_EQ(host.count(11), 0);
    // Once decided, another is nothing new: dropped without a line.
    host.log.clear();
    feed(le({8}));
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "lost"), 1);
}

TEST_F(BattleRaceScript, ABattleOverBeforePlayIsDropped) {
    race.start();
    host.opponentStarted = true;
    feed(le({0, 2000}));
    frames(1);
    feed(sequenceMessage([](int i) { return i; }));
    feed(le({8}));
    EXPECT_FALSE(race.isOver());
    EXPECT_TRUE(host.logged("battle: ignored: battle over"));
    EXPECT_FALSE(host.has("lost"));
}

// Types no copy sends (2, 9, above 14) are dropped whatever their length,
// one line a kind each battle; a known type of a wrong length still closes.
TEST_F(BattleRaceScript, UnusedTypesAreDroppedWithOneLineAKindEachBattle) {
    toPlayAsPlayer1();
    const size_t sends = host.sent.size();
    for (int round = 0; round < 50; ++round)
        for (const auto& bytes : {le({2}), le({9, 7, 7}), le({15}), le({0x7fffffff, 1}), le({-1}), le({9})}) feed(bytes);
    EXPECT_FALSE(race.isOver());
    EXPECT_EQ(host.sent.size(), sends);
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_TRUE(host.logged("battle: ignored: message type 2, which no copy sends (no more lines for it"));
    EXPECT_TRUE(host.logged("battle: ignored: message type 9, which no copy sends (no more lines for it"));
    EXPECT_TRUE(host.logged("battle: ignored: message type 15, which no copy sends (no more lines for types above 14"));
    frames(4 * 60);
    EXPECT_EQ(host.log.size(), 3u);
    // Play goes on.
    ASSERT_TRUE(race.ownFind());
    feed(le({14}));
    frames(3);
    EXPECT_EQ(race.currentStageIndex(), 1);
    // A known type of a wrong length closes.
    feed(le({7, 0}));
    expectClosed("message 7 of 8 bytes, expected 4");
}

// A flood of dropped messages is logged as its first line and then one count
// a kind a second, never a line a message.
TEST_F(BattleRaceScript, AFloodOfDroppedMessagesLogsACountAKindASecond) {
    toPlayAsPlayer1();
    host.log.clear();
    for (int second = 0; second < 3; ++second) {
        for (int i = 0; i < 5000; ++i) {
            feed(le({6}));     // continue without a pause
            feed(le({10}));    // a rematch in play
        }
        frames(61);
    }
    EXPECT_FALSE(race.isOver());
    // Each kind: its first few lines, then one count for each second of the flood.
    const auto first = kDGBattleDropLinesPerPeriod;
    EXPECT_LE(host.log.size(), 2u * (first + 3 + 2));
    EXPECT_TRUE(host.logged("battle: ignored: continue not expected in battle state 4"));
    EXPECT_TRUE(host.logged("battle: ignored " + std::to_string(5000 - first) + " more continue messages in the last 1 s"));
    EXPECT_TRUE(host.logged("battle: ignored 5000 more rematch messages in the last 1 s"));
    // Once quiet, the next ones get their own lines again.
    frames(3 * 60);
    host.log.clear();
    for (uint32_t i = 0; i < first + 1; ++i) feed(le({6}));
    ASSERT_EQ(host.log.size(), first);
    EXPECT_EQ(host.log[0], "battle: ignored: continue not expected in battle state 4");
}

TEST_F(BattleRaceScript, MoreFindsThanPicturesCloseTheBattle) {
    toPlayAsPlayer1();
    for (int i = 0; i <= kDGBattleSequenceLength && !race.isOver(); ++i) feed(le({7}));
    expectClosed("the opponent claims more finds than the battle has pictures");
}

TEST_F(BattleRaceScript, MessagesOutOfTurnAreIgnoredWithALogLine) {
    toPlayAsPlayer1();
    const size_t sends = host.sent.size();
    struct Case {
        std::vector<uint8_t> bytes;
        const char* line;
    };
    const std::vector<uint8_t> seq = sequenceMessage([](int i) { return i; });
    const std::vector<Case> cases = {
        {le({0, 5}), "battle: ignored: random not expected"},
        {seq, "battle: ignored: sequence not expected"},
        {le({3}), "battle: ignored: ready not expected"},
        {le({4, 1, 1}), "battle: ignored: spot not expected"},
        {le({6}), "battle: ignored: continue not expected"},
        {le({10}), "battle: ignored: rematch not expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.log.clear();
        feed(c.bytes);
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_EQ(host.log[0].rfind(c.line, 0), 0u) << host.log[0];
    }
    EXPECT_FALSE(race.isOver());
    EXPECT_EQ(host.sent.size(), sends);
    // A message from anyone but the opponent.
    host.log.clear();
    const auto m = le({8});
    race.receive(m.data(), m.size(), "stranger");
    EXPECT_TRUE(host.logged("battle: ignored: a message from stranger"));
    EXPECT_FALSE(race.isOver());
}

TEST_F(BattleRaceScript, BeforePlayAFindAndABattleOverWaitOrAreIgnored) {
    race.start();
    host.opponentStarted = true;
    frames(1);
    feed(le({7}));
    EXPECT_TRUE(host.logged("battle: ignored: find not expected in battle state 1"));
    feed(le({8}));
    EXPECT_TRUE(host.logged("battle: ignored: battle over not expected in battle state 1"));
    feed(le({14}));
    EXPECT_FALSE(race.isOver());
}

// The opponent's find of the deciding picture arrives after this side's
// frame step, and this side's player taps before the next: both found it,
// and it counts before this side's win ends the battle (the opponent counts
// it too), so both sides end on the same counts.
TEST_F(BattleRaceScript, AnOpponentsFindWaitingForTheStepCountsBeforeThisSidesWin) {
    toPlayAsPlayer1();
    for (int n = 0; n < kDGBattleWinningCount - 1; ++n) {
        ASSERT_TRUE(race.ownFind()) << n;
        feed(le({14}));
        frames(3);
    }
    feed(le({7}));
    ASSERT_EQ(race.pendingOpponentFinds(), 1);
    ASSERT_TRUE(race.ownFind());
    EXPECT_TRUE(race.isOver());
    EXPECT_TRUE(race.won());
    EXPECT_EQ(race.ownCount(), kDGBattleWinningCount);
    EXPECT_EQ(race.opponentCount(), 1);
    EXPECT_EQ(race.pendingOpponentFinds(), 0);
    // This side's find went before its answer to the opponent's, and the win last.
    ASSERT_GE(host.sent.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(host.sent.end() - 3, host.sent.end()), (std::vector<int32_t>{7, 14, 8}));
}

TEST_F(BattleRaceScript, AFindStillWaitingIsCountedBeforeTheOpponentsWin) {
    toPlayAsPlayer2();
    // 14 pictures each: the opponent's finds are handled one per picture.
    for (int n = 0; n < 28; ++n) {
        ASSERT_TRUE(race.inPlay());
        if (n % 2 == 0) {
            ASSERT_TRUE(race.ownFind());
            feed(le({14}));
        } else {
            feed(le({7}));
            frames(1);
            ASSERT_TRUE(host.has("opponentFind"));
        }
        feed(le({4, 1, n + 1}));
        frames(3);
    }
    ASSERT_EQ(race.ownCount(), 14);
    ASSERT_EQ(race.opponentCount(), 14);
    // The opponent's 15th find and its win arrive together; the find waits
    // for a picture that is still being set up, the win does not.
    host.events.clear();
    feed(le({7}));
    feed(le({8}));
    EXPECT_EQ(race.opponentCount(), 15);
    EXPECT_TRUE(host.has("lost"));
    EXPECT_FALSE(host.has("won"));
    EXPECT_FALSE(race.won());
    EXPECT_FALSE(host.has("lostOpponent"));
}

TEST_F(BattleRaceScript, AnUnansweredFindOpensTheWaitingDialogAndLosesTheOpponent) {
    toPlayAsPlayer1();
    ASSERT_TRUE(race.ownFind());
    frames(7 * 60 - 2);
    EXPECT_FALSE(race.waitingDialogShown());
    frames(2);
    EXPECT_TRUE(host.has("dialog:10:WaitingForPlayer"));
    // Ten counts of 1.3 s; the tick that would show 0 loses the opponent.
    frames(78 * 9);
    EXPECT_TRUE(host.has("count:1"));
    EXPECT_FALSE(host.has("lostOpponent"));
    frames(78);
    EXPECT_TRUE(host.has("lostOpponent"));
    EXPECT_EQ(host.sent.back(), 11);
}

TEST_F(BattleRaceScript, AnAnswerTakesTheWaitingDialogAwayAndThePictureSwitches) {
    toPlayAsPlayer1();
    ASSERT_TRUE(race.ownFind());
    frames(9 * 60);
    ASSERT_TRUE(race.waitingDialogShown());
    EXPECT_FALSE(host.has("switch"));
    feed(le({14}));
    EXPECT_FALSE(race.waitingDialogShown());
    frames(1);
    EXPECT_TRUE(host.has("switch"));
    EXPECT_EQ(race.state(), kDGBattleStatePlaying);
    EXPECT_EQ(race.currentStageIndex(), 1);
    frames(60 * 20);
    EXPECT_FALSE(host.has("lostOpponent"));
}

// The race's limits wait for what has arrived to be read, one frame at most
// (a peer that never stops sending cannot hold them off): a long frame with
// the answer waiting judges nothing, the answer read next settles the find;
// with nothing answered the next frame judges the whole wait.
TEST_F(BattleRaceScript, MessagesWaitingPutTheLimitsOffForOneFrameAtMost) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the answer is read" : "nothing answers");
        RecordingHost h;
        DGBattleRace r{h, 1000};
        h.race = &r;
        r.start();
        h.opponentStarted = true;
        const auto feedR = [&](const std::vector<uint8_t>& b) { r.receive(b.data(), b.size(), "peer"); };
        const auto frameR = [&] {
            h.answerLoad();
            r.tick(kFrame);
        };
        frameR();
        feedR(le({0, 10}));
        frameR();
        frameR();
        feedR(le({3}));
        frameR();
        ASSERT_TRUE(r.inPlay());
        ASSERT_TRUE(r.ownFind());
        h.messagesWaiting = true;
        r.tick(3600);
        EXPECT_FALSE(r.waitingDialogShown());
        EXPECT_FALSE(h.has("lostOpponent"));
        if (answered) {
            h.messagesWaiting = false;
            feedR(le({14}));
        }
        // Still waiting: this frame judges anyway.
        frameR();
        EXPECT_EQ(h.has("lostOpponent"), !answered);
        // A lost opponent's dialog stays, showing 0, behind the alert.
        EXPECT_EQ(r.waitingDialogShown(), !answered);
        if (!answered) {
            EXPECT_TRUE(h.has("count:0"));
        }
    }
}

TEST_F(BattleRaceScript, ASilentOpponentClosesTheBattle) {
    race.start();
    frames(static_cast<int>(kDGBattleSilenceLimit * 60) - 2);
    EXPECT_FALSE(race.isOver());
    frames(3);
    expectClosed("no stage start from the opponent in 30 s");
}

TEST_F(BattleRaceScript, TheOpponentLeavingShowsTheAlertOnce) {
    toPlayAsPlayer2();
    feed(le({11}));
    EXPECT_TRUE(host.has("lostOpponent"));
    EXPECT_TRUE(host.log.empty());
    race.handlePlayerDisconnected();
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "lostOpponent"), 1);
    EXPECT_EQ(host.count(11), 1);
}

TEST_F(BattleRaceScript, AFailedSendEndsTheMatchAndNothingMoreIsSent) {
    toPlayAsPlayer1();
    host.sendFails = true;
    race.ownFind();
    EXPECT_TRUE(host.has("matchEnded"));
    host.sendFails = false;
    const size_t sends = host.sent.size();
    feed(le({7}));
    frames(5);
    race.leave();
    EXPECT_EQ(host.sent.size(), sends);
}

// ---------------------------------------------------------------- pauses, the rematch and disrupt items

TEST(BattleRace, BothRacesPlayAgainWithTheSameRolesAndANewSequence) {
    DGRandom::seed(21);
    Pair p(0x90000000u, 0x10000000u);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    const auto first = p.a.sequence();
    playToTheEnd(p);
    ASSERT_TRUE(p.a.isOver() && p.b.isOver());

    // A asks first: it waits 15 counts, B sees the request with 12 and the hand.
    EXPECT_TRUE(p.a.requestRematch());
    EXPECT_FALSE(p.a.requestRematch());  // once
    EXPECT_TRUE(p.hostA.has("dialog:15:WaitingForPlayer"));
    p.frames(2);
    EXPECT_TRUE(p.b.opponentAskedRematch());
    EXPECT_TRUE(p.hostB.has("dialog:12:RematchRequested"));
    EXPECT_TRUE(p.hostB.has("rematchAsked"));
    p.frames(60);
    EXPECT_FALSE(p.a.inPlay());
    // B agrees: the new battle starts at once on both sides.
    EXPECT_TRUE(p.b.requestRematch());
    EXPECT_EQ(std::count(p.hostB.events.begin(), p.hostB.events.end(), "dialog:15:WaitingForPlayer"), 0);
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    EXPECT_TRUE(p.a.isPlayer1());
    EXPECT_FALSE(p.b.isPlayer1());
    EXPECT_EQ(p.a.sequence(), p.b.sequence());
    EXPECT_NE(p.a.sequence(), first);
    EXPECT_EQ(p.a.ownCount() + p.a.opponentCount() + p.b.ownCount() + p.b.opponentCount(), 0);
    EXPECT_EQ(p.a.rematches(), 1);
    EXPECT_EQ(p.b.rematches(), 1);
    EXPECT_FALSE(p.a.waitingDialogShown());
    EXPECT_FALSE(p.b.waitingDialogShown());

    // Both ask in the same frame: the second battle follows as well.
    playToTheEnd(p);
    ASSERT_TRUE(p.a.isOver() && p.b.isOver());
    EXPECT_TRUE(p.a.requestRematch());
    EXPECT_TRUE(p.b.requestRematch());
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    EXPECT_EQ(p.a.rematches(), 2);
    EXPECT_EQ(p.a.sequence(), p.b.sequence());
    EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
    EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
    EXPECT_FALSE(p.a.lostOpponent() || p.b.lostOpponent());
}

TEST(BattleRace, APauseOnEitherSideHoldsTheOtherUntilItsResume) {
    DGRandom::seed(4);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    for (int side = 0; side < 2; ++side) {
        DGBattleRace& pauser = side == 0 ? p.a : p.b;
        DGBattleRace& other = side == 0 ? p.b : p.a;
        RecordingHost& otherHost = side == 0 ? p.hostB : p.hostA;
        pauser.pause();
        pauser.pause();
        EXPECT_EQ(pauser.state(), kDGBattleStatePaused);
        p.frame();
        EXPECT_EQ(other.state(), kDGBattleStateOpponentPaused);
        EXPECT_TRUE(other.waitingDialogShown());
        EXPECT_FALSE(other.ownFind());  // held
        EXPECT_FALSE(pauser.ownFind());
        p.frames(5 * 60);  // less than the 13 s count
        EXPECT_FALSE(other.lostOpponent());
        pauser.resume();
        pauser.resume();  // once
        p.frame();
        EXPECT_EQ(other.state(), kDGBattleStatePlaying);
        EXPECT_FALSE(other.waitingDialogShown());
        EXPECT_TRUE(otherHost.has("screen:play"));
    }
    EXPECT_EQ(p.hostA.count(5), 1);
    EXPECT_EQ(p.hostA.count(6), 1);
    EXPECT_EQ(p.hostB.count(5), 1);
    EXPECT_EQ(p.hostB.count(6), 1);
    // Play goes on after both pauses.
    EXPECT_TRUE(p.a.ownFind());
    ASSERT_TRUE(p.runUntil([&] { return p.a.currentStageIndex() == 1 && p.b.currentStageIndex() == 1 &&
                                        p.b.state() == kDGBattleStatePlaying && !p.b.pictureTaken(); }));
    EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
    EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
}

// Both players press pause before either hears of the other's: each takes
// the other's pause (no count runs while its own pause menu is up), and
// neither plays on until both have played on; the first to play on waits
// behind its counting dialog until the other's continue.
TEST(BattleRace, CrossingPausesHoldBothSidesUntilBothPlayOn) {
    DGRandom::seed(6);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A plays on first" : "B plays on first");
        DGBattleRace& first = aFirst ? p.a : p.b;
        DGBattleRace& second = aFirst ? p.b : p.a;
        RecordingHost& secondHost = aFirst ? p.hostB : p.hostA;
        p.a.pause();
        p.b.pause();
        p.frame();
        for (DGBattleRace* r : {&p.a, &p.b}) {
            EXPECT_TRUE(r->pausedHere());
            EXPECT_TRUE(r->opponentPaused());
            EXPECT_EQ(r->state(), kDGBattleStatePaused);
            EXPECT_FALSE(r->waitingDialogShown());
        }
        // The first plays on: the other is still paused, so it stays held.
        EXPECT_FALSE(first.resume());
        EXPECT_EQ(first.state(), kDGBattleStateOpponentPaused);
        EXPECT_TRUE(first.waitingDialogShown());
        EXPECT_FALSE(first.ownFind());
        p.frame();
        EXPECT_FALSE(second.opponentPaused());
        EXPECT_FALSE(second.waitingDialogShown());
        EXPECT_EQ(second.state(), kDGBattleStatePaused);
        EXPECT_FALSE(second.ownFind());
        p.frames(5 * 60);  // less than the count
        EXPECT_TRUE(first.waitingDialogShown());
        EXPECT_FALSE(first.lostOpponent() || second.lostOpponent());
        // The second plays on: both play.
        secondHost.events.clear();
        EXPECT_TRUE(second.resume());
        p.frame();
        for (DGBattleRace* r : {&p.a, &p.b}) {
            EXPECT_EQ(r->state(), kDGBattleStatePlaying);
            EXPECT_FALSE(r->waitingDialogShown());
        }
    }
    EXPECT_EQ(p.hostA.count(5), 2);
    EXPECT_EQ(p.hostA.count(6), 2);
    EXPECT_EQ(p.hostB.count(5), 2);
    EXPECT_EQ(p.hostB.count(6), 2);
    EXPECT_TRUE(p.b.ownFind());
    ASSERT_TRUE(p.runUntil([&] { return p.a.currentStageIndex() == 1 && p.b.currentStageIndex() == 1 &&
                                        p.b.state() == kDGBattleStatePlaying && !p.b.pictureTaken(); }));
    EXPECT_EQ(p.a.opponentCount(), 1);
    EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
    EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
}

// A race that begins while this side's window is away (its frames stand
// still, so its handshake cannot answer): the opponent is asked to wait as
// soon as its stage is known here, whichever stage came first, takes the
// handshake on meanwhile and holds behind its counting dialog instead of
// its 30 s silence; back in time, this side tells it to go on and both
// play. Away past the dialog's count the opponent gives up as on any pause.
TEST(BattleRace, ARaceBegunWhileThisSideIsAwayHoldsTheOpponentUntilItIsBack) {
    for (bool awayFirst : {true, false}) {
        SCOPED_TRACE(awayFirst ? "this stage first" : "the opponent's stage first");
        DGRandom::seed(9);
        Pair p(9, 4);
        p.aAway = true;
        if (!awayFirst) {
            // Before this stage exists only the delegate's mark of it stays.
            p.b.start();
            p.toA.clear();
        }
        p.a.start();
        p.a.focusLost();
        // Nothing of the opponent's stage is known here yet: the request waits for its first message.
        EXPECT_EQ(p.hostA.sent, std::vector<int32_t>{12});
        if (awayFirst) p.b.start();
        ASSERT_TRUE(p.runUntil([&] { return p.hostA.count(5) == 1; }, 10)) << p.hostA.sent.size();
        EXPECT_EQ(p.hostA.sent, (std::vector<int32_t>{12, 5}));
        // Away for 10 s (the silence limit would have gone by the dialog's count at 30 s).
        p.frames(10 * 60);
        EXPECT_TRUE(p.b.opponentPaused());
        EXPECT_TRUE(p.hostB.has("dialog:10:WaitingForPlayer"));
        EXPECT_FALSE(p.b.lostOpponent());
        EXPECT_FALSE(p.b.inPlay());
        // The opponent's random came in meanwhile.
        EXPECT_TRUE(p.a.rolesKnown());
        p.aAway = false;
        p.a.focusBack();
        EXPECT_TRUE(p.a.presence().playing());
        EXPECT_EQ(p.hostA.sent.back(), 6);
        ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }, 10 * 60));
        EXPECT_TRUE(p.hostB.has("dialogGone"));
        EXPECT_TRUE(p.a.isPlayer1());
        EXPECT_EQ(p.a.sequence(), p.b.sequence());
        EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
        EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
    }
    // Away past the count.
    DGRandom::seed(9);
    Pair p(9, 4);
    p.aAway = true;
    p.a.start();
    p.a.focusLost();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.b.lostOpponent(); }, static_cast<int>(11 * kDGBattleCountStep * 60)));
    EXPECT_TRUE(p.hostB.has("lostOpponent"));
    EXPECT_FALSE(p.hostB.logged("battle: no "));
}

// Away as the race begins and back before anything of the opponent's stage
// is known: the wait that waited for its first message is taken back with
// the return, so neither a wait nor a continue goes, in either order (a
// continue that went first would leave the late wait holding the opponent
// for good), and both play.
TEST(BattleRace, AwayAndBackBeforeTheOpponentsStageIsKnownSendsNoWaitAndNoContinue) {
    DGRandom::seed(9);
    Pair p(9, 4);
    p.a.start();
    p.a.focusLost();
    p.frame();
    p.a.focusBack();
    EXPECT_EQ(p.hostA.sent, std::vector<int32_t>{12});
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }, 10 * 60));
    EXPECT_EQ(p.hostA.count(5), 0);
    EXPECT_EQ(p.hostA.count(6), 0);
    EXPECT_FALSE(p.b.opponentPaused());
    EXPECT_FALSE(p.a.lostOpponent() || p.b.lostOpponent());
}

// A crossing pause held past the count loses the opponent as any pause does.
TEST(BattleRace, ACrossingPauseHeldPastTheCountLosesTheOpponent) {
    DGRandom::seed(6);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    p.a.pause();
    p.b.pause();
    p.frame();
    EXPECT_FALSE(p.a.resume());
    ASSERT_TRUE(p.runUntil([&] { return p.a.lostOpponent(); }, static_cast<int>(11 * kDGBattleCountStep * 60)));
    EXPECT_TRUE(p.hostA.has("lostOpponent"));
}

// The opponent's pause is fresh until its waiting dialog (opened at once
// here) counts for the first time, frame for frame; a window that goes away
// within it goes away with it, and back it is held until the other's
// continue, and both play on; once counted, a window that goes away leaves
// the battle. Each side's alert says what happened.
TEST(BattleRace, AWindowAwayWithinTheOpponentsFirstCountGoesAwayWithIt) {
    DGRandom::seed(6);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    auto fresh = [&] { return p.b.presence().opponent() == DGPresenceOpponent::PausedFresh; };
    EXPECT_FALSE(fresh());
    p.a.pause();
    p.frame();
    ASSERT_TRUE(p.b.opponentPaused());
    ASSERT_TRUE(p.b.waitingDialogShown());
    for (int f = 0; f < 2 * 78; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(fresh(), p.b.waitingDialogCount() == kDGBattleWaitingCount);
        p.frame();
    }
    EXPECT_EQ(p.b.waitingDialogCount(), kDGBattleWaitingCount - 2);
    EXPECT_FALSE(fresh());
    // Its continue, then a new pause: a new count.
    EXPECT_TRUE(p.a.resume());
    p.frame();
    EXPECT_FALSE(p.b.opponentPaused());
    p.a.pause();
    p.frame();
    EXPECT_TRUE(fresh());
    // B goes away with it: both held; B back first, then A: both play.
    p.b.focusLost();
    EXPECT_EQ(p.b.presence().own(), DGPresenceOwn::AwayTogether);
    p.frame();
    p.b.focusBack();
    p.frame();
    EXPECT_EQ(p.b.state(), kDGBattleStateOpponentPaused);
    EXPECT_TRUE(p.a.resume());
    p.frame();
    EXPECT_EQ(p.a.state(), kDGBattleStatePlaying);
    EXPECT_EQ(p.b.state(), kDGBattleStatePlaying);
    EXPECT_FALSE(p.a.lostOpponent() || p.b.lostOpponent());
    // A away past B's count: B loses A and reads that A left; A, away,
    // reads that the battle ended while it was away.
    p.a.focusLost();
    ASSERT_TRUE(p.runUntil([&] { return p.b.lostOpponent() && p.a.lostOpponent(); },
                           static_cast<int>(11 * kDGBattleCountStep * 60)));
    EXPECT_EQ(p.a.lostWords(), DGPresenceWords::EndedWhileAway);
    EXPECT_EQ(p.b.lostWords(), DGPresenceWords::OpponentLeft);
    EXPECT_TRUE(p.hostA.log.empty()) << p.hostA.log.front();
    EXPECT_TRUE(p.hostB.log.empty()) << p.hostB.log.front();
}

// Held past the first count, a window that goes away leaves the battle: it
// reads that the battle ended while it was away, the other (whose pause
// held it) that its opponent left.
TEST(BattleRace, AWindowAwayOnceHeldPastACountLeavesTheBattle) {
    DGRandom::seed(6);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    p.a.pause();
    p.frames(static_cast<int>(kDGBattleCountStep * 60) + 2);
    ASSERT_EQ(p.b.presence().opponent(), DGPresenceOpponent::Paused);
    p.b.focusLost();
    EXPECT_TRUE(p.b.lostOpponent());
    EXPECT_EQ(p.hostB.sent.back(), 11);
    EXPECT_EQ(p.b.lostWords(), DGPresenceWords::EndedWhileAway);
    p.frame();
    EXPECT_TRUE(p.a.lostOpponent());
    // A, in its pause menu, did not end the battle: B left.
    EXPECT_EQ(p.a.lostWords(), DGPresenceWords::OpponentLeft);
}

TEST(BattleRace, ARematchNobodyAnswersLosesTheOpponent) {
    DGRandom::seed(8);
    Pair p(9, 4);
    p.a.start();
    p.b.start();
    ASSERT_TRUE(p.runUntil([&] { return p.a.inPlay() && p.b.inPlay(); }));
    playToTheEnd(p);
    ASSERT_TRUE(p.a.requestRematch());
    // 15 counts of 1.3 s; B never answers.
    for (int i = 0; i < static_cast<int>(15 * kDGBattleCountStep * 60) - 3; ++i) p.a.tick(kFrame);
    EXPECT_FALSE(p.a.lostOpponent());
    p.frames(4);
    EXPECT_TRUE(p.a.lostOpponent());
    EXPECT_TRUE(p.hostA.has("lostOpponent"));
    EXPECT_EQ(p.hostA.sent.back(), 11);
}

TEST_F(BattleRaceScript, PausesRematchesAndDisruptItemsAreTakenOnlyInTheirStates) {
    toPlayAsPlayer1();
    struct Case {
        std::function<void()> setUp;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    const std::vector<Case> cases = {
        {[] {}, le({6}), "battle: ignored: continue not expected in battle state 4"},
        {[] {}, le({10}), "battle: ignored: rematch not expected in battle state 4"},
        {[&] { race.pause(); }, le({13, 0}), "battle: ignored: disrupt not expected in battle state 5"},
        {[] {}, le({6}), "battle: ignored: continue not expected in battle state 5"},
        {[&] { race.resume(); feed(le({5})); }, le({5}), "battle: ignored: wait not expected in battle state 6"},
        {[] {}, le({13, 2}), "battle: ignored: disrupt not expected in battle state 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        frames(130);  // a kind dropped again within a second is only counted
        c.setUp();
        host.log.clear();
        feed(c.bytes);
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_EQ(host.log[0].rfind(c.line, 0), 0u) << host.log[0];
    }
    EXPECT_FALSE(host.has("disrupted:0"));
    EXPECT_FALSE(race.isOver());
    // After the end: a second rematch request, a wait, a disrupt item.
    feed(le({6}));
    for (int n = 0; n < kDGBattleWinningCount; ++n) {
        ASSERT_TRUE(race.ownFind()) << n;
        feed(le({14}));
        frames(3);
    }
    ASSERT_TRUE(race.isOver());
    feed(le({10}));
    EXPECT_TRUE(race.opponentAskedRematch());
    frames(130);
    host.log.clear();
    host.events.clear();
    for (auto bytes : {le({10}), le({5}), le({13, 1}), le({6})}) feed(bytes);
    ASSERT_EQ(host.log.size(), 4u);
    EXPECT_EQ(host.log[0], "battle: ignored: a second rematch request");
    for (size_t i = 1; i < host.log.size(); ++i) EXPECT_NE(host.log[i].find("in battle state 11"), std::string::npos);
    EXPECT_FALSE(host.has("screen:held"));
    EXPECT_FALSE(host.has("disrupted:1"));
}

TEST_F(BattleRaceScript, ATrailingPlayerSendsOneDisruptItemAPicture) {
    toPlayAsPlayer1();
    // The opponent takes pictures; from 3 behind an item may go, once a picture.
    for (int n = 1; n <= 4; ++n) {
        feed(le({7}));
        frames(3);
        ASSERT_EQ(race.opponentCount(), n);
        ASSERT_TRUE(race.inPlay() && !race.pictureTaken());
        EXPECT_EQ(race.mayDisrupt(), n >= kDGBattleDisruptGap) << n;
        if (n < kDGBattleDisruptGap) {
            EXPECT_FALSE(race.sendDisrupt(0));
        }
    }
    EXPECT_FALSE(race.sendDisrupt(3));
    EXPECT_FALSE(race.sendDisrupt(-1));
    EXPECT_TRUE(race.sendDisrupt(2));
    EXPECT_EQ(host.sent.back(), 13);
    EXPECT_FALSE(race.sendDisrupt(1));  // one a picture
    EXPECT_TRUE(race.disruptUsed());
    feed(le({7}));
    frames(3);
    EXPECT_FALSE(race.disruptUsed());  // the next picture offers again
    EXPECT_TRUE(race.sendDisrupt(1));
    EXPECT_EQ(host.count(13), 2);
    // This side trails: an item sent to it breaks the sender's own rules.
    feed(le({13, 1}));
    EXPECT_FALSE(host.has("disrupted:1"));
    EXPECT_TRUE(host.logged("battle: ignored: disrupt while this side does not lead by 3 (it leads by -5)"));
    EXPECT_FALSE(race.isOver());
}

// The receiver checks the sender's rules too: an item comes to a side
// leading by three pictures or more, one a picture.
TEST_F(BattleRaceScript, ADisruptItemIsTakenOnlyByALeaderOfThreeAndOnceAPicture) {
    toPlayAsPlayer1();
    struct Step {
        int lead;            // this side's finds before the item (the opponent has none)
        int items;           // items the opponent sends on that picture
        int taken;           // of which this side takes
    };
    const Step steps[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {4, 1, 1}, {5, 2, 1}};
    for (const Step& st : steps) {
        SCOPED_TRACE("lead " + std::to_string(st.lead));
        frames(130);  // a kind dropped again within a second is only counted
        while (race.ownCount() < st.lead) {
            ASSERT_TRUE(race.ownFind());
            feed(le({14}));
            frames(3);
        }
        ASSERT_TRUE(race.inPlay() && !race.pictureTaken());
        host.events.clear();
        for (int i = 0; i < st.items; ++i) feed(le({13, i % kDGBattleDisruptKinds}));
        const auto took = std::count_if(host.events.begin(), host.events.end(),
                                        [](const std::string& e) { return e.rfind("disrupted:", 0) == 0; });
        EXPECT_EQ(took, st.taken);
        EXPECT_EQ(race.disruptTaken(), st.taken > 0);
    }
    EXPECT_TRUE(host.logged("battle: ignored: disrupt while this side does not lead by 3 (it leads by 2)"));
    EXPECT_TRUE(host.logged("battle: ignored: a second disrupt on one picture (another runs or has run)"));
    EXPECT_FALSE(race.isOver());
}

// A peer that pauses and plays on faster than anyone presses pause breaks
// the rules: the battle closes at the fifth pause within a second, and what
// follows of the storm is dropped without a line.
TEST_F(BattleRaceScript, APauseStormClosesTheBattle) {
    toPlayAsPlayer2();
    int dialogs = 0;
    for (int i = 0; i < 70000 && !race.isOver(); ++i) {
        feed(le({5}));
        feed(le({6}));
    }
    for (const std::string& e : host.events) dialogs += e.rfind("dialog:", 0) == 0;
    EXPECT_LE(dialogs, kDGBattlePauseBurst);
    expectClosed("the opponent paused 5 times within 1 s");
    const size_t lines = host.log.size();
    for (int i = 0; i < 70000; ++i) {
        feed(le({5}));
        feed(le({6}));
    }
    frames(120);
    EXPECT_EQ(host.log.size(), lines);
}

// Pausing as often as a player can press pause, and no faster, is fine.
TEST_F(BattleRaceScript, PausesAtAPlayersPaceAreTaken) {
    toPlayAsPlayer2();
    for (int i = 0; i < 20; ++i) {
        feed(le({5}));
        EXPECT_TRUE(race.opponentPaused()) << i;
        frames(10);
        feed(le({6}));
        frames(10);
    }
    EXPECT_FALSE(race.isOver());
    EXPECT_EQ(race.state(), kDGBattleStatePlaying);
}

}  // namespace
