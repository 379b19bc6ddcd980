/*
 * Runs the race's presence rules, which track who is present, who is paused and who has left, as a
 * state machine driven by a table. The state is four small enums: phase, own window, opponent and
 * the opponent's count of this side. Each rule in kRules matches one event against bitmasks of
 * those values. apply finds the single matching rule, moves to its next values, starts the clock
 * of any state just entered, and reports the message to send and whether the battle has just
 * ended. tick advances three clocks and feeds them back through apply as events, and screen maps
 * the current state to what the stage shows.
 */
#include "DGBattlePresence.h"

#include <algorithm>
#include <cmath>

namespace {

using Ph = DGPresencePhase;
using Own = DGPresenceOwn;
using Opp = DGPresenceOpponent;
using Count = DGPresenceTheirCount;
using Ev = DGPresenceEvent;
using Send = DGPresenceSend;
using Words = DGPresenceWords;

// One bit per enum value. Every presence enum has at most eight values, so a uint8_t mask can hold
// any set of them.
constexpr uint8_t bit(Ph p) { return static_cast<uint8_t>(1u << static_cast<unsigned>(p)); }
constexpr uint8_t bit(Own o) { return static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
constexpr uint8_t bit(Opp o) { return static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
constexpr uint8_t bit(Count c) { return static_cast<uint8_t>(1u << static_cast<unsigned>(c)); }
// ORs the bits of every argument, so any(Ph::Result, Ph::Rematch) is 0b11000, a mask matching
// either phase.
template <class... T>
constexpr uint8_t any(T... v) { return static_cast<uint8_t>((bit(v) | ...)); }

constexpr uint8_t kAllPhases = any(Ph::Starting, Ph::Play, Ph::Switch, Ph::Result, Ph::Rematch);
constexpr uint8_t kBeforeEnd = any(Ph::Starting, Ph::Play, Ph::Switch);
constexpr uint8_t kDecided = any(Ph::Result, Ph::Rematch);
constexpr uint8_t kPresent = any(Own::Here, Own::MenuOpening, Own::Menu, Own::Away, Own::AwayTogether);  // not left
constexpr uint8_t kAsked = any(Own::MenuOpening, Own::Menu, Own::Away, Own::AwayTogether);  // its wait stands
constexpr uint8_t kMenu = any(Own::MenuOpening, Own::Menu);
// Six own states, bits 0 to 5, so 0x3f matches any of them.
constexpr uint8_t kAnyOwn = 0x3f;
constexpr uint8_t kLive = any(Opp::Playing, Opp::PausedFresh, Opp::Paused);  // not lost
// Four opponent states, bits 0 to 3.
constexpr uint8_t kAnyOpp = 0x0f;
constexpr uint8_t kOppPaused = any(Opp::PausedFresh, Opp::Paused);
// Three count states, bits 0 to 2.
constexpr uint8_t kAnyCount = 0x07;
constexpr uint8_t kNotRanOut = any(Count::None, Count::Running);

// A next-value field of -1 leaves that part of the state as it is: apply only assigns fields that
// are 0 or above.
constexpr int8_t keep = -1;
// The opponent's count: `start` begins one unless one runs or has run out;
// `stop` ends one running, and leaves one that ran out as it is (the close
// it means may still be on its way).
constexpr int8_t start = kDGPresenceCountStart;
constexpr int8_t stop = kDGPresenceCountStop;
// Stores an enum value in a rule's signed next-value field, where -1 and the count's start and
// stop codes mean something else.
constexpr int8_t to(Ph p) { return static_cast<int8_t>(p); }
constexpr int8_t to(Own o) { return static_cast<int8_t>(o); }
constexpr int8_t to(Opp o) { return static_cast<int8_t>(o); }
constexpr int8_t to(Count c) { return static_cast<int8_t>(c); }

using R = DGPresenceRule;

// The table. At most one entry matches any state and event (a test checks
// it): an event no entry names changes nothing.
constexpr std::array kRules{
    // ---- this side's window goes away
    R{Ev::FocusLost, bit(Ph::Result), bit(Own::Here), kLive, kAnyCount, keep, to(Own::Left), keep, keep, Send::Close,
      Words::None, "on the result screen: the battle (and its rematch) closes; the result stays"},
    R{Ev::FocusLost, bit(Ph::Rematch), bit(Own::Here), kLive, kAnyCount, keep, to(Own::Left), keep, keep, Send::Close,
      Words::EndedWhileAway, "waiting for the rematch it asked: this side leaves the battle"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::Menu), kLive, kAnyCount, keep, to(Own::Left), keep, keep, Send::Close,
      Words::EndedWhileAway, "from its own pause menu, seen: this side leaves the battle"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::MenuOpening), bit(Opp::Playing), kAnyCount, keep, to(Own::Away), keep, keep,
      Send::None, Words::None, "its pause menu not yet seen: away again, its wait standing"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::MenuOpening), kOppPaused, kAnyCount, keep, to(Own::AwayTogether), keep,
      keep, Send::None, Words::None, "its pause menu not yet seen, the opponent paused too: both are away"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::PausedFresh), kAnyCount, keep, to(Own::AwayTogether), keep,
      keep, Send::Wait, Words::None,
      "the opponent's wait came less than a count ago: both went away together, both wait"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::Paused), kAnyCount, keep, to(Own::Left), keep, keep,
      Send::Close, Words::EndedWhileAway, "held past one count of the opponent's wait: this side leaves the battle"},
    R{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::Playing), kAnyCount, keep, to(Own::Away), keep, start,
      Send::Wait, Words::None, "away alone: the opponent is asked to wait, and counts"},
    // ---- this side's window comes back
    R{Ev::FocusBack, bit(Ph::Play), bit(Own::Away), bit(Opp::Playing), kAnyCount, keep, to(Own::MenuOpening), keep,
      keep, Send::None, Words::None, "back alone to an open picture: the pause menu, whose Continue tells the opponent"},
    R{Ev::FocusBack, any(Ph::Starting, Ph::Switch), bit(Own::Away), bit(Opp::Playing), kAnyCount, keep,
      to(Own::Here), keep, stop, Send::Continue, Words::None,
      "back alone with no picture open: play goes on and the opponent is told"},
    R{Ev::FocusBack, kBeforeEnd, bit(Own::AwayTogether), kLive, kAnyCount, keep, to(Own::Here), keep, stop,
      Send::Continue, Words::None,
      "back from a joint absence: the opponent is told, whether or not it is back itself"},
    R{Ev::FocusBack, bit(Ph::Result), any(Own::Away, Own::AwayTogether), kAnyOpp, kAnyCount, keep, to(Own::Here),
      keep, keep, Send::None, Words::None, "back after the end: nobody waits for a continue"},
    // ---- the pause menu (or the posting panel)
    R{Ev::PausePressed, kBeforeEnd, bit(Own::Here), bit(Opp::Playing), kAnyCount, keep, to(Own::MenuOpening), keep,
      start, Send::Wait, Words::None, "the pause menu: the opponent is asked to wait, and counts"},
    R{Ev::MenuShown, kBeforeEnd, bit(Own::MenuOpening), kLive, kAnyCount, keep, to(Own::Menu), keep, keep,
      Send::None, Words::None, "the pause menu has faded in: the player has seen it"},
    R{Ev::ContinuePressed, kBeforeEnd, kMenu, kLive, kAnyCount, keep, to(Own::Here), keep, stop, Send::Continue,
      Words::None, "Continue: the opponent is told; held behind the dialog while it is paused itself"},
    R{Ev::BackPressed, kAllPhases, kPresent, kLive, kAnyCount, keep, to(Own::Left), keep, keep, Send::Close,
      Words::None, "Back: this player leaves the battle by choice"},
    // ---- the opponent
    R{Ev::OpponentPaused, kBeforeEnd, bit(Own::Away), bit(Opp::Playing), kAnyCount, keep, to(Own::AwayTogether),
      to(Opp::PausedFresh), stop, Send::None, Words::None,
      "its wait while this side is away: both are away together; it counts nothing of ours"},
    R{Ev::OpponentPaused, kBeforeEnd, any(Own::Here, Own::MenuOpening, Own::Menu, Own::AwayTogether),
      bit(Opp::Playing), kAnyCount, keep, keep, to(Opp::PausedFresh), stop, Send::None, Words::None,
      "its wait: held behind the counting dialog (not while the pause menu is up); it counts nothing of ours"},
    R{Ev::OpponentContinued, kBeforeEnd, kAsked, kOppPaused, kAnyCount, keep, keep, to(Opp::Playing), start,
      Send::None, Words::None, "its continue while this side's wait stands: it plays, and counts this side's wait"},
    R{Ev::OpponentContinued, kBeforeEnd, bit(Own::Here), kOppPaused, kAnyCount, keep, keep, to(Opp::Playing), keep,
      Send::None, Words::None, "its continue: both play"},
    R{Ev::OpponentPlayed, kAllPhases, bit(Own::Here), kLive, bit(Count::RanOut), keep, keep, keep, to(Count::None),
      Send::None, Words::None, "it plays on after this side's continue: it never counted this side out"},
    R{Ev::OpponentLost, kBeforeEnd, kPresent, kLive, bit(Count::RanOut), keep, keep, to(Opp::Lost), keep, Send::Close,
      Words::EndedWhileAway, "its count of this side's absence ran out: the battle ended while this side was away"},
    R{Ev::OpponentLost, kBeforeEnd, kPresent, kLive, kNotRanOut, keep, keep, to(Opp::Lost), keep, Send::Close,
      Words::OpponentLeft, "the battle ends on the opponent's side: it left"},
    R{Ev::OpponentLost, bit(Ph::Result), kPresent, kLive, kAnyCount, keep, keep, to(Opp::Lost), keep, Send::Close,
      Words::None, "after the end: the opponent's close only takes the rematch away; the result stays"},
    R{Ev::OpponentLost, bit(Ph::Rematch), kPresent, kLive, kAnyCount, keep, keep, to(Opp::Lost), keep, Send::Close,
      Words::OpponentLeft, "waiting for the rematch: the opponent left"},
    // ---- the counts
    R{Ev::CountStep, kBeforeEnd, kPresent, bit(Opp::PausedFresh), kAnyCount, keep, keep, to(Opp::Paused), keep,
      Send::None, Words::None, "one count of the opponent's wait has passed"},
    R{Ev::CountEnd, kBeforeEnd, bit(Own::Here), kOppPaused, kAnyCount, keep, keep, to(Opp::Lost), keep, Send::Close,
      Words::OpponentLeft, "the opponent stayed away past its count: it is lost"},
    R{Ev::TheirCountEnd, kBeforeEnd, kAsked, kLive, bit(Count::Running), keep, keep, keep, to(Count::RanOut),
      Send::None, Words::None, "this side's wait has lasted the opponent's whole count: it closes the battle"},
    // ---- the phase
    R{Ev::PlayOpened, any(Ph::Starting, Ph::Switch), kAnyOwn, kAnyOpp, kAnyCount, to(Ph::Play), keep, keep, keep,
      Send::None, Words::None, "a picture's play opened"},
    R{Ev::Find, bit(Ph::Play), kAnyOwn, kAnyOpp, kAnyCount, to(Ph::Switch), keep, keep, keep, Send::None, Words::None,
      "a picture was won: the switch"},
    R{Ev::Ended, kBeforeEnd, kMenu, kLive, kAnyCount, to(Ph::Result), to(Own::Here), to(Opp::Playing),
      to(Count::None), Send::None, Words::None, "the end takes the pause menu and every wait away"},
    R{Ev::Ended, kBeforeEnd, any(Own::Here, Own::Away, Own::AwayTogether), kLive, kAnyCount, to(Ph::Result), keep,
      to(Opp::Playing), to(Count::None), Send::None, Words::None, "the end takes every wait away"},
    R{Ev::RematchAsked, bit(Ph::Result), bit(Own::Here), kLive, kAnyCount, to(Ph::Rematch), keep, keep, keep,
      Send::None, Words::None, "Play on the result: this side waits for the opponent's"},
};

