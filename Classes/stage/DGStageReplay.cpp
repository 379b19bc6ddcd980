/*
 * Reads and writes stage replays as text with one JSON object per line: a header line, then input
 * and checkpoint lines in frame order. Small helpers check each field's type and range and throw
 * Refused; dgReadStageReplay turns the first refusal into an error that names the line, and it
 * clears the output. The writers build the same keys the readers expect, so a written replay reads
 * back into equal lists. Around them sit file reading and writing, a header comparison, a digest
 * over the level packages, and a search for the first checkpoint that differs.
 */
#include "DGStageReplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "DGCipher.h"
#include "DGLevelPackage.h"
#include "DGRemoteSettings.h"  // dgReadWebJSON: the nesting is checked before anything is built
#include "dg_build_id.h"

const char* const kDGStageReplayBuild = DG_BUILD_ID;

namespace {

using json = nlohmann::json;

// The header's "replay" value must equal this text exactly, so readHeader refuses other JSON files
// before it reads any of their fields.
constexpr const char* kFormat = "dapplegrove-stage";

// A name's position is the enum value it stands for: oneOf returns the index, and the writers look
// names up by the value. Reordering either table changes what existing files mean.
const char* const kPhases[] = {"began", "moved", "ended", "cancelled"};
const char* const kEvents[] = {"resign", "active", "background", "foreground"};

// A refusal while reading one line.
struct Refused {
    // Holds the reason without a line number; dgReadStageReplay adds "replay line N: " in front of
    // it.
    std::string why;
};

// Uses find on a const object, so a missing key throws a refusal naming the key instead of being
// inserted.
const json& field(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw Refused{std::string("no \"") + key + "\""};
    return *it;
}

// Accepts only JSON integers in [lo, hi], so 3.0 is refused. An unsigned value is checked against
// hi before the cast; otherwise 2^63 would wrap to a negative int64 that might pass the lo check.
int64_t integer(const json& object, const char* key, int64_t lo, int64_t hi) {
    const json& v = field(object, key);
    if (!v.is_number_integer()) throw Refused{std::string("\"") + key + "\" is not a whole number"};
    int64_t n = 0;
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) throw Refused{std::string("\"") + key + "\" is out of range"};
        n = static_cast<int64_t>(u);
    } else {
        n = v.get<int64_t>();
    }
    if (n < lo || n > hi) throw Refused{std::string("\"") + key + "\" is out of range"};
    return n;
}

// Accepts any integer from 0 up to the full uint64 range; a negative integer or any float is
// refused.
uint64_t seed(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
        throw Refused{std::string("\"") + key + "\" is not a seed"};
    return v.get<uint64_t>();
}

// Accepts integers and floats alike as a double; a non-finite value or one outside [lo, hi] is
// refused.
double number(const json& object, const char* key, double lo, double hi) {
    const json& v = field(object, key);
    if (!v.is_number()) throw Refused{std::string("\"") + key + "\" is not a number"};
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) throw Refused{std::string("\"") + key + "\" is out of range"};
    return d;
}

// Names may hold only ASCII letters, digits and / . _ - :, so spaces, quotes, backslashes and
// non-ASCII bytes are refused.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == ':';
}

// `what` only labels the error message. The string must be non-empty, at most
// kDGReplayMaxNameBytes long, and made only of name characters.
std::string name(const json& v, const char* what) {
    if (!v.is_string()) throw Refused{std::string(what) + " is not a text"};
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > kDGReplayMaxNameBytes) throw Refused{std::string(what) + " is empty or too long"};
    if (!std::all_of(s.begin(), s.end(), isNameChar)) throw Refused{std::string(what) + " holds a character it may not"};
    return s;
}

// The label is the quoted key, giving messages such as "\"device\" is empty or too long".
std::string text(const json& object, const char* key) { return name(field(object, key), (std::string("\"") + key + "\"").c_str()); }

// The string must have exactly `length` digits, all upper case: "3f..." is refused, and only
// "3F..." passes.
std::string hexDigits(const json& object, const char* key, std::size_t length) {
    const json& v = field(object, key);
    if (!v.is_string()) throw Refused{std::string("\"") + key + "\" is not a text"};
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() != length || !std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        }))
        throw Refused{std::string("\"") + key + "\" is not " + std::to_string(length) + " upper-case hex digits"};
    return s;
}

