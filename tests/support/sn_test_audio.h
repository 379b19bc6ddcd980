// Audio test helpers: an OpenAL loopback device that renders samples into
// memory instead of a sound card, level and pitch measures on rendered
// samples, and writers for small sound-file fixtures made on the spot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>

// An OpenAL loopback device with a context of its own (not made current by
// the constructor). Output: `channels` (1 or 2) at `rate` Hz, as floats or
// signed shorts; render() always answers floats in -1..1, interleaved.
class SNTestLoopback {
public:
    explicit SNTestLoopback(int rate = 44100, int channels = 2, bool floatSamples = true);
    ~SNTestLoopback();
    SNTestLoopback(const SNTestLoopback&) = delete;
    SNTestLoopback& operator=(const SNTestLoopback&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    ALCdevice* device() const { return device_; }
    ALCcontext* context() const { return context_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

    void makeCurrent();
    // Mixes the next `frames` frames.
    std::vector<float> render(int frames);

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool float_ = true;
    std::string error_;
};

// Measures on interleaved samples: one channel, frames [first, first + count)
// (count -1: to the end).
double snTestRms(const std::vector<float>& samples, int channels, int channel, int first = 0, int count = -1);
// Sign changes between successive samples, ignoring samples within
// `threshold` of zero.
int snTestZeroCrossings(const std::vector<float>& samples, int channels, int channel, int first = 0,
                        int count = -1, float threshold = 1e-4f);

// A sine fixture. `majorFormat` is a libsndfile major format (SF_FORMAT_WAV,
// SF_FORMAT_CAF, SF_FORMAT_AIFF, SF_FORMAT_OGG...). `bits` 8, 16, 24 or 32
// picks the PCM width (ignored for Ogg, which is Vorbis); `bigEndian` forces
// the byte order (a big-endian WAV is a RIFX file).
struct SNTestTone {
    int majorFormat = 0x010000;  // SF_FORMAT_WAV
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    bool bigEndian = false;
    bool littleEndian = false;   // force little-endian (e.g. a little-endian CAF)
    double frequency = 441.0;
    double seconds = 0.25;
    double amplitude = 0.5;
};
// Writes the tone; answers false (with a reason in *why) when libsndfile refuses.
bool snTestWriteTone(const std::string& path, const SNTestTone& tone, std::string* why = nullptr);
// The tone's samples as signed shorts, interleaved (every channel the same).
std::vector<int16_t> snTestToneSamples(const SNTestTone& tone);
// Cuts a file to `size` bytes.
bool snTestTruncateFile(const std::string& path, long size);
long snTestFileSize(const std::string& path);
// A path in the scratch folder ($OW_TEST_TMP, else /tmp), made unique per process.
std::string snTestTempPath(const std::string& name);
// A folder in the scratch folder, created (with its parents) if missing.
std::string snTestTempDir(const std::string& name);