// The enum's value used as a bit position for testing a rule's masks.
template <class E>
unsigned idx(E e) { return static_cast<unsigned>(e); }

// For example, sixty steps of 1/60 added in float can land just below 1.0; the slack lets that
// frame still count as a whole second.
constexpr float kClockSlack = 1e-4f;  // float clocks stepped by 1/60 s reach a whole count a hair early or late

}  // namespace

// A read-only view of the whole table for code outside this file.
const std::span<const DGPresenceRule> kDGPresenceRules{kRules};

// Scans the rules in order and returns the index of the first match, or -1. A rule matches when
// its event is equal and the current value's bit is set in all four masks. For example, in Play
// (value 1), bit(Ph::Play) is 0b10, and shifting it right by 1 leaves 1.
int DGBattlePresence::match(DGPresenceEvent event) const {
    for (size_t i = 0; i < rules_.size(); ++i) {
        const DGPresenceRule& r = rules_[i];
        if (r.event == event && (r.phases >> idx(phase_) & 1u) && (r.owns >> idx(own_) & 1u) &&
            (r.opponents >> idx(opponent_) & 1u) && (r.counts >> idx(count_) & 1u))
            return static_cast<int>(i);
    }
    return -1;
}

// With no matching rule, the default Outcome is returned and nothing changes. Values from before
// the change are captured first, because the clock resets and the `ended` flag compare each of
// them with the new state.
DGBattlePresence::Outcome DGBattlePresence::apply(DGPresenceEvent event) {
    Outcome out;
    const int i = match(event);
    if (i < 0) return out;
    const DGPresenceRule& r = rules_[static_cast<size_t>(i)];
    const bool wasOver = over(), wasHeld = holdCounting();
    const Opp opponentBefore = opponent_;
    const Count countBefore = count_;
    if (r.nextPhase >= 0) phase_ = static_cast<Ph>(r.nextPhase);
    if (r.nextOwn >= 0) own_ = static_cast<Own>(r.nextOwn);
    if (r.nextOpponent >= 0) opponent_ = static_cast<Opp>(r.nextOpponent);
    // start only moves None to Running. A count that is already running keeps its age, and one
    // that has run out stays run out.
    if (r.nextCount == kDGPresenceCountStart && count_ == Count::None) count_ = Count::Running;
    // stop only ends a running count. RanOut survives, because the close it stands for may still
    // be on its way.
    if (r.nextCount == kDGPresenceCountStop && count_ == Count::Running) count_ = Count::None;
    // An explicit next count, such as Ended's None, overrides whatever start or stop did.
    if (r.nextCount >= 0) count_ = static_cast<Count>(r.nextCount);
    // Each clock starts as its state begins.
    if (opponent_ == Opp::PausedFresh && opponentBefore != Opp::PausedFresh) opponentPauseAge_ = 0;
    if (holdCounting() && !wasHeld) holdAge_ = holdUnjudged_ = 0;
    if (count_ == Count::Running && countBefore != Count::Running) theirCountAge_ = 0;
    out.applied = true;
    out.rule = i;
    out.send = r.send;
    // True only on the transition into over(), so the ending words are recorded once, from the
    // rule that ended the battle.
    out.ended = !wasOver && over();
    if (out.ended) words_ = r.words;
    return out;
}

