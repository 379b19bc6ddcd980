/*
 * Provides the audio test helpers: a loopback device, opened through the ALC_SOFT_loopback
 * extension, that mixes into memory; RMS and zero-crossing measures over one channel of
 * interleaved frames; and libsndfile writers for sine fixtures. The loopback's constructor records
 * its first failure in error_ and stops there, leaving device_ and context_ null. render() then
 * answers silence. A test calls makeCurrent() before it uses the context, and the destructor
 * unbinds that context if it is still current before destroying it. Scratch files sit under a
 * folder named by the process id.
 */
#include "sn_test_audio.h"

#include <AL/alext.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

SNTestLoopback::SNTestLoopback(int rate, int channels, bool floatSamples)
    : rate_(rate), channels_(channels), float_(floatSamples) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        error_ = "no ALC_SOFT_loopback";
        return;
    }
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!openLoopback) {
        error_ = "no alcLoopbackOpenDeviceSOFT";
        return;
    }
    device_ = openLoopback(nullptr);
    if (!device_) {
        error_ = "loopback device did not open";
        return;
    }
    // The list ends with a zero. HRTF and the output limiter are turned off so the rendered
    // samples are the mix as it is.
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
        ALC_FORMAT_TYPE_SOFT,     floatSamples ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT,
        ALC_FREQUENCY,            rate,
        ALC_HRTF_SOFT,            ALC_FALSE,
        ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
        0};
    context_ = alcCreateContext(device_, attributes);
    if (!context_) {
        error_ = "loopback context refused";
        // Nulling device_ after the close keeps the destructor from closing the device a second
        // time.
        alcCloseDevice(device_);
        device_ = nullptr;
    }
}

SNTestLoopback::~SNTestLoopback() {
    if (context_) {
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

void SNTestLoopback::makeCurrent() {
    if (context_) alcMakeContextCurrent(context_);
}

// The output is zero-filled to frames × channels before any early return, so a missing device
// still answers silence of the asked length. For example, 100 stereo frames give 200 zeros.
std::vector<float> SNTestLoopback::render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * channels_, 0.0f);
    if (!device_ || frames <= 0) return out;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device_, "alcRenderSamplesSOFT"));
    if (!render) return out;
    if (float_) {
        render(device_, out.data(), frames);
    } else {
        std::vector<int16_t> shorts(out.size());
        render(device_, shorts.data(), frames);
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        for (size_t i = 0; i < shorts.size(); ++i) out[i] = shorts[i] / 32768.0f;
    }
    return out;
}

namespace {
// A negative first becomes 0, and count is cut to the frames left. With 10 stereo samples (5
// frames), first 3 and count -1, count becomes 2. A first past the end gives 0.
void frameRange(const std::vector<float>& s, int channels, int first, int& count) {
    const int total = channels > 0 ? static_cast<int>(s.size()) / channels : 0;
    if (first < 0) first = 0;
    if (count < 0 || first + count > total) count = std::max(0, total - first);
}
}  // namespace

double snTestRms(const std::vector<float>& samples, int channels, int channel, int first, int count) {
    frameRange(samples, channels, first, count);
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = samples[static_cast<size_t>(first + i) * channels + channel];
        sum += v * v;
    }
    return std::sqrt(sum / count);
}

int snTestZeroCrossings(const std::vector<float>& samples, int channels, int channel, int first, int count,
                        float threshold) {
    frameRange(samples, channels, first, count);
    int crossings = 0;
    int lastSign = 0;
    for (int i = 0; i < count; ++i) {
        const float v = samples[static_cast<size_t>(first + i) * channels + channel];
        // Quiet samples are skipped without resetting lastSign, so a sign change across a quiet
        // stretch still counts once. For example, 0.5, 0.00005, -0.5 gives one crossing.
        if (std::fabs(v) <= threshold) continue;
        const int sign = v > 0 ? 1 : -1;
        if (lastSign != 0 && sign != lastSign) ++crossings;
        lastSign = sign;
    }
    return crossings;
}

std::vector<int16_t> snTestToneSamples(const SNTestTone& tone) {
    // The frame count is rounded: 44100 Hz × 0.25 s gives 11025 frames.
    const long frames = std::lround(tone.rate * tone.seconds);
    std::vector<int16_t> out(static_cast<size_t>(frames) * tone.channels);
    for (long f = 0; f < frames; ++f) {
        const double v = tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * f / tone.rate);
        for (int c = 0; c < tone.channels; ++c)
            out[static_cast<size_t>(f) * tone.channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

bool snTestWriteTone(const std::string& path, const SNTestTone& tone, std::string* why) {
    int sub = SF_FORMAT_PCM_16;
    // Ogg always takes Vorbis, whatever bits says.
    if ((tone.majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        sub = SF_FORMAT_VORBIS;
    } else {
        switch (tone.bits) {
            // libsndfile takes 8-bit WAV data as unsigned and other 8-bit containers as signed.
            case 8: sub = (tone.majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; break;
            case 16: sub = SF_FORMAT_PCM_16; break;
            case 24: sub = SF_FORMAT_PCM_24; break;
            case 32: sub = SF_FORMAT_PCM_32; break;
            default:
                if (why) *why = "unsupported bit depth";
                return false;
        }
    }
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    // bigEndian wins over littleEndian. With neither set, the flag is 0 and the container's
    // default order applies.
    info.format = (tone.majorFormat & SF_FORMAT_TYPEMASK) | sub |
                  (tone.bigEndian ? SF_ENDIAN_BIG : tone.littleEndian ? SF_ENDIAN_LITTLE : 0);
    // Impossible combinations are refused here, before any file is created.
    if (!sf_format_check(&info)) {
        if (why) *why = "format refused by the writer";
        return false;
    }
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        // With a null handle, sf_strerror reports the error from the failed open.
        if (why) *why = sf_strerror(nullptr);
        return false;
    }
    const std::vector<int16_t> samples = snTestToneSamples(tone);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / tone.channels);
    const sf_count_t written = sf_writef_short(f, samples.data(), frames);
    // The file is closed before the count is checked, so a short write still releases it.
    sf_close(f);
    if (written != frames) {
        if (why) *why = "short write";
        return false;
    }
    return true;
}

bool snTestTruncateFile(const std::string& path, long size) { return ::truncate(path.c_str(), size) == 0; }

long snTestFileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // The answer is -1 when the size cannot be read, for example when the file is missing.
    return ec ? -1 : static_cast<long>(size);
}

std::string snTestTempPath(const std::string& name) {
    const char* env = std::getenv("OW_TEST_TMP");
    // An empty OW_TEST_TMP counts as unset.
    fs::path dir = (env && *env) ? fs::path(env) : fs::temp_directory_path();
    dir /= "sn-" + std::to_string(::getpid());
    std::error_code ec;
    // Any creation error stays in ec, and the path is answered either way.
    fs::create_directories(dir, ec);
    return (dir / name).string();
}

std::string snTestTempDir(const std::string& name) {
    const std::string path = snTestTempPath(name);
    std::error_code ec;
    // The name itself is created as a folder under the per-process folder.
    fs::create_directories(path, ec);
    return path;
}
