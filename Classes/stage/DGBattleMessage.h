// The messages two racing stages exchange, and the rules for which of them a
// stage takes in each battle state.
//
// A message is a 32-bit little-endian type followed by 32-bit little-endian
// fields; every type has one exact size. The other copy of the game is outside
// input: a message is read field by field, its length checked first, and a
// message that is malformed (wrong length for its type, a field out of range)
// or arrives in a state that does not expect it is never acted on. Types the
// race does not use (2, 9, and any above 14 read unsigned) are dropped by the
// receiver without counting against the sender.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Message types. 2 and 9 are never sent.
enum class DGBattleMessageType : int32_t {
    RandomNumber = 0,         // unsigned random for the choice of player 1
    StageSequence = 1,        // the 30 picture numbers
    GameActive = 3,           // ready to play (first picture loaded)
    SpotIndex = 4,            // the current picture's spot id and its stage index
    WaitForPlayer = 5,        // I paused or left the foreground
    ContinueToPlayer = 6,     // I am back
    FoundSpot = 7,            // I found the current picture's spot
    BattleOver = 8,           // the sender won
    AgreeToReplay = 10,       // I agree to play again
    CloseCurrentBattle = 11,  // I close this battle
    SpotSceneStarted = 12,    // my stage scene has started
    DisruptYou = 13,          // disrupt the receiver (kind 0, 1 or 2)
    ReceivedOpponentMsg = 14, // I received your find
};

inline constexpr int kDGBattleSequenceLength = 30;   // pictures of one battle
inline constexpr int32_t kDGBattlePictureCount = 90; // picture numbers 0..89
inline constexpr int32_t kDGBattleDisruptKinds = 3;  // disrupt kinds 0..2
inline constexpr int32_t kDGBattleDisruptLead = 3;   // pictures a receiver of a disrupt item leads by at least

struct DGBattleMessage {
    DGBattleMessageType type = DGBattleMessageType::ReceivedOpponentMsg;
    uint32_t random = 0;                                     // RandomNumber
    std::array<int32_t, kDGBattleSequenceLength> sequence{}; // StageSequence
    int32_t spotId = 0;                                      // SpotIndex: 1-based record number
    int32_t stageIndex = 0;                                  // SpotIndex: 0-based place in the sequence
    int32_t disruptKind = 0;                                 // DisruptYou

    // The exact size of a message of this type on the wire (0 for a type
    // that does not exist).
    static std::size_t sizeOf(int32_t type);

    // Builders of the messages with fields; the others need only a type.
    static DGBattleMessage plain(DGBattleMessageType type);
    static DGBattleMessage randomNumber(uint32_t value);
    static DGBattleMessage stageSequence(const std::array<int32_t, kDGBattleSequenceLength>& values);
    static DGBattleMessage spotIndex(int32_t spotId, int32_t stageIndex);
    static DGBattleMessage disruptYou(int32_t kind);

    // The bytes to send.
    std::vector<uint8_t> encode() const;

    // Reads one received message. On a malformed one answers false with the
    // reason ("3 bytes, too short for a type", "unknown type 9", ...). The
    // receiver asks dgBattleTypeIsUnused first: an unused type is dropped,
    // not decoded.
    static bool decode(const uint8_t* data, std::size_t size, DGBattleMessage& out, std::string& reason);
};

// The battle states of a racing stage.
enum : int32_t {
    kDGBattleStateCreated = 0,       // waiting for the opponent's stage
    kDGBattleStateHandshake = 1,     // own random sent, the opponent's not known
    kDGBattleStateRolesKnown = 2,    // who leads is settled (also after a rematch is agreed)
    kDGBattleStateLoading = 3,       // sequence known; a picture loads, is awaited or was taken
    kDGBattleStatePlaying = 4,       // in play
    kDGBattleStatePaused = 5,        // this side paused and asked the opponent to wait
    kDGBattleStateOpponentPaused = 6,
    kDGBattleStateOver = 11,
};

// What the receiving stage knows when a message arrives.
struct DGBattleFacts {
    int32_t state = kDGBattleStateCreated;
    // The state of play beneath a pause (0 to 4, or 11): the handshake goes
    // on while either side is paused.
    int32_t playState = kDGBattleStateCreated;
    bool rolesKnown = false;        // the opponent's different random has arrived
    bool isPlayer1 = false;
    bool sequenceReceived = false;  // this battle's sequence is known
    bool activeReceived = false;    // the opponent's ready message has arrived
    int32_t expectedStageIndex = 0; // the stage index the next spot message must name
    uint32_t ownRandom = 0;
    int tiesSoFar = 0;              // equal randoms already answered with a redraw
    bool pausedHere = false;        // this side paused and asked the opponent to wait
    bool opponentPaused = false;    // the opponent did (both may hold at once: crossing pauses)
    int32_t lead = 0;               // this side's finds minus the opponent's
    bool disruptTaken = false;      // a disrupt item already came on the current picture
    bool pictureTaken = false;      // the current picture's spot is taken (by either side)
    bool replayPressed = false;     // this side agreed to play again
    bool opponentReplay = false;    // the opponent's agreement has arrived
    // This side won the battle with a find the opponent has not answered:
    // the opponent may have found that same last picture at the same time.
    bool winningFindUnanswered = false;
    // The battle was decided by a find (not ended on an absence): the
    // winner's "battle over" may still come, and is nothing new.
    bool battleDecided = false;
    // The presence table has an entry for the opponent's wait and for its
    // continue in this side's present state.
    bool opponentWaitTaken = false;
    bool opponentContinueTaken = false;
};

enum class DGBattleVerdict {
    Accept, // act on it
    Ignore, // not expected now: log and drop
    Close,  // the peer is broken or hostile: close the battle
};

// Ties redrawn before the battle is closed: a peer that echoes every value
// would otherwise keep the handshake going for ever.
inline constexpr int kDGBattleMaxTies = 16;

// The types no copy sends: 2, 9 and any above 14 (read unsigned, so every
// negative type too). A receiver drops them; they do not close the battle.
bool dgBattleTypeIsUnused(int32_t type);

// Whether a well-formed message is taken in the receiver's state; `reason`
// says why when it is not (an empty reason needs no log line: the opponent's
// "scene started" is the application delegate's, not the stage's).
DGBattleVerdict dgJudgeBattleMessage(const DGBattleMessage& message, const DGBattleFacts& facts, std::string& reason);

// Whether a spot id named by player 1 is one of the picture's difficulty-1
// differences (their 1-based record numbers), checked once the picture's
// package is loaded.
bool dgBattleSpotIdIsValid(int32_t spotId, const std::vector<int32_t>& difficultyOneIds);
