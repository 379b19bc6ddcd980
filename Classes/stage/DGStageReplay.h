// Stage replays: what a stage was given and what it did, frame by frame, in
// a small versioned JSON-lines file, so that a run can be played again and
// its checkpoints compared.
//
// Line 1, the header: the build that recorded it (kDGStageReplayBuild), the
// bundle's level packages (their names and one digest of names and bytes),
// the device, the language, the two seeds (the game's source at launch and
// the stage's own), the level and play type, and a digest of the player's
// profile file as the stage was made. Then, in frame order, input lines (a
// touch's phase, identity and view point; a lifecycle event; an alert's
// button) and checkpoint lines (the stage's state, the level's profile
// record and the game service's records).
//
//   {"replay":"dapplegrove-stage","version":1,"build":"...","packages":[...],
//    "bundle":"<md5>","device":"tablet","language":"en","gameSeed":3,
//    "stageSeed":3,"level":1,"playType":1,"profile":"<md5>"}
//   {"frame":12,"input":"touch","phase":"began","id":0,"x":270.5,"y":331}
//   {"frame":40,"input":"lifecycle","event":"resign"}
//   {"frame":41,"input":"alert","tag":4,"button":1}
//   {"frame":60,"check":{"status":3,"model":1,"picture":0,"remaining":5,
//    "carrots":0,"timer":1,"timeLeft":0,"hints":0,"misses":0,
//    "record":"<96 hex digits>","service":[["Dapplegrove_Level1",16.67]]}}
//
// A file is outside input: lines longer than kDGReplayMaxLineBytes, more
// lines than kDGReplayMaxLines, frames out of order or past
// kDGReplayMaxFrame, unknown keys' values of the wrong type, numbers out of
// range and lists over their caps are refused with the line number and the
// reason; nothing is built from a line before its length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kDGReplayVersion = 1;
inline constexpr std::size_t kDGReplayMaxLineBytes = 64 * 1024;
inline constexpr std::size_t kDGReplayMaxLines = 200000;
inline constexpr int32_t kDGReplayMaxFrame = 60 * 60 * 60;  // an hour of frames
inline constexpr std::size_t kDGReplayMaxPackages = 1024;
inline constexpr std::size_t kDGReplayMaxNameBytes = 128;
inline constexpr std::size_t kDGReplayMaxServiceRecords = 256;
inline constexpr int32_t kDGReplayMaxTouchId = 10;
inline constexpr float kDGReplayMaxCoordinate = 10000;
inline constexpr std::size_t kDGReplayMaxFileBytes = 64u << 20;

// The build this program was compiled from (a digest of its sources).
extern const char* const kDGStageReplayBuild;

struct DGReplayHeader {
    std::string build;
    std::vector<std::string> packages;  // bundle paths, sorted
    std::string bundleDigest;           // 32 hex digits
    std::string device;                 // "tablet", "phone" or "phone-hd"
    std::string language;
    uint64_t gameSeed = 0;
    uint64_t stageSeed = 0;
    int32_t level = 0;
    int32_t playType = 0;
    std::string profileDigest;          // 32 hex digits

    bool operator==(const DGReplayHeader&) const = default;
};

enum class DGReplayInputKind { Touch, Lifecycle, Alert };
enum class DGReplayTouchPhase { Began, Moved, Ended, Cancelled };
enum class DGReplayLifecycle { Resign, Active, Background, Foreground };

// One input, given to the stage before the frame `frame` is stepped.
struct DGReplayInput {
    int32_t frame = 0;
    DGReplayInputKind kind = DGReplayInputKind::Touch;
    DGReplayTouchPhase phase = DGReplayTouchPhase::Began;
    int32_t touchId = 0;
    float x = 0, y = 0;  // view points
    DGReplayLifecycle event = DGReplayLifecycle::Resign;
    int32_t alertTag = 0;
    int32_t alertButton = 0;

    bool operator==(const DGReplayInput&) const = default;
};

// The stage's state after the frame `frame` was stepped.
struct DGReplayCheckpoint {
    int32_t frame = 0;
    int32_t stageStatus = 0;
    int32_t modelStatus = 0;
    int32_t picture = 0;      // the picture number in the level
    int32_t remaining = 0;    // differences still to find
    int32_t carrots = 0;
    float timer = 0;          // seconds on the picture
    int32_t timeLeft = 0;
    int32_t hints = 0;
    int32_t misses = 0;
    std::string levelRecord;  // the level's 48-byte profile record, 96 hex digits
    // The game service's records: achievement identifiers with their
    // percentages and "score:<board>" with the best score, sorted by name.
    std::vector<std::pair<std::string, double>> service;

    bool operator==(const DGReplayCheckpoint&) const = default;
};

struct DGStageReplay {
    DGReplayHeader header;
    std::vector<DGReplayInput> inputs;
    std::vector<DGReplayCheckpoint> checkpoints;
};

// The lines (each without its newline).
std::string dgReplayHeaderLine(const DGReplayHeader& header);
std::string dgReplayInputLine(const DGReplayInput& input);
std::string dgReplayCheckpointLine(const DGReplayCheckpoint& checkpoint);
// The whole file: the header, then inputs and checkpoints merged by frame
// (a frame's inputs before its checkpoint), a newline after each line.
std::string dgWriteStageReplay(const DGStageReplay& replay);

// Reads a whole file. On a refused one answers false with `error` set to
// "replay line N: <reason>".
bool dgReadStageReplay(const std::string& text, DGStageReplay& out, std::string& error);
// Reads a file from disk (refused over kDGReplayMaxFileBytes before
// anything is read).
bool dgReadStageReplayFile(const std::string& path, DGStageReplay& out, std::string& error);
// Writes a file through a temporary file and a rename.
bool dgWriteStageReplayFile(const std::string& path, const DGStageReplay& replay, std::string& error);

// Why a replay recorded as `recorded` cannot be played where `here` holds:
// another build, another bundle of level packages, another device, language
// or starting profile. Empty when it can.
std::string dgReplayRefusal(const DGReplayHeader& recorded, const DGReplayHeader& here);

// The level packages under the bundle folder `root` ("LevelPackage/..."
// paths, sorted) and the digest of their names and bytes; false (with the
// reason) when the folder cannot be read or holds more than
// kDGReplayMaxPackages packages.
bool dgReplayBundlePackages(const std::string& root, std::vector<std::string>& names, std::string& digest,
                            std::string& error);

// The 32 hex digits of the MD5 of a file's bytes; empty when it cannot be read.
std::string dgReplayFileDigest(const std::string& path);

// The first difference between two checkpoint lists ("frame 120: status 3
// != 5"); empty when they are the same.
std::string dgReplayCheckpointDifference(const std::vector<DGReplayCheckpoint>& expected,
                                         const std::vector<DGReplayCheckpoint>& actual);
