#include "DGBattlePresence.h"

#include <array>

namespace {

using Ph = DGPresencePhase;
using Own = DGPresenceOwn;
using Opp = DGPresenceOpponent;
using Ev = DGPresenceEvent;
using Send = DGPresenceSend;
using Words = DGPresenceWords;

constexpr uint8_t bit(Ph p) { return static_cast<uint8_t>(1u << static_cast<unsigned>(p)); }
constexpr uint8_t bit(Own o) { return static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
constexpr uint8_t bit(Opp o) { return static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
template <class... T>
constexpr uint8_t any(T... v) { return static_cast<uint8_t>((bit(v) | ...)); }

constexpr uint8_t kAllPhases = any(Ph::Starting, Ph::Play, Ph::Switch, Ph::Result);
constexpr uint8_t kBeforeEnd = any(Ph::Starting, Ph::Play, Ph::Switch);
constexpr uint8_t kPresent = any(Own::Here, Own::Menu, Own::Away, Own::AwayTogether);  // not left
constexpr uint8_t kAnyOwn = 0x1f;
constexpr uint8_t kLive = any(Opp::Playing, Opp::PausedFresh, Opp::Paused);  // not lost
constexpr uint8_t kAnyOpp = 0x0f;
constexpr uint8_t kOppPaused = any(Opp::PausedFresh, Opp::Paused);

constexpr int8_t keep = -1;
constexpr int8_t to(Ph p) { return static_cast<int8_t>(p); }
constexpr int8_t to(Own o) { return static_cast<int8_t>(o); }
constexpr int8_t to(Opp o) { return static_cast<int8_t>(o); }

// The table. At most one entry matches any state and event (a test checks
// it): an event no entry names changes nothing.
constexpr std::array kRules{
    // ---- this side's window goes away
    DGPresenceRule{Ev::FocusLost, bit(Ph::Result), bit(Own::Here), kLive, keep, to(Own::Left), keep, Send::Close,
                   Words::None, "on the result screen: the battle (and its rematch) closes; the result stays"},
    DGPresenceRule{Ev::FocusLost, kBeforeEnd, bit(Own::Menu), kLive, keep, to(Own::Left), keep, Send::Close,
                   Words::EndedWhileAway, "from its own pause menu: this side leaves the battle"},
    DGPresenceRule{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::PausedFresh), keep, to(Own::AwayTogether),
                   keep, Send::Wait, Words::None,
                   "the opponent's wait came less than a count ago: both went away together, both wait"},
    DGPresenceRule{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::Paused), keep, to(Own::Left), keep,
                   Send::Close, Words::EndedWhileAway,
                   "held past one count of the opponent's wait: this side leaves the battle"},
    DGPresenceRule{Ev::FocusLost, kBeforeEnd, bit(Own::Here), bit(Opp::Playing), keep, to(Own::Away), keep,
                   Send::Wait, Words::None, "away alone: the opponent is asked to wait"},
    // ---- this side's window comes back
    DGPresenceRule{Ev::FocusBack, bit(Ph::Play), bit(Own::Away), bit(Opp::Playing), keep, to(Own::Menu), keep,
                   Send::None, Words::None,
                   "back alone to a picture: the pause menu, whose Continue tells the opponent"},
    DGPresenceRule{Ev::FocusBack, any(Ph::Starting, Ph::Switch), bit(Own::Away), bit(Opp::Playing), keep,
                   to(Own::Here), keep, Send::Continue, Words::None,
                   "back alone with no picture up: play goes on and the opponent is told"},
    DGPresenceRule{Ev::FocusBack, kBeforeEnd, bit(Own::AwayTogether), kLive, keep, to(Own::Here), keep,
                   Send::Continue, Words::None,
                   "back from a joint absence: the opponent is told, whether or not it is back itself"},
    DGPresenceRule{Ev::FocusBack, bit(Ph::Result), any(Own::Away, Own::AwayTogether), kAnyOpp, keep, to(Own::Here),
                   keep, Send::None, Words::None, "back after the end: nobody waits for a continue"},
    // ---- the pause menu (or the posting panel)
    DGPresenceRule{Ev::PausePressed, kBeforeEnd, bit(Own::Here), kLive, keep, to(Own::Menu), keep, Send::Wait,
                   Words::None, "the pause menu: the opponent is asked to wait"},
    DGPresenceRule{Ev::ContinuePressed, kBeforeEnd, bit(Own::Menu), kLive, keep, to(Own::Here), keep,
                   Send::Continue, Words::None,
                   "Continue: the opponent is told; held behind the dialog while it is paused itself"},
    DGPresenceRule{Ev::BackPressed, kAllPhases, kPresent, kLive, keep, to(Own::Left), keep, Send::Close, Words::None,
                   "Back: this player leaves the battle by choice"},
    // ---- the opponent
    DGPresenceRule{Ev::OpponentPaused, kBeforeEnd, bit(Own::Away), bit(Opp::Playing), keep, to(Own::AwayTogether),
                   to(Opp::PausedFresh), Send::None, Words::None,
                   "its wait while this side is away: both are away together"},
    DGPresenceRule{Ev::OpponentPaused, kBeforeEnd, any(Own::Here, Own::Menu, Own::AwayTogether), bit(Opp::Playing),
                   keep, keep, to(Opp::PausedFresh), Send::None, Words::None,
                   "its wait: held behind the counting dialog (not while the pause menu is up)"},
    DGPresenceRule{Ev::OpponentContinued, kBeforeEnd, kPresent, kOppPaused, keep, keep, to(Opp::Playing), Send::None,
                   Words::None, "its continue: it plays; this side owes its own continue still if it is away"},
    DGPresenceRule{Ev::OpponentLost, kAllPhases, any(Own::Menu, Own::Away, Own::AwayTogether), kLive, keep, keep,
                   to(Opp::Lost), Send::Close, Words::EndedWhileAway,
                   "the battle ends while this side is paused or away: so it reads"},
    DGPresenceRule{Ev::OpponentLost, kAllPhases, bit(Own::Here), kLive, keep, keep, to(Opp::Lost), Send::Close,
                   Words::OpponentLeft, "the battle ends while this side plays or waits: the opponent left"},
    // ---- the counting dialog
    DGPresenceRule{Ev::CountStep, kBeforeEnd, kPresent, bit(Opp::PausedFresh), keep, keep, to(Opp::Paused),
                   Send::None, Words::None, "one count of the opponent's wait has passed"},
    DGPresenceRule{Ev::CountEnd, kBeforeEnd, bit(Own::Here), kOppPaused, keep, keep, to(Opp::Lost), Send::Close,
                   Words::OpponentLeft, "the opponent stayed away past its count: it is lost"},
    // ---- the phase
    DGPresenceRule{Ev::PlayOpened, bit(Ph::Starting), kAnyOwn, kAnyOpp, to(Ph::Play), keep, keep, Send::None,
                   Words::None, "the first picture's play opened"},
    DGPresenceRule{Ev::Find, bit(Ph::Play), kAnyOwn, kAnyOpp, to(Ph::Switch), keep, keep, Send::None, Words::None,
                   "a picture was won: the switch"},
    DGPresenceRule{Ev::PictureReady, bit(Ph::Switch), kAnyOwn, kAnyOpp, to(Ph::Play), keep, keep, Send::None,
                   Words::None, "the next picture is ready"},
    DGPresenceRule{Ev::Ended, kBeforeEnd, bit(Own::Menu), kLive, to(Ph::Result), to(Own::Here), to(Opp::Playing),
                   Send::None, Words::None, "the end takes the pause menu and every wait away"},
    DGPresenceRule{Ev::Ended, kBeforeEnd, any(Own::Here, Own::Away, Own::AwayTogether), kLive, to(Ph::Result), keep,
                   to(Opp::Playing), Send::None, Words::None, "the end takes every wait away"},
};

template <class E>
unsigned idx(E e) { return static_cast<unsigned>(e); }

}  // namespace

