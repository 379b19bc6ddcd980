#include "DGBattleRace.h"

#include "DGRandom.h"

namespace {
// Float clocks stepped by 1/60 s reach a whole step a hair early or late.
constexpr float kClockSlack = 1e-4f;
}  // namespace

DGBattleRace::DGBattleRace(DGBattleRaceHost& host, uint32_t ownRandom) : host_(host), ownRandom_(ownRandom) {}

// ================================================================ sending

void DGBattleRace::send(const DGBattleMessage& message) {
    if (matchGone_) return;
    if (message.type == DGBattleMessageType::CloseCurrentBattle) closeSent_ = true;
    if (host_.raceSend(message.encode())) return;
    matchGone_ = true;
    host_.raceMatchEnded(lostOpponent_);
}

void DGBattleRace::start() {
    if (started_) return;
    started_ = true;
    setState(kDGBattleStateCreated);
    send(DGBattleMessage::plain(DGBattleMessageType::SpotSceneStarted));
    waitFor("stage start");
}

void DGBattleRace::leave() {
    if (!started_) return;
    presenceEvent(DGPresenceEvent::BackPressed);
    // After an end already told the close has gone; otherwise it goes now.
    if (!closeSent_ && !lostOpponent_) send(DGBattleMessage::plain(DGBattleMessageType::CloseCurrentBattle));
}

// ================================================================ the handshake

void DGBattleRace::matchStarted() {
    setState(rolesKnown_ ? kDGBattleStateRolesKnown : kDGBattleStateHandshake);
    send(DGBattleMessage::randomNumber(ownRandom_));
    if (!rolesKnown_) waitFor("random number");
    tryGetStageSequence();
}

void DGBattleRace::tryGetStageSequence() {
    if (!isPlayer1_ || state_ != kDGBattleStateRolesKnown || isOver()) return;
    host_.raceDrawSequence(sequence_);
    sequenceReceived_ = true;
    send(DGBattleMessage::stageSequence(sequence_));
    setState(kDGBattleStateLoading);
    loadPicture(0);
}

// ================================================================ pictures

void DGBattleRace::loadPicture(int32_t stageIndex) {
    if (stageIndex < 0 || stageIndex >= kDGBattleSequenceLength) {
        close("the battle ran past its " + std::to_string(kDGBattleSequenceLength) + " pictures");
        return;
    }
    currentStageIndex_ = stageIndex;
    if (stageIndex == 0) {
        waitingForBegin_ = true;
        firstPictureLoaded_ = false;
    } else if (!isPlayer1_) {
        setState(kDGBattleStatePlaying);
    }
    nextAsked_ = true;
    host_.raceLoadPicture(stageIndex, sequence_[static_cast<size_t>(stageIndex)]);
}

bool DGBattleRace::checkReceivedSpot(const std::vector<int32_t>& differenceIds) {
    if (isPlayer1_ || isOver()) return !isOver();
    if (dgBattleSpotIdIsValid(currentSpotId_, differenceIds)) return true;
    close("spot id " + std::to_string(currentSpotId_) + " is not a difference of picture " +
          std::to_string(sequence_[static_cast<size_t>(currentStageIndex_)]));
    return false;
}

void DGBattleRace::pictureLoaded(int32_t chosenSpotId) {
    if (isOver() || !nextAsked_) return;
    nextAsked_ = false;
    if (isPlayer1_) {
        currentSpotId_ = chosenSpotId;
        send(DGBattleMessage::spotIndex(chosenSpotId, currentStageIndex_));
    }
    if (waitingForBegin_ && !firstPictureLoaded_)
        firstPictureLoaded_ = true;
    else
        nextLoaded_ = true;
}

bool DGBattleRace::pictureStarted() {
    if (!startPending_ || isOver()) return false;
    startPending_ = false;
    stagePlaying_ = true;
    startPicture();
    presenceEvent(DGPresenceEvent::PlayOpened);
    return true;
}