// Returns the position of the string in `names`; for example "moved" in kPhases gives 1. A
// non-string value or an unknown name is refused.
template <std::size_t N>
int32_t oneOf(const json& object, const char* key, const char* const (&names)[N]) {
    const json& v = field(object, key);
    if (v.is_string())
        for (std::size_t i = 0; i < N; ++i)
            if (v.get_ref<const std::string&>() == names[i]) return static_cast<int32_t>(i);
    throw Refused{std::string("\"") + key + "\" is not one of its names"};
}

// Fields are read in a fixed order, so the first one that is missing or bad is the one the error
// names. level must be 0-16 and playType 1-7.
DGReplayHeader readHeader(const json& j) {
    if (!j.is_object()) throw Refused{"the header is not an object"};
    const json& format = field(j, "replay");
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormat)
        throw Refused{"not a stage replay"};
    const int64_t version = integer(j, "version", 0, INT32_MAX);
    // Only the exact version of this build is read; both older and newer files are refused, and
    // the message gives both numbers.
    if (version != kDGReplayVersion)
        throw Refused{"version " + std::to_string(version) + ", this build reads version " +
                      std::to_string(kDGReplayVersion)};
    DGReplayHeader h;
    h.build = text(j, "build");
    const json& packages = field(j, "packages");
    if (!packages.is_array()) throw Refused{"\"packages\" is not a list"};
    if (packages.size() > kDGReplayMaxPackages) throw Refused{"more than " + std::to_string(kDGReplayMaxPackages) + " packages"};
    // Each package name is checked like any other name; the list's order is kept, and duplicates
    // are not refused here.
    for (const json& p : packages) h.packages.push_back(name(p, "a package name"));
    h.bundleDigest = hexDigits(j, "bundle", 32);
    h.device = text(j, "device");
    if (h.device != "tablet" && h.device != "phone" && h.device != "phone-hd") throw Refused{"unknown device"};
    h.language = text(j, "language");
    h.gameSeed = seed(j, "gameSeed");
    h.stageSeed = seed(j, "stageSeed");
    h.level = static_cast<int32_t>(integer(j, "level", 0, 16));
    h.playType = static_cast<int32_t>(integer(j, "playType", 1, 7));
    h.profileDigest = hexDigits(j, "profile", 32);
    return h;
}

// `frame` comes from readLine, which has already checked it. The kind decides which keys are
// required; keys that no kind uses are ignored.
DGReplayInput readInput(const json& j, int32_t frame) {
    DGReplayInput in;
    in.frame = frame;
    const json& kind = field(j, "input");
    if (!kind.is_string()) throw Refused{"\"input\" is not a text"};
    const std::string& k = kind.get_ref<const std::string&>();
    if (k == "touch") {
        in.kind = DGReplayInputKind::Touch;
        in.phase = static_cast<DGReplayTouchPhase>(oneOf(j, "phase", kPhases));
        in.touchId = static_cast<int32_t>(integer(j, "id", 0, kDGReplayMaxTouchId));
        in.x = static_cast<float>(number(j, "x", -kDGReplayMaxCoordinate, kDGReplayMaxCoordinate));
        in.y = static_cast<float>(number(j, "y", -kDGReplayMaxCoordinate, kDGReplayMaxCoordinate));
    } else if (k == "lifecycle") {
        in.kind = DGReplayInputKind::Lifecycle;
        in.event = static_cast<DGReplayLifecycle>(oneOf(j, "event", kEvents));
    } else if (k == "alert") {
        in.kind = DGReplayInputKind::Alert;
        // The tag is limited to 0..2^20, and the button to -1..16, where -1 is allowed.
        in.alertTag = static_cast<int32_t>(integer(j, "tag", 0, 1 << 20));
        in.alertButton = static_cast<int32_t>(integer(j, "button", -1, 16));
    } else {
        // The unknown kind is cut to 32 bytes so that a long string cannot make the error message
        // long.
        throw Refused{"unknown input \"" + k.substr(0, 32) + "\""};
    }
    return in;
}

