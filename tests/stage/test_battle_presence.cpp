// The race's presence table, checked over every interleaving: two presence
// units linked through the real message codec and judge, a stepped clock
// (a count of the waiting dialog at a time, no wall time), every sequence of
// events of both players up to a depth, from each phase of the race. After
// each step the world must hold:
//  (a) once both players are back, neither is in its pause menu and no
//      message is in flight, both play;
//  (b) the battle ends lost only where a player stayed away past the other's
//      count, left after the dialog had counted once or from its own pause
//      menu, or pressed Back;
//  (c) a side never plays while the other waits for its continue, never
//      waits for a continue nothing will send, and never plays while the
//      other is away or in its pause menu once it could know it;
//  (d) the words each side reads are true: the side whose own absence or
//      leaving ended the battle reads "The battle ended while you were
//      away.", a side that stayed reads that its opponent left;
//  (e) no screen is left that takes no input: a player whose window is
//      back plays, has its pause menu, or waits behind a dialog that counts
//      a real wait and ends the battle when it runs out; the pause button
//      opens the pause menu, its Continue leaves it;
//  (f) a player back alone finds its pause menu over a picture, and plays
//      on at once with no picture up;
//  (g) on the result screen a window that goes away closes the battle;
//  (h) a window that goes away while held by the other's wait goes away
//      with it before the dialog has counted once, and leaves the battle
//      after.
// Every entry of the table, taken out, breaks one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DGBattleMessage.h"
#include "DGBattlePresence.h"

namespace {

using Ph = DGPresencePhase;
using Own = DGPresenceOwn;
using Opp = DGPresenceOpponent;
using Ev = DGPresenceEvent;

bool reallyPausedOwn(Own o) { return o == Own::Menu || o == Own::Away || o == Own::AwayTogether; }

// A message on the wire: its bytes through the codec, and (for a close)
// whether the ending it tells of was one the rules allow.
struct Wire {
    int32_t type;
    bool justified;
    bool operator<(const Wire& o) const { return std::tie(type, justified) < std::tie(o.type, o.justified); }
    bool operator==(const Wire& o) const { return type == o.type && justified == o.justified; }
};

struct Side {
    DGBattlePresence unit;
    bool windowHere = true;
    Ph phase = Ph::Starting;  // the race's phase as the world knows it
    bool ended = false;       // the battle ended on a pause or an absence on this side
    bool closeSent = false;   // its close went (once, as the race sends it)
    int countsSinceWait = 0;  // counts of the dialog since the other's wait arrived (2: more)
    bool endJustified = true;
    // The words this side must read, or either of the two alerts.
    std::optional<DGPresenceWords> expectedWords;

    auto key() const {
        return std::tuple(static_cast<int>(unit.phase()), static_cast<int>(unit.own()),
                          static_cast<int>(unit.opponent()), static_cast<int>(unit.words()), windowHere,
                          static_cast<int>(phase), ended, closeSent, countsSinceWait, endJustified,
                          expectedWords ? static_cast<int>(*expectedWords) : -1);
    }
};

struct World {
    std::array<Side, 2> side;
    std::array<std::vector<Wire>, 2> wire;  // wire[i]: from side i to the other, in order
    std::string fault;                      // the first rule of the world broken

    explicit World(std::span<const DGPresenceRule> rules) : side{Side{DGBattlePresence(rules)}, Side{DGBattlePresence(rules)}} {}

    auto key() const { return std::tuple(side[0].key(), side[1].key(), wire[0], wire[1]); }

    // The other side's eventual view of side i once what is on the wire from i has arrived.
    bool eventuallyThoughtPaused(int i) const {
        const Side& o = side[1 - i];
        bool paused = o.unit.opponentPaused();
        if (o.unit.over()) return false;
        for (const Wire& w : wire[i]) {
            if (w.type == 5) paused = true;
            if (w.type == 6) paused = false;
            if (w.type == 11) return false;
        }
        return paused;
    }
    bool closeOnWire(int i) const {
        for (const Wire& w : wire[i])
            if (w.type == 11) return true;
        return false;
    }
    // Side i is away or in its pause menu in truth.
    bool reallyPaused(int i) const { return !side[i].windowHere || reallyPausedOwn(side[i].unit.own()); }
    bool continueOnWire(int i) const {
        for (const Wire& w : wire[i])
            if (w.type == 6) return true;
        return false;
    }
    bool plays(int i) const {
        const Side& s = side[i];
        return s.windowHere && !s.unit.over() && s.phase != Ph::Result && s.unit.playing();
    }

