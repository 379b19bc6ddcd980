// Who is there in a race, as one table: each side's presence (playing, in
// its own pause menu, its window away, held by the other's pause), what it
// owes the other (its "wait for me", its "continue", its "close"), the
// counting dialog, the opponent's count of this side's wait and the phase of
// the race. Every event that changes presence (focus lost and back, the
// pause button, the pause menu seen, its Continue and Back, the opponent's
// wait, continue, play and close, the counts, a picture opening, a find, the
// end, a rematch asked) looks up its one entry of kDGPresenceRules; the
// entry gives the next state, the message this side sends, and so what the
// stage shows (screen()) and which words its alert reads. The unit keeps
// the clocks the entries count by. No engine objects: the race holds one,
// the stage carries out what it answers, and the tests drive two of them
// against each other.
//
// The rules, where they depart from a plain "pause sends 5, back sends 6":
// - A window that goes away alone comes back to its pause menu while a
//   picture is open, and plays on at once (sending 6) before play, during
//   the switch to the next picture and after the end.
// - The pause menu counts from when the player can see it: a window that
//   goes away before its menu has faded in is away again, its wait standing.
//   Away from a menu it has seen, it leaves the battle (11); so does Back.
// - A window that goes away within one count of the opponent's pause (its
//   dialog has not counted yet), or whose opponent pauses while it is away,
//   went away together with it: back, it sends 6 without a pause menu and
//   plays, or waits behind the counting dialog while the opponent is still
//   away. It sends that 6 whether or not the opponent came back meanwhile.
// - A window that goes away once the opponent's pause has counted leaves.
// - Held behind the opponent's wait, the dialog counts 10 counts; when they
//   run out the opponent is lost.
// - Once the battle is decided (the level end and the result screen) a
//   window that goes away closes the battle, and a close from the opponent
//   only takes the rematch away: nobody reads an alert. Waiting for the
//   rematch this side asked, either close ends with the alert.
// - The words follow who ended the battle: the side whose absence ran out
//   the other's count, or who left from its menu or its hold, reads "the
//   battle ended while you were away"; the other reads "your opponent has
//   left"; a player who pressed Back reads nothing. Which of the two a
//   close means is told by this side's own clock of the opponent's count.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Seconds per count of the waiting dialog, and the counts of a wait's dialog
// (the dialog held for the opponent's wait, and the one after an unanswered find).
inline constexpr float kDGBattleCountStep = 1.3f;
inline constexpr int32_t kDGBattleWaitingCount = 10;

// The race's phase as far as presence goes.
enum class DGPresencePhase : uint8_t {
    Starting,  // the handshake, the preparing screen, "Go" and the leaves: no picture open yet
    Play,      // a picture is open for play
    Switch,    // a picture was won: its tip and cheer, the next picture's load and slide
    Result,    // the battle is decided: the level end and the result screen
    Rematch,   // this side pressed Play on the result and waits for the opponent's
};
inline constexpr int kDGPresencePhaseCount = 5;

// This side.
enum class DGPresenceOwn : uint8_t {
    Here,          // playing (or held behind the dialog when the opponent is paused)
    MenuOpening,   // its pause menu (or posting panel) is coming up: it asked the opponent to wait
    Menu,          // its pause menu or posting panel, seen
    Away,          // its window went away alone: it asked the opponent to wait
    AwayTogether,  // its window went away with the opponent's: it asked the opponent to wait
    Left,          // it ended the battle (it told the opponent: 11)
};
inline constexpr int kDGPresenceOwnCount = 6;

// The opponent, as this side knows it.
enum class DGPresenceOpponent : uint8_t {
    Playing,
    PausedFresh,  // its wait came less than one count of the dialog ago
    Paused,       // its wait has been held for one count or more
    Lost,         // the battle ended on its side (its close, the dialog ran out, a broken rule)
};
inline constexpr int kDGPresenceOpponentCount = 4;