const std::span<const DGPresenceRule> kDGPresenceRules{kRules};

DGBattlePresence::Outcome DGBattlePresence::apply(DGPresenceEvent event) {
    Outcome out;
    for (size_t i = 0; i < rules_.size(); ++i) {
        const DGPresenceRule& r = rules_[i];
        if (r.event != event || !(r.phases >> idx(phase_) & 1u) || !(r.owns >> idx(own_) & 1u) ||
            !(r.opponents >> idx(opponent_) & 1u))
            continue;
        const bool wasOver = over();
        const Opp before = opponent_;
        if (r.nextPhase >= 0) phase_ = static_cast<Ph>(r.nextPhase);
        if (r.nextOwn >= 0) own_ = static_cast<Own>(r.nextOwn);
        if (r.nextOpponent >= 0) opponent_ = static_cast<Opp>(r.nextOpponent);
        if (opponent_ == Opp::PausedFresh && before != Opp::PausedFresh) opponentPauseAge_ = 0;
        out.applied = true;
        out.rule = static_cast<int>(i);
        out.send = r.send;
        out.ended = !wasOver && over();
        if (out.ended) words_ = r.words;
        return out;
    }
    return out;
}

DGBattlePresence::Outcome DGBattlePresence::tick(float seconds) {
    if (opponent_ != Opp::PausedFresh) return {};
    opponentPauseAge_ += seconds;
    // Float clocks stepped by 1/60 s reach a whole count a hair early or late.
    if (opponentPauseAge_ + 1e-4f < kDGBattleCountStep) return {};
    return apply(Ev::CountStep);
}

DGBattleScreen DGBattlePresence::screen() const {
    if (over()) return DGBattleScreen::Over;
    switch (own_) {
        case Own::Menu: return DGBattleScreen::Menu;
        case Own::Away: return DGBattleScreen::Away;
        case Own::AwayTogether: return phase_ == Ph::Result ? DGBattleScreen::Away : DGBattleScreen::Held;
        case Own::Here: return opponentPaused() ? DGBattleScreen::Held : DGBattleScreen::Play;
        case Own::Left: break;
    }
    return DGBattleScreen::Over;
}

void DGBattlePresence::restart() {
    phase_ = Ph::Starting;
    own_ = Own::Here;
    opponent_ = Opp::Playing;
    words_ = Words::None;
    opponentPauseAge_ = 0;
}

const char* DGBattlePresence::name(DGPresenceEvent e) {
    static constexpr const char* kNames[] = {"focus lost",   "focus back",      "pause pressed", "Continue",
                                             "Back",         "opponent's wait", "opponent's continue",
                                             "opponent lost", "count step",     "count end",     "play opened",
                                             "find",         "picture ready",   "ended"};
    return kNames[idx(e)];
}
const char* DGBattlePresence::name(DGPresenceOwn o) {
    static constexpr const char* kNames[] = {"here", "menu", "away", "away together", "left"};
    return kNames[idx(o)];
}
const char* DGBattlePresence::name(DGPresenceOpponent o) {
    static constexpr const char* kNames[] = {"playing", "paused (fresh)", "paused", "lost"};
    return kNames[idx(o)];
}
const char* DGBattlePresence::name(DGPresencePhase p) {
    static constexpr const char* kNames[] = {"starting", "play", "switch", "result"};
    return kNames[idx(p)];
}