    void fail(const std::string& what) {
        if (fault.empty()) fault = what;
    }

    // Sends what an entry says, through the codec.
    void carry(int i, DGBattlePresence::Outcome out, bool justified = true) {
        DGBattleMessageType type;
        switch (out.send) {
            case DGPresenceSend::None: return;
            case DGPresenceSend::Wait: type = DGBattleMessageType::WaitForPlayer; break;
            case DGPresenceSend::Continue: type = DGBattleMessageType::ContinueToPlayer; break;
            case DGPresenceSend::Close: type = DGBattleMessageType::CloseCurrentBattle; break;
        }
        // One close a battle.
        if (type == DGBattleMessageType::CloseCurrentBattle && std::exchange(side[i].closeSent, true)) return;
        const std::vector<uint8_t> bytes = DGBattleMessage::plain(type).encode();
        DGBattleMessage decoded;
        std::string reason;
        if (!DGBattleMessage::decode(bytes.data(), bytes.size(), decoded, reason)) {
            fail("the codec refused its own message: " + reason);
            return;
        }
        wire[i].push_back({static_cast<int32_t>(decoded.type), justified});
    }

    // An ending on side i: was it one the rules allow, and what must it read.
    void noteEnd(int i, Ev event, Own ownBefore, bool closeJustified) {
        Side& s = side[i];
        if (s.ended) return;
        s.ended = true;
        const int other = 1 - i;
        switch (event) {
            case Ev::BackPressed:
                s.endJustified = true;
                s.expectedWords = DGPresenceWords::None;
                break;
            case Ev::FocusLost:
                if (s.phase == Ph::Result) {
                    s.endJustified = true;
                    s.expectedWords = DGPresenceWords::None;
                } else if (ownBefore == Own::Menu) {
                    s.endJustified = true;  // left from its own pause menu
                    s.expectedWords = DGPresenceWords::EndedWhileAway;
                } else {
                    // Left after the other's dialog had counted once: so only
                    // if the other really was away (or its continue on its way).
                    s.endJustified = reallyPaused(other) || continueOnWire(other) || side[other].ended;
                    s.expectedWords = DGPresenceWords::EndedWhileAway;
                }
                break;
            case Ev::CountEnd:
                // The other stayed away past the count (or left meanwhile).
                s.endJustified = reallyPaused(other) || continueOnWire(other) || side[other].ended;
                s.expectedWords = DGPresenceWords::OpponentLeft;
                break;
            case Ev::OpponentLost:
                s.endJustified = closeJustified;
                // A side that played or waited on reads that the other left;
                // one away or paused may read either (the close says no more).
                if (!reallyPausedOwn(ownBefore)) s.expectedWords = DGPresenceWords::OpponentLeft;
                else if (side[other].ended && side[other].expectedWords == DGPresenceWords::OpponentLeft)
                    s.expectedWords = DGPresenceWords::EndedWhileAway;  // its absence ended it
                break;
            default: s.endJustified = false; break;
        }
    }

    void apply(int i, Ev event, bool closeJustified = true) {
        Side& s = side[i];
        const Own before = s.unit.own();
        const DGBattlePresence::Outcome out = s.unit.apply(event);
        if (out.ended) noteEnd(i, event, before, closeJustified);
        carry(i, out, s.endJustified);
    }

