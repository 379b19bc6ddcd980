// The race's presence table, checked over every interleaving: two presence
// units linked through the real message codec and judge, a world clock
// stepped a moment (0.4 s, also while messages are on their way: a message
// may take moments) or a while (4 s, with nothing on the wire), every
// sequence of events of both players up to a depth, from each phase of the
// race. The stage's part is a step of its own: the pause menu fading in.
// After each step the world must hold what the design says, stated here in
// its own terms and figures (a count of the dialog is 1.3 s, a wait's dialog
// 13 s):
//  (a) once both players are back, out of their pause menus, with nothing
//      in flight, both play (or the battle is decided);
//  (b) the battle ends lost only where a player stayed away past the
//      other's whole count, left from a pause menu it had seen or after the
//      other's wait had counted once, went away after the end, or pressed
//      Back;
//  (c) a side never plays while the other waits for its continue, never
//      waits for a continue nothing will send, and never plays while the
//      other is away or in its pause menu once it could know it;
//  (d) the words each side reads follow who ended the battle: the side
//      whose absence ran out the other's count, or who left, reads "The
//      battle ended while you were away."; the side whose opponent left
//      reads that it left; after the end nobody reads an alert, but for a
//      side waiting for the rematch it asked. A side tells the other's
//      count of its absence by its own clock (from its wait or the other's
//      continue, to its own continue, until the other is seen playing): where
//      messages took their time the two may differ, and either holds;
//  (e) no screen is left that takes no input: a player whose window is
//      back plays, has its pause menu, or waits behind a dialog that counts
//      a real wait; the pause button opens the pause menu, its Continue
//      leaves it;
//  (f) a player back alone finds its pause menu over an open picture, and
//      plays on at once with no picture open;
//  (g) once the battle is decided a window that goes away closes it;
//  (h) a window that goes away within 1.3 s of the other's wait goes away
//      with it; one held longer leaves the battle;
//  (i) held behind the other's wait, the dialog ends the battle when the
//      window has been here 13 s of it, not before;
//  (j) a pause menu counts from when the player has seen it: away from a
//      menu not yet faded in, a window is away again; from one seen, it
//      leaves.
// Every entry of the table taken out, and the counts' figures changed,
// break one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
using Words = DGPresenceWords;

// The design's figures, apart from the unit's.
constexpr int kCountTenths = 13;       // a count of the dialog: 1.3 s
constexpr int kWaitTenths = 130;       // a wait's whole dialog: 13 s
constexpr int kMoment = 4, kWhile = 40;  // the world's clock steps, in tenths of a second

bool asked(Own o) { return o == Own::MenuOpening || o == Own::Menu || o == Own::Away || o == Own::AwayTogether; }
bool decided(Ph p) { return p == Ph::Result || p == Ph::Rematch; }

// A message on the wire; a close says whether it came of the sender's count
// of the receiver's absence running out.
struct Wire {
    int32_t type;
    bool countedOut = false;
    bool justified = true;
    bool operator<(const Wire& o) const {
        return std::tie(type, countedOut, justified) < std::tie(o.type, o.countedOut, o.justified);
    }
    bool operator==(const Wire& o) const {
        return type == o.type && countedOut == o.countedOut && justified == o.justified;
    }
};

struct Side {
    DGBattlePresence unit;
    bool windowHere = true;
    Ph phase = Ph::Starting;  // the race's phase as the world knows it
    bool ended = false;       // the battle ended on a pause or an absence on this side
    bool closeSent = false;   // its close went (once, as the race sends it)
    bool menuSeen = false;    // its pause menu has faded in since it was asked for
    int pauseAge = 0;         // tenths since the other's wait arrived, the window here (capped)
    int heldFor = 0;          // tenths held behind the other's wait, the window here (capped)
    // Its own clock of the other's count of its wait, from what it sent and read.
    bool waitStands = false;        // it sent 5 and not yet 6
    bool knowsOtherPaused = false;  // the last of the other's 5 and 6 it read is a 5
    bool countRunning = false;
    int countAge = 0;               // tenths (capped)
    bool countRanOut = false;
    bool endJustified = true;
    std::optional<Words> expectedWords, alsoWords;  // the words it must read (either, where messages took time)

