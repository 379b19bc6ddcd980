// The racing stages' messages: exact sizes and little-endian fields both
// ways, every malformed message refused with its reason, and which messages a
// stage takes in each battle state.
#include <gtest/gtest.h>

#include <numeric>

#include "DGBattleMessage.h"
#include "DGBattlePresence.h"

namespace {

using T = DGBattleMessageType;

// Checks the racing stages' message code from three sides: the byte codec, the judge that rules on
// each incoming message, and a few lone rules. Two helpers build inputs: a thirty-entry stage
// sequence and little-endian byte runs of 32-bit words, from which the malformed cases are
// assembled by hand. The round-trip test encodes each message type, checks its exact size and
// decodes it back field by field. The judging tests build DGBattleFacts, pass them through
// withPresence so that a DGBattlePresence unit fills in the opponent wait and continue answers,
// and compare dgJudgeBattleMessage's verdict and reason text with each case.
std::array<int32_t, kDGBattleSequenceLength> firstThirty() {
    std::array<int32_t, kDGBattleSequenceLength> a{};
    // The thirty values are distinct and end at 89, the top of the range the decoder accepts, so
    // this sequence passes both the "outside 0..89" and "twice" checks.
    std::iota(a.begin(), a.end(), 60);  // 60..89
    return a;
}

// Writes each word as four bytes, low byte first; e.g. le({4, 7, 29}) gives 04 00 00 00, 07 00 00
// 00, 1D 00 00 00.
std::vector<uint8_t> le(std::initializer_list<int64_t> words) {
    std::vector<uint8_t> out;
    for (int64_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(w) >> (8 * i)));
    return out;
}

// The message list and sizes[] pair by index, so an entry added or moved in one must be matched in
// the other.
TEST(BattleMessage, EveryTypeHasItsExactSizeAndReadsBackAsWritten) {
    const std::vector<DGBattleMessage> all = {
        DGBattleMessage::randomNumber(0x80000001u),
        DGBattleMessage::stageSequence(firstThirty()),
        DGBattleMessage::plain(T::GameActive),
        DGBattleMessage::spotIndex(7, 29),
        DGBattleMessage::plain(T::WaitForPlayer),
        DGBattleMessage::plain(T::ContinueToPlayer),
        DGBattleMessage::plain(T::FoundSpot),
        DGBattleMessage::plain(T::BattleOver),
        DGBattleMessage::plain(T::AgreeToReplay),
        DGBattleMessage::plain(T::CloseCurrentBattle),
        DGBattleMessage::plain(T::SpotSceneStarted),
        DGBattleMessage::disruptYou(2),
        DGBattleMessage::plain(T::ReceivedOpponentMsg),
    };
    // 124 is a type word plus thirty sequence words of 4 bytes each; 12 is a type word plus two
    // fields (spot id and stage index); 8 is a type word plus one field; 4 is a bare type word.
    const std::size_t sizes[] = {8, 124, 4, 12, 4, 4, 4, 4, 4, 4, 4, 8, 4};
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Traces the type's number, so a failing entry is named by its type rather than its place
        // in the list.
        SCOPED_TRACE(static_cast<int>(all[i].type));
        const std::vector<uint8_t> bytes = all[i].encode();
        ASSERT_EQ(bytes.size(), sizes[i]);
        DGBattleMessage back;
        std::string reason;
        // ASSERT stops this test on the first refusal, and the streamed reason shows why decode
        // refused.
        ASSERT_TRUE(DGBattleMessage::decode(bytes.data(), bytes.size(), back, reason)) << reason;
        EXPECT_EQ(back.type, all[i].type);
        // Every field is compared for every type, so decode must leave the fields a type does not
        // carry equal to what its factory leaves in them.
        EXPECT_EQ(back.random, all[i].random);
        EXPECT_EQ(back.sequence, all[i].sequence);
        EXPECT_EQ(back.spotId, all[i].spotId);
        EXPECT_EQ(back.stageIndex, all[i].stageIndex);
        EXPECT_EQ(back.disruptKind, all[i].disruptKind);
    }
    // Field order and byte order on the wire.
    EXPECT_EQ(DGBattleMessage::spotIndex(7, 29).encode(), le({4, 7, 29}));
    // The LL literal keeps 0x80000001 positive as an int64_t; le then writes its low four bytes,
    // 01 00 00 80, which is the unsigned random value's bit pattern.
    EXPECT_EQ(DGBattleMessage::randomNumber(0x80000001u).encode(), le({0, 0x80000001LL}));
}