    // Delivers the first message on the wire from side i, through the judge.
    void deliver(int from) {
        const Wire w = wire[from].front();
        wire[from].erase(wire[from].begin());
        const int to = 1 - from;
        Side& s = side[to];
        if (w.type == 7 || w.type == 8) {
            if (s.unit.over()) return;
            if (w.type == 7 && s.phase == Ph::Play) {
                s.phase = Ph::Switch;
                s.unit.apply(Ev::Find);
            }
            if (w.type == 8 && s.phase != Ph::Result) {
                s.phase = Ph::Result;
                s.unit.apply(Ev::Ended);
            }
            return;
        }
        DGBattleFacts facts;
        facts.pausedHere = s.unit.pausedHere();
        facts.opponentPaused = s.unit.opponentPaused();
        facts.playState = kDGBattleStatePlaying;
        facts.state = s.unit.over() || s.phase == Ph::Result ? kDGBattleStateOver
                      : facts.pausedHere                   ? kDGBattleStatePaused
                      : facts.opponentPaused               ? kDGBattleStateOpponentPaused
                                                           : kDGBattleStatePlaying;
        const std::vector<uint8_t> bytes = DGBattleMessage::plain(static_cast<DGBattleMessageType>(w.type)).encode();
        DGBattleMessage m;
        std::string reason;
        if (!DGBattleMessage::decode(bytes.data(), bytes.size(), m, reason)) return fail("codec: " + reason);
        if (dgJudgeBattleMessage(m, facts, reason) != DGBattleVerdict::Accept) return;
        if (m.type == DGBattleMessageType::WaitForPlayer) s.countsSinceWait = 0;
        apply(to, m.type == DGBattleMessageType::WaitForPlayer       ? Ev::OpponentPaused
                  : m.type == DGBattleMessageType::ContinueToPlayer ? Ev::OpponentContinued
                                                                    : Ev::OpponentLost,
              w.justified);
    }

    // The world's rules after a step.
    void check() {
        for (int i = 0; i < 2 && fault.empty(); ++i) {
            const Side& s = side[i];
            const int o = 1 - i;
            const std::string who = i == 0 ? "A" : "B";
            if (s.ended && !s.endJustified) fail("(b) " + who + "'s battle ended lost with nobody away past a count");
            if (s.unit.over() && !s.ended) fail("(b) " + who + " ended without an entry that ends");
            if (s.ended && s.expectedWords && s.unit.words() != *s.expectedWords)
                fail("(d) " + who + " reads the wrong words");
            if (side[o].unit.over() && !closeOnWire(o) && !s.unit.over())
                fail("(c) " + who + " goes on after the other's close arrived");
            const bool live = !s.unit.over() && s.phase != Ph::Result && !side[o].unit.over() &&
                              side[o].phase != Ph::Result && !closeOnWire(o);
            if (live) {
                if (plays(i) && eventuallyThoughtPaused(i))
                    fail("(c) " + who + " plays while the other waits for its continue");
                if (s.windowHere && s.unit.own() == Own::Here && s.unit.opponentPaused() && !reallyPaused(o)) {
                    // Waits for the other's continue: the other is not away,
                    // and nothing on the wire will release it.
                    bool released = false;
                    for (const Wire& w : wire[o]) released = released || w.type == 6 || w.type == 11;
                    if (!released) fail("(c) " + who + " waits for a continue nothing will send");
                }
                if (plays(i) && reallyPaused(o)) {
                    // Known once the other's wait has arrived.
                    bool told = s.unit.opponentPaused();
                    for (const Wire& w : wire[o]) told = told || w.type == 5;
                    if (!told) fail("(c) " + who + " plays while the other is away, untold");
                }
            }
            if (!s.unit.over() && s.phase != Ph::Result) {
                const DGBattleScreen screen = s.unit.screen();
                if (s.windowHere && screen == DGBattleScreen::Away)
                    fail("(e) " + who + " is back to a stage that takes nothing");
                if (s.windowHere && screen == DGBattleScreen::Held && !s.unit.opponentPaused())
                    fail("(e) " + who + " is held behind a dialog for nobody");
                if (!s.windowHere && (screen == DGBattleScreen::Play || screen == DGBattleScreen::Menu))
                    fail("(c) " + who + " is away and its race does not know it");
            }
            if (s.phase == Ph::Result && s.windowHere && s.unit.screen() == DGBattleScreen::Menu)
                fail("(e) " + who + " keeps a pause menu after the end");
        }
        // (a)
        if (fault.empty() && wire[0].empty() && wire[1].empty() && side[0].windowHere && side[1].windowHere) {
            bool quiet = true;
            for (const Side& s : side)
                quiet = quiet && !s.unit.over() && s.phase != Ph::Result && s.unit.own() != Own::Menu;
            if (quiet && !(side[0].unit.playing() && side[1].unit.playing()))
                fail("(a) both are back and nothing is on the wire, yet one does not play");
        }
    }
};

// The events of the world: each side's, and the clock's.
enum class Step : uint8_t {
    FocusLost, FocusBack, Pause, Continue, Back, Deliver, PlayOpened, Find, PictureReady, Win,
};
constexpr int kSideSteps = 10;

struct Checker {
    std::span<const DGPresenceRule> rules;
    int depth = 8;
    int shallowest = 8;  // below the depth: deepen from here
    std::string firstFault;
    std::string faultTrace;
    std::map<std::pair<decltype(std::declval<World>().key()), int>, uint64_t> seen;
    std::vector<std::string> trace;