    auto key() const {
        const auto c = unit.clocks();
        return std::tuple(static_cast<int>(unit.phase()), static_cast<int>(unit.own()),
                          static_cast<int>(unit.opponent()), static_cast<int>(unit.theirCount()),
                          static_cast<int>(unit.words()), std::lround(c[0] * 10), std::lround(c[1] * 10),
                          std::lround(c[2] * 10), windowHere, static_cast<int>(phase), ended, closeSent, menuSeen,
                          pauseAge, heldFor, waitStands, knowsOtherPaused, countRunning, countAge, countRanOut,
                          endJustified, expectedWords ? static_cast<int>(*expectedWords) : -1,
                          alsoWords ? static_cast<int>(*alsoWords) : -1);
    }
};

struct World {
    std::array<Side, 2> side;
    std::array<std::vector<Wire>, 2> wire;  // wire[i]: from side i to the other, in order
    std::string fault;                      // the first rule of the world broken

    World(std::span<const DGPresenceRule> rules, DGPresenceTiming timing)
        : side{Side{DGBattlePresence(rules, timing)}, Side{DGBattlePresence(rules, timing)}} {}

    auto key() const { return std::tuple(side[0].key(), side[1].key(), wire[0], wire[1]); }

    bool quiet() const { return wire[0].empty() && wire[1].empty(); }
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
    bool onWire(int i, int32_t type) const {
        for (const Wire& w : wire[i])
            if (w.type == type) return true;
        return false;
    }
    // Side i is away or has asked to be waited for, in truth.
    bool reallyPaused(int i) const { return !side[i].windowHere || asked(side[i].unit.own()); }
    bool plays(int i) const {
        const Side& s = side[i];
        return s.windowHere && !s.unit.over() && !decided(s.phase) && s.unit.playing();
    }

    void fail(const std::string& what) {
        if (fault.empty()) fault = what;
    }

    // Sends what an entry says, through the codec.
    void carry(int i, DGBattlePresence::Outcome out, bool countedOut = false) {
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
        wire[i].push_back({static_cast<int32_t>(decoded.type), countedOut, side[i].endJustified});
        Side& s = side[i];
        if (type == DGBattleMessageType::WaitForPlayer) {
            s.waitStands = true;
            if (!s.knowsOtherPaused) s.countRunning = true, s.countAge = 0;
        }
        if (type == DGBattleMessageType::ContinueToPlayer) s.waitStands = s.countRunning = false;
    }

    // An ending on side i: was it one the design allows, and what must it read.
    void noteEnd(int i, Ev event, const Side& before, const Wire* close) {
        Side& s = side[i];
        if (s.ended) return;
        s.ended = true;
        const int other = 1 - i;
        s.endJustified = false;
        switch (event) {
            case Ev::BackPressed:
                s.endJustified = true;
                s.expectedWords = Words::None;
                break;
            case Ev::FocusLost:
                if (before.phase == Ph::Result) {
                    s.endJustified = true;
                    s.expectedWords = Words::None;
                } else if (before.phase == Ph::Rematch) {
                    s.endJustified = true;
                    s.expectedWords = Words::EndedWhileAway;
                } else if (before.unit.own() == Own::Menu || before.unit.own() == Own::MenuOpening) {
                    // Left from its own pause menu: only one the player had seen.
                    s.endJustified = before.menuSeen;
                    s.expectedWords = Words::EndedWhileAway;
                } else {
                    // Left once held past a count of the other's wait.
                    s.endJustified = before.pauseAge >= kCountTenths &&
                                     (reallyPaused(other) || onWire(other, 6) || side[other].ended);
                    s.expectedWords = Words::EndedWhileAway;
                }
                break;
            case Ev::CountEnd:
                // The other stayed away 13 s of this side's hold (or left meanwhile).
                s.endJustified = before.heldFor >= kWaitTenths &&
                                 (reallyPaused(other) || onWire(other, 6) || side[other].ended);
                if (before.heldFor < kWaitTenths) fail("(i) the dialog ended the battle before 13 s of the hold");
                s.expectedWords = Words::OpponentLeft;
                break;
            case Ev::OpponentLost:
                s.endJustified = close && close->justified;
                if (decided(before.phase))
                    s.expectedWords = before.phase == Ph::Rematch ? Words::OpponentLeft : Words::None;
                else {
                    s.expectedWords = close && close->countedOut ? Words::EndedWhileAway : Words::OpponentLeft;
                    s.alsoWords = before.countRanOut ? Words::EndedWhileAway : Words::OpponentLeft;
                }
                break;
            default: break;
        }
    }