// Every field is required. The record must be exactly 96 hex digits. The service list is capped at
// kDGReplayMaxServiceRecords, and its pairs keep their order.
DGReplayCheckpoint readCheckpoint(const json& c, int32_t frame) {
    if (!c.is_object()) throw Refused{"\"check\" is not an object"};
    DGReplayCheckpoint p;
    p.frame = frame;
    p.stageStatus = static_cast<int32_t>(integer(c, "status", 0, 8));
    p.modelStatus = static_cast<int32_t>(integer(c, "model", 0, 2));
    p.picture = static_cast<int32_t>(integer(c, "picture", 0, 1000));
    p.remaining = static_cast<int32_t>(integer(c, "remaining", 0, 100));
    p.carrots = static_cast<int32_t>(integer(c, "carrots", -1000000000, 1000000000));
    p.timer = static_cast<float>(number(c, "timer", -1e6, 1e6));
    p.timeLeft = static_cast<int32_t>(integer(c, "timeLeft", -1000000000, 1000000000));
    p.hints = static_cast<int32_t>(integer(c, "hints", -1000000, 1000000));
    p.misses = static_cast<int32_t>(integer(c, "misses", -1000000, 1000000));
    p.levelRecord = hexDigits(c, "record", 96);
    const json& service = field(c, "service");
    if (!service.is_array()) throw Refused{"\"service\" is not a list"};
    if (service.size() > kDGReplayMaxServiceRecords)
        throw Refused{"more than " + std::to_string(kDGReplayMaxServiceRecords) + " service records"};
    for (const json& r : service) {
        // Each record must be a two-element array with a number second; its name is checked as a
        // name.
        if (!r.is_array() || r.size() != 2 || !r[1].is_number()) throw Refused{"a service record is not [name, number]"};
        const double v = r[1].get<double>();
        // Numbers with a magnitude above 1e15 are refused, so the stored double stays bounded.
        if (!std::isfinite(v) || std::fabs(v) > 1e15) throw Refused{"a service record's number is out of range"};
        p.service.emplace_back(name(r[0], "a service record's name"), v);
    }
    return p;
}

// lastFrame is carried across lines by the caller and starts at 0. Frames may repeat but never
// decrease: after frame 12, a line at 12 is accepted and a line at 11 is refused.
void readLine(const json& j, DGStageReplay& out, int32_t& lastFrame) {
    if (!j.is_object()) throw Refused{"not an object"};
    const int32_t frame = static_cast<int32_t>(integer(j, "frame", 0, kDGReplayMaxFrame));
    if (frame < lastFrame) throw Refused{"frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame)};
    lastFrame = frame;
    const bool input = j.contains("input"), check = j.contains("check");
    // A line must hold exactly one of "input" and "check"; having both or neither is refused.
    if (input == check) throw Refused{"a line is either an input or a checkpoint"};
    if (input)
        out.inputs.push_back(readInput(j, frame));
    else
        out.checkpoints.push_back(readCheckpoint(field(j, "check"), frame));
}

// Uses the same keys that readCheckpoint requires, in the same meaning, so a written checkpoint
// reads back equal.
json checkpointObject(const DGReplayCheckpoint& c) {
    json service = json::array();
    for (const auto& [key, value] : c.service) service.push_back(json::array({key, value}));
    return json{{"status", c.stageStatus}, {"model", c.modelStatus},   {"picture", c.picture},
                {"remaining", c.remaining}, {"carrots", c.carrots},     {"timer", c.timer},
                {"timeLeft", c.timeLeft},   {"hints", c.hints},         {"misses", c.misses},
                {"record", c.levelRecord},  {"service", std::move(service)}};
}

}  // namespace

// The format name and the version come from this build, not from h. The line carries no trailing
// newline.
std::string dgReplayHeaderLine(const DGReplayHeader& h) {
    json j = json::object();
    j["replay"] = kFormat;
    j["version"] = kDGReplayVersion;
    j["build"] = h.build;
    j["packages"] = h.packages;
    j["bundle"] = h.bundleDigest;
    j["device"] = h.device;
    j["language"] = h.language;
    j["gameSeed"] = h.gameSeed;
    j["stageSeed"] = h.stageSeed;
    j["level"] = h.level;
    j["playType"] = h.playType;
    j["profile"] = h.profileDigest;
    return j.dump();
}