    // Runs step `k` (side steps for A, then for B, then the two clock
    // steps); false when it is not possible now.
    bool run(World& w, int k) {
        if (k == 2 * kSideSteps) {
            // One count of the dialog passes for every side whose window is here.
            for (int i = 0; i < 2; ++i)
                if (w.side[i].windowHere) {
                    w.side[i].countsSinceWait = std::min(2, w.side[i].countsSinceWait + 1);
                    const Own before = w.side[i].unit.own();
                    const auto out = w.side[i].unit.tick(kDGBattleCountStep);
                    if (out.ended) w.noteEnd(i, Ev::CountStep, before, true);
                    w.carry(i, out);
                }
            trace.push_back("a count passes");
            return true;
        }
        if (k == 2 * kSideSteps + 1) {
            // A whole count runs out: every dialog held here ends.
            bool any = false;
            for (int i = 0; i < 2; ++i)
                if (w.side[i].windowHere && !w.side[i].unit.over() &&
                    w.side[i].unit.screen() == DGBattleScreen::Held) {
                    w.side[i].countsSinceWait = 2;
                    w.side[i].unit.tick(kDGBattleCountStep);
                    w.apply(i, Ev::CountEnd);
                    if (!w.side[i].unit.over()) w.fail("(e) the dialog ran out and the stage stays behind it");
                    any = true;
                }
            if (any) trace.push_back("the dialog's count runs out");
            return any;
        }
        const int i = k / kSideSteps;
        Side& s = w.side[i];
        const std::string who = i == 0 ? "A " : "B ";
        switch (static_cast<Step>(k % kSideSteps)) {
            case Step::FocusLost: {
                if (!s.windowHere) return false;
                s.windowHere = false;
                const bool held = s.phase != Ph::Result && !s.unit.over() && s.unit.own() == Own::Here &&
                                  s.unit.opponentPaused();
                w.apply(i, Ev::FocusLost);
                // (h)
                if (held && s.countsSinceWait == 0 && s.unit.own() != Own::AwayTogether)
                    w.fail("(h) away within the other's first count, yet not away with it");
                if (held && s.countsSinceWait > 0 && s.unit.own() != Own::Left)
                    w.fail("(h) away once held past a count, yet still in the battle");
                // (g)
                if (s.phase == Ph::Result && !w.side[1 - i].unit.over() && !s.unit.over())
                    w.fail("(g) a window away on the result screen left the battle open");
                trace.push_back(who + "focus lost");
                return true;
            }
            case Step::FocusBack: {
                if (s.windowHere) return false;
                const Own before = s.unit.own();
                const size_t sent = w.wire[i].size();
                s.windowHere = true;
                w.apply(i, Ev::FocusBack);
                // (f)
                if (before == Own::Away && !s.unit.over()) {
                    const bool continued = w.wire[i].size() > sent && w.wire[i].back().type == 6;
                    if (s.phase == Ph::Play && s.unit.screen() != DGBattleScreen::Menu)
                        w.fail("(f) back alone to a picture without the pause menu");
                    if ((s.phase == Ph::Starting || s.phase == Ph::Switch) &&
                        (s.unit.screen() == DGBattleScreen::Menu || !continued))
                        w.fail("(f) back alone with no picture up and not playing on");
                }
                trace.push_back(who + "focus back");
                return true;
            }
            case Step::Pause:
                if (!s.windowHere || s.phase != Ph::Play || s.unit.screen() != DGBattleScreen::Play) return false;
                w.apply(i, Ev::PausePressed);
                if (s.unit.screen() != DGBattleScreen::Menu) w.fail("(e) the pause button opens no pause menu");
                trace.push_back(who + "pause");
                return true;
            case Step::Continue:
                if (!s.windowHere || s.unit.screen() != DGBattleScreen::Menu) return false;
                w.apply(i, Ev::ContinuePressed);
                if (s.unit.screen() == DGBattleScreen::Menu) w.fail("(e) Continue leaves the pause menu up");
                trace.push_back(who + "Continue");
                return true;
            case Step::Back:
                if (!s.windowHere || s.unit.screen() != DGBattleScreen::Menu) return false;
                w.apply(i, Ev::BackPressed);
                if (!s.unit.over() || !w.closeOnWire(i)) w.fail("(b) Back leaves the battle open");
                trace.push_back(who + "Back");
                return true;
            case Step::Deliver:
                if (w.wire[1 - i].empty()) return false;
                trace.push_back(who + "reads " + std::to_string(w.wire[1 - i].front().type));
                w.deliver(1 - i);
                return true;
            case Step::PlayOpened:
                if (!s.windowHere || s.phase != Ph::Starting || !w.plays(i)) return false;
                s.phase = Ph::Play;
                s.unit.apply(Ev::PlayOpened);
                trace.push_back(who + "play opens");
                return true;
            case Step::Find:
            case Step::Win: {
                if (s.phase != Ph::Play || !w.plays(i)) return false;
                const bool win = static_cast<Step>(k % kSideSteps) == Step::Win;
                s.phase = win ? Ph::Result : Ph::Switch;
                s.unit.apply(Ev::Find);
                if (win) s.unit.apply(Ev::Ended);
                w.wire[i].push_back({win ? 8 : 7, true});
                trace.push_back(who + (win ? "wins" : "finds"));
                return true;
            }
            case Step::PictureReady:
                if (s.phase != Ph::Switch) return false;
                s.phase = Ph::Play;
                s.unit.apply(Ev::PictureReady);
                trace.push_back(who + "next picture ready");
                return true;
        }
        return false;
    }