void DGBattleRace::startAnswerCheck() {
    if (answered_ || isOver() || lostOpponent_) return;
    checkingAnswer_ = true;
    answerWait_ = answerSecond_ = 0;
}

void DGBattleRace::startPicture() {
    atomSpotAlready_ = false;
    disruptUsed_ = disruptTaken_ = false;
    answered_ = false;
    answerWait_ = answerSecond_ = 0;
    stageInitOver_ = true;
}

// ================================================================ finds

bool DGBattleRace::ownFind() {
    // Neither side plays while either is paused.
    if (!inPlay_ || atomSpotAlready_ || state_ != kDGBattleStatePlaying || !presence_.takesTaps()) return false;
    atomSpotAlready_ = true;
    pictureTakenBy(1);
    return true;
}

void DGBattleRace::pictureTakenBy(int32_t who) {
    if (who == 1) ++ownCount_;
    presenceEvent(DGPresenceEvent::Find);
    host_.raceBunnyRun(who);
    if (who == 1 && state_ == kDGBattleStatePlaying) send(DGBattleMessage::plain(DGBattleMessageType::FoundSpot));
    foundBefore_ = true;
    if (ownCount_ >= kDGBattleWinningCount) {
        // The opponent's find of this picture that arrived before this one
        // but waits for the next step (messages are read after the frame's
        // step, taps before it): both found the picture, and it counts before
        // the end, as on the opponent's side.
        if (who == 1)
            while (pendingFinds_ > 0 && stageInitOver_ && !lostOpponent_) processOpponentFind();
        endBattle(true);
        return;
    }
    if (opponentCount_ >= kDGBattleWinningCount) {
        if (inPlay_) endBattle(false);
        return;
    }
    if (isPlayer1_) {
        loadPicture(currentStageIndex_ + 1);
    } else {
        setState(kDGBattleStateLoading);
        if (spotQueue_.empty()) waitFor("spot message");
    }
    if (who == 1 && !host_.racePacesPictures()) {
        checkingAnswer_ = true;
        answerWait_ = answerSecond_ = 0;
    }
}

void DGBattleRace::processOpponentFind() {
    stageInitOver_ = false;
    --pendingFinds_;
    ++opponentCount_;
    if (!atomSpotAlready_) {
        // The opponent took the picture.
        atomSpotAlready_ = true;
        setState(kDGBattleStateLoading);
        host_.raceShowOpponentFind();
        pictureTakenBy(2);
    } else if (opponentCount_ <= kDGBattleWinningCount) {
        // Both found it: both count it.
        host_.raceBunnyRun(2);
    }
    answered_ = true;
    // Once the battle is decided neither side waits for an answer (the
    // other side would only log it as unexpected).
    if (!isOver()) send(DGBattleMessage::plain(DGBattleMessageType::ReceivedOpponentMsg));
}

void DGBattleRace::endBattle(bool won) {
    presenceEvent(DGPresenceEvent::Ended);
    setState(kDGBattleStateOver);
    inPlay_ = false;
    won_ = won;
    waited();
    checkingAnswer_ = false;
    answerDialogHeld_ = false;
    if (dialogShown_) removeWaitingDialog();
    if (won) send(DGBattleMessage::plain(DGBattleMessageType::BattleOver));
    host_.raceEnded(won);
}

// ================================================================ receiving

