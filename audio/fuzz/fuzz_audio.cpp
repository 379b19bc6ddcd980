// Arbitrary bytes as a sound file: both decoders, then the music player
// (without an audio device), its length, seeking and a play attempt.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SNMusicPlayer.h"
#include "SNUtilities.h"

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
