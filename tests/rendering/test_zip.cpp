/*
 * Tests the inflate helpers from OWZipUtils: the in-memory inflater that takes a first-buffer
 * hint, the gzip and OWZ file readers, and the OWZ data inflater. Streams are made here with
 * zlib's deflate. Some are wrapped in a 16-byte OWZ header, and file cases are written under
 * OW_TEST_TMP (or /tmp) and read back. On failure each helper is checked to give 0 (in memory) or
 * -1 (files) and to set the output pointer to null, so callers seed that pointer with a non-null
 * value first. Every buffer that comes back is released with std::free.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "OWZipUtils.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Text-like bytes that compress, with a seed so that streams differ.
Bytes sample(std::size_t n, uint32_t seed = 1) {
    // A linear congruential step picks each byte from the 18-character literal: (x >> 24) is
    // 0..255, and % 18 keeps the index in 0..17, short of the terminating NUL. The small alphabet
    // makes the output compress, and a different seed gives a different sequence.
    Bytes b(n);
    uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<unsigned char>("abcdefgh ijklmnop\n"[(x >> 24) % 18]);
    }
    return b;
}

// windowBits 15: zlib header; 31: gzip header.
Bytes deflateWith(const Bytes& data, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output buffer gets slack beyond deflateBound, so that one Z_FINISH call has room to
    // write the whole stream.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // With all input given and room for all output, a single call must end the stream; Z_OK here
    // would mean the buffer was too small.
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // The buffer is trimmed to the bytes actually written.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// One call's result: the returned length, a copy of the output, and whether the output pointer
// came back null.
struct Inflated {
    int length;
    Bytes bytes;
    bool null;
};

Inflated inflateWithHint(const Bytes& in, unsigned hint) {
    // The pointer is seeded with a non-null value so that a null afterwards proves the function
    // wrote it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int n = owInflateBufferWithHint(in.data(), static_cast<unsigned>(in.size()), &out, hint);
    Inflated r{n, {}, out == nullptr};
    if (out) {
        // The output is copied only when present, since n bytes are read from it.
        r.bytes.assign(out, out + n);
        std::free(out);
    }
    return r;
}

std::string tmpPath(const std::string& name) {
    const char* dir = std::getenv("OW_TEST_TMP");
    return std::string(dir ? dir : "/tmp") + "/zip_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Builds an OWZ file: the 'OWZ!' signature, type and version as big-endian 16-bit values, four
// zero bytes, then the stated decoded length as big-endian 32-bit, followed by the stream. For
// example, 40000 (0x9C40) becomes the bytes 0, 0, 0x9C, 0x40.
Bytes owz(uint16_t type, uint16_t version, uint32_t length, const Bytes& stream) {
    Bytes f = {'O', 'W', 'Z', '!', static_cast<unsigned char>(type >> 8), static_cast<unsigned char>(type),
               static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version), 0, 0, 0, 0,
               static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
               static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    f.insert(f.end(), stream.begin(), stream.end());
    return f;
}

// The same data in a zlib wrapper and a gzip wrapper must inflate to identical bytes.
// owInflateBuffer, which takes no hint, must accept gzip as well.
TEST(Inflate, GzipAndZlibStreamsOfTheSameDataAgree) {
    Bytes data = sample(5000);
    Inflated z = inflateWithHint(deflateWith(data, 15), 256 * 1024);
    Inflated g = inflateWithHint(deflateWith(data, 31), 256 * 1024);
    EXPECT_EQ(z.bytes, data);
    EXPECT_EQ(g.bytes, data);

    unsigned char* out = nullptr;
    Bytes gz = deflateWith(data, 31);
    ASSERT_EQ(owInflateBuffer(gz.data(), static_cast<unsigned>(gz.size()), &out), 5000);
    EXPECT_EQ(Bytes(out, out + 5000), data);
    std::free(out);
}

TEST(Inflate, AnyFirstBufferSizeGivesTheTrueLength) {
    // 600 KiB with the default 256 KiB buffer needs two doublings.
    Bytes data = sample(600 * 1024, 7);
    Bytes stream = deflateWith(data, 15);
    // Hints of 0, 1 and 3 force growth from almost nothing; 600 KiB is exact and 4 MiB is
    // oversized. Every hint must still report the true 600 KiB length.
    for (unsigned hint : {0u, 1u, 3u, 4096u, 256u * 1024u, 600u * 1024u, 4u * 1024u * 1024u}) {
        SCOPED_TRACE(hint);
        Inflated r = inflateWithHint(stream, hint);
        EXPECT_EQ(r.length, 600 * 1024);
        EXPECT_TRUE(r.bytes == data);
    }
}

TEST(Inflate, CutOrCorruptStreamsFailWithNull) {
    Bytes data = sample(300 * 1024, 3);
    for (int windowBits : {15, 31}) {
        Bytes stream = deflateWith(data, windowBits);
        std::vector<Bytes> bad;
        // Cuts at 0, 1, 2 and 10 bytes break the header, while a cut halfway or near the end
        // leaves the body or trailer incomplete.
        for (std::size_t keep : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(10), stream.size() / 2,
                                 stream.size() - 4, stream.size() - 1})
            bad.emplace_back(stream.begin(), stream.begin() + static_cast<long>(keep));
        Bytes flipped = stream;
        flipped[flipped.size() - 2] ^= 0x55;  // checksum no longer matches
        bad.push_back(flipped);
        bad.push_back(sample(100));  // not a stream at all
        for (std::size_t i = 0; i < bad.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "window " << windowBits << " case " << i);
            // Each bad stream is tried both with a tiny first buffer and with the default one, so
            // failure does not depend on how many times the buffer grows.
            for (unsigned hint : {1u, 256u * 1024u}) {
                Inflated r = inflateWithHint(bad[i], hint);
                EXPECT_EQ(r.length, 0);
                EXPECT_TRUE(r.null);
            }
        }
    }
}

TEST(GzipFile, ReadsWholeFilesAcrossChunkBoundaries) {
    // 512 KiB exactly fills the first chunk and needs a second read of 0 bytes.
    for (std::size_t n : {std::size_t(0), std::size_t(100), std::size_t(524288), std::size_t(524289),
                          std::size_t(3 * 1024 * 1024 + 17)}) {
        SCOPED_TRACE(n);
        // The seed is the size, so each case writes different content.
        Bytes data = sample(n, static_cast<uint32_t>(n));
        std::string path = tmpPath("whole.gz");
        writeFile(path, deflateWith(data, 31));
        unsigned char* out = nullptr;
        int length = owReadGzipFile(path.c_str(), &out);
        ASSERT_EQ(length, static_cast<int>(n));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(Bytes(out, out + length) == data);
        std::free(out);
    }
}

TEST(GzipFile, MissingOrTruncatedFilesFail) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // A missing file fails and still clears the output pointer.
    EXPECT_EQ(owReadGzipFile(tmpPath("absent.gz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);

    Bytes stream = deflateWith(sample(700 * 1024, 9), 31);
    for (std::size_t keep : {stream.size() / 3, stream.size() - 6}) {
        SCOPED_TRACE(keep);
        std::string path = tmpPath("cut.gz");
        writeFile(path, Bytes(stream.begin(), stream.begin() + static_cast<long>(keep)));
        out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(owReadGzipFile(path.c_str(), &out), -1);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(OWZFile, HeaderRulesAndLengthChecks) {
    Bytes data = sample(40000, 5);
    Bytes stream = deflateWith(data, 15);
    const uint32_t n = static_cast<uint32_t>(data.size());
    struct Case {
        const char* what;
        Bytes file;
        int expected;
    };
    Bytes badSignature = owz(0, 0, n, stream);
    badSignature[3] = '?';
    // Versions 0 to 2 are accepted and 3 is refused. Only type 0 is accepted. The stated length
    // must equal the decoded size exactly, either way. A stated length no stream could reach
    // fails, as does a body that is not zlib.
    const Case cases[] = {
        {"version 0", owz(0, 0, n, stream), static_cast<int>(n)},
        {"version 1", owz(0, 1, n, stream), static_cast<int>(n)},
        {"version 2", owz(0, 2, n, stream), static_cast<int>(n)},
        {"version 3", owz(0, 3, n, stream), -1},
        {"type 1", owz(1, 0, n, stream), -1},
        {"signature", badSignature, -1},
        {"header only", owz(0, 0, n, {}), -1},
        {"short header", Bytes{'O', 'W', 'Z', '!', 0, 0}, -1},
        {"stream cut short", owz(0, 0, n, Bytes(stream.begin(), stream.end() - 20)), -1},
        {"length above the data", owz(0, 0, n + 1, stream), -1},
        {"length below the data", owz(0, 0, n - 1, stream), -1},
        {"length no stream could hold", owz(0, 0, 0xFFFFFFF0u, stream), -1},
        {"not a zlib stream", owz(0, 0, n, sample(200)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tmpPath("case.owz");
        writeFile(path, c.file);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        int length = owReadOWZFile(path.c_str(), &out);
        EXPECT_EQ(length, c.expected);
        if (c.expected < 0) {
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_NE(out, nullptr);
            EXPECT_TRUE(Bytes(out, out + length) == data);
            std::free(out);
        }
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(owReadOWZFile(tmpPath("absent.owz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

// Inflated data is held to one cap, whichever way it arrives; the gzip reader
// reads gzip only.
TEST(InflateCap, EveryReaderStopsAtTheCapAndGzipMeansGzip) {
    // One byte over kOWMaxDecodedBytes must be refused by every reader, while exactly the cap is
    // accepted.
    const Bytes atCap(kOWMaxDecodedBytes, 'z');
    Bytes pastCap(kOWMaxDecodedBytes + 1, 'z');
    const Bytes gzAtCap = deflateWith(atCap, 31), gzPastCap = deflateWith(pastCap, 31);
    // The uncompressed copy is dropped once compressed, freeing a cap-sized buffer early.
    pastCap = {};

    EXPECT_EQ(inflateWithHint(gzAtCap, 256 * 1024).length, static_cast<int>(kOWMaxDecodedBytes));
    Inflated past = inflateWithHint(gzPastCap, 256 * 1024);
    EXPECT_EQ(past.length, 0);
    EXPECT_TRUE(past.null);

    struct Case {
        const char* what;
        Bytes file;
        int expected;
    };
    const Case gzipCases[] = {
        {"at the cap", gzAtCap, static_cast<int>(kOWMaxDecodedBytes)},
        {"past the cap", gzPastCap, -1},
        {"empty file", {}, -1},
        {"not gzip", sample(1000), -1},
        {"zlib, not gzip", deflateWith(sample(1000), 15), -1},
    };
    for (const Case& c : gzipCases) {
        SCOPED_TRACE(c.what);
        std::string path = tmpPath("cap.gz");
        writeFile(path, c.file);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(owReadGzipFile(path.c_str(), &out), c.expected);
        // A null pointer must coincide exactly with failure. std::free of null does nothing, so
        // the free after it needs no check.
        EXPECT_EQ(out == nullptr, c.expected < 0);
        std::free(out);
    }

    // An OWZ body may not state more than the cap, whatever it holds; a
    // stated length within the cap but beyond the body's output fails.
    const Bytes body = deflateWith(Bytes(1 << 20, 'q'), 15);
    const uint32_t gib = 1u << 30;
    const Case owzCases[] = {
        {"a 1 GiB claim", owz(0, 0, gib, deflateWith(sample(1 << 20, 3), 15)), -1},
        {"past the cap", owz(0, 0, static_cast<uint32_t>(kOWMaxDecodedBytes + 1), deflateWith(Bytes(kOWMaxDecodedBytes + 1, 0), 15)), -1},
        {"more stated than the body gives", owz(0, 0, static_cast<uint32_t>(body.size() * 1000), body), -1},
        {"as stated", owz(0, 0, 1 << 20, body), 1 << 20},
    };
    for (const Case& c : owzCases) {
        SCOPED_TRACE(c.what);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        // owInflateOWZData takes the file's bytes from memory instead of a path.
        EXPECT_EQ(owInflateOWZData(c.file.data(), c.file.size(), &out), c.expected);
        EXPECT_EQ(out == nullptr, c.expected < 0);
        std::free(out);
    }
}

}  // namespace
