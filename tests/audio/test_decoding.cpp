// Sound-file decoding: which decoder a name goes to, what each accepts and
// refuses, and the PCM block and values they answer. Fixtures are written by
// the test with libsndfile.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "OWFileUtils.h"
#include "SNUtilities.h"
#include "sn_test_audio.h"

// The Ogg reader loses a small block on a cut Ogg file inside the codec
// library; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

struct Decoded {
    std::unique_ptr<void, decltype(&std::free)> data{nullptr, &std::free};
    ALsizei size = -7;
    ALenum format = -7;
    ALsizei rate = -7;
};

Decoded decode(const std::string& path) {
    Decoded d;
    d.data.reset(SNDecodeAudioFile(path, &d.size, &d.format, &d.rate));
    return d;
}

SNTestTone tone(int major, int rate, int channels, int bits, bool bigEndian = false) {
    SNTestTone t;
    t.majorFormat = major;
    t.rate = rate;
    t.channels = channels;
    t.bits = bits;
    t.bigEndian = bigEndian;
    t.seconds = 0.05;
    return t;
}

std::string writeFixture(const std::string& name, const SNTestTone& t) {
    const std::string path = snTestTempPath(name);
    std::string why;
    EXPECT_TRUE(snTestWriteTone(path, t, &why)) << name << ": " << why;
    return path;
}

}  // namespace

TEST(Decoding, AcceptedFilesGiveFormatSizeAndRate) {
    struct Case {
        const char* file;
        SNTestTone tone;
        ALenum format;
        int bytesPerFrame;  // of the decoded block
    };
    const Case cases[] = {
        // The WAV path keeps the file's own sample width.
        {"mono8.wav", tone(SF_FORMAT_WAV, 22050, 1, 8), AL_FORMAT_MONO8, 1},
        {"stereo8.wav", tone(SF_FORMAT_WAV, 22050, 2, 8), AL_FORMAT_STEREO8, 2},
        {"mono16.wav", tone(SF_FORMAT_WAV, 44100, 1, 16), AL_FORMAT_MONO16, 2},
        {"stereo16.wav", tone(SF_FORMAT_WAV, 11025, 2, 16), AL_FORMAT_STEREO16, 4},
        // "WAV" in capitals and a name without extension also take the WAV path (8 bits stay 8 bits).
        {"upper.WAV", tone(SF_FORMAT_WAV, 22050, 1, 8), AL_FORMAT_MONO8, 1},
        {"noextension", tone(SF_FORMAT_WAV, 22050, 1, 8), AL_FORMAT_MONO8, 1},
        // Everything else is converted to 16 bits at the file's own rate.
        {"mono16.caf", tone(SF_FORMAT_CAF, 22050, 1, 16), AL_FORMAT_MONO16, 2},
        {"stereo24.caf", tone(SF_FORMAT_CAF, 48000, 2, 24), AL_FORMAT_STEREO16, 4},
        {"mono8.caf", tone(SF_FORMAT_CAF, 8000, 1, 8), AL_FORMAT_MONO16, 2},
        {"stereo16.aiff", tone(SF_FORMAT_AIFF, 32000, 2, 16), AL_FORMAT_STEREO16, 4},
        {"mono.ogg", tone(SF_FORMAT_OGG, 44100, 1, 16), AL_FORMAT_MONO16, 2},
        {"wav-as-caf-name.caf", tone(SF_FORMAT_WAV, 22050, 1, 8), AL_FORMAT_MONO16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeFixture(c.file, c.tone);
        Decoded d = decode(path);
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.rate, c.tone.rate);
        const long frames = std::lround(c.tone.rate * c.tone.seconds);
        EXPECT_EQ(d.size, frames * c.bytesPerFrame);
    }
}

TEST(Decoding, SamplesSurviveBothPaths) {
    // 16-bit data comes out sample for sample, whatever the file's byte order.
    for (int major : {SF_FORMAT_WAV, SF_FORMAT_CAF, SF_FORMAT_AIFF}) {
        SCOPED_TRACE(major);
        SNTestTone t = tone(major, 22050, 2, 16);
        const std::string path = writeFixture(major == SF_FORMAT_WAV ? "same.wav" : "same.snd", t);
        Decoded d = decode(path);
        ASSERT_NE(d.data, nullptr);
        const std::vector<int16_t> expected = snTestToneSamples(t);
        ASSERT_EQ(static_cast<size_t>(d.size), expected.size() * 2);
        EXPECT_EQ(std::memcmp(d.data.get(), expected.data(), d.size), 0);
    }
    // 8-bit data on the WAV path comes out unsigned, centred on 128, also
    // from a container that stores signed bytes (a little-endian CAF).
    SNTestTone wav8 = tone(SF_FORMAT_WAV, 22050, 1, 8);
    SNTestTone caf8 = tone(SF_FORMAT_CAF, 22050, 1, 8);
    caf8.littleEndian = true;
    for (const auto& [name, t] : {std::pair{"centre.wav", wav8}, std::pair{"centre-caf-signed", caf8}}) {
        SCOPED_TRACE(name);
        Decoded d = decode(writeFixture(name, t));
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(d.format, AL_FORMAT_MONO8);
        const auto* bytes = static_cast<const unsigned char*>(d.data.get());
        const int quarter = t.rate / 441 / 4;  // a quarter period of the 441 Hz tone: the peak
        EXPECT_NEAR(bytes[0], 128, 1);
        EXPECT_NEAR(bytes[quarter], 128 + 64, 2);
        EXPECT_NEAR(bytes[3 * quarter], 128 - 64, 2);
    }
}