    // The sequences of up to `left` more events from `w` (each checked).
    uint64_t walk(const World& w, int left) {
        auto memo = std::pair(w.key(), left);
        if (auto it = seen.find(memo); it != seen.end()) return it->second;
        uint64_t sequences = 1;
        if (left > 0 && firstFault.empty()) {
            for (int k = 0; k < 2 * kSideSteps + 2 && firstFault.empty(); ++k) {
                World next = w;
                const size_t mark = trace.size();
                if (!run(next, k)) {
                    trace.resize(mark);
                    continue;
                }
                next.check();
                if (!next.fault.empty()) {
                    firstFault = next.fault;
                    for (const std::string& t : trace) faultTrace += t + "; ";
                    return sequences;
                }
                sequences += walk(next, left - 1);
                trace.resize(mark);
            }
        }
        seen.emplace(memo, sequences);
        return sequences;
    }

    // From each phase of the race, both present and playing.
    uint64_t walkEveryPhase() {
        uint64_t total = 0;
        for (Ph start : {Ph::Starting, Ph::Play, Ph::Switch, Ph::Result}) {
            World w(rules);
            for (Side& s : w.side) {
                s.phase = start;
                if (start != Ph::Starting) s.unit.apply(Ev::PlayOpened);
                if (start == Ph::Switch) s.unit.apply(Ev::Find);
                if (start == Ph::Result) s.unit.apply(Ev::Ended);
            }
            // Deepening one event at a time: a fault is found on its shortest sequence.
            for (int d = shallowest; d <= depth && firstFault.empty(); ++d) {
                trace = {std::string("from ") + DGBattlePresence::name(start)};
                seen.clear();
                const uint64_t n = walk(w, d);
                if (d == depth) total += n;
            }
            if (!firstFault.empty()) break;
        }
        return total;
    }
};

TEST(BattlePresence, AtMostOneEntryTakesAnyStateAndEvent) {
    for (int e = 0; e < kDGPresenceEventCount; ++e)
        for (int ph = 0; ph < 4; ++ph)
            for (int own = 0; own < 5; ++own)
                for (int opp = 0; opp < 4; ++opp) {
                    int matches = 0;
                    for (const DGPresenceRule& r : kDGPresenceRules)
                        matches += static_cast<int>(r.event) == e && (r.phases >> ph & 1) && (r.owns >> own & 1) &&
                                   (r.opponents >> opp & 1);
                    ASSERT_LE(matches, 1) << DGBattlePresence::name(static_cast<Ev>(e)) << " in "
                                          << DGBattlePresence::name(static_cast<Ph>(ph)) << ", "
                                          << DGBattlePresence::name(static_cast<Own>(own)) << ", "
                                          << DGBattlePresence::name(static_cast<Opp>(opp));
                }
}

TEST(BattlePresence, EveryInterleavingOfBothPlayersKeepsTheRace) {
    Checker checker{kDGPresenceRules};
    checker.depth = checker.shallowest = 10;
    const uint64_t sequences = checker.walkEveryPhase();
    EXPECT_TRUE(checker.firstFault.empty()) << checker.firstFault << "\n  after: " << checker.faultTrace;
    std::printf("presence: %llu sequences of up to %d events checked from each of 4 phases\n",
                static_cast<unsigned long long>(sequences), checker.depth);
    EXPECT_GT(sequences, 1000000u);
}

TEST(BattlePresence, EveryEntryTakenOutBreaksTheRace) {
    for (size_t r = 0; r < kDGPresenceRules.size(); ++r) {
        std::vector<DGPresenceRule> without(kDGPresenceRules.begin(), kDGPresenceRules.end());
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(r));
        Checker checker{without};
        checker.shallowest = 1;
        checker.walkEveryPhase();
        EXPECT_FALSE(checker.firstFault.empty()) << "without entry " << r << " (" << kDGPresenceRules[r].why
                                                 << ") every interleaving still holds";
        std::printf("without entry %zu (%s): %s\n    after: %s\n", r, kDGPresenceRules[r].why,
                    checker.firstFault.c_str(), checker.faultTrace.c_str());
    }
}