    // Side i is held behind the other's wait, its window here.
    static bool held(const Side& s) {
        return s.windowHere && !s.unit.over() && s.unit.own() == Own::Here && s.unit.opponentPaused();
    }

    void apply(int i, Ev event, const Wire* close = nullptr) {
        const Side before = side[i];
        const DGBattlePresence::Outcome out = side[i].unit.apply(event);
        if (!held(before) && held(side[i])) side[i].heldFor = 0;
        if (out.ended) noteEnd(i, event, before, close);
        carry(i, out, event == Ev::CountEnd);
    }

    // Delivers the first message on the wire from side i, through the judge.
    void deliver(int from) {
        const Wire w = wire[from].front();
        wire[from].erase(wire[from].begin());
        const int to = 1 - from;
        Side& s = side[to];
        if (w.type == 7 || w.type == 8) {
            // Seen playing after this side's continue: it never counted this side out.
            if (w.type == 7 && !s.waitStands) s.countRanOut = false;
            if (s.unit.over()) return;
            if (w.type == 7) s.unit.apply(Ev::OpponentPlayed);
            if (w.type == 7 && s.phase == Ph::Play) {
                s.phase = Ph::Switch;
                s.unit.apply(Ev::Find);
            }
            if (w.type == 8 && !decided(s.phase)) {
                s.phase = Ph::Result;
                s.unit.apply(Ev::Ended);
            }
            return;
        }
        DGBattleFacts facts;
        facts.pausedHere = s.unit.pausedHere();
        facts.opponentPaused = s.unit.opponentPaused();
        facts.opponentWaitTaken = s.unit.takes(Ev::OpponentPaused);
        facts.opponentContinueTaken = s.unit.takes(Ev::OpponentContinued);
        facts.playState = kDGBattleStatePlaying;
        facts.state = s.unit.over() || decided(s.phase) ? kDGBattleStateOver
                      : facts.pausedHere                 ? kDGBattleStatePaused
                      : facts.opponentPaused             ? kDGBattleStateOpponentPaused
                                                         : kDGBattleStatePlaying;
        const std::vector<uint8_t> bytes = DGBattleMessage::plain(static_cast<DGBattleMessageType>(w.type)).encode();
        DGBattleMessage m;
        std::string reason;
        if (!DGBattleMessage::decode(bytes.data(), bytes.size(), m, reason)) return fail("codec: " + reason);
        if (dgJudgeBattleMessage(m, facts, reason) != DGBattleVerdict::Accept) return;
        if (m.type == DGBattleMessageType::WaitForPlayer) {
            s.pauseAge = 0;
            s.knowsOtherPaused = true;
            s.countRunning = false;  // it counts nothing while it is paused itself
        }
        if (m.type == DGBattleMessageType::ContinueToPlayer) {
            s.knowsOtherPaused = false;
            if (s.waitStands) s.countRunning = true, s.countAge = 0;
        }
        apply(to,
              m.type == DGBattleMessageType::WaitForPlayer       ? Ev::OpponentPaused
              : m.type == DGBattleMessageType::ContinueToPlayer ? Ev::OpponentContinued
                                                                : Ev::OpponentLost,
              &w);
    }