TEST(Decoding, RefusedFilesAnswerNullAndLeaveOutValues) {
    struct Case {
        const char* file;
        SNTestTone tone;
    };
    const Case cases[] = {
        {"big-endian.wav", tone(SF_FORMAT_WAV, 22050, 1, 16, true)},
        {"bits24.wav", tone(SF_FORMAT_WAV, 22050, 1, 24)},
        {"bits32.wav", tone(SF_FORMAT_WAV, 22050, 2, 32)},
        {"three.wav", tone(SF_FORMAT_WAV, 22050, 3, 16)},
        {"three.caf", tone(SF_FORMAT_CAF, 22050, 3, 16)},
        // The WAV path reads without conversion: a big-endian container refuses it.
        {"big-endian-caf-without-extension", tone(SF_FORMAT_CAF, 22050, 1, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = decode(writeFixture(c.file, c.tone));
        EXPECT_EQ(d.data, nullptr);
        EXPECT_EQ(d.size, -7);
        EXPECT_EQ(d.format, -7);
        EXPECT_EQ(d.rate, -7);
    }
}

TEST(Decoding, TruncatedCorruptMissingAndEmptyFilesAreErrors) {
    struct Case {
        const char* file;
        int major;
        double keep;  // fraction of the file kept
    };
    const Case cases[] = {
        {"cut-data.wav", SF_FORMAT_WAV, 0.6},
        {"cut-header.wav", SF_FORMAT_WAV, 0.0},  // keeps 20 bytes (below)
        {"cut-data.caf", SF_FORMAT_CAF, 0.6},
        {"cut-data.aiff", SF_FORMAT_AIFF, 0.6},
        {"cut.ogg", SF_FORMAT_OGG, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeFixture(c.file, tone(c.major, 22050, 1, 16));
        const long size = snTestFileSize(path);
        ASSERT_GT(size, 100);
        ASSERT_TRUE(snTestTruncateFile(path, c.keep > 0 ? static_cast<long>(size * c.keep) : 20));
        EXPECT_EQ(decode(path).data, nullptr);
    }

    const std::string garbage = snTestTempPath("garbage.wav");
    {
        std::ofstream out(garbage, std::ios::binary);
        out << "RIFF\x10\x00\x00\x00WAVEfmt \xff\xff\xff\x7f" << std::string(64, '\x55');
    }
    EXPECT_EQ(decode(garbage).data, nullptr);

    const std::string empty = snTestTempPath("empty.caf");
    std::ofstream(empty).close();
    EXPECT_EQ(decode(empty).data, nullptr);
    EXPECT_EQ(decode(snTestTempPath("missing.wav")).data, nullptr);
    EXPECT_EQ(decode("").data, nullptr);

    // A header that declares more frames than the file holds, with no container to check.
    const std::string headerOnly = writeFixture("header-only.wav", tone(SF_FORMAT_WAV, 22050, 1, 16));
    ASSERT_TRUE(snTestTruncateFile(headerOnly, 44));
    EXPECT_EQ(decode(headerOnly).data, nullptr);
}

TEST(Decoding, MixerRateIsRecorded) {
    SNSetMixerOutputRate(22050.0);
    EXPECT_EQ(SNMixerOutputRate(), 22050.0);
    SNSetMixerOutputRate(44100.0);
    EXPECT_EQ(SNMixerOutputRate(), 44100.0);
}

TEST(BundlePaths, AbsoluteKeptRelativeLookedUpInTheBundle) {
    const std::string root = snTestTempPath("bundle");
    const std::string sounds = snTestTempDir("bundle/sounds");
    std::ofstream(sounds + "/find.caf") << "x";
    std::ofstream(root + "/top.wav") << "x";
    OWFileUtils::setResourceRoot(root);

    struct Case {
        const char* in;
        std::string out;
    };
    const Case cases[] = {
        {"/abs/path/a.wav", "/abs/path/a.wav"},
        {"sounds/find.caf", sounds + "/find.caf"},
        {"top.wav", root + "/top.wav"},
        {"sounds/absent.caf", "sounds/absent.caf"},
        {"other/find.caf", "other/find.caf"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SNUtilities::fullPathFromRelativePath(c.in), c.out) << c.in;
    OWFileUtils::setResourceRoot("");
}

TEST(Decoding, EveryCutAndDamagedHeaderIsHandled) {
    // Every length short of the whole file is refused; damaged header bytes
    // never crash the decoder and never make it answer more than the file holds.
    for (int major : {SF_FORMAT_WAV, SF_FORMAT_CAF, SF_FORMAT_AIFF}) {
        SCOPED_TRACE(major);
        SNTestTone t = tone(major, 8000, 2, 16);
        t.seconds = 0.002;
        const std::string whole = writeFixture("whole.snd", t);
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each variant goes to a fresh file: rewriting one file in place is slow on some file systems.
        int serial = 0;
        auto decodeBytes = [&](const std::string& content) {
            const std::string path = snTestTempPath("variant-" + std::to_string(serial++) + ".snd");
            std::ofstream(path, std::ios::binary).write(content.data(), static_cast<long>(content.size()));
            Decoded d = decode(path);
            std::remove(path.c_str());
            return d;
        };
        for (size_t keep = 0; keep < bytes.size(); ++keep)
            ASSERT_EQ(decodeBytes(bytes.substr(0, keep)).data, nullptr) << "kept " << keep << " of " << bytes.size();
        const size_t header = std::min<size_t>(bytes.size(), 96);
        for (size_t i = 0; i < header; ++i) {
            for (unsigned char v : {0x00, 0x7f, 0xff}) {
                std::string damaged = bytes;
                damaged[i] = static_cast<char>(v);
                Decoded d = decodeBytes(damaged);
                if (d.data) {
                    EXPECT_GT(d.size, 0);
                    EXPECT_LE(d.size, static_cast<ALsizei>(bytes.size()) * 2);  // 8-bit data may widen to 16
                }
            }
        }
    }
}