std::string dgReplayInputLine(const DGReplayInput& in) {
    json j = json::object();
    j["frame"] = in.frame;
    switch (in.kind) {
        case DGReplayInputKind::Touch:
            j["input"] = "touch";
            // Masking with 3 keeps the index inside the four-entry tables.
            j["phase"] = kPhases[static_cast<int>(in.phase) & 3];
            j["id"] = in.touchId;
            j["x"] = in.x;
            j["y"] = in.y;
            break;
        case DGReplayInputKind::Lifecycle:
            j["input"] = "lifecycle";
            j["event"] = kEvents[static_cast<int>(in.event) & 3];
            break;
        case DGReplayInputKind::Alert:
            j["input"] = "alert";
            j["tag"] = in.alertTag;
            j["button"] = in.alertButton;
            break;
    }
    return j.dump();
}

std::string dgReplayCheckpointLine(const DGReplayCheckpoint& c) {
    json j = json::object();
    j["frame"] = c.frame;
    j["check"] = checkpointObject(c);
    return j.dump();
}

// Merges the two lists by frame, assuming each is already in frame order. On equal frames the
// input goes first: inputs at 3 and 5 with a checkpoint at 5 write input 3, input 5, then check 5.
std::string dgWriteStageReplay(const DGStageReplay& replay) {
    std::string out = dgReplayHeaderLine(replay.header) + "\n";
    std::size_t i = 0, c = 0;
    while (i < replay.inputs.size() || c < replay.checkpoints.size()) {
        // Take the input when the checkpoints are used up, or when inputs remain and the next one
        // is not later than the next checkpoint.
        const bool input = c == replay.checkpoints.size() ||
                           (i < replay.inputs.size() && replay.inputs[i].frame <= replay.checkpoints[c].frame);
        out += input ? dgReplayInputLine(replay.inputs[i++]) : dgReplayCheckpointLine(replay.checkpoints[c++]);
        out += '\n';
    }
    return out;
}

// Splits the text on '\n'. The first line is the header and every other line is an input or a
// checkpoint. A file with only a header is accepted.
bool dgReadStageReplay(const std::string& text, DGStageReplay& out, std::string& error) {
    out = DGStageReplay{};
    std::size_t at = 0, line = 0;
    int32_t lastFrame = 0;
    while (at < text.size()) {
        ++line;
        // find returns npos when there is no newline left, and min turns that into the end of the
        // text, so a last line without a newline is still read.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t length = end - at;
        try {
            // The line count and the length are checked before parsing, so an oversized line is
            // never handed to the JSON reader.
            if (line > kDGReplayMaxLines) throw Refused{"more than " + std::to_string(kDGReplayMaxLines) + " lines"};
            if (length > kDGReplayMaxLineBytes)
                throw Refused{"longer than " + std::to_string(kDGReplayMaxLineBytes) + " bytes"};
            const json j = dgReadWebJSON(text.substr(at, length), kDGReplayMaxLineBytes);
            if (j.is_discarded()) throw Refused{"not JSON, or nested too deep"};
            if (line == 1)
                out.header = readHeader(j);
            else
                readLine(j, out, lastFrame);
        } catch (const Refused& r) {
            error = "replay line " + std::to_string(line) + ": " + r.why;
            out = DGStageReplay{};
            return false;
        } catch (const json::exception& e) {
            error = "replay line " + std::to_string(line) + ": " + e.what();
            out = DGStageReplay{};
            return false;
        }
        // Steps past the newline. After the last line this goes beyond the text's size, which ends
        // the loop, so a trailing newline adds no empty line.
        at = end + 1;
    }
    // Text with no lines has no header, so it is refused; `out` was already reset at the start.
    if (line == 0) {
        error = "replay line 1: the file is empty";
        return false;
    }
    return true;
}

// The size is checked before anything is read, so a file larger than kDGReplayMaxFileBytes is
// never loaded.
bool dgReadStageReplayFile(const std::string& path, DGStageReplay& out, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "replay " + path + ": " + ec.message();
        return false;
    }
    if (size > kDGReplayMaxFileBytes) {
        error = "replay " + path + ": " + std::to_string(size) + " bytes, more than a replay may have";
        return false;
    }
    // Binary mode keeps the bytes exactly as stored, with no newline translation; a stream that
    // fails to open shows up as a failed read.
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "replay " + path + ": cannot be read";
        return false;
    }
    return dgReadStageReplay(text, out, error);
}

