// The race between two stages: who leads, the 30 pictures both play, whose
// find takes each picture, the race to 15 and the ways a battle ends. No
// engine objects: the stage layer is the race's host (it sends, loads and
// shows), and the race is stepped once a frame.
//
// The other copy is outside input. Every message goes through the codec and
// the state rules of DGBattleMessage.h; a malformed message, or one that
// breaks the race (a spot for the wrong picture, a spot that is not one of
// the picture's differences, endless ties, more finds than pictures, pauses
// more often than a player can press pause), closes the battle: the line
// "battle: <reason>" is logged, this side shows the lost-opponent alert and
// tells the other side the battle is closed. A message the current state
// does not expect, a disrupt item against the sender's own rules, and a
// message of a type the race does not use are dropped: the first of each
// kind is logged with its reason and a flood of them as one count a second
// (an unused type once a battle), so a peer cannot flood the log. An
// opponent that goes silent while this side waits for it closes the battle
// after kDGBattleSilenceLimit seconds.
//
// The opponent's "battle over" in play ends the battle as this side's loss
// whatever the counts: these rules keep this copy sound against a broken or
// hostile peer, but cannot stop a modified copy from claiming finds or a win
// it did not make (there is no server to check a find).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "DGBattleMessage.h"
#include "DGBattlePresence.h"

// What the race asks of its stage.
class DGBattleRaceHost {
public:
    virtual ~DGBattleRaceHost() = default;
    // Sends one message reliably on the battle's match; false when it did not go.
    virtual bool raceSend(const std::vector<uint8_t>& bytes) = 0;
    // The opponent's stage-started mark (the application delegate keeps it,
    // also when it came before this stage existed); answering true uses it up.
    virtual bool raceTakeOpponentStarted() = 0;
    // Player 1's draw of the battle's pictures: 30 different numbers of 0..89.
    virtual void raceDrawSequence(std::array<int32_t, kDGBattleSequenceLength>& pictures) = 0;
    // Starts loading picture `stageIndex` of the battle, picture number
    // `picture` (0..89). The stage calls pictureLoaded once it is built.
    virtual void raceLoadPicture(int32_t stageIndex, int32_t picture) = 0;
    // The preparing screen has been up its 2 s and the race track exists.
    virtual bool racePreparingDone() = 0;
    // Both sides are ready: the first picture's play begins.
    virtual void raceBeginPlay() = 0;
    // A picture was won: 1 by this side (its count has gone up), 2 by the opponent.
    virtual void raceBunnyRun(int32_t who) = 0;
    // The opponent took the current picture first: its spot is shown as theirs.
    virtual void raceShowOpponentFind() = 0;
    // The loaded next picture takes the current one's place.
    virtual void raceSwitchPicture() = 0;
    // The waiting dialog: shown with a count and a localized format with one
    // integer, its count changed, and taken away.
    virtual void raceShowWaitingDialog(int32_t count, const std::string& textKey) = 0;
    virtual void raceUpdateWaitingDialog(int32_t count) = 0;
    virtual void raceRemoveWaitingDialog() = 0;
    // The battle is decided: this side won (passed) or lost (failed).
    virtual void raceEnded(bool won) = 0;
    // The opponent is lost: the application forgets the battle and the
    // lost-opponent alert shows ("BattleOver" / "PlayerDisconnect").
    virtual void raceLostOpponent() = 0;
    // A send failed: the match-ended alert (unless `alertAlreadyShown`) and
    // the match is ended.
    virtual void raceMatchEnded(bool alertAlreadyShown) = 0;
    virtual void raceLog(const std::string& line) = 0;
    // Presence changed (DGBattlePresence): the stage shows what screen()
    // answers now (the pause menu, the frozen stage behind the counting
    // dialog, which the race opens, play again). Also on each wait of the
    // opponent.
    virtual void racePresenceChanged() {}
    // Seconds on a clock that goes on while the window is away (the race's
    // own frames stop then), for the opponent's count of this side's wait;
    // below 0: none, the race's frames are its clock.
    virtual double raceClock() const { return -1; }
    // The opponent asked for a rematch while no waiting dialog was up: the
    // dialog counts from 12 and the hand bobs over the Play button.
    virtual void raceRematchRequested() {}
    // Both sides agreed to play again: a new battle with the same roles.
    virtual void raceRematchStarted() {}
    // The opponent sent a disrupt item (kind 0..2).
    virtual void raceDisrupted(int32_t /*kind*/) {}
    // The stage starts each picture's play itself (after its "Go", or after
    // its pass tip, cheer and slide) and says when (pictureStarted), and it
    // says when its tip and cheer are over (startAnswerCheck). Without it
    // the race starts a picture the moment it hands it over.
    virtual bool racePacesPictures() const { return false; }
    // Messages from the opponent have arrived and wait to be read (they are
    // read later in this frame, after the race's step). The race's own
    // limits (the silence, the answer check, the waiting dialog's count)
    // are judged only once nothing waits: after a long stall of the main
    // thread the opponent's answer may be waiting unread.
    virtual bool raceMessagesWaiting() const { return false; }
};