// Fills up to three slots, in a fixed order: [0] the opponent's count of this side, [1] one step
// of the opponent's wait, [2] the end of the hold. A slot whose event did not fire stays a default
// Outcome.
std::array<DGBattlePresence::Outcome, 3> DGBattlePresence::tick(float seconds, bool judge) {
    std::array<Outcome, 3> out{};
    // The whole wait. For example, 10 counts of 1 second is 10 seconds.
    const float wholeWait = static_cast<float>(timing_.counts) * timing_.countStep;
    if (count_ == Count::Running) {
        theirCountAge_ += seconds;
        if (theirCountAge_ + kClockSlack >= wholeWait) out[0] = apply(Ev::TheirCountEnd);
    }
    // This age only grows while windowHere() holds, so time spent away does not advance the
    // opponent's first count step.
    if (opponent_ == Opp::PausedFresh && windowHere()) {
        opponentPauseAge_ += seconds;
        if (opponentPauseAge_ + kClockSlack >= timing_.countStep) out[1] = apply(Ev::CountStep);
    }
    // For example, three unjudged frames of 1/60 second followed by a judged one add 4/60 to
    // holdAge_ in one go, after the messages that were waiting have been read.
    if (holdCounting()) {
        // Time not judged (the opponent's messages waited unread) counts
        // from the next frame that is: what waited is read first.
        holdUnjudged_ += seconds;
        if (judge) {
            holdAge_ += holdUnjudged_;
            holdUnjudged_ = 0;
            if (holdAge_ + kClockSlack >= wholeWait) out[2] = apply(Ev::CountEnd);
        }
    }
    return out;
}