TEST(BattleMessage, MalformedMessagesAreRefusedWithTheirReason) {
    // A type word of 1 followed by the entries 0..29 forms a sequence message that each case
    // spoils in just one place.
    std::vector<int64_t> seq = {1};
    for (int i = 0; i < 30; ++i) seq.push_back(i);
    auto sequenceWith = [&](int at, int64_t v) {
        std::vector<int64_t> s = seq;
        // The +1 skips the type word, so `at` counts sequence entries; e.g. sequenceWith(5, 4)
        // sets entry 5 to 4, and 4 then appears twice.
        s[static_cast<std::size_t>(at) + 1] = v;
        std::vector<uint8_t> out;
        for (int64_t w : s) {
            auto b = le({w});
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    // Each case pairs its bytes with text that the decoder's reason must contain; e.g. {7, 0, 0}
    // is three bytes, too few for a type word, and le({7, 0}) is 8 bytes for a type whose messages
    // are 4.
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {{}, "too short"},
        {{7, 0, 0}, "too short"},
        {le({2}), "unknown message type 2"},
        {le({9}), "unknown message type 9"},
        {le({15}), "unknown message type 15"},
        {le({-1}), "unknown message type -1"},
        {le({7, 0}), "message 7 of 8 bytes, expected 4"},
        {le({0}), "message 0 of 4 bytes, expected 8"},
        {le({4, 1}), "message 4 of 8 bytes, expected 12"},
        {le({13, 1, 0}), "message 13 of 12 bytes, expected 8"},
        {sequenceWith(29, 90), "outside 0..89"},
        {sequenceWith(0, -1), "outside 0..89"},
        {sequenceWith(5, 4), "twice"},
        {le({4, 0, 3}), "spot id 0"},
        {le({4, -5, 3}), "spot id -5"},
        {le({4, 1, 30}), "stage index 30"},
        {le({4, 1, -1}), "stage index -1"},
        {le({13, 3}), "disrupt kind 3"},
        {le({13, -1}), "disrupt kind -1"},
    };
    for (const auto& c : cases) {
        DGBattleMessage m;
        std::string reason;
        // The reason is matched with find, so decode may add more words around the expected text.
        EXPECT_FALSE(DGBattleMessage::decode(c.bytes.data(), c.bytes.size(), m, reason)) << c.reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // A sequence one short of its size.
    std::vector<uint8_t> shortSeq = sequenceWith(0, 0);
    // Dropping the last word leaves 120 of the 124 bytes; only the refusal is checked here, not
    // its reason.
    shortSeq.resize(120);
    DGBattleMessage m;
    std::string reason;
    EXPECT_FALSE(DGBattleMessage::decode(shortSeq.data(), shortSeq.size(), m, reason));
}

// The presence table's answer for the opponent's wait and continue, read
// from a unit brought to the facts' pauses (the race fills these the same way).
DGBattleFacts withPresence(DGBattleFacts f) {
    // A fresh presence unit is brought to the pauses the facts describe; an over battle is taken
    // through PlayOpened and then Ended instead.
    DGBattlePresence p;
    if (f.state == kDGBattleStateOver) {
        p.apply(DGPresenceEvent::PlayOpened);
        p.apply(DGPresenceEvent::Ended);
    } else {
        if (f.pausedHere) p.apply(DGPresenceEvent::FocusLost);
        if (f.opponentPaused) p.apply(DGPresenceEvent::OpponentPaused);
    }
    // Both answers overwrite whatever the facts held, so every judged case takes them from the
    // presence table and never from the case itself.
    f.opponentWaitTaken = p.takes(DGPresenceEvent::OpponentPaused);
    f.opponentContinueTaken = p.takes(DGPresenceEvent::OpponentContinued);
    return f;
}

TEST(BattleMessage, EachMessageIsTakenOnlyInTheStatesThatExpectIt) {
    using V = DGBattleVerdict;
    // pausedHere and opponentPaused follow from the state alone, and a paused state puts playState
    // at Playing; ownRandom is 5, so the random value 9 used in the cases is never a tie.
    auto facts = [](int32_t state, bool roles, bool p1, bool seq) {
        DGBattleFacts f;
        f.state = state;
        f.rolesKnown = roles;
        f.isPlayer1 = p1;
        f.sequenceReceived = seq;
        f.ownRandom = 5;
        f.pausedHere = state == kDGBattleStatePaused;
        f.opponentPaused = state == kDGBattleStateOpponentPaused;
        f.playState = f.pausedHere || f.opponentPaused ? kDGBattleStatePlaying : state;
        f.lead = kDGBattleDisruptLead;
        return f;
    };
    // A pause on either side during the handshake (a window away as the
    // race began): the state of play beneath it goes on.
    auto pausedIn = [&](int32_t pause, int32_t play, bool roles, bool p1, bool seq) {
        DGBattleFacts f = facts(pause, roles, p1, seq);
        f.playState = play;
        return f;
    };
    // Both sides paused before either heard of the other's pause.
    DGBattleFacts bothPaused = facts(kDGBattleStatePaused, true, true, true);
    // facts() sets only pausedHere for this state, so the opponent's pause is added by hand.
    bothPaused.opponentPaused = true;
    DGBattleFacts leadByTwo = facts(kDGBattleStatePlaying, true, true, true);
    // One below the lead constant; the disrupt to this side is expected to be ignored.
    leadByTwo.lead = kDGBattleDisruptLead - 1;
    DGBattleFacts secondDisrupt = facts(kDGBattleStatePlaying, true, true, true);
    secondDisrupt.disruptTaken = true;
    DGBattleFacts pictureTaken = facts(kDGBattleStatePlaying, true, true, true);
    pictureTaken.pictureTaken = true;
    DGBattleFacts replayed = facts(kDGBattleStateOver, true, false, false);
    replayed.replayPressed = true;
    DGBattleFacts activeTwice = facts(kDGBattleStatePlaying, true, true, true);
    activeTwice.activeReceived = true;
    DGBattleFacts nextSpot = facts(kDGBattleStatePlaying, true, false, true);
    // With stage index 6 expected, spotIndex(3, 6) is accepted and spotIndex(3, 7) closes the
    // battle.
    nextSpot.expectedStageIndex = 6;
    // Decided by this side's count: the winner's word comes after, as it must.
    DGBattleFacts decidedHere = facts(kDGBattleStateOver, true, false, true);
    decidedHere.battleDecided = true;
    DGBattleFacts wonUnanswered = facts(kDGBattleStateOver, true, true, true);
    wonUnanswered.winningFindUnanswered = true;

    // Each case names itself in what, builds one message, sets the facts it is judged under and
    // gives the verdict it expects.
    const struct {
        const char* what;
        DGBattleMessage message;
        DGBattleFacts facts;
        V verdict;
    } cases[] = {
        {"random while the roles are unknown", DGBattleMessage::randomNumber(9), facts(1, false, false, false), V::Accept},
        {"random before our own handshake", DGBattleMessage::randomNumber(9), facts(0, false, false, false), V::Accept},
        {"random once the roles are known", DGBattleMessage::randomNumber(9), facts(2, true, true, false), V::Ignore},
        {"random in play", DGBattleMessage::randomNumber(9), facts(4, true, false, true), V::Ignore},
        {"random while this side is paused in the handshake", DGBattleMessage::randomNumber(9),
         pausedIn(kDGBattleStatePaused, kDGBattleStateCreated, false, false, false), V::Accept},
        {"random while the opponent is paused in the handshake", DGBattleMessage::randomNumber(9),
         pausedIn(kDGBattleStateOpponentPaused, kDGBattleStateHandshake, false, false, false), V::Accept},
        {"random during a pause in play", DGBattleMessage::randomNumber(9),
         pausedIn(kDGBattleStatePaused, kDGBattleStatePlaying, true, false, true), V::Ignore},
        {"sequence to player 2", DGBattleMessage::stageSequence(firstThirty()), facts(2, true, false, false), V::Accept},
        {"sequence to player 1", DGBattleMessage::stageSequence(firstThirty()), facts(2, true, true, true), V::Ignore},
        {"sequence before the roles", DGBattleMessage::stageSequence(firstThirty()), facts(1, false, false, false), V::Ignore},
        {"second sequence", DGBattleMessage::stageSequence(firstThirty()), facts(3, true, false, true), V::Ignore},
        {"sequence in the race", DGBattleMessage::stageSequence(firstThirty()), facts(4, true, false, false), V::Ignore},
        {"sequence to player 2 while the opponent is paused", DGBattleMessage::stageSequence(firstThirty()),
         pausedIn(kDGBattleStateOpponentPaused, kDGBattleStateRolesKnown, true, false, false), V::Accept},
        {"sequence after an agreed rematch", DGBattleMessage::stageSequence(firstThirty()), replayed, V::Accept},
        {"sequence after the battle", DGBattleMessage::stageSequence(firstThirty()), facts(11, true, false, false), V::Ignore},
        {"ready while loading", DGBattleMessage::plain(T::GameActive), facts(3, true, true, true), V::Accept},
        {"ready twice", DGBattleMessage::plain(T::GameActive), activeTwice, V::Ignore},
        {"ready before the sequence", DGBattleMessage::plain(T::GameActive), facts(2, true, false, false), V::Ignore},
        {"first spot to player 2", DGBattleMessage::spotIndex(3, 0), facts(3, true, false, true), V::Accept},
        {"next spot while still playing", DGBattleMessage::spotIndex(3, 6), nextSpot, V::Accept},
        {"a spot out of turn", DGBattleMessage::spotIndex(3, 7), nextSpot, V::Close},
        {"spot to player 1", DGBattleMessage::spotIndex(3, 0), facts(3, true, true, true), V::Ignore},
        {"spot before the sequence", DGBattleMessage::spotIndex(3, 0), facts(2, true, false, false), V::Ignore},
        {"wait in play", DGBattleMessage::plain(T::WaitForPlayer), facts(4, true, true, true), V::Accept},
        {"wait after the battle", DGBattleMessage::plain(T::WaitForPlayer), facts(11, true, true, true), V::Ignore},
        {"wait during the handshake", DGBattleMessage::plain(T::WaitForPlayer), facts(1, false, false, false), V::Accept},
        {"wait before our own handshake", DGBattleMessage::plain(T::WaitForPlayer), facts(0, false, false, false), V::Accept},
        {"wait once the roles are known", DGBattleMessage::plain(T::WaitForPlayer), facts(2, true, true, false), V::Accept},
        {"wait during our own pause (crossing pauses)", DGBattleMessage::plain(T::WaitForPlayer), facts(5, true, true, true), V::Accept},
        {"a second wait", DGBattleMessage::plain(T::WaitForPlayer), facts(6, true, true, true), V::Ignore},
        {"a second wait while both are paused", DGBattleMessage::plain(T::WaitForPlayer), bothPaused, V::Ignore},
        {"continue after the opponent's pause", DGBattleMessage::plain(T::ContinueToPlayer), facts(6, true, true, true), V::Accept},
        {"continue while both are paused", DGBattleMessage::plain(T::ContinueToPlayer), bothPaused, V::Accept},
        {"continue without a pause", DGBattleMessage::plain(T::ContinueToPlayer), facts(4, true, true, true), V::Ignore},
        {"continue during our own pause only", DGBattleMessage::plain(T::ContinueToPlayer), facts(5, true, true, true), V::Ignore},
        {"find in play", DGBattleMessage::plain(T::FoundSpot), facts(4, true, true, true), V::Accept},
        {"find during our pause", DGBattleMessage::plain(T::FoundSpot), facts(5, true, true, true), V::Accept},
        {"find after the battle", DGBattleMessage::plain(T::FoundSpot), facts(11, true, true, true), V::Ignore},
        {"find of the picture that won us the battle", DGBattleMessage::plain(T::FoundSpot), wonUnanswered, V::Accept},
        {"battle over after our winning find", DGBattleMessage::plain(T::BattleOver), wonUnanswered, V::Ignore},
        {"find before the race", DGBattleMessage::plain(T::FoundSpot), facts(0, false, false, false), V::Ignore},
        {"battle over in play", DGBattleMessage::plain(T::BattleOver), facts(3, true, false, true), V::Accept},
        {"battle over after the end", DGBattleMessage::plain(T::BattleOver), facts(11, true, false, true), V::Ignore},
        {"battle over after the battle was decided here", DGBattleMessage::plain(T::BattleOver), decidedHere,
         V::Ignore},
        {"rematch after the end", DGBattleMessage::plain(T::AgreeToReplay), facts(11, true, false, true), V::Accept},
        {"rematch in play", DGBattleMessage::plain(T::AgreeToReplay), facts(4, true, false, true), V::Ignore},
        {"close at any time", DGBattleMessage::plain(T::CloseCurrentBattle), facts(0, false, false, false), V::Accept},
        {"scene started is the delegate's", DGBattleMessage::plain(T::SpotSceneStarted), facts(0, false, false, false), V::Ignore},
        {"disrupt in play to a side three ahead", DGBattleMessage::disruptYou(1), facts(4, true, true, true), V::Accept},
        {"disrupt to a side two ahead", DGBattleMessage::disruptYou(1), leadByTwo, V::Ignore},
        {"a second disrupt on one picture", DGBattleMessage::disruptYou(0), secondDisrupt, V::Ignore},
        {"disrupt on a taken picture", DGBattleMessage::disruptYou(0), pictureTaken, V::Ignore},
        {"disrupt while paused", DGBattleMessage::disruptYou(1), facts(6, true, true, true), V::Ignore},
        {"disrupt after the end", DGBattleMessage::disruptYou(1), facts(11, true, true, true), V::Ignore},
        {"find answer in play", DGBattleMessage::plain(T::ReceivedOpponentMsg), facts(3, true, true, true), V::Accept},
        {"find answer after the end", DGBattleMessage::plain(T::ReceivedOpponentMsg), facts(11, true, true, true), V::Ignore},
    };
    // Each case's facts go through withPresence before judging, as the race fills them.
    for (const auto& c : cases) {
        std::string reason;
        // reason is declared inside the loop, so each verdict is read with an empty reason to
        // start from.
        EXPECT_EQ(dgJudgeBattleMessage(c.message, withPresence(c.facts), reason), c.verdict) << c.what << ": " << reason;
        // Dropped without a line: the delegate's "scene started", an answer
        // that comes after the end (to a find made as it came), and the
        // winner's word after its last find decided the battle here.
        const bool silent = c.message.type == T::SpotSceneStarted ||
                            (c.message.type == T::ReceivedOpponentMsg && c.facts.state == kDGBattleStateOver) ||
                            (c.message.type == T::BattleOver && c.facts.battleDecided);
        // Accepted messages are not checked for a reason at all.
        if (c.verdict != V::Accept) {
            EXPECT_EQ(reason.empty(), silent) << c.what << ": " << reason;
        }
    }
}

// Types 2 and 9 and anything outside 0..14, negatives included, count as unused; the decoder still
// refuses 2, 9, 15 and -1 as unknown types, as the malformed test shows.
TEST(BattleMessage, TypesNoCopySendsAreUnusedNotMalformed) {
    for (int32_t type : {2, 9, 15, 16, 1000, 0x7fffffff, -1, -2})
        EXPECT_TRUE(dgBattleTypeIsUnused(type)) << type;
    // Every other type from 0 to 14 must report as used.
    for (int32_t type = 0; type <= 14; ++type) {
        if (type != 2 && type != 9) {
            EXPECT_FALSE(dgBattleTypeIsUnused(type)) << type;
        }
    }
}

// Both this side's number and the incoming one are 42, so each message is a tie; up to
// kDGBattleMaxTies - 1 earlier ties it is still accepted.
TEST(BattleMessage, ATieKeptUpForEverClosesTheBattle) {
    DGBattleFacts f;
    f.state = f.playState = kDGBattleStateHandshake;
    f.ownRandom = 42;
    std::string reason;
    for (int ties = 0; ties < kDGBattleMaxTies; ++ties) {
        f.tiesSoFar = ties;
        EXPECT_EQ(dgJudgeBattleMessage(DGBattleMessage::randomNumber(42), f, reason), DGBattleVerdict::Accept);
    }
    f.tiesSoFar = kDGBattleMaxTies;
    // At exactly kDGBattleMaxTies earlier ties the same value closes the battle, and the reason
    // must mention ties.
    EXPECT_EQ(dgJudgeBattleMessage(DGBattleMessage::randomNumber(42), f, reason), DGBattleVerdict::Close);
    EXPECT_NE(reason.find("ties"), std::string::npos);
    // A different value after many ties still settles the roles.
    EXPECT_EQ(dgJudgeBattleMessage(DGBattleMessage::randomNumber(43), f, reason), DGBattleVerdict::Accept);
}

// An id is valid only if the list holds it: 5 is among {2, 5, 9}, 3 is not, and an empty list
// refuses every id.
TEST(BattleMessage, ASpotIdMustBeOneOfThePicturesEasyDifferences) {
    const std::vector<int32_t> ids = {2, 5, 9};
    EXPECT_TRUE(dgBattleSpotIdIsValid(5, ids));
    EXPECT_FALSE(dgBattleSpotIdIsValid(3, ids));
    EXPECT_FALSE(dgBattleSpotIdIsValid(1, {}));
}

}  // namespace
