#include "OWZipUtils.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "OWFileUtils.h"

namespace {

constexpr unsigned int kDefaultInflateHint = 256 * 1024;
constexpr unsigned int kGzipFirstChunk = 512 * 1024;
// The longest output a deflate stream can describe per input byte.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Every answer stays within the decoded-data cap (and so within int).
constexpr uint64_t kMaxOutput = kOWMaxDecodedBytes;
static_assert(kMaxOutput <= INT_MAX);
// The first buffer for an OWZ body: its stated length when small, else this,
// growing as output arrives, so a short file cannot claim a large buffer.
constexpr uint64_t kOWZFirstBuffer = 1u << 20;

int failInflate(unsigned char** out) {
    std::free(*out);
    *out = nullptr;
    return 0;
}

// Inflates one stream into a malloc'd buffer that starts at `first` bytes and
// doubles while output is pending, never past `limit`. Answers the length, or
// -1 (with *out NULL) for a corrupt or cut stream, one longer than `limit`,
// or memory.
int64_t inflateGrowing(const unsigned char* in, uint64_t inLength, int windowBits, uint64_t first, uint64_t limit,
                       unsigned char** out) {
    *out = nullptr;
    if (inLength > UINT_MAX) return -1;
    uint64_t bufferLength = std::min<uint64_t>(std::max<uint64_t>(first, 1), std::max<uint64_t>(limit, 1));
    *out = static_cast<unsigned char*>(std::malloc(bufferLength));
    if (!*out) return -1;
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = *out;
    stream.avail_out = static_cast<uInt>(bufferLength);
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        failInflate(out);
        return -1;
    }
    for (;;) {
        int err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            uint64_t length = bufferLength - stream.avail_out;
            if (inflateEnd(&stream) != Z_OK) break;
            return static_cast<int64_t>(length);
        }
        if (err == Z_NEED_DICT || err == Z_DATA_ERROR || err == Z_MEM_ERROR || err == Z_STREAM_ERROR ||
            stream.avail_out != 0) {
            // Corrupt, or room left and no end marker: the input ran out.
            inflateEnd(&stream);
            break;
        }
        // The buffer is full and output is pending: double it, within the limit.
        if (bufferLength >= limit) {
            inflateEnd(&stream);
            break;
        }
        uint64_t grown = std::min(bufferLength * 2, limit);
        auto* bigger = static_cast<unsigned char*>(std::realloc(*out, grown));
        if (!bigger) {
            inflateEnd(&stream);
            break;
        }
        *out = bigger;
        stream.next_out = bigger + bufferLength;
        stream.avail_out = static_cast<uInt>(grown - bufferLength);
        bufferLength = grown;
    }
    failInflate(out);
    return -1;
}

}  // namespace

int owInflateBufferWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                            unsigned int outLengthHint) {
    if (!out) return 0;
    *out = nullptr;
    if (!in) return 0;
    int64_t length = inflateGrowing(in, inLength, 15 + 32, outLengthHint, kMaxOutput, out);
    return length < 0 ? 0 : static_cast<int>(length);
}

int owInflateBuffer(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    return owInflateBufferWithHint(in, inLength, out, kDefaultInflateHint);
}

int owReadGzipFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    // Only gzip data: an empty file, or one without the gzip signature, is
    // an error rather than passed through as it stands.
    FILE* peek = std::fopen(path, "rb");
    if (!peek) return -1;
    unsigned char magic[2] = {0, 0};
    const bool gzip = std::fread(magic, 1, 2, peek) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    std::fclose(peek);
    if (!gzip) return -1;
    gzFile file = gzopen(path, "rb");
    if (!file) return -1;

    uint64_t chunk = kGzipFirstChunk;
    uint64_t capacity = chunk;
    uint64_t length = 0;
    *out = static_cast<unsigned char*>(std::malloc(capacity));
    bool failed = !*out;
    while (!failed) {
        int read = gzread(file, *out + length, static_cast<unsigned>(chunk));
        if (read < 0) {
            failed = true;
            break;
        }
        if (read == 0) break;
        length += static_cast<uint64_t>(read);
        if (static_cast<uint64_t>(read) < chunk) break;
        chunk *= 2;
        if (capacity >= kMaxOutput) {
            // Full at the cap: only the end of the stream may follow.
            unsigned char probe;
            if (gzread(file, &probe, 1) != 0) failed = true;
            break;
        }
        chunk = std::min(chunk, kMaxOutput - capacity);
        auto* bigger = static_cast<unsigned char*>(std::realloc(*out, capacity + chunk));
        if (!bigger) {
            failed = true;
            break;
        }
        *out = bigger;
        capacity += chunk;
    }
    if (!failed) {
        // A stream cut short reads as a short read; zlib notes it as an error.
        int err = Z_OK;
        gzerror(file, &err);
        if (err != Z_OK) failed = true;
    }
    gzclose(file);
    if (failed) {
        std::free(*out);
        *out = nullptr;
        return -1;
    }
    return static_cast<int>(length);
}

int owInflateOWZData(const unsigned char* data, std::size_t length, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!data || length < kOWZHeaderLength) return -1;
    auto be16 = [&](std::size_t at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); };
    auto be32 = [&](std::size_t at) {
        return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
               static_cast<uint32_t>(data[at + 2]) << 8 | static_cast<uint32_t>(data[at + 3]);
    };
    if (data[0] != 'O' || data[1] != 'W' || data[2] != 'Z' || data[3] != '!') return -1;
    if (be16(6) >= 3) return -1;  // version
    if (be16(4) != 0) return -1;  // compression type: zlib only
    uint64_t expected = be32(12);
    uint64_t compressed = length - kOWZHeaderLength;
    // A length the stream could never hold, or one beyond the cap.
    if (expected > kMaxOutput || expected > compressed * kMaxDeflateRatio + 64) return -1;
    // The buffer grows as output arrives, up to the stated length.
    int64_t produced = inflateGrowing(data + kOWZHeaderLength, compressed, 15, std::min(expected, kOWZFirstBuffer),
                                      expected, out);
    if (produced < 0 || static_cast<uint64_t>(produced) != expected) {
        // A stream that is corrupt, cut short, longer or shorter than announced.
        std::free(*out);
        *out = nullptr;
        return -1;
    }
    return static_cast<int>(produced);
}

int owReadOWZFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    unsigned char* file = nullptr;
    int fileLength = owReadWholeFile(path, &file);
    if (fileLength < 0 || !file) {
        std::free(file);
        return -1;
    }
    int result = owInflateOWZData(file, static_cast<std::size_t>(fileLength), out);
    std::free(file);
    return result;
}