// Writes to path + ".tmp" and then renames it over `path`, so a failed write leaves any earlier
// file at `path` untouched.
bool dgWriteStageReplayFile(const std::string& path, const DGStageReplay& replay, std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        // The inner scope closes the stream before the rename; a failed open shows up as a failed
        // write.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const std::string text = dgWriteStageReplay(replay);
        if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
            error = "replay " + path + ": cannot be written";
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "replay " + path + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Returns the first mismatch as a message, or an empty string when the headers agree. Seeds, level
// and playType are not compared, and packages are compared as ordered lists.
std::string dgReplayRefusal(const DGReplayHeader& recorded, const DGReplayHeader& here) {
    if (recorded.build != here.build)
        return "the replay was recorded by build " + recorded.build + ", this is build " + here.build;
    if (recorded.bundleDigest != here.bundleDigest || recorded.packages != here.packages)
        return "the replay was recorded with other level packages (bundle " + recorded.bundleDigest + ", here " +
               here.bundleDigest + ")";
    if (recorded.device != here.device) return "the replay was recorded on a " + recorded.device + ", this is a " + here.device;
    if (recorded.language != here.language)
        return "the replay was recorded in " + recorded.language + ", this game is in " + here.language;
    if (recorded.profileDigest != here.profileDigest)
        return "the replay starts from another profile (" + recorded.profileDigest + ", here " + here.profileDigest + ")";
    return {};
}

// Returns an empty string when the file cannot be read; dgReplayBundlePackages treats that as a
// failure.
std::string dgReplayFileDigest(const std::string& path) {
    DGBytes bytes;
    if (!dgReadFileBytes(path, bytes)) return {};
    return md5::MD5(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Walks root/LevelPackage recursively, following directory symlinks, and digests every regular
// .dat file. Names are paths relative to root with '/' separators, sorted by the map, so the
// combined digest does not depend on the order of listing.
bool dgReplayBundlePackages(const std::string& root, std::vector<std::string>& names, std::string& digest,
                            std::string& error) {
    namespace fs = std::filesystem;
    names.clear();
    digest.clear();
    const fs::path base(root);
    const fs::path levels = base / "LevelPackage";
    std::error_code ec;
    std::map<std::string, std::string> digests;  // sorted by name
    for (fs::recursive_directory_iterator it(levels, fs::directory_options::follow_directory_symlink, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".dat") continue;
        // The count is checked before a file is added, so the first file beyond
        // kDGReplayMaxPackages fails the whole call.
        if (digests.size() == kDGReplayMaxPackages) {
            error = "more than " + std::to_string(kDGReplayMaxPackages) + " level packages under " + levels.string();
            return false;
        }
        const std::string rel = fs::relative(it->path(), base, ec).generic_string();
        const std::string sum = dgReplayFileDigest(it->path().string());
        if (ec || sum.empty()) {
            error = "cannot read " + it->path().string();
            return false;
        }
        digests[rel] = sum;
    }
    // A listing error fails the call, and that includes a LevelPackage directory that does not
    // exist.
    if (ec) {
        error = "cannot list " + levels.string() + ": " + ec.message();
        return false;
    }
    std::string all;
    for (const auto& [rel, sum] : digests) {
        names.push_back(rel);
        // The NUL byte cannot occur in a path, so it marks clearly where each name ends and its
        // sum begins.
        all += rel + '\0' + sum + '\n';
    }
    digest = md5::MD5(all);
    return true;
}

// Compares the two lists pair by pair up to the shorter length, as DGReplayCheckpoint's == judges
// them, and reports the first unequal pair as two lines. Only after that does it report a
// difference in count. It returns an empty string when both lists match.
std::string dgReplayCheckpointDifference(const std::vector<DGReplayCheckpoint>& expected,
                                         const std::vector<DGReplayCheckpoint>& actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] == actual[i]) continue;
        return "checkpoint " + std::to_string(i) + ": expected " + dgReplayCheckpointLine(expected[i]) + ", got " +
               dgReplayCheckpointLine(actual[i]);
    }
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " checkpoints expected, " + std::to_string(actual.size()) + " taken";
    return {};
}