// The opponent's count of this side's wait, as this side's clock tells it.
enum class DGPresenceTheirCount : uint8_t {
    None,     // it counts nothing of this side's (nothing asked, or it is paused itself)
    Running,  // this side asked it to wait while it plays: its dialog counts
    RanOut,   // as long as its whole dialog: it closes the battle on this side's absence
};
inline constexpr int kDGPresenceTheirCountCount = 3;

enum class DGPresenceEvent : uint8_t {
    FocusLost,
    FocusBack,
    PausePressed,      // the pause or camera button
    MenuShown,         // the pause menu (or posting panel) has faded in
    ContinuePressed,   // the pause menu's Continue, the posting panel's Back
    BackPressed,       // the pause menu's or the result's Back, the stage leaving
    OpponentPaused,    // its message 5
    OpponentContinued, // its message 6
    OpponentPlayed,    // its find or its answer to this side's find: it plays
    OpponentLost,      // its message 11, the platform's disconnect, a broken rule, a count of another wait run out
    CountStep,         // the opponent's wait is one count of the dialog old
    CountEnd,          // the dialog held for the opponent's wait ran out
    TheirCountEnd,     // this side's wait has lasted the opponent's whole dialog
    PlayOpened,        // a picture's play opened (the first after "Go", each next one after its slide)
    Find,              // either side won the picture in play
    Ended,             // the battle is decided
    RematchAsked,      // this side pressed Play on the result
};
inline constexpr int kDGPresenceEventCount = 17;

// What this side sends with an entry.
enum class DGPresenceSend : uint8_t { None, Wait, Continue, Close };

// The words of the alert when the battle ends on a pause or an absence.
enum class DGPresenceWords : uint8_t {
    None,            // no alert (this player chose to leave, or the result stays)
    OpponentLeft,    // "PlayerDisconnect"
    EndedWhileAway,  // "BattleEndedWhileAway"
};

// What the stage shows.
enum class DGBattleScreen : uint8_t {
    Play,  // its own flow: the preparing screen, "Go", the picture, the switch, the result
    Menu,  // its pause menu
    Held,  // frozen behind the leaves and the counting dialog
    Away,  // its window is away: frozen, nothing new
    Over,  // the battle ended on a pause or an absence: the alert (or nothing)
};

// One entry of the table: the states it applies to (bit masks over the enum
// values) and what it does. A field "keep" (-1) leaves that part as it is;
// the opponent's count may also start (none becomes running) or stop
// (running becomes none), either leaving a count that ran out as it is.
inline constexpr int8_t kDGPresenceCountStart = -2;
inline constexpr int8_t kDGPresenceCountStop = -3;
struct DGPresenceRule {
    DGPresenceEvent event;
    uint8_t phases;     // 1 << DGPresencePhase
    uint8_t owns;       // 1 << DGPresenceOwn
    uint8_t opponents;  // 1 << DGPresenceOpponent
    uint8_t counts;     // 1 << DGPresenceTheirCount
    int8_t nextPhase;   // -1 keep
    int8_t nextOwn;     // -1 keep
    int8_t nextOpponent;
    int8_t nextCount;   // -1 keep, kDGPresenceCountStart, kDGPresenceCountStop
    DGPresenceSend send;
    DGPresenceWords words;  // when the entry ends the battle
    const char* why;
};

extern const std::span<const DGPresenceRule> kDGPresenceRules;

// The figures the unit counts by (the tests that walk the table change them,
// to show the walk would see it).
struct DGPresenceTiming {
    float countStep = kDGBattleCountStep;
    int32_t counts = kDGBattleWaitingCount;
};

class DGBattlePresence {
public:
    explicit DGBattlePresence(std::span<const DGPresenceRule> rules = kDGPresenceRules, DGPresenceTiming timing = {})
        : rules_(rules), timing_(timing) {}

