#include "OWZipUtils.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "OWFileUtils.h"

namespace {

constexpr unsigned int kDefaultInflateHint = 256 * 1024;
constexpr unsigned int kGzipFirstChunk = 512 * 1024;
// The longest output a deflate stream can describe per input byte.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Answers are signed 32-bit lengths.
constexpr uint64_t kMaxOutput = INT_MAX;

int failInflate(unsigned char** out) {
    std::free(*out);
    *out = nullptr;
    return 0;
}

}  // namespace

int owInflateBufferWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                            unsigned int outLengthHint) {
    if (!out) return 0;
    *out = nullptr;
    if (!in) return 0;
    uint64_t bufferLength = outLengthHint ? outLengthHint : 1;
    if (bufferLength > kMaxOutput) bufferLength = kMaxOutput;
    *out = static_cast<unsigned char*>(std::malloc(bufferLength));
    if (!*out) return 0;

    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = inLength;
    stream.next_out = *out;
    stream.avail_out = static_cast<uInt>(bufferLength);
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return failInflate(out);

    for (;;) {
        int err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            uint64_t length = bufferLength - stream.avail_out;
            if (inflateEnd(&stream) != Z_OK) return failInflate(out);
            return static_cast<int>(length);
        }
        if (err == Z_NEED_DICT || err == Z_DATA_ERROR || err == Z_MEM_ERROR || err == Z_STREAM_ERROR) {
            inflateEnd(&stream);
            return failInflate(out);
        }
        if (stream.avail_out != 0) {
            // Room left and no end marker: the input ran out before the stream ended.
            inflateEnd(&stream);
            return failInflate(out);
        }
        // The buffer is full and output is pending: double it.
        if (bufferLength >= kMaxOutput) {
            inflateEnd(&stream);
            return failInflate(out);
        }
        uint64_t grown = bufferLength * 2;
        if (grown > kMaxOutput) grown = kMaxOutput;
        auto* bigger = static_cast<unsigned char*>(std::realloc(*out, grown));
        if (!bigger) {
            inflateEnd(&stream);
            return failInflate(out);
        }
        *out = bigger;
        stream.next_out = bigger + bufferLength;
        stream.avail_out = static_cast<uInt>(grown - bufferLength);
        bufferLength = grown;
    }
}

int owInflateBuffer(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    return owInflateBufferWithHint(in, inLength, out, kDefaultInflateHint);
}

int owReadGzipFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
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
        if (capacity + chunk > kMaxOutput) {
            failed = true;
            break;
        }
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
    // A length the stream could never hold, or one beyond the answer's range.
    if (expected > kMaxOutput || expected > compressed * kMaxDeflateRatio + 64) return -1;

    *out = static_cast<unsigned char*>(std::malloc(expected ? expected : 1));
    if (!*out) return -1;
    uLongf produced = static_cast<uLongf>(expected);
    int err = uncompress(*out, &produced, data + kOWZHeaderLength, static_cast<uLong>(compressed));
    if (err != Z_OK || produced != expected) {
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
