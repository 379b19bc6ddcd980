// Who is there in a race, as one table: each side's presence (playing, in
// its own pause menu, its window away, held by the other's pause), what it
// owes the other (its "wait for me", its "continue", its "close"), the
// counting dialog and the phase of the race. Every event that changes
// presence (focus lost and back, the pause menu's Continue and Back, the
// opponent's wait, continue and close, the dialog's count step and its end,
// a find, the next picture ready, the end) looks up its one entry of
// kDGPresenceRules; the entry gives the next state, the message this side
// sends, and so what the stage shows (screen()) and which words its alert
// reads. No engine objects: the race holds one, the stage carries out what
// it answers, and the tests drive two of them against each other.
//
// The rules, where they depart from a plain "pause sends 5, back sends 6":
// - A window that goes away alone comes back to its pause menu while a
//   picture is up (the opponent's dialog keeps counting; Continue sends 6),
//   and plays on at once (sending 6) before play, between pictures and
//   after the end.
// - A window that goes away within one count of the opponent's pause (its
//   dialog has not counted yet), or whose opponent pauses while it is away,
//   went away together with it: back, it sends 6 without a pause menu and
//   plays, or waits behind the counting dialog while the opponent is still
//   away. It sends that 6 whether or not the opponent came back meanwhile.
// - A window that goes away once the opponent's pause has counted, or from
//   its own pause menu, leaves the battle (11); so does Back. On the result
//   screen a window that goes away closes the battle (no rematch).
// - The side whose own absence or leaving ended the battle reads "the
//   battle ended while you were away"; the side that stayed reads "your
//   opponent has left"; a player who pressed Back reads nothing.
#pragma once

#include <cstdint>
#include <span>

// Seconds per count of the waiting dialog.
inline constexpr float kDGBattleCountStep = 1.3f;

// The race's phase as far as presence goes.
enum class DGPresencePhase : uint8_t {
    Starting,  // the handshake, the preparing screen and "Go": no picture in play yet
    Play,      // a picture is up: in play, or the next one ready after a find
    Switch,    // a picture was won and the next is not ready yet
    Result,    // the battle is decided (the result screen)
};

// This side.
enum class DGPresenceOwn : uint8_t {
    Here,          // playing (or held behind the dialog when the opponent is paused)
    Menu,          // its own pause menu or posting panel: it asked the opponent to wait
    Away,          // its window went away alone: it asked the opponent to wait
    AwayTogether,  // its window went away with the opponent's: it asked the opponent to wait
    Left,          // it ended the battle (it told the opponent: 11)
};

// The opponent, as this side knows it.
enum class DGPresenceOpponent : uint8_t {
    Playing,
    PausedFresh,  // its wait came less than one count of the dialog ago
    Paused,       // its wait has been held for one count or more
    Lost,         // the battle ended on its side (its close, the dialog ran out, a broken rule)
};

enum class DGPresenceEvent : uint8_t {
    FocusLost,
    FocusBack,
    PausePressed,      // the pause or camera button
    ContinuePressed,   // the pause menu's Continue, the posting panel's Back
    BackPressed,       // the pause menu's or the result's Back, the stage leaving
    OpponentPaused,    // its message 5
    OpponentContinued, // its message 6
    OpponentLost,      // its message 11, the platform's disconnect, a broken rule, a count of another wait run out
    CountStep,         // the opponent's wait is one count of the dialog old
    CountEnd,          // the dialog held for the opponent's wait ran out
    PlayOpened,        // the first picture's play opened
    Find,              // either side won the picture in play
    PictureReady,      // the next picture is ready
    Ended,             // the battle is decided
};
inline constexpr int kDGPresenceEventCount = 14;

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
// values) and what it does. A field "keep" leaves that part as it is.
struct DGPresenceRule {
    DGPresenceEvent event;
    uint8_t phases;     // 1 << DGPresencePhase
    uint8_t owns;       // 1 << DGPresenceOwn
    uint8_t opponents;  // 1 << DGPresenceOpponent
    int8_t nextPhase;   // -1 keep
    int8_t nextOwn;     // -1 keep
    int8_t nextOpponent;
    DGPresenceSend send;
    DGPresenceWords words;  // when the entry ends the battle
    const char* why;
};

extern const std::span<const DGPresenceRule> kDGPresenceRules;

class DGBattlePresence {
public:
    explicit DGBattlePresence(std::span<const DGPresenceRule> rules = kDGPresenceRules) : rules_(rules) {}

    struct Outcome {
        bool applied = false;  // an entry matched (else nothing changed)
        int rule = -1;         // its index
        DGPresenceSend send = DGPresenceSend::None;
        bool ended = false;    // this entry ended the battle on a pause or an absence
    };
    Outcome apply(DGPresenceEvent event);
    // The clock of the opponent's wait: one count of the dialog after it
    // came, CountStep (the answer is that outcome).
    Outcome tick(float seconds);

    DGPresencePhase phase() const { return phase_; }
    DGPresenceOwn own() const { return own_; }
    DGPresenceOpponent opponent() const { return opponent_; }
    DGPresenceWords words() const { return words_; }
    DGBattleScreen screen() const;

    bool over() const { return own_ == DGPresenceOwn::Left || opponent_ == DGPresenceOpponent::Lost; }
    // This side asked the opponent to wait and has not told it to go on.
    bool pausedHere() const {
        return own_ == DGPresenceOwn::Menu || own_ == DGPresenceOwn::Away || own_ == DGPresenceOwn::AwayTogether;
    }
    bool opponentPaused() const {
        return opponent_ == DGPresenceOpponent::PausedFresh || opponent_ == DGPresenceOpponent::Paused;
    }
    // Nobody waits for anybody: the race's play may go on.
    bool playing() const { return own_ == DGPresenceOwn::Here && opponent_ == DGPresenceOpponent::Playing; }

    const DGPresenceRule& rule(int index) const { return rules_[static_cast<size_t>(index)]; }

    // A new battle between the same two (the rematch): all present, before play.
    void restart();

    static const char* name(DGPresenceEvent e);
    static const char* name(DGPresenceOwn o);
    static const char* name(DGPresenceOpponent o);
    static const char* name(DGPresencePhase p);

private:
    std::span<const DGPresenceRule> rules_;
    DGPresencePhase phase_ = DGPresencePhase::Starting;
    DGPresenceOwn own_ = DGPresenceOwn::Here;
    DGPresenceOpponent opponent_ = DGPresenceOpponent::Playing;
    DGPresenceWords words_ = DGPresenceWords::None;
    float opponentPauseAge_ = 0;
};