// Counts of the waiting dialog after the opponent's rematch request and
// after this side's own.
inline constexpr int32_t kDGBattleRematchAskedCount = 12;
inline constexpr int32_t kDGBattleRematchWaitCount = 15;
// Pictures a player must trail by to send a disrupt item (and the receiver
// lead by to take one).
inline constexpr int32_t kDGBattleDisruptGap = kDGBattleDisruptLead;
// A player presses pause a few times a second at most: an opponent whose
// pauses come faster (more than kDGBattlePauseBurst within
// kDGBattlePauseWindow seconds) breaks the rules and the battle closes.
inline constexpr int kDGBattlePauseBurst = 4;
inline constexpr float kDGBattlePauseWindow = 1.0f;
// Dropped messages are logged with their reason up to a few of a kind in a
// period, then counted: one line a kind a period says how many more were
// dropped, and while the flood goes on only that count is logged.
inline constexpr float kDGBattleDropLogPeriod = 1.0f;
inline constexpr uint32_t kDGBattleDropLinesPerPeriod = 4;

// Seconds this side waits for the opponent's next step of the handshake or
// of loading before the battle closes.
inline constexpr float kDGBattleSilenceLimit = 30.0f;
// Finds needed to win.
inline constexpr int32_t kDGBattleWinningCount = 15;
// Seconds a find waits for its answer before the waiting dialog opens (its
// counts and the seconds per count are the presence unit's).
inline constexpr float kDGBattleAnswerWait = 7.0f;

class DGBattleRace {
public:
    // `ownRandom` is this side's first random (later ones on a tie are drawn
    // from DGRandom).
    DGBattleRace(DGBattleRaceHost& host, uint32_t ownRandom);

    // The stage has started: announce it and wait for the opponent's.
    void start();
    // One frame: the polls, the waits and the dialog's count.
    void tick(float seconds);
    // A received message from `playerID`.
    void receive(const uint8_t* data, std::size_t size, const std::string& playerID);
    // Player 2, before it builds the picture asked for: the spot player 1
    // named must be one of the picture's difficulty-1 differences
    // (`differenceIds`, 1-based record numbers), or the battle closes
    // (answers false). Player 1 answers true.
    bool checkReceivedSpot(const std::vector<int32_t>& differenceIds);
    // The stage built the picture asked for; `chosenSpotId` is player 1's
    // choice of its one difference (player 2 passes the received one).
    void pictureLoaded(int32_t chosenSpotId);
    // This side's player found the current picture's spot; false when the
    // find does not count (not in play, or the picture is already taken).
    bool ownFind();
    // A stage that paces its pictures: the picture handed over (raceBeginPlay,
    // raceSwitchPicture) is now in play; the opponent's finds of it are taken
    // from now on. False (nothing done) when no picture waits to start.
    bool pictureStarted();
    // A stage that paces its pictures: its pass tip and cheer are over, the
    // check for the answer to this side's find begins (nothing when answered).
    void startAnswerCheck();
    // The platform lost the opponent, or the opponent closed the battle.
    void handlePlayerDisconnected();
    // Closes the battle because the opponent broke the rules.
    void close(const std::string& reason);
    // This stage is leaving: tell the opponent, once (nothing after the end
    // was already told).
    void leave();

    // ---- pauses and absences (either side): DGBattlePresence decides,
    // the race sends what it says.
    // This side's pause or camera button (the opponent is asked to wait;
    // before anything of the opponent's stage is known here the request
    // waits for its first message, so it reaches a stage that exists).
    void pause();
    // The pause menu's Continue, the posting panel's Back: the opponent is
    // told. Answers whether play opens (false while the opponent is paused
    // itself: the stage waits behind the counting dialog).
    bool resume();
    // The application resigns and becomes active again.
    void focusLost();
    void focusBack();
    // The pause menu (or the posting panel) has faded in: the player has seen it.
    void menuShown();
    const DGBattlePresence& presence() const { return presence_; }
    DGBattleScreen screen() const { return presence_.screen(); }
    bool opponentPaused() const { return presence_.opponentPaused() && !isOver(); }
    bool pausedHere() const { return presence_.pausedHere() && !isOver(); }
    // The words of the alert when the battle ended on a pause or an absence.
    DGPresenceWords lostWords() const { return presence_.words(); }