DGBattleFacts DGBattleRace::facts() const {
    DGBattleFacts f;
    f.state = state();
    f.playState = state_;
    f.pausedHere = presence_.pausedHere();
    f.opponentPaused = presence_.opponentPaused();
    f.lead = ownCount_ - opponentCount_;
    f.disruptTaken = disruptTaken_;
    f.pictureTaken = atomSpotAlready_ || !inPlay_;
    f.rolesKnown = rolesKnown_;
    f.isPlayer1 = isPlayer1_;
    f.sequenceReceived = sequenceReceived_;
    f.activeReceived = activeReceived_;
    f.expectedStageIndex = expectedSpotStage_;
    f.ownRandom = ownRandom_;
    f.tiesSoFar = ties_;
    f.replayPressed = replayPressed_;
    f.opponentReplay = opponentReplay_;
    f.winningFindUnanswered = isOver() && won_ && !lostOpponent_ && atomSpotAlready_ && !answered_ && stageInitOver_;
    f.battleDecided = isOver() && !lostOpponent_;
    // The opponent's wait and continue are taken where the presence table has an entry for them.
    f.opponentWaitTaken = presence_.takes(DGPresenceEvent::OpponentPaused);
    f.opponentContinueTaken = presence_.takes(DGPresenceEvent::OpponentContinued);
    return f;
}