    struct Outcome {
        bool applied = false;  // an entry matched (else nothing changed)
        int rule = -1;         // its index
        DGPresenceSend send = DGPresenceSend::None;
        bool ended = false;    // this entry ended the battle on a pause or an absence
    };
    Outcome apply(DGPresenceEvent event);
    // Whether an entry takes `event` in the present state.
    bool takes(DGPresenceEvent event) const { return match(event) >= 0; }

    // The clocks: `seconds` have passed. The opponent's wait grows a count
    // old (CountStep) while this side's window is here; the dialog held for
    // it counts while this side is held with its window here, and its end
    // (CountEnd) is judged only when `judge` (the race holds a limit while
    // the opponent's messages wait unread); this side's wait lasts the
    // opponent's whole dialog (TheirCountEnd) by the wall clock, its window
    // here or not. The answer: each clock's outcome, in that order.
    std::array<Outcome, 3> tick(float seconds, bool judge);

    DGPresencePhase phase() const { return phase_; }
    DGPresenceOwn own() const { return own_; }
    DGPresenceOpponent opponent() const { return opponent_; }
    DGPresenceTheirCount theirCount() const { return count_; }
    DGPresenceWords words() const { return words_; }
    DGBattleScreen screen() const;

    bool over() const { return own_ == DGPresenceOwn::Left || opponent_ == DGPresenceOpponent::Lost; }
    // This side asked the opponent to wait and has not told it to go on.
    bool pausedHere() const {
        return own_ == DGPresenceOwn::MenuOpening || own_ == DGPresenceOwn::Menu || own_ == DGPresenceOwn::Away ||
               own_ == DGPresenceOwn::AwayTogether;
    }
    bool opponentPaused() const {
        return opponent_ == DGPresenceOpponent::PausedFresh || opponent_ == DGPresenceOpponent::Paused;
    }
    // Nobody waits for anybody: the race's play may go on.
    bool playing() const { return own_ == DGPresenceOwn::Here && opponent_ == DGPresenceOpponent::Playing; }
    // A picture is open and nobody waits: this side's taps may find.
    bool takesTaps() const { return playing() && phase_ == DGPresencePhase::Play; }
    // Held behind the opponent's wait with the window here: the dialog counts.
    bool holdCounting() const { return own_ == DGPresenceOwn::Here && opponentPaused(); }
    // The number the held dialog shows (10 down to 0).
    int32_t holdCountLeft() const;

    const DGPresenceRule& rule(int index) const { return rules_[static_cast<size_t>(index)]; }
    // The clocks' readings (for the tests that walk the table).
    std::array<float, 3> clocks() const { return {opponentPauseAge_, holdAge_, theirCountAge_}; }

    // A new battle between the same two (the rematch): all present, before play.
    void restart();

    static const char* name(DGPresenceEvent e);
    static const char* name(DGPresenceOwn o);
    static const char* name(DGPresenceOpponent o);
    static const char* name(DGPresencePhase p);
    static const char* name(DGPresenceTheirCount c);

private:
    int match(DGPresenceEvent event) const;
    bool windowHere() const {
        return own_ == DGPresenceOwn::Here || own_ == DGPresenceOwn::MenuOpening || own_ == DGPresenceOwn::Menu;
    }

    std::span<const DGPresenceRule> rules_;
    DGPresenceTiming timing_;
    DGPresencePhase phase_ = DGPresencePhase::Starting;
    DGPresenceOwn own_ = DGPresenceOwn::Here;
    DGPresenceOpponent opponent_ = DGPresenceOpponent::Playing;
    DGPresenceTheirCount count_ = DGPresenceTheirCount::None;
    DGPresenceWords words_ = DGPresenceWords::None;
    float opponentPauseAge_ = 0;  // since the opponent's wait came, the window here
    float holdAge_ = 0;           // since the held dialog began counting (judged)
    float holdUnjudged_ = 0;      // time the held dialog has not yet been judged by
    float theirCountAge_ = 0;     // since the opponent began counting this side's wait
};