// For example, with counts 10, a step of 1 second and holdAge_ 2.5, floor(2.5001) is 2, so 8
// counts are left. The result never goes below 0, and while no hold is running it is the full
// count.
int32_t DGBattlePresence::holdCountLeft() const {
    if (!holdCounting()) return timing_.counts;
    const auto counted = static_cast<int32_t>(std::floor((holdAge_ + kClockSlack) / timing_.countStep));
    return std::max(0, timing_.counts - counted);
}

// The ending check comes first, so once over() holds, every own state shows Over. Before the end,
// a joint absence, or being here while the opponent is paused, shows the held dialog. After the
// end, the same states show Away or Play instead.
DGBattleScreen DGBattlePresence::screen() const {
    if (over()) return DGBattleScreen::Over;
    const bool decided = phase_ == Ph::Result || phase_ == Ph::Rematch;
    switch (own_) {
        case Own::MenuOpening:
        case Own::Menu: return DGBattleScreen::Menu;
        case Own::Away: return DGBattleScreen::Away;
        case Own::AwayTogether: return decided ? DGBattleScreen::Away : DGBattleScreen::Held;
        case Own::Here: return opponentPaused() && !decided ? DGBattleScreen::Held : DGBattleScreen::Play;
        // Left shows Over; it reaches the return after the switch.
        case Own::Left: break;
    }
    return DGBattleScreen::Over;
}