// The words are checked too: the entry of a focus loss after the count read
// "your opponent has left" once; so written, the walk finds it.
TEST(BattlePresence, WrongWordsForTheSideThatLeftAreFound) {
    std::vector<DGPresenceRule> wrong(kDGPresenceRules.begin(), kDGPresenceRules.end());
    int changed = 0;
    for (DGPresenceRule& r : wrong)
        if (r.event == Ev::FocusLost && r.nextOwn == static_cast<int8_t>(Own::Left) &&
            r.words == DGPresenceWords::EndedWhileAway && r.owns == (1u << static_cast<unsigned>(Own::Here))) {
            r.words = DGPresenceWords::OpponentLeft;
            ++changed;
        }
    ASSERT_EQ(changed, 1);
    Checker checker{wrong};
    checker.shallowest = 1;
    checker.walkEveryPhase();
    EXPECT_EQ(checker.firstFault.rfind("(d)", 0), 0u) << checker.firstFault;
}

// The fault of two windows away together whose opponent came back first: the
// 6 this side owes still goes when it is back, in play and after a find.
TEST(BattlePresence, BackFromAJointAbsenceAfterTheOpponentsReturnStillSendsItsContinue) {
    for (Ph phase : {Ph::Play, Ph::Switch}) {
        SCOPED_TRACE(DGBattlePresence::name(phase));
        DGBattlePresence p;
        p.apply(Ev::PlayOpened);
        if (phase == Ph::Switch) p.apply(Ev::Find);
        EXPECT_TRUE(p.apply(Ev::OpponentPaused).applied);
        EXPECT_EQ(p.apply(Ev::FocusLost).send, DGPresenceSend::Wait);
        EXPECT_EQ(p.own(), Own::AwayTogether);
        EXPECT_TRUE(p.apply(Ev::OpponentContinued).applied);
        const auto back = p.apply(Ev::FocusBack);
        EXPECT_EQ(back.send, DGPresenceSend::Continue);
        EXPECT_EQ(p.screen(), DGBattleScreen::Play);
    }
}

}  // namespace
