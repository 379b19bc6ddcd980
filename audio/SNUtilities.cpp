/*
 * Turns sound files into one malloc'd PCM block plus the OpenAL format, byte size and sample rate.
 * libsndfile does the reading, and a separate chunk walk of the container rejects truncated files.
 * SNDecodeAudioFile picks between the raw WAV path, which copies 8- or 16-bit little-endian
 * samples as stored, and the conversion path, which has libsndfile produce signed 16-bit frames.
 * Both paths cap the block so its size fits an ALsizei. The process-wide mixer rate is kept in an
 * atomic, and relative resource paths are resolved against the bundle root.
 */
#include "SNUtilities.h"

#include "OWFileUtils.h"

#include <sndfile.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 0.0 means no rate has been recorded yet; it is atomic so any thread may set or read it.
std::atomic<double> gMixerOutputRate{0.0};

// Closes a libsndfile handle on every path.
struct SndFile {
    SNDFILE* f = nullptr;
    SF_INFO info{};
    explicit SndFile(const std::string& path) { f = sf_open(path.c_str(), SFM_READ, &info); }
    ~SndFile() { if (f) sf_close(f); }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;
};

// Reads a 32-bit chunk size. The bytes 10 00 00 00 give 16 read little-endian and 268435456 read
// big-endian.
uint32_t readU32(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// CAF chunk sizes are signed 64-bit big-endian; eight FF bytes give -1, which CAF uses for a data
// chunk of unstated size.
int64_t readI64BE(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

bool acceptChannels(int channels) { return channels >= 1 && channels <= 2; }

}  // namespace

// Walks the chunks of a RIFF/RIFX, FORM (AIFF) or CAF container and answers
// false when a chunk claims more bytes than the file holds: the file was cut
// short or its header is corrupt. Other containers are left to the reader.
bool SNAudioContainerIsIntact(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const int64_t fileSize = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    unsigned char head[12] = {};
    // A file too short for a container header is not judged here; the decoder's own open decides.
    if (fileSize < 12 || !in.read(reinterpret_cast<char*>(head), 12)) return true;  // the reader decides

    bool caf = std::memcmp(head, "caff", 4) == 0;
    bool riff = std::memcmp(head, "RIFF", 4) == 0;
    bool rifx = std::memcmp(head, "RIFX", 4) == 0;
    bool form = std::memcmp(head, "FORM", 4) == 0;
    if (!caf && !riff && !rifx && !form) return true;

    // A CAF chunk header is a 4-byte type and an 8-byte size, after an 8-byte file header. RIFF
    // and FORM chunks have a 4-byte id and a 4-byte size, after a 12-byte header that holds the
    // form type.
    const int headerSize = caf ? 12 : 8;        // chunk id + size
    int64_t offset = caf ? 8 : 12;
    unsigned char ch[12];
    while (offset < fileSize) {
        if (fileSize - offset < headerSize) {
            // A few trailing bytes (a pad byte) are harmless; a cut chunk header is not.
            return fileSize - offset <= 1;
        }
        in.seekg(offset);
        if (!in.read(reinterpret_cast<char*>(ch), headerSize)) return false;
        int64_t size;
        if (caf) {
            size = readI64BE(ch + 4);
            if (size == -1 && std::memcmp(ch, "data", 4) == 0) return true;  // runs to the end of the file
            if (size < 0) return false;
        } else {
            size = readU32(ch + 4, rifx || form);
        }
        // Example: in a 100-byte WAV, a chunk at offset 12 claiming 20 bytes has room 80, so it
        // passes and the walk moves to 40; a claim of 90 fails.
        const int64_t room = fileSize - offset - headerSize;
        if (size > room) return false;
        offset += headerSize + size;
        // A 21-byte chunk at offset 12 thus moves the walk to 12 + 8 + 21 + 1 = 42.
        if (!caf && (size & 1)) offset += 1;  // RIFF and FORM chunks are padded to even sizes
    }
    return true;
}

void* SNDecodeWavFile(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                      ALsizei* outSampleRate) {
    SndFile file(filePath);
    if (!file.f) return nullptr;
    const SF_INFO& info = file.info;
    if (!acceptChannels(info.channels)) return nullptr;

    const int sub = info.format & SF_FORMAT_SUBMASK;
    int bits = 0;
    if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8) bits = 8;
    else if (sub == SF_FORMAT_PCM_16) bits = 16;
    else return nullptr;  // not linear PCM of 8 or 16 bits

    // A big-endian header, or libsndfile reporting byte-swapped raw data, rules the file out,
    // because the raw bytes go to OpenAL as stored.
    const bool bigEndian = (info.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG ||
                           sf_command(file.f, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    if (bigEndian) return nullptr;
    if (info.samplerate <= 0 || info.frames <= 0) return nullptr;
    // Runs after libsndfile has opened the file, so a truncated container is refused even when its
    // header parses.
    if (!SNAudioContainerIsIntact(filePath)) return nullptr;

    const int64_t bytesPerFrame = int64_t(info.channels) * (bits / 8);
    // Keeps the byte count within INT32_MAX so it fits an ALsizei; for 16-bit stereo (4 bytes a
    // frame) the limit is 536870911 frames.
    if (info.frames > INT32_MAX / bytesPerFrame) return nullptr;
    const int64_t dataBytes = info.frames * bytesPerFrame;

    auto* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(dataBytes), 1));
    if (!block) return nullptr;
    // Reads from the first frame; raw reading returns the stored sample bytes without conversion.
    if (sf_seek(file.f, 0, SEEK_SET) < 0) { std::free(block); return nullptr; }
    const sf_count_t got = sf_read_raw(file.f, block, dataBytes);
    // A short read is accepted; only the bytes actually read are reported as the size.
    if (got <= 0) { std::free(block); return nullptr; }
    // OpenAL's 8-bit formats are unsigned; signed 8-bit data is shifted.
    if (sub == SF_FORMAT_PCM_S8)
        for (sf_count_t i = 0; i < got; ++i) block[i] ^= 0x80;

    *outDataSize = static_cast<ALsizei>(got);
    // Two channels map to a stereo format and one to mono; the channel check above allows no other
    // count.
    if (info.channels > 1)
        *outDataFormat = bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    else
        *outDataFormat = bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    *outSampleRate = static_cast<ALsizei>(info.samplerate);
    return block;
}

