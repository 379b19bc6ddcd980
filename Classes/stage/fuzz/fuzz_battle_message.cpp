// The other racing copy's messages. Mode 0 reads the bytes as one message: a
// message that decodes writes back the same bytes. Mode 1 reads them as a
// stream of messages (a length byte before each) fed through the codec and
// the state rules of a small model of the receiving stage, which must stay
// in its battle states and never take a message its state does not expect.
// Seeds (DG_FUZZ_SEED_DIR): one message of every type, and streams of a
// whole battle as either player.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "DGBattleMessage.h"
#include "ow_fuzz_seeds.h"

namespace {

// Decoding may refuse the bytes, but a refusal must come with a reason. A message it accepts must
// encode back to exactly the same bytes, in both length and content, or the run traps.
void oneMessage(const uint8_t* data, std::size_t size) {
    DGBattleMessage m;
    std::string reason;
    if (!DGBattleMessage::decode(data, size, m, reason)) {
        if (reason.empty()) __builtin_trap();
        return;
    }
    const std::vector<uint8_t> again = m.encode();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
}

// The model may only ever be in states 0 to 6 or the over state; the check runs after every
// message the judge lets through.
bool isBattleState(int32_t s) { return (s >= 0 && s <= 6) || s == kDGBattleStateOver; }

void stream(const uint8_t* data, std::size_t size) {
    DGBattleFacts f;
    // Each RandomNumber is compared with this fixed random, and the model starts in the handshake
    // with no role, lead or pause.
    f.ownRandom = 1000;
    f.state = kDGBattleStateHandshake;
    for (std::size_t at = 0; at < size;) {
        // Each message is a length byte and then its body, but the body is cut to the bytes left.
        // For example, with 5 bytes, a length byte of 10 leaves take = 4, so the last message may
        // be shorter than its length byte claims.
        const std::size_t len = data[at++];
        const std::size_t take = len < size - at ? len : size - at;
        DGBattleMessage m;
        std::string reason;
        // A type no copy sends is dropped, whatever its length.
        if (take >= 4) {
            // The first four bytes read little-endian as the type, so bytes 09 00 00 00 give type
            // 9.
            const int32_t type = static_cast<int32_t>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                                      uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
            if (dgBattleTypeIsUnused(type)) {
                at += take;
                continue;
            }
        }
        // `at` moves past the body whether decoding succeeds or not, so a stream always advances.
        const bool ok = DGBattleMessage::decode(data + at, take, m, reason);
        at += take;
        if (!ok) return;  // the battle closes
        // Only messages the judge neither closes on nor ignores reach the model below. Each trap
        // there marks a message the judge let through in a state that should have refused it.
        const DGBattleVerdict v = dgJudgeBattleMessage(m, f, reason);
        if (v == DGBattleVerdict::Close) return;
        if (v == DGBattleVerdict::Ignore) continue;
        switch (m.type) {
        case DGBattleMessageType::RandomNumber:
            // A second random after the roles are settled must already have been refused. An equal
            // random is a tie, and more than kDGBattleMaxTies ties traps. Otherwise the side with
            // the higher random becomes player 1, which counts its sequence as already received
            // and goes straight to loading.
            if (f.rolesKnown) __builtin_trap();
            if (m.random == f.ownRandom) {
                ++f.tiesSoFar;
                if (f.tiesSoFar > kDGBattleMaxTies) __builtin_trap();
            } else {
                f.rolesKnown = true;
                f.isPlayer1 = f.ownRandom > m.random;
                f.state = kDGBattleStateRolesKnown;
                if (f.isPlayer1) f.sequenceReceived = true, f.state = kDGBattleStateLoading;
            }
            break;
        case DGBattleMessageType::StageSequence:
            // Only player 2 takes a sequence, and only once per battle.
            if (f.isPlayer1 || f.sequenceReceived) __builtin_trap();
            f.sequenceReceived = true;
            f.state = kDGBattleStateLoading;
            break;
        case DGBattleMessageType::GameActive: f.activeReceived = true; f.state = kDGBattleStatePlaying; break;
        case DGBattleMessageType::SpotIndex:
            // Spot indices reach player 2 only, and strictly in order. The expected index stops at
            // the last spot, so after index kDGBattleSequenceLength - 1 it stays there.
            if (m.stageIndex != f.expectedStageIndex || f.isPlayer1) __builtin_trap();
            if (f.expectedStageIndex < kDGBattleSequenceLength - 1) ++f.expectedStageIndex;
            break;
        case DGBattleMessageType::WaitForPlayer:
            // Pauses from the opponent must alternate: a second wait before a continue traps, as
            // does a continue with no wait before it.
            if (f.opponentPaused) __builtin_trap();
            f.opponentPaused = true;
            if (!f.pausedHere) f.state = kDGBattleStateOpponentPaused;
            break;
        case DGBattleMessageType::ContinueToPlayer:
            if (!f.opponentPaused) __builtin_trap();
            f.opponentPaused = false;
            // Resuming returns to Paused if this side paused too; otherwise play goes on.
            f.state = f.pausedHere ? kDGBattleStatePaused : kDGBattleStatePlaying;
            break;
        case DGBattleMessageType::FoundSpot:
            // The opponent's picture: the next one may bring another item.
            --f.lead;
            f.disruptTaken = false;
            break;
        case DGBattleMessageType::ReceivedOpponentMsg:
            // The answer to a find of this side's.
            ++f.lead;
            f.disruptTaken = false;
            break;
        case DGBattleMessageType::DisruptYou:
            // An item is valid only while this side leads by at least kDGBattleDisruptLead and has
            // not already taken one on this picture.
            if (f.lead < kDGBattleDisruptLead || f.disruptTaken || f.pictureTaken) __builtin_trap();
            f.disruptTaken = true;
            break;
        case DGBattleMessageType::BattleOver: f.state = kDGBattleStateOver; break;
        case DGBattleMessageType::AgreeToReplay:
            // A rematch keeps the roles but clears the round. Player 1 again counts its sequence
            // as received, and the spot indices restart at 0.
            f.state = kDGBattleStateRolesKnown;
            f.sequenceReceived = f.isPlayer1;
            f.activeReceived = false;
            f.expectedStageIndex = 0;
            f.pausedHere = f.opponentPaused = false;
            f.lead = 0;
            break;
        // A closed battle ends the stream, and later bytes are not read.
        case DGBattleMessageType::CloseCurrentBattle: return;
        default: break;
        }
        if (!isBattleState(f.state)) __builtin_trap();
    }
}

void writeSeeds() {
    using T = DGBattleMessageType;
    std::array<int32_t, kDGBattleSequenceLength> sequence{};
    // Picture i of the sequence is (i * 7) mod kDGBattlePictureCount, which keeps every entry
    // within the picture range.
    for (int i = 0; i < kDGBattleSequenceLength; ++i) sequence[static_cast<std::size_t>(i)] = (i * 7) % kDGBattlePictureCount;
    const std::vector<DGBattleMessage> every = {
        DGBattleMessage::randomNumber(1234), DGBattleMessage::stageSequence(sequence),
        DGBattleMessage::plain(T::GameActive), DGBattleMessage::spotIndex(3, 0),
        DGBattleMessage::plain(T::WaitForPlayer), DGBattleMessage::plain(T::ContinueToPlayer),
        DGBattleMessage::plain(T::FoundSpot), DGBattleMessage::plain(T::BattleOver),
        DGBattleMessage::plain(T::AgreeToReplay), DGBattleMessage::plain(T::CloseCurrentBattle),
        DGBattleMessage::plain(T::SpotSceneStarted), DGBattleMessage::disruptYou(2),
        DGBattleMessage::plain(T::ReceivedOpponentMsg)};
    for (const DGBattleMessage& m : every) {
        // The leading 0 has bit 0 clear, so the fuzzer reads the rest as a single message.
        std::vector<uint8_t> bytes{0};
        const std::vector<uint8_t> body = m.encode();
        bytes.insert(bytes.end(), body.begin(), body.end());
        owFuzzWriteSeed("message-" + std::to_string(static_cast<int32_t>(m.type)), bytes);
    }
    auto stream = [](const std::vector<DGBattleMessage>& messages) {
        // The leading 1 selects stream mode, and each body is preceded by its size as one byte.
        std::vector<uint8_t> bytes{1};
        for (const DGBattleMessage& m : messages) {
            const std::vector<uint8_t> body = m.encode();
            bytes.push_back(static_cast<uint8_t>(body.size()));
            bytes.insert(bytes.end(), body.begin(), body.end());
        }
        return bytes;
    };
    // The receiver's own random is 1000: a lower one makes it player 1, a
    // higher one player 2 (which then takes the sequence and spot indices).
    owFuzzWriteSeed("stream-player1",
                    stream({DGBattleMessage::randomNumber(10), DGBattleMessage::plain(T::GameActive),
                            DGBattleMessage::plain(T::FoundSpot), DGBattleMessage::plain(T::WaitForPlayer),
                            DGBattleMessage::plain(T::ContinueToPlayer), DGBattleMessage::disruptYou(1),
                            DGBattleMessage::plain(T::BattleOver), DGBattleMessage::plain(T::AgreeToReplay)}));
    owFuzzWriteSeed("stream-player2",
                    stream({DGBattleMessage::randomNumber(1000), DGBattleMessage::randomNumber(5000),
                            DGBattleMessage::stageSequence(sequence), DGBattleMessage::plain(T::GameActive),
                            DGBattleMessage::spotIndex(4, 0), DGBattleMessage::plain(T::ReceivedOpponentMsg),
                            DGBattleMessage::spotIndex(9, 1), DGBattleMessage::plain(T::CloseCurrentBattle)}));
    // Pauses that cross, disrupt items to a leader and not, and the unused types.
    std::vector<uint8_t> mixed = stream({DGBattleMessage::randomNumber(10), DGBattleMessage::plain(T::GameActive),
                                         DGBattleMessage::plain(T::WaitForPlayer), DGBattleMessage::plain(T::WaitForPlayer),
                                         DGBattleMessage::plain(T::ContinueToPlayer), DGBattleMessage::disruptYou(0),
                                         DGBattleMessage::plain(T::ReceivedOpponentMsg),
                                         DGBattleMessage::plain(T::ReceivedOpponentMsg),
                                         DGBattleMessage::plain(T::ReceivedOpponentMsg), DGBattleMessage::disruptYou(1),
                                         DGBattleMessage::disruptYou(2)});
    // Four-byte bodies carrying only a type are appended, so the stream's drop of these types runs
    // before decoding. For -1 the body is FF FF FF FF.
    for (int32_t type : {2, 9, 15, -1}) {
        const std::vector<uint8_t> body = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                                           static_cast<uint8_t>(type >> 16), static_cast<uint8_t>(type >> 24)};
        mixed.push_back(4);
        mixed.insert(mixed.end(), body.begin(), body.end());
    }
    owFuzzWriteSeed("stream-pauses-disrupts-unused", mixed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Seeds are written only when a seed directory is set.
    if (owFuzzSeedDir()) writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Empty inputs and inputs over 4096 bytes are skipped. Bit 0 of the first byte picks the
    // stream or single-message mode, and the remaining bytes are the payload.
    if (size == 0 || size > 4096) return 0;
    if (data[0] & 1) stream(data + 1, size - 1);
    else oneMessage(data + 1, size - 1);
    return 0;
}