    // ---- the rematch
    // Play on the result screen: this side agrees to play again. Answers
    // false when there is no battle to play again (not over, or the
    // opponent is gone). Without the opponent's agreement the waiting
    // dialog counts from 15; with it the new battle starts at once.
    bool requestRematch();
    bool rematchPressed() const { return replayPressed_; }
    bool opponentAskedRematch() const { return opponentReplay_; }
    // Battles played again on this stage.
    int rematches() const { return rematches_; }

    // ---- disrupt items
    // Whether this side may send an item now: in play, trailing by 3 or more.
    bool mayDisrupt() const;
    // Sends a disrupt item of `kind` (0..2); false when it may not.
    bool sendDisrupt(int32_t kind);
    bool disruptUsed() const { return disruptUsed_; }
    // A disrupt item from the opponent was taken on the current picture.
    bool disruptTaken() const { return disruptTaken_; }

    // ---- what the stage and the tests read
    // The battle state: 11 once over, 5 while this side is paused, 6 while
    // only the opponent is, else the state of play (0 to 4).
    int32_t state() const {
        if (state_ == kDGBattleStateOver) return state_;
        if (presence_.pausedHere()) return kDGBattleStatePaused;
        if (presence_.opponentPaused()) return kDGBattleStateOpponentPaused;
        return state_;
    }
    bool rolesKnown() const { return rolesKnown_; }
    bool isPlayer1() const { return isPlayer1_; }
    uint32_t ownRandom() const { return ownRandom_; }
    uint32_t opponentRandom() const { return opponentRandom_; }
    int ties() const { return ties_; }
    bool sequenceKnown() const { return sequenceReceived_; }
    const std::array<int32_t, kDGBattleSequenceLength>& sequence() const { return sequence_; }
    int32_t currentStageIndex() const { return currentStageIndex_; }
    int32_t currentSpotId() const { return currentSpotId_; }
    // A picture is built and waits for the current one's find to be answered.
    bool nextPictureWaiting() const { return nextLoaded_; }
    // A picture was handed over (raceBeginPlay, raceSwitchPicture) and waits
    // for the stage to open its play (pictureStarted).
    bool pictureStartPending() const { return startPending_ && !isOver(); }
    int32_t ownCount() const { return ownCount_; }
    int32_t opponentCount() const { return opponentCount_; }
    bool inPlay() const { return inPlay_; }
    // The stage's play has begun (its "Go" is over and the first picture
    // opened); before it the opponent's "battle over" is dropped.
    bool stagePlaying() const { return stagePlaying_ && !isOver(); }
    bool isOver() const { return state_ == kDGBattleStateOver; }
    bool won() const { return won_; }
    bool lostOpponent() const { return lostOpponent_; }
    bool pictureTaken() const { return atomSpotAlready_; }
    // The waiting dialog: the one held for the opponent's wait (counted by
    // the presence unit) or the race's own (an unanswered find, a rematch).
    bool waitingDialogShown() const { return dialogShown_ || holdShown_; }
    int32_t waitingDialogCount() const { return holdShown_ ? holdShownCount_ : dialogCount_; }
    bool holdDialogShown() const { return holdShown_; }
    int pendingOpponentFinds() const { return pendingFinds_; }
    const std::string& otherPlayerID() const { return otherPlayerID_; }
    // Starts this battle's counts at `own` and `opponent`: a race a picture
    // or two from its end, for the tests that play its last pictures.
    void presetCounts(int32_t own, int32_t opponent) {
        ownCount_ = own;
        opponentCount_ = opponent;
    }

private:
    // The state of play; presence is kept beside it (state() shows the
    // pauses), so a picture loaded during a pause is in play once both play on.
    void setState(int32_t s) {
        state_ = s;
        if (s == kDGBattleStateOver) waitOwed_ = false;
    }
    // One event of presence: the unit's clocks first catch up, then its
    // entry's message goes and the stage is told what changed; false when
    // no entry took it.
    bool presenceEvent(DGPresenceEvent event);
    // Carries out what an entry of the unit answered (also a clock's).
    void carry(const DGBattlePresence::Outcome& out, DGPresenceEvent event, DGBattleScreen before);
    // The unit's clocks catch up with the time passed since they last did.
    void advancePresence(bool judge);
    // The dialog held for the opponent's wait, as the unit counts it.
    void showHold();
    // The battle ended on a pause or an absence (either side's).
    void battleEndedByAbsence();
    // Drops a message with `reason`: the first of its kind in a period is
    // logged, the rest counted for the period's line.
    void drop(int kind, const std::string& reason);
    void flushDrops(bool always);
    // The opponent's pause: false (and the battle closed) when it comes
    // faster than a player can press pause.
    bool pauseRateOk();
    void startRematch();
    void send(const DGBattleMessage& message);
    DGBattleFacts facts() const;
    void accept(const DGBattleMessage& message);
    void matchStarted();
    void tryGetStageSequence();
    void loadPicture(int32_t stageIndex);
    void pictureTakenBy(int32_t who);
    void processOpponentFind();
    void startPicture();
    void endBattle(bool won);
    void showWaitingDialog(int32_t count, const char* textKey);
    void removeWaitingDialog();
    void waitFor(const char* what);
    double presenceNow() const {
        const double wall = host_.raceClock();
        return wall >= 0 ? wall : clock_;
    }
    // Steps the waiting dialog's count; false once it ran out (the
    // opponent is lost).
    bool tickWaitingDialog(float dt, bool judge);
    void waited() { waitingFor_ = nullptr; }

