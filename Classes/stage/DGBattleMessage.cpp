/*
 * Encodes, decodes and judges the race's messages between two stages. encode writes a 32-bit type
 * word and then the type's fields, using the same exact sizes that decode checks against sizeOf.
 * decode checks the length before reading the type, then the exact size, then each field's range,
 * and only then writes `out`. dgJudgeBattleMessage takes a message that has already been decoded
 * and compares it with the receiver's DGBattleFacts, so a message that is well formed but arrives
 * at the wrong moment is ignored, or closes the battle.
 */
#include "DGBattleMessage.h"

#include <algorithm>
#include <bitset>

namespace {

// Writes the least significant byte first, so 0x01020304 goes out as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The inverse of putU32: byte 0 is the lowest byte. The caller must have at least four readable
// bytes at `p`; decode's exact-size check guarantees this before any field is read.
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Keeps the bit pattern, so the bytes FF FF FF FF read as -1. A negative type or field then fails
// the range checks instead of turning into a large positive number.
int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(getU32(p)); }

// A linear search of a short literal list of battle states, so a rule can read as "the state is
// one of these".
bool stateIn(int32_t state, std::initializer_list<int32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

// The four-byte type word plus the fields. StageSequence is 4 + 4 * 30 = 124 bytes, and SpotIndex
// is 4 + 4 + 4 = 12. A type with no case, such as 2, 9 or a negative value, gives 0, which decode
// treats as an unknown type.
std::size_t DGBattleMessage::sizeOf(int32_t type) {
    switch (type) {
    case 0: return 8;
    case 1: return 4 + 4 * kDGBattleSequenceLength;
    case 4: return 12;
    case 13: return 8;
    // These types carry no fields: the type word alone.
    case 3: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 14: return 4;
    default: return 0;
    }
}

// The other fields keep their defaults, so a message with no fields encodes as four bytes.
DGBattleMessage DGBattleMessage::plain(DGBattleMessageType type) {
    DGBattleMessage m;
    m.type = type;
    return m;
}

// The value is sent unsigned and compared whole against the receiver's own random in
// dgJudgeBattleMessage.
DGBattleMessage DGBattleMessage::randomNumber(uint32_t value) {
    DGBattleMessage m = plain(DGBattleMessageType::RandomNumber);
    m.random = value;
    return m;
}

DGBattleMessage DGBattleMessage::stageSequence(const std::array<int32_t, kDGBattleSequenceLength>& values) {
    DGBattleMessage m = plain(DGBattleMessageType::StageSequence);
    m.sequence = values;
    return m;
}

// Neither argument is checked here. The receiver's decode rejects a spot id below 1 and a stage
// index outside 0..29.
DGBattleMessage DGBattleMessage::spotIndex(int32_t spotId, int32_t stageIndex) {
    DGBattleMessage m = plain(DGBattleMessageType::SpotIndex);
    m.spotId = spotId;
    m.stageIndex = stageIndex;
    return m;
}

DGBattleMessage DGBattleMessage::disruptYou(int32_t kind) {
    DGBattleMessage m = plain(DGBattleMessageType::DisruptYou);
    m.disruptKind = kind;
    return m;
}

// Reserving sizeOf(type) makes a single allocation, because the bytes written below add up to
// exactly that size for every type.
std::vector<uint8_t> DGBattleMessage::encode() const {
    std::vector<uint8_t> out;
    out.reserve(sizeOf(static_cast<int32_t>(type)));
    putU32(out, static_cast<uint32_t>(type));
    // Only the four types with fields append anything. Every other type stays at its four-byte
    // type word, which matches its sizeOf.
    switch (type) {
    case DGBattleMessageType::RandomNumber: putU32(out, random); break;
    case DGBattleMessageType::StageSequence:
        for (int32_t v : sequence) putU32(out, static_cast<uint32_t>(v));
        break;
    case DGBattleMessageType::SpotIndex:
        putU32(out, static_cast<uint32_t>(spotId));
        putU32(out, static_cast<uint32_t>(stageIndex));
        break;
    case DGBattleMessageType::DisruptYou: putU32(out, static_cast<uint32_t>(disruptKind)); break;
    default: break;
    }
    return out;
}

// Checks run in order, each before anything that depends on it: the type word must be present, the
// type must be known, the size must be exact, and then each field must be in range. `out` is
// assigned only at the end, so on failure the caller's message is left untouched.
bool DGBattleMessage::decode(const uint8_t* data, std::size_t size, DGBattleMessage& out, std::string& reason) {
    if (!data || size < 4) {
        reason = std::to_string(size) + " bytes, too short for a message type";
        return false;
    }
    const int32_t type = getI32(data);
    // Reading the type as signed and sizing it here turns both 9 and -1 into "unknown".
    const std::size_t expected = sizeOf(type);
    if (expected == 0) {
        reason = "unknown message type " + std::to_string(type);
        return false;
    }
    // The exact length is required, not just a minimum. An 11-byte SpotIndex and a 13-byte one are
    // both refused, so no read can run past the buffer.
    if (size != expected) {
        reason = "message " + std::to_string(type) + " of " + std::to_string(size) + " bytes, expected " +
                 std::to_string(expected);
        return false;
    }
    DGBattleMessage m = plain(static_cast<DGBattleMessageType>(type));
    switch (m.type) {
    case DGBattleMessageType::RandomNumber: m.random = getU32(data + 4); break;
    case DGBattleMessageType::StageSequence: {
        // One bit per picture number. A repeated entry is caught at its second occurrence, so a
        // valid sequence is 30 different pictures from 0..89.
        std::bitset<kDGBattlePictureCount> seen;
        for (int i = 0; i < kDGBattleSequenceLength; ++i) {
            const int32_t v = getI32(data + 4 + 4 * i);
            if (v < 0 || v >= kDGBattlePictureCount) {
                reason = "sequence entry " + std::to_string(i) + " is " + std::to_string(v) + ", outside 0..89";
                return false;
            }
            if (seen.test(static_cast<std::size_t>(v))) {
                reason = "sequence names picture " + std::to_string(v) + " twice";
                return false;
            }
            seen.set(static_cast<std::size_t>(v));
            m.sequence[static_cast<std::size_t>(i)] = v;
        }
        break;
    }
    case DGBattleMessageType::SpotIndex:
        m.spotId = getI32(data + 4);
        m.stageIndex = getI32(data + 8);
        // Spot ids are 1-based record numbers, so 0 and any negative value are refused. Whether
        // the id is actually one of the picture's spots is checked later, by
        // dgBattleSpotIdIsValid.
        if (m.spotId < 1) {
            reason = "spot id " + std::to_string(m.spotId) + " is not a record number";
            return false;
        }
        // The index has to name a place in the 30-picture sequence.
        if (m.stageIndex < 0 || m.stageIndex >= kDGBattleSequenceLength) {
            reason = "stage index " + std::to_string(m.stageIndex) + " outside 0..29";
            return false;
        }
        break;
    case DGBattleMessageType::DisruptYou:
        m.disruptKind = getI32(data + 4);
        if (m.disruptKind < 0 || m.disruptKind >= kDGBattleDisruptKinds) {
            reason = "disrupt kind " + std::to_string(m.disruptKind) + " outside 0..2";
            return false;
        }
        break;
    default: break;
    }
    out = m;
    return true;
}

// Converting to unsigned folds every negative type above 14: -1 becomes 0xFFFFFFFF. One comparison
// therefore covers 2, 9, anything above 14 and every negative type.
bool dgBattleTypeIsUnused(int32_t type) {
    const uint32_t t = static_cast<uint32_t>(type);
    return t == 2 || t == 9 || t > 14;
}

// The verdict depends on both the message type and the facts. Ignore and Close carry a reason.
// Accept leaves the reason empty, because it is cleared first, and so does a SpotSceneStarted
// Ignore.
DGBattleVerdict dgJudgeBattleMessage(const DGBattleMessage& message, const DGBattleFacts& facts, std::string& reason) {
    const int32_t s = facts.state;
    // Fills the reason with the message's name and the current state, and returns Ignore.
    auto notNow = [&](const char* what) {
        reason = std::string(what) + " not expected in battle state " + std::to_string(s);
        return DGBattleVerdict::Ignore;
    };
    reason.clear();
    switch (message.type) {
    case DGBattleMessageType::RandomNumber:
        // Judged on playState, the state beneath any pause, so the handshake can continue while
        // either side is paused. A random that arrives after roles are settled is dropped.
        if (facts.rolesKnown || !stateIn(facts.playState, {kDGBattleStateCreated, kDGBattleStateHandshake}))
            return notNow("random");
        // An equal random is accepted until 16 ties have been answered. The 17th equal value
        // (tiesSoFar 16, shown as 17) closes the battle.
        if (message.random == facts.ownRandom && facts.tiesSoFar >= kDGBattleMaxTies) {
            reason = "the opponent's random ties ours " + std::to_string(facts.tiesSoFar + 1) + " times";
            return DGBattleVerdict::Close;
        }
        return DGBattleVerdict::Accept;
    case DGBattleMessageType::StageSequence:
        // Only the side that is not player 1 receives the sequence, only after roles are settled,
        // and only once per battle.
        if (!facts.rolesKnown || facts.isPlayer1 || facts.sequenceReceived) return notNow("sequence");
        // After the end, a new sequence is taken only if this side has already pressed replay;
        // without that it is ignored.
        if (stateIn(facts.playState, {kDGBattleStateHandshake, kDGBattleStateRolesKnown, kDGBattleStateLoading}) ||
            (s == kDGBattleStateOver && facts.replayPressed))
            return DGBattleVerdict::Accept;
        return notNow("sequence");
    case DGBattleMessageType::GameActive:
        // Also while a pause holds the first picture: the ready message
        // comes once and play waits for it.
        if (!facts.sequenceReceived || facts.activeReceived ||
            !stateIn(s, {kDGBattleStateLoading, kDGBattleStatePlaying, kDGBattleStatePaused,
                         kDGBattleStateOpponentPaused}))
            return notNow("ready");
        return DGBattleVerdict::Accept;
    case DGBattleMessageType::SpotIndex:
        // The spot message has the same audience as the sequence, and also needs the sequence to
        // be known so the stage index means something.
        if (!facts.rolesKnown || facts.isPlayer1 || !facts.sequenceReceived ||
            !stateIn(s, {kDGBattleStateLoading, kDGBattleStatePlaying, kDGBattleStatePaused,
                         kDGBattleStateOpponentPaused}))
            return notNow("spot");
        // Expecting stage 4 but receiving stage 5 closes the battle rather than ignoring the
        // message, because the two sides no longer agree on which picture is in play.
        if (message.stageIndex != facts.expectedStageIndex) {
            reason = "spot for stage index " + std::to_string(message.stageIndex) + ", expected " +
                     std::to_string(facts.expectedStageIndex);
            return DGBattleVerdict::Close;
        }
        return DGBattleVerdict::Accept;
    case DGBattleMessageType::WaitForPlayer:
        // Where the presence table takes it: also while this side is paused
        // itself (crossing pauses) and during the handshake (a copy whose
        // window is away as the race begins asks to be waited for).
        return facts.opponentWaitTaken ? DGBattleVerdict::Accept : notNow("wait");
    // Like the wait, this is decided by the presence table's entry for the current state.
    case DGBattleMessageType::ContinueToPlayer:
        return facts.opponentContinueTaken ? DGBattleVerdict::Accept : notNow("continue");
    case DGBattleMessageType::FoundSpot:
    case DGBattleMessageType::BattleOver:
    case DGBattleMessageType::ReceivedOpponentMsg:
        // The opponent's find of the picture that won this side the
        // battle, made before it heard of it: both count it.
        if (message.type == DGBattleMessageType::FoundSpot && s == kDGBattleStateOver && facts.winningFindUnanswered)
            return DGBattleVerdict::Accept;
        // An answer to a find made as the battle was decided comes after
        // the end on both sides: nothing to do and nothing wrong.
        if (message.type == DGBattleMessageType::ReceivedOpponentMsg && s == kDGBattleStateOver)
            return DGBattleVerdict::Ignore;
        // The winner's word comes after its last find, which decided the
        // battle here already (or both took the last picture): nothing new.
        if (message.type == DGBattleMessageType::BattleOver && s == kDGBattleStateOver && facts.battleDecided)
            return DGBattleVerdict::Ignore;
        // Outside the end state, these three messages are taken only while a picture is loading,
        // in play, or under a pause.
        if (stateIn(s, {kDGBattleStateLoading, kDGBattleStatePlaying, kDGBattleStatePaused,
                        kDGBattleStateOpponentPaused}))
            return DGBattleVerdict::Accept;
        return notNow(message.type == DGBattleMessageType::FoundSpot    ? "find"
                      : message.type == DGBattleMessageType::BattleOver ? "battle over"
                                                                        : "find answer");
    // Only after the end, and only the first request. A repeat is ignored with a reason and does
    // not close the battle.
    case DGBattleMessageType::AgreeToReplay:
        if (s != kDGBattleStateOver) return notNow("rematch");
        if (facts.opponentReplay) {
            reason = "a second rematch request";
            return DGBattleVerdict::Ignore;
        }
        return DGBattleVerdict::Accept;
    // Accepted in every state, so either side can always end the battle.
    case DGBattleMessageType::CloseCurrentBattle: return DGBattleVerdict::Accept;
    case DGBattleMessageType::SpotSceneStarted: return DGBattleVerdict::Ignore;
    case DGBattleMessageType::DisruptYou:
        // Not during either side's pause: only while loading or playing.
        if (!stateIn(s, {kDGBattleStateLoading, kDGBattleStatePlaying})) return notNow("disrupt");
        // The sender's own rules, checked here too: items go to a leader by
        // three pictures or more, one a picture.
        if (facts.pictureTaken) {
            reason = "disrupt while the picture is taken, not in play";
            return DGBattleVerdict::Ignore;
        }
        // With a lead of 2, the item is ignored. It is taken only at a lead of 3 or more.
        if (facts.lead < kDGBattleDisruptLead) {
            reason = "disrupt while this side does not lead by " + std::to_string(kDGBattleDisruptLead) +
                     " (it leads by " + std::to_string(facts.lead) + ")";
            return DGBattleVerdict::Ignore;
        }
        if (facts.disruptTaken) {
            reason = "a second disrupt on one picture (another runs or has run)";
            return DGBattleVerdict::Ignore;
        }
        return DGBattleVerdict::Accept;
    }
    // Reached only for a type value outside the enum's named cases. decode never produces one, so
    // such a message must have been built by casting.
    reason = "unknown message type";
    return DGBattleVerdict::Close;
}

// A linear search of the picture's difficulty-1 ids. An empty list accepts nothing.
bool dgBattleSpotIdIsValid(int32_t spotId, const std::vector<int32_t>& difficultyOneIds) {
    return std::find(difficultyOneIds.begin(), difficultyOneIds.end(), spotId) != difficultyOneIds.end();
}