void DGBattleRace::receive(const uint8_t* data, std::size_t size, const std::string& playerID) {
    if (lostOpponent_) return;
    if (otherPlayerID_.empty()) {
        otherPlayerID_ = playerID;
    } else if (playerID != otherPlayerID_) {
        drop(kDropStranger, "a message from " + playerID.substr(0, 64) + ", who is not the opponent");
        return;
    }
    // The opponent's stage exists: a pause not yet told goes now.
    if (std::exchange(waitOwed_, false)) send(DGBattleMessage::plain(DGBattleMessageType::WaitForPlayer));
    // A type no copy sends is dropped whatever its length, logged once a
    // battle for each of 2, 9 and those above 14.
    if (data && size >= 4) {
        const int32_t type = static_cast<int32_t>(uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                                  uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
        if (dgBattleTypeIsUnused(type)) {
            const size_t kind = type == 2 ? 0 : type == 9 ? 1 : 2;
            if (!unusedLogged_[kind]) {
                unusedLogged_[kind] = true;
                host_.raceLog("battle: ignored: message type " + std::to_string(static_cast<uint32_t>(type)) +
                              ", which no copy sends (no more lines for " +
                              (kind == 2 ? "types above 14" : "it") + " this battle)");
            }
            return;
        }
    }
    DGBattleMessage message;
    std::string reason;
    if (!DGBattleMessage::decode(data, size, message, reason)) {
        close(reason);
        return;
    }
    if (message.type == DGBattleMessageType::WaitForPlayer && !pauseRateOk()) return;
    switch (dgJudgeBattleMessage(message, facts(), reason)) {
        case DGBattleVerdict::Close: close(reason); return;
        case DGBattleVerdict::Ignore:
            if (!reason.empty()) drop(static_cast<int>(message.type), reason);
            return;
        case DGBattleVerdict::Accept: accept(message); return;
    }
}

bool DGBattleRace::pauseRateOk() {
    // The oldest of the last few pauses, and this one: more than the burst
    // within the window is faster than anyone presses pause.
    const size_t slot = static_cast<size_t>(pausesSeen_ % kDGBattlePauseBurst);
    if (pausesSeen_ >= kDGBattlePauseBurst && clock_ - pauseTimes_[slot] < kDGBattlePauseWindow) {
        close("the opponent paused " + std::to_string(kDGBattlePauseBurst + 1) + " times within " +
              std::to_string(static_cast<int>(kDGBattlePauseWindow)) + " s");
        return false;
    }
    pauseTimes_[slot] = clock_;
    ++pausesSeen_;
    return true;
}

void DGBattleRace::drop(int kind, const std::string& reason) {
    const size_t k = static_cast<size_t>(kind);
    if (k >= dropLines_.size()) return;
    if (dropLines_[k] < kDGBattleDropLinesPerPeriod) {
        ++dropLines_[k];
        host_.raceLog("battle: ignored: " + reason);
        return;
    }
    ++dropsUnlogged_[k];
}

void DGBattleRace::flushDrops(bool always) {
    if (!always && clock_ - dropPeriodStart_ < kDGBattleDropLogPeriod) return;
    dropPeriodStart_ = clock_;
    static const char* const kNames[kDropKinds] = {
        "random",   "sequence", "unused", "ready",   "spot",   "wait",   "continue",    "find",
        "battle over", "unused", "rematch", "close", "stage start", "disrupt", "find answer", "stranger's"};
    for (size_t k = 0; k < dropsUnlogged_.size(); ++k) {
        if (dropsUnlogged_[k] == 0) {
            // A quiet period: the kind's next drops get their own lines again.
            dropLines_[k] = 0;
            continue;
        }
        // A flood goes on as one count a period.
        dropLines_[k] = kDGBattleDropLinesPerPeriod;
        host_.raceLog("battle: ignored " + std::to_string(dropsUnlogged_[k]) + " more " + kNames[k] +
                      " messages in the last " + std::to_string(static_cast<int>(kDGBattleDropLogPeriod)) + " s");
        dropsUnlogged_[k] = 0;
    }
}

void DGBattleRace::accept(const DGBattleMessage& m) {
    switch (m.type) {
        case DGBattleMessageType::RandomNumber:
            opponentRandom_ = m.random;
            if (m.random == ownRandom_) {
                // A tie: draw again and say so.
                ++ties_;
                ownRandom_ = DGRandom::next();
                send(DGBattleMessage::randomNumber(ownRandom_));
                return;
            }
            rolesKnown_ = true;
            isPlayer1_ = ownRandom_ > m.random;
            if (waitingFor_) waited();
            if (state_ == kDGBattleStateHandshake) setState(kDGBattleStateRolesKnown);
            if (!isPlayer1_ && opponentStageSeen_) waitFor("picture sequence");
            tryGetStageSequence();
            return;
        case DGBattleMessageType::StageSequence:
            sequence_ = m.sequence;
            sequenceReceived_ = true;
            setState(kDGBattleStateLoading);
            if (spotQueue_.empty()) waitFor("spot message");
            return;
        case DGBattleMessageType::GameActive: activeReceived_ = true; return;
        case DGBattleMessageType::SpotIndex:
            spotQueue_.push_back({m.spotId, m.stageIndex});
            ++expectedSpotStage_;
            waited();
            return;
        case DGBattleMessageType::WaitForPlayer: presenceEvent(DGPresenceEvent::OpponentPaused); return;
        case DGBattleMessageType::ContinueToPlayer: presenceEvent(DGPresenceEvent::OpponentContinued); return;
        case DGBattleMessageType::FoundSpot:
            presenceEvent(DGPresenceEvent::OpponentPlayed);
            if (opponentCount_ + pendingFinds_ >= kDGBattleSequenceLength) {
                close("the opponent claims more finds than the battle has pictures");
                return;
            }
            ++pendingFinds_;
            // This side's find of the picture on screen still waits for its
            // answer: the opponent found the same picture before it had ours.
            if (atomSpotAlready_ && !answered_ && stageInitOver_) processOpponentFind();
            return;
        case DGBattleMessageType::BattleOver: {
            // "In play" is the stage's play: during its "Go" nobody can
            // have won.
            if (!inPlay_ || !stagePlaying_) {
                drop(static_cast<int>(m.type), "battle over while not in play");
                return;
            }
            // Finds still waiting for their picture count first. The
            // opponent's word ends the battle as this side's loss, whatever
            // the counts: there is nobody to check it.
            while (pendingFinds_ > 0) {
                --pendingFinds_;
                ++opponentCount_;
                if (opponentCount_ <= kDGBattleWinningCount) host_.raceBunnyRun(2);
            }
            if (opponentCount_ < kDGBattleWinningCount)
                host_.raceLog("battle: the opponent won with " + std::to_string(opponentCount_) + " of " +
                              std::to_string(kDGBattleWinningCount) + " pictures counted here");
            endBattle(false);
            return;
        }
        case DGBattleMessageType::AgreeToReplay:
            opponentReplay_ = true;
            if (replayPressed_) {
                startRematch();
            } else if (!dialogShown_) {
                showWaitingDialog(kDGBattleRematchAskedCount, "RematchRequested");
                host_.raceRematchRequested();
            }
            return;
        case DGBattleMessageType::CloseCurrentBattle: handlePlayerDisconnected(); return;
        case DGBattleMessageType::DisruptYou:
            disruptTaken_ = true;
            host_.raceDisrupted(m.disruptKind);
            return;
        case DGBattleMessageType::ReceivedOpponentMsg:
            // The answer to this side's find settles the picture on screen:
            // the opponent's next find is of the next picture, counted once
            // that picture is set up.
            presenceEvent(DGPresenceEvent::OpponentPlayed);
            if (atomSpotAlready_ && !answered_) stageInitOver_ = false;
            answered_ = true;
            checkingAnswer_ = false;
            answerDialogHeld_ = false;
            if (dialogShown_) removeWaitingDialog();
            return;
        case DGBattleMessageType::SpotSceneStarted: return;
    }
}

// ================================================================ the frame

void DGBattleRace::tick(float dt) {
    if (!started_) return;
    clock_ += dt;
    flushDrops(false);
    if (lostOpponent_) return;
    // The race's own limits (the silence, the answer check, the waiting
    // dialog's count) are judged only once what waits from the opponent has
    // been read: after a long stall of the main thread its answer may wait
    // unread, to be read later in this pass. Their clocks run on meanwhile,
    // and a frame judges whatever waits when the one before did not (a peer
    // that never stops sending cannot hold them off).
    const bool judge = !host_.raceMessagesWaiting() || judgeDeferred_;
    judgeDeferred_ = !judge;
    // After the end only a rematch's waiting dialog counts.
    if (isOver()) {
        tickWaitingDialog(dt, judge);
        return;
    }

    // The unit's clocks: the opponent's wait a count old, the held dialog's
    // counts, this side's wait as long as the opponent's count.
    advancePresence(judge);
    if (isOver() || lostOpponent_) return;
    showHold();

    // The opponent's stage has started (its message may have come first).
    if (!opponentStageSeen_ && host_.raceTakeOpponentStarted()) {
        opponentStageSeen_ = true;
        waited();
        if (std::exchange(waitOwed_, false)) send(DGBattleMessage::plain(DGBattleMessageType::WaitForPlayer));
        matchStarted();
        if (rolesKnown_ && !isPlayer1_ && !sequenceReceived_) waitFor("picture sequence");
    }

    // Player 2 loads a picture once its spot is known and the previous
    // picture's find has been handled. The sequence stays known: it comes
    // once a battle.
    if (!isPlayer1_ && sequenceReceived_ && foundBefore_ && !spotQueue_.empty() && !isOver()) {
        const auto [spotId, stageIndex] = spotQueue_.front();
        spotQueue_.pop_front();
        foundBefore_ = false;
        currentSpotId_ = spotId;
        loadPicture(stageIndex);
    }

    // The first picture: ready here, then ready on both sides.
    if (waitingForBegin_ && !sentActive_ && firstPictureLoaded_ && host_.racePreparingDone()) {
        setState(kDGBattleStatePlaying);
        sentActive_ = true;
        send(DGBattleMessage::plain(DGBattleMessageType::GameActive));
        if (!activeReceived_) waitFor("ready message");
    }
    if (waitingForBegin_ && sentActive_ && activeReceived_ && !isOver() && presence_.playing()) {
        waitingForBegin_ = false;
        waited();
        if (host_.racePacesPictures()) {
            startPending_ = true;
        } else {
            startPicture();
            stagePlaying_ = true;
            presenceEvent(DGPresenceEvent::PlayOpened);
        }
        inPlay_ = true;
        host_.raceBeginPlay();
    }

    // The opponent's finds, one per picture set up.
    while (pendingFinds_ > 0 && stageInitOver_ && !isOver() && !lostOpponent_) processOpponentFind();
    if (isOver() || lostOpponent_) return;

    // The next picture takes over once the current one's find is answered.
    // A stage that paces its pictures slides it in under this side's own
    // pause (its pause menu waits for the slide; the picture starts when
    // play opens again); the opponent's pause holds it.
    if (nextLoaded_ && answered_ && !presence_.opponentPaused() &&
        (presence_.own() == DGPresenceOwn::Here || host_.racePacesPictures())) {
        nextLoaded_ = false;
        // The race's picture starts first: the stage's set-up asks it what to offer.
        if (state_ == kDGBattleStateLoading) setState(kDGBattleStatePlaying);
        if (host_.racePacesPictures()) {
            startPending_ = true;
        } else {
            startPicture();
            presenceEvent(DGPresenceEvent::PlayOpened);
        }
        host_.raceSwitchPicture();
        if (dialogShown_) removeWaitingDialog();
    }
    // An opponent's find that waited for this picture takes it before this side can.
    while (pendingFinds_ > 0 && stageInitOver_ && !isOver() && !lostOpponent_) processOpponentFind();
    if (isOver() || lostOpponent_) return;

    // A find not answered in 7 s opens the waiting dialog (its clock stops
    // while the opponent is paused).
    if (checkingAnswer_ && !presence_.opponentPaused()) {
        if (answered_) {
            checkingAnswer_ = false;
        } else {
            answerSecond_ += dt;
            while (judge && checkingAnswer_ && answerSecond_ + kClockSlack >= 1.0f) {
                answerSecond_ -= 1.0f;
                answerWait_ += 1.0f;
                if (answerWait_ >= kDGBattleAnswerWait) {
                    checkingAnswer_ = false;
                    showWaitingDialog(kDGBattleWaitingCount, "WaitingForPlayer");
                    // The time past the 7 s counts for the dialog already
                    // (its step below adds this frame's time).
                    dialogClock_ = answerSecond_ - dt;
                }
            }
        }
    }

    if (!tickWaitingDialog(dt, judge)) return;

    // An opponent that goes silent while this side waits for it.
    if (waitingFor_ && !presence_.opponentPaused()) {
        waitTime_ += dt;
        if (judge && waitTime_ >= kDGBattleSilenceLimit)
            close(std::string("no ") + waitingFor_ + " from the opponent in " +
                  std::to_string(static_cast<int>(kDGBattleSilenceLimit)) + " s");
    }
}

bool DGBattleRace::tickWaitingDialog(float dt, bool judge) {
    // The waiting dialog counts down; at 0 the opponent is lost, and the
    // dialog stays, showing 0, behind the lost-opponent alert.
    if (!dialogShown_) return true;
    dialogClock_ += dt;
    while (judge && dialogShown_ && dialogClock_ + kClockSlack >= kDGBattleCountStep) {
        dialogClock_ -= kDGBattleCountStep;
        --dialogCount_;
        if (dialogCount_ >= 0 && dialogCount_ <= dialogTotal_) host_.raceUpdateWaitingDialog(dialogCount_);
        if (dialogCount_ <= 0) {
            // An unanswered find or a rematch waited for in vain.
            presenceEvent(DGPresenceEvent::OpponentLost);
            return false;
        }
    }
    return true;
}

void DGBattleRace::waitFor(const char* what) {
    waitingFor_ = what;
    waitTime_ = 0;
}

// ================================================================ the waiting dialog

void DGBattleRace::showWaitingDialog(int32_t count, const char* textKey) {
    if (dialogShown_) return;
    dialogShown_ = true;
    dialogTotal_ = dialogCount_ = count;
    dialogClock_ = 0;
    host_.raceShowWaitingDialog(count, textKey);
}

void DGBattleRace::removeWaitingDialog() {
    dialogShown_ = false;
    host_.raceRemoveWaitingDialog();
}

// ================================================================ losing the opponent

void DGBattleRace::handlePlayerDisconnected() {
    if (started_) presenceEvent(DGPresenceEvent::OpponentLost);
}

bool DGBattleRace::presenceEvent(DGPresenceEvent event) {
    if (!started_) return false;
    // Time passed since the clocks last caught up counts for the state it
    // passed in (the window away, say), before the event changes it.
    advancePresence(false);
    if (lostOpponent_) return false;
    const DGBattleScreen before = presence_.screen();
    const DGBattlePresence::Outcome out = presence_.apply(event);
    if (!out.applied) return false;
    carry(out, event, before);
    return true;
}

void DGBattleRace::advancePresence(bool judge) {
    const double now = presenceNow();
    const double since = presenceClock_ < 0 ? now : presenceClock_;
    presenceClock_ = now;
    if (!started_ || lostOpponent_ || now <= since) return;
    const DGBattleScreen before = presence_.screen();
    const auto outs = presence_.tick(static_cast<float>(now - since), judge);
    static constexpr DGPresenceEvent kClocks[3] = {DGPresenceEvent::TheirCountEnd, DGPresenceEvent::CountStep,
                                                   DGPresenceEvent::CountEnd};
    for (size_t i = 0; i < outs.size() && !lostOpponent_; ++i)
        if (outs[i].applied) carry(outs[i], kClocks[i], before);
}

void DGBattleRace::carry(const DGBattlePresence::Outcome& out, DGPresenceEvent event, DGBattleScreen before) {
    // Once ended, a close that cannot go ends the match without a second alert.
    if (out.ended) lostOpponent_ = true;
    switch (out.send) {
        case DGPresenceSend::None: break;
        case DGPresenceSend::Wait:
            // Before anything of the opponent's stage is known here the
            // request waits for its first message, so it reaches a stage
            // that exists.
            if (!opponentStageSeen_ && otherPlayerID_.empty())
                waitOwed_ = true;
            else
                send(DGBattleMessage::plain(DGBattleMessageType::WaitForPlayer));
            break;
        case DGPresenceSend::Continue:
            // A request never sent needs no continue.
            if (!std::exchange(waitOwed_, false)) send(DGBattleMessage::plain(DGBattleMessageType::ContinueToPlayer));
            break;
        case DGPresenceSend::Close:
            waitOwed_ = false;
            if (!closeSent_) send(DGBattleMessage::plain(DGBattleMessageType::CloseCurrentBattle));
            break;
    }
    if (out.ended) {
        // This side's leaving is logged with its reason (a lost opponent's
        // cause logs its own line).
        if (presence_.own() == DGPresenceOwn::Left) host_.raceLog(std::string("battle: ") + presence_.rule(out.rule).why);
        battleEndedByAbsence();
        return;
    }
    showHold();
    if (presence_.screen() != before || event == DGPresenceEvent::OpponentPaused) host_.racePresenceChanged();
}

void DGBattleRace::showHold() {
    if (presence_.holdCounting() && !isOver()) {
        const int32_t left = presence_.holdCountLeft();
        if (holdShown_) {
            if (left != holdShownCount_) host_.raceUpdateWaitingDialog(holdShownCount_ = left);
            return;
        }
        // An unanswered find's dialog gives way; its count comes back after.
        if (std::exchange(dialogShown_, false)) {
            answerDialogHeld_ = true;
            host_.raceRemoveWaitingDialog();
        }
        holdShown_ = true;
        holdShownCount_ = left;
        host_.raceShowWaitingDialog(left, "WaitingForPlayer");
        return;
    }
    if (!holdShown_) return;
    holdShown_ = false;
    host_.raceRemoveWaitingDialog();
    if (std::exchange(answerDialogHeld_, false) && !answered_ && !isOver()) {
        dialogShown_ = true;
        host_.raceShowWaitingDialog(dialogCount_, "WaitingForPlayer");
    }
}

void DGBattleRace::battleEndedByAbsence() {
    lostOpponent_ = true;
    setState(kDGBattleStateOver);
    inPlay_ = false;
    waited();
    checkingAnswer_ = false;
    // A waiting dialog stops counting and stays, showing 0, behind the
    // lost-opponent alert (its answer takes the stage away or, on the
    // result screen, the dialog).
    answerDialogHeld_ = false;
    if (dialogShown_ && dialogCount_ != 0) {
        dialogCount_ = 0;
        host_.raceUpdateWaitingDialog(0);
    }
    if (holdShown_ && holdShownCount_ != 0) host_.raceUpdateWaitingDialog(holdShownCount_ = 0);
    replayPressed_ = opponentReplay_ = false;
    host_.raceLostOpponent();
}

void DGBattleRace::close(const std::string& reason) {
    if (lostOpponent_) return;
    flushDrops(true);
    host_.raceLog("battle: " + reason);
    handlePlayerDisconnected();
}

// ================================================================ pauses

void DGBattleRace::pause() { presenceEvent(DGPresenceEvent::PausePressed); }

bool DGBattleRace::resume() {
    presenceEvent(DGPresenceEvent::ContinuePressed);
    return presence_.playing() && !isOver();
}

void DGBattleRace::focusLost() { presenceEvent(DGPresenceEvent::FocusLost); }

void DGBattleRace::focusBack() { presenceEvent(DGPresenceEvent::FocusBack); }

void DGBattleRace::menuShown() { presenceEvent(DGPresenceEvent::MenuShown); }

// ================================================================ the rematch

bool DGBattleRace::requestRematch() {
    if (!isOver() || lostOpponent_ || replayPressed_) return false;
    if (!opponentReplay_) {
        // Any dialog still up goes at once; this side waits 15 counts.
        if (dialogShown_) removeWaitingDialog();
        showWaitingDialog(kDGBattleRematchWaitCount, "WaitingForPlayer");
    }
    replayPressed_ = true;
    presenceEvent(DGPresenceEvent::RematchAsked);
    send(DGBattleMessage::plain(DGBattleMessageType::AgreeToReplay));
    if (opponentReplay_ && !lostOpponent_) startRematch();
    return true;
}

void DGBattleRace::startRematch() {
    replayPressed_ = opponentReplay_ = false;
    ++rematches_;
    if (dialogShown_) removeWaitingDialog();
    if (std::exchange(holdShown_, false)) host_.raceRemoveWaitingDialog();
    answerDialogHeld_ = false;
    // A new battle between the same two players: the roles stay, the
    // pictures, finds and waits start again.
    sequence_ = {};
    sequenceReceived_ = false;
    spotQueue_.clear();
    expectedSpotStage_ = 0;
    foundBefore_ = true;
    activeReceived_ = waitingForBegin_ = sentActive_ = firstPictureLoaded_ = false;
    currentStageIndex_ = currentSpotId_ = 0;
    ownCount_ = opponentCount_ = 0;
    atomSpotAlready_ = stageInitOver_ = false;
    pendingFinds_ = 0;
    answered_ = true;
    nextLoaded_ = nextAsked_ = checkingAnswer_ = false;
    answerWait_ = answerSecond_ = 0;
    inPlay_ = won_ = stagePlaying_ = false;
    disruptUsed_ = disruptTaken_ = false;
    presence_.restart();
    waitOwed_ = false;
    unusedLogged_ = {};
    startPending_ = false;
    waited();
    state_ = kDGBattleStateRolesKnown;
    host_.raceRematchStarted();
    if (isPlayer1_)
        tryGetStageSequence();
    else
        waitFor("picture sequence");
}

// ================================================================ disrupt items

bool DGBattleRace::mayDisrupt() const {
    return inPlay_ && state_ == kDGBattleStatePlaying && presence_.playing() && !atomSpotAlready_ && !disruptUsed_ &&
           opponentCount_ - ownCount_ >= kDGBattleDisruptGap;
}

bool DGBattleRace::sendDisrupt(int32_t kind) {
    if (kind < 0 || kind >= kDGBattleDisruptKinds || !mayDisrupt()) return false;
    disruptUsed_ = true;
    send(DGBattleMessage::disruptYou(kind));
    return true;
}
