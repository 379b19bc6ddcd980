// Arbitrary bytes as a sound file: both decoders, then the music player
// (without an audio device), its length, seeking and a play attempt.
// Seeds (DG_FUZZ_SEED_DIR): short tones as WAV (8, 16, 24 and 32 bits, one
// and two channels, little- and big-endian), CAF, AIFF and Ogg Vorbis.
#include <sndfile.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SNMusicPlayer.h"
#include "SNUtilities.h"
#include "ow_fuzz_seeds.h"
#include "sn_test_audio.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = owFuzzSeedDir();
    if (!dir) return 0;
    enum { WAV = SF_FORMAT_WAV, AIFF = SF_FORMAT_AIFF, CAF = SF_FORMAT_CAF, OGG = SF_FORMAT_OGG };
    struct Seed {
        const char* name;
        int format, rate, channels, bits;
        bool bigEndian;
    };
    const Seed seeds[] = {
        {"mono8.wav", WAV, 8000, 1, 8, false},     {"stereo16.wav", WAV, 11025, 2, 16, false},
        {"mono24.wav", WAV, 8000, 1, 24, false},   {"mono32.wav", WAV, 8000, 1, 32, false},
        {"rifx16.wav", WAV, 8000, 1, 16, true},    {"stereo16.caf", CAF, 11025, 2, 16, false},
        {"mono16.aiff", AIFF, 8000, 1, 16, false}, {"mono.ogg", OGG, 22050, 1, 16, false},
    };
    for (const Seed& s : seeds) {
        SNTestTone tone;
        tone.majorFormat = s.format, tone.rate = s.rate, tone.channels = s.channels, tone.bits = s.bits;
        tone.bigEndian = s.bigEndian;
        tone.seconds = 0.05;
        snTestWriteTone(std::string(dir) + "/" + s.name, tone);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_audio_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ALsizei length = 0, rate = 0;
    ALenum format = 0;
    std::free(SNDecodeWavFile(path, &length, &format, &rate));
    std::free(SNDecodeAudioFileToPcm16(path, &length, &format, &rate));

    auto* player = new SNMusicPlayer;
    if (player->initWithContentsOfFile(path)) {
        const double d = player->duration();
        if (!(d >= 0) || d > 1e9) __builtin_trap();  // a length the file could hold
        player->setCurrentTime(d / 2);
        player->setCurrentTime(1e300);
        if (player->currentTime() > d + 1e-6) __builtin_trap();
        player->play();
        player->stop();
    }
    player->release();
    return 0;
}