    DGBattleRaceHost& host_;
    int32_t state_ = kDGBattleStateCreated;
    bool started_ = false;
    bool opponentStageSeen_ = false;
    uint32_t ownRandom_ = 0, opponentRandom_ = 0;
    bool rolesKnown_ = false, isPlayer1_ = false;
    int ties_ = 0;
    std::array<int32_t, kDGBattleSequenceLength> sequence_{};
    bool sequenceReceived_ = false;
    std::deque<std::pair<int32_t, int32_t>> spotQueue_;  // received spots (id, stage index) not yet loaded
    int32_t expectedSpotStage_ = 0;      // the stage index the next spot message must name
    bool foundBefore_ = true;            // the previous picture's find has been handled
    bool activeReceived_ = false;        // the opponent's ready message
    bool waitingForBegin_ = false;       // the first picture is loading; play begins when both are ready
    bool sentActive_ = false;
    bool firstPictureLoaded_ = false;
    int32_t currentStageIndex_ = 0;
    int32_t currentSpotId_ = 0;
    int32_t ownCount_ = 0, opponentCount_ = 0;
    bool atomSpotAlready_ = false;
    bool stageInitOver_ = false;
    int pendingFinds_ = 0;
    bool answered_ = true;               // the current picture's find needs no more answer
    bool nextLoaded_ = false;            // the next picture is built and waits for the switch
    bool nextAsked_ = false;             // a picture's load was asked and not yet answered
    bool checkingAnswer_ = false;
    float answerWait_ = 0, answerSecond_ = 0;
    bool dialogShown_ = false;           // the race's own dialog (an unanswered find, a rematch)
    int32_t dialogCount_ = 0, dialogTotal_ = 0;
    float dialogClock_ = 0;
    bool answerDialogHeld_ = false;      // the unanswered find's dialog gave way to a hold; it comes back after
    bool holdShown_ = false;             // the dialog held for the opponent's wait
    int32_t holdShownCount_ = 0;
    double presenceClock_ = -1;          // presenceNow() when the unit's clocks last caught up
    bool inPlay_ = false;
    bool stagePlaying_ = false;          // the stage's play of the first picture has begun
    bool judgeDeferred_ = false;         // the last frame left the limits unjudged (messages waited)
    bool won_ = false;
    bool lostOpponent_ = false;
    bool matchGone_ = false;             // a send failed; nothing more is sent
    bool closeSent_ = false;
    const char* waitingFor_ = nullptr;   // what this side waits for from the opponent
    float waitTime_ = 0;
    std::string otherPlayerID_;
    bool replayPressed_ = false;         // this side agreed to play again
    bool opponentReplay_ = false;        // the opponent did
    int rematches_ = 0;
    bool disruptUsed_ = false;           // an item was sent on this picture
    bool disruptTaken_ = false;          // an item from the opponent was taken on this picture
    DGBattlePresence presence_;
    bool waitOwed_ = false;              // a 5 held until the opponent's stage is known (the outbox)
    float clock_ = 0;                    // seconds stepped since the race started
    // When the opponent's last pauses came (a ring of the burst's size).
    std::array<float, kDGBattlePauseBurst> pauseTimes_{};
    int pausesSeen_ = 0;
    // Dropped messages by kind: 0..14 by type, then messages from others.
    enum { kDropStranger = 15, kDropKinds = 16 };
    std::array<uint32_t, kDropKinds> dropsUnlogged_{};
    std::array<uint32_t, kDropKinds> dropLines_{};  // lines of the kind this period (the limit while a flood goes on)
    float dropPeriodStart_ = 0;
    // Unused types already logged this battle: 2, 9, above 14.
    std::array<bool, 3> unusedLogged_{};
    bool startPending_ = false;          // a picture was handed over and waits for the stage's start
};