// Back to the start of a battle with nobody paused, no count running, no ending words and every
// clock at zero.
void DGBattlePresence::restart() {
    phase_ = Ph::Starting;
    own_ = Own::Here;
    opponent_ = Opp::Playing;
    count_ = Count::None;
    words_ = Words::None;
    opponentPauseAge_ = holdAge_ = holdUnjudged_ = theirCountAge_ = 0;
}

// Log names, indexed by the enum's value. Each list must follow its enum's order; the event list's
// length is also checked against kDGPresenceEventCount.
const char* DGBattlePresence::name(DGPresenceEvent e) {
    static constexpr const char* kNames[] = {
        "focus lost",      "focus back",     "pause pressed", "menu shown",       "Continue",
        "Back",            "opponent's wait", "opponent's continue", "opponent played", "opponent lost",
        "count step",      "count end",      "their count end", "play opened",     "find",
        "ended",           "rematch asked"};
    static_assert(std::size(kNames) == kDGPresenceEventCount);
    return kNames[idx(e)];
}
const char* DGBattlePresence::name(DGPresenceOwn o) {
    static constexpr const char* kNames[] = {"here", "menu opening", "menu", "away", "away together", "left"};
    return kNames[idx(o)];
}
const char* DGBattlePresence::name(DGPresenceOpponent o) {
    static constexpr const char* kNames[] = {"playing", "paused (fresh)", "paused", "lost"};
    return kNames[idx(o)];
}
const char* DGBattlePresence::name(DGPresencePhase p) {
    static constexpr const char* kNames[] = {"starting", "play", "switch", "result", "rematch"};
    return kNames[idx(p)];
}
const char* DGBattlePresence::name(DGPresenceTheirCount c) {
    static constexpr const char* kNames[] = {"not counting", "counting", "ran out"};
    return kNames[idx(c)];
}