    // Time passes for both (nothing on the wire): the world's clocks and the units'.
    void pass(int tenths) {
        for (int i = 0; i < 2 && fault.empty(); ++i) {
            Side& s = side[i];
            const bool wasHeld = held(s);
            if (s.windowHere) s.pauseAge = std::min(s.pauseAge + tenths, 2 * kCountTenths);
            if (wasHeld) s.heldFor = std::min(s.heldFor + tenths, kWaitTenths + kWhile);
            if (s.countRunning) {
                s.countAge = std::min(s.countAge + tenths, kWaitTenths + 1);
                if (s.countAge >= kWaitTenths) s.countRanOut = true;
            }
            const Side before = s;
            const auto outs = s.unit.tick(static_cast<float>(tenths) / 10, true);
            static constexpr Ev kClocks[3] = {Ev::TheirCountEnd, Ev::CountStep, Ev::CountEnd};
            for (size_t k = 0; k < outs.size(); ++k)
                if (outs[k].applied) {
                    if (outs[k].ended) noteEnd(i, kClocks[k], before, nullptr);
                    carry(i, outs[k], kClocks[k] == Ev::CountEnd);
                }
            // (i) the whole wait, held with the window here, ends the battle.
            if (wasHeld && s.heldFor >= kWaitTenths && !s.unit.over())
                fail("(i) held past 13 s of the other's wait, and the dialog has not ended the battle");
        }
    }

    // The world's rules after a step.
    void check() {
        for (int i = 0; i < 2 && fault.empty(); ++i) {
            const Side& s = side[i];
            const int o = 1 - i;
            const std::string who = i == 0 ? "A" : "B";
            if (s.ended && !s.endJustified) fail("(b) " + who + "'s battle ended lost with no reason the design names");
            if (s.unit.over() && !s.ended) fail("(b) " + who + " ended without an entry that ends");
            if (s.ended && s.expectedWords && s.unit.words() != *s.expectedWords &&
                !(s.alsoWords && s.unit.words() == *s.alsoWords))
                fail("(d) " + who + " reads the wrong words");
            if (side[o].unit.over() && !onWire(o, 11) && !s.unit.over())
                fail("(c) " + who + " goes on after the other's close arrived");
            const bool live = !s.unit.over() && !decided(s.phase) && !side[o].unit.over() &&
                              !decided(side[o].phase) && !onWire(o, 11);
            if (live) {
                if (plays(i) && eventuallyThoughtPaused(i))
                    fail("(c) " + who + " plays while the other waits for its continue");
                if (s.windowHere && s.unit.own() == Own::Here && s.unit.opponentPaused() && !reallyPaused(o) &&
                    !onWire(o, 6) && !onWire(o, 11))
                    fail("(c) " + who + " waits for a continue nothing will send");
                if (plays(i) && reallyPaused(o) && !s.unit.opponentPaused() && !onWire(o, 5))
                    fail("(c) " + who + " plays while the other is away, untold");
            }
            if (!s.unit.over() && !decided(s.phase)) {
                const DGBattleScreen screen = s.unit.screen();
                if (s.windowHere && screen == DGBattleScreen::Away)
                    fail("(e) " + who + " is back to a stage that takes nothing");
                if (s.windowHere && screen == DGBattleScreen::Held && !s.unit.holdCounting())
                    fail("(e) " + who + " is held behind a dialog that counts nothing");
                if (s.windowHere && screen == DGBattleScreen::Held && !s.unit.opponentPaused())
                    fail("(e) " + who + " is held behind a dialog for nobody");
                if (!s.windowHere && (screen == DGBattleScreen::Play || screen == DGBattleScreen::Menu))
                    fail("(c) " + who + " is away and its race does not know it");
            }
            if (decided(s.phase) && s.windowHere && s.unit.screen() == DGBattleScreen::Menu)
                fail("(e) " + who + " keeps a pause menu after the end");
        }
        // (a)
        if (fault.empty() && quiet() && side[0].windowHere && side[1].windowHere) {
            bool calm = true;
            for (const Side& s : side)
                calm = calm && !s.unit.over() && !decided(s.phase) && s.unit.own() != Own::Menu &&
                       s.unit.own() != Own::MenuOpening;
            if (calm && !(side[0].unit.playing() && side[1].unit.playing()))
                fail("(a) both are back and nothing is on the wire, yet one does not play");
        }
    }
};