void* SNDecodeAudioFileToPcm16(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                               ALsizei* outSampleRate) {
    SndFile file(filePath);
    if (!file.f) return nullptr;
    const SF_INFO& info = file.info;
    if (!acceptChannels(info.channels)) return nullptr;
    if (info.samplerate <= 0 || info.frames <= 0) return nullptr;
    if (!SNAudioContainerIsIntact(filePath)) return nullptr;

    const int64_t bytesPerFrame = 2 * int64_t(info.channels);
    // Same ALsizei cap as the WAV path, with 2 bytes per sample.
    if (info.frames > INT32_MAX / bytesPerFrame) return nullptr;
    const int64_t dataBytes = info.frames * bytesPerFrame;
    auto* block = static_cast<short*>(std::calloc(static_cast<size_t>(dataBytes), 1));
    if (!block) return nullptr;
    const sf_count_t got = sf_readf_short(file.f, block, info.frames);
    // Unlike the WAV path, any short read fails the whole decode.
    if (got != info.frames) { std::free(block); return nullptr; }

    *outDataSize = static_cast<ALsizei>(dataBytes);
    *outDataFormat = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *outSampleRate = static_cast<ALsizei>(info.samplerate);
    return block;
}

void* SNDecodeAudioFile(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                        ALsizei* outSampleRate) {
    if (filePath.empty() || !outDataSize || !outDataFormat || !outSampleRate) return nullptr;
    const std::string name = fs::path(filePath).filename().string();
    const size_t dot = name.rfind('.');
    // A leading dot (".hidden") or no dot gives no extension, which goes to the WAV decoder;
    // "Boom.WAV" is lowered to "wav".
    std::string ext = (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!ext.empty() && ext != "wav")
        return SNDecodeAudioFileToPcm16(filePath, outDataSize, outDataFormat, outSampleRate);
    return SNDecodeWavFile(filePath, outDataSize, outDataFormat, outSampleRate);
}

void SNSetMixerOutputRate(ALdouble value) { gMixerOutputRate.store(value); }

ALdouble SNMixerOutputRate() { return gMixerOutputRate.load(); }

// ---------------------------------------------------------------------------
// Bundle paths

std::string SNUtilities::resourceRoot() { return OWFileUtils::resourceRoot(); }

std::string SNUtilities::fullPathFromRelativePath(const std::string& relPath) {
    // An empty path or an absolute one is answered unchanged.
    if (relPath.empty() || relPath[0] == '/') return relPath;
    fs::path rel(relPath);
    fs::path name = rel.filename();
    if (name.empty()) return relPath;  // "folder/" names no resource
    // Example: "sfx/boom.wav" becomes the resource root joined with sfx/boom.wav, when that file
    // exists.
    fs::path candidate = fs::path(resourceRoot()) / rel.parent_path() / name;
    std::error_code ec;
    // An error in the existence check counts as not found, so the relative path is answered.
    if (fs::exists(candidate, ec)) return candidate.string();
    return relPath;
}