// The events of the world: each side's, the stage's and the clock's.
enum class Step : uint8_t {
    FocusLost, FocusBack, Pause, MenuShown, Continue, Back, Deliver, PlayOpened, Find, Win, Rematch,
};
constexpr int kSideSteps = 11;

struct Checker {
    std::span<const DGPresenceRule> rules;
    DGPresenceTiming timing{};
    int depth = 8;
    int shallowest = 8;  // below the depth: deepen from here
    std::string firstFault;
    std::string faultTrace;
    std::map<std::pair<decltype(std::declval<World>().key()), int>, uint64_t> seen;
    std::vector<std::string> trace;

    // Runs step `k` (side steps for A, then for B, then the two clock
    // steps); false when it is not possible now.
    bool run(World& w, int k) {
        if (k >= 2 * kSideSteps) {
            // A moment may pass while messages are on their way; a while only once they arrived.
            if (k > 2 * kSideSteps && !w.quiet()) return false;
            const int tenths = k == 2 * kSideSteps ? kMoment : kWhile;
            w.pass(tenths);
            trace.push_back(k == 2 * kSideSteps ? "a moment passes" : "a while passes");
            return true;
        }
        const int i = k / kSideSteps;
        Side& s = w.side[i];
        const std::string who = i == 0 ? "A " : "B ";
        switch (static_cast<Step>(k % kSideSteps)) {
            case Step::FocusLost: {
                if (!s.windowHere) return false;
                const Side before = s;
                s.windowHere = false;
                const bool held = !decided(s.phase) && !s.unit.over() && s.unit.own() == Own::Here &&
                                  s.unit.opponentPaused();
                w.apply(i, Ev::FocusLost);
                // (h)
                if (held && before.pauseAge < kCountTenths && s.unit.own() != Own::AwayTogether)
                    w.fail("(h) away within 1.3 s of the other's wait, yet not away with it");
                if (held && before.pauseAge >= kCountTenths && s.unit.own() != Own::Left)
                    w.fail("(h) away once held past 1.3 s, yet still in the battle");
                // (j)
                const bool inMenu = !decided(s.phase) && !before.unit.over() &&
                                    (before.unit.own() == Own::MenuOpening || before.unit.own() == Own::Menu);
                if (inMenu && !before.menuSeen && s.unit.over())
                    w.fail("(j) away from a pause menu not yet seen, and the battle left");
                if (inMenu && before.menuSeen && !s.unit.over())
                    w.fail("(j) away from a pause menu seen, yet still in the battle");
                // (g)
                if (decided(s.phase) && !w.side[1 - i].unit.over() && !s.unit.over())
                    w.fail("(g) a window away after the end left the battle open");
                trace.push_back(who + "focus lost");
                return true;
            }
            case Step::FocusBack: {
                if (s.windowHere) return false;
                const Own before = s.unit.own();
                const size_t sent = w.wire[i].size();
                s.windowHere = true;
                w.apply(i, Ev::FocusBack);
                if (s.unit.own() == Own::MenuOpening) s.menuSeen = false;
                // (f)
                if (before == Own::Away && !s.unit.over()) {
                    const bool continued = w.wire[i].size() > sent && w.wire[i].back().type == 6;
                    if (s.phase == Ph::Play && s.unit.screen() != DGBattleScreen::Menu)
                        w.fail("(f) back alone to an open picture without the pause menu");
                    if ((s.phase == Ph::Starting || s.phase == Ph::Switch) &&
                        (s.unit.screen() == DGBattleScreen::Menu || !continued))
                        w.fail("(f) back alone with no picture open and not playing on");
                }
                trace.push_back(who + "focus back");
                return true;
            }
            case Step::Pause:
                if (!s.windowHere || s.phase != Ph::Play || s.unit.screen() != DGBattleScreen::Play) return false;
                w.apply(i, Ev::PausePressed);
                s.menuSeen = false;
                if (s.unit.screen() != DGBattleScreen::Menu) w.fail("(e) the pause button opens no pause menu");
                trace.push_back(who + "pause");
                return true;
            case Step::MenuShown:
                if (!s.windowHere || s.unit.own() != Own::MenuOpening || s.menuSeen) return false;
                s.menuSeen = true;
                w.apply(i, Ev::MenuShown);
                trace.push_back(who + "sees its menu");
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
                if (!s.unit.over() || !w.onWire(i, 11)) w.fail("(b) Back leaves the battle open");
                trace.push_back(who + "Back");
                return true;
            case Step::Deliver:
                if (w.wire[1 - i].empty()) return false;
                trace.push_back(who + "reads " + std::to_string(w.wire[1 - i].front().type));
                w.deliver(1 - i);
                return true;
            case Step::PlayOpened:
                // The first picture after "Go", the next after its slide.
                if (!s.windowHere || (s.phase != Ph::Starting && s.phase != Ph::Switch) || !w.plays(i)) return false;
                s.phase = Ph::Play;
                s.unit.apply(Ev::PlayOpened);
                trace.push_back(who + "play opens");
                return true;
            case Step::Find:
            case Step::Win: {
                if (s.phase != Ph::Play || !w.plays(i) || !s.unit.takesTaps()) return false;
                const bool win = static_cast<Step>(k % kSideSteps) == Step::Win;
                s.phase = win ? Ph::Result : Ph::Switch;
                s.unit.apply(Ev::Find);
                if (win) s.unit.apply(Ev::Ended);
                w.wire[i].push_back({win ? 8 : 7});
                trace.push_back(who + (win ? "wins" : "finds"));
                return true;
            }
            case Step::Rematch:
                if (!s.windowHere || s.phase != Ph::Result || s.unit.over()) return false;
                s.phase = Ph::Rematch;
                s.unit.apply(Ev::RematchAsked);
                trace.push_back(who + "presses Play on the result");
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
            World w(rules, timing);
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
        for (int ph = 0; ph < kDGPresencePhaseCount; ++ph)
            for (int own = 0; own < kDGPresenceOwnCount; ++own)
                for (int opp = 0; opp < kDGPresenceOpponentCount; ++opp)
                    for (int c = 0; c < kDGPresenceTheirCountCount; ++c) {
                        int matches = 0;
                        for (const DGPresenceRule& r : kDGPresenceRules)
                            matches += static_cast<int>(r.event) == e && (r.phases >> ph & 1) && (r.owns >> own & 1) &&
                                       (r.opponents >> opp & 1) && (r.counts >> c & 1);
                        ASSERT_LE(matches, 1) << DGBattlePresence::name(static_cast<Ev>(e)) << " in "
                                              << DGBattlePresence::name(static_cast<Ph>(ph)) << ", "
                                              << DGBattlePresence::name(static_cast<Own>(own)) << ", "
                                              << DGBattlePresence::name(static_cast<Opp>(opp)) << ", "
                                              << DGBattlePresence::name(static_cast<DGPresenceTheirCount>(c));
                    }
}

TEST(BattlePresence, EveryInterleavingOfBothPlayersKeepsTheRace) {
    Checker checker{kDGPresenceRules};
    checker.depth = checker.shallowest = 9;
    const uint64_t sequences = checker.walkEveryPhase();
    EXPECT_TRUE(checker.firstFault.empty()) << checker.firstFault << "\n  after: " << checker.faultTrace;
    std::printf("presence: %llu sequences of up to %d events checked from each of 4 phases\n",
                static_cast<unsigned long long>(sequences), checker.depth);
    EXPECT_GT(sequences, 1000000u);
}

// Each entry taken out breaks the walk, but the one that forgets a count
// that ran out once the opponent plays on: its fault (words read long after)
// lies deeper than the walk goes, and the case after this one shows it.
TEST(BattlePresence, EveryEntryTakenOutBreaksTheRace) {
    for (size_t r = 0; r < kDGPresenceRules.size(); ++r) {
        if (kDGPresenceRules[r].event == Ev::OpponentPlayed) continue;
        std::vector<DGPresenceRule> without(kDGPresenceRules.begin(), kDGPresenceRules.end());
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(r));
        Checker checker{without};
        checker.shallowest = 1;
        checker.depth = 10;
        checker.walkEveryPhase();
        EXPECT_FALSE(checker.firstFault.empty()) << "without entry " << r << " (" << kDGPresenceRules[r].why
                                                 << ") every interleaving still holds";
        std::printf("without entry %zu (%s): %s\n    after: %s\n", r, kDGPresenceRules[r].why,
                    checker.firstFault.c_str(), checker.faultTrace.c_str());
    }
}

// This side's clock says its wait outlasted the opponent's count, but the
// opponent read its continue in time (messages took their time) and plays
// on: a close that comes later is the opponent's leaving. Without the
// entry that forgets the count once the opponent is seen playing, this
// side would read that the battle ended while it was away.
TEST(BattlePresence, ACountThatRanOutIsForgottenOnceTheOpponentPlaysOn) {
    std::vector<DGPresenceRule> without;
    for (const DGPresenceRule& r : kDGPresenceRules)
        if (r.event != Ev::OpponentPlayed) without.push_back(r);
    ASSERT_EQ(without.size() + 1, kDGPresenceRules.size());
    for (bool withEntry : {true, false}) {
        SCOPED_TRACE(withEntry ? "the table" : "without the entry");
        DGBattlePresence p(withEntry ? kDGPresenceRules : std::span<const DGPresenceRule>(without));
        p.apply(Ev::PlayOpened);
        EXPECT_EQ(p.apply(Ev::FocusLost).send, DGPresenceSend::Wait);
        p.tick(13.2f, true);
        EXPECT_EQ(p.theirCount(), DGPresenceTheirCount::RanOut);
        p.apply(Ev::FocusBack);
        EXPECT_EQ(p.apply(Ev::ContinuePressed).send, DGPresenceSend::Continue);
        // Its find: it plays.
        p.apply(Ev::OpponentPlayed);
        p.apply(Ev::Find);
        p.apply(Ev::PlayOpened);
        ASSERT_TRUE(p.apply(Ev::OpponentLost).ended);
        EXPECT_EQ(p.words(), withEntry ? Words::OpponentLeft : Words::EndedWhileAway);
    }
}

// The counts' figures are seen too: a count of the dialog shorter or longer
// than 1.3 s, or a wait's dialog of another number of counts, break it.
TEST(BattlePresence, TheCountsFiguresChangedBreakTheRace) {
    struct Row {
        const char* what;
        DGPresenceTiming timing;
        const char* fault;  // the check that must find it
    };
    const Row rows[] = {
        // (the whole wait kept at 13 s)
        {"a count of 1.0 s", {1.0f, 13}, "(h)"},
        {"a count of 1.625 s", {1.625f, 8}, "(h)"},
        {"a wait of 9 counts", {kDGBattleCountStep, 9}, "(i)"},
        {"a wait of 11 counts", {kDGBattleCountStep, 11}, "(i)"},
    };
    for (const Row& row : rows) {
        Checker checker{kDGPresenceRules, row.timing};
        checker.shallowest = 1;
        checker.depth = 10;
        checker.walkEveryPhase();
        EXPECT_EQ(checker.firstFault.rfind(row.fault, 0), 0u) << row.what << ": " << checker.firstFault;
        std::printf("with %s: %s\n    after: %s\n", row.what, checker.firstFault.c_str(), checker.faultTrace.c_str());
    }
}

// The words are checked too: the entry of a focus loss after the count read
// "your opponent has left" once; so written, the walk finds it.
TEST(BattlePresence, WrongWordsForTheSideThatLeftAreFound) {
    std::vector<DGPresenceRule> wrong(kDGPresenceRules.begin(), kDGPresenceRules.end());
    int changed = 0;
    for (DGPresenceRule& r : wrong)
        if (r.event == Ev::FocusLost && r.nextOwn == static_cast<int8_t>(Own::Left) &&
            r.words == Words::EndedWhileAway && r.owns == (1u << static_cast<unsigned>(Own::Here)) &&
            r.opponents == (1u << static_cast<unsigned>(Opp::Paused))) {
            r.words = Words::OpponentLeft;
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
