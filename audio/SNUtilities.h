// Sound file decoding into one PCM block for OpenAL, the output mixer rate,
// and the lookup of sound files in the resource bundle.
//
// Decoders answer a block from malloc (the caller frees it with free()) or
// nullptr when the file cannot be decoded; the out values are set only on
// success. Every file is bounds-checked: a missing, truncated or corrupt file
// answers nullptr. The functions keep no state and may run on any thread.
#pragma once

#include <string>

#include <AL/al.h>

#include "OWObject.h"

// Picks the decoder by extension: "wav" in any letter case, or no extension,
// goes to SNDecodeWavFile; anything else to SNDecodeAudioFileToPcm16.
void* SNDecodeAudioFile(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                        ALsizei* outSampleRate);
// The file's own samples without conversion. Accepts linear PCM of 8 or 16
// bits, 1 or 2 channels, little-endian (8-bit WAV data is unsigned).
void* SNDecodeWavFile(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                      ALsizei* outSampleRate);
// Any readable file (WAV, CAF, AIFF, Ogg...) of 1 or 2 channels, converted to
// signed 16-bit interleaved PCM at the file's own sample rate.
void* SNDecodeAudioFileToPcm16(const std::string& filePath, ALsizei* outDataSize, ALenum* outDataFormat,
                               ALsizei* outSampleRate);

// False when a chunk of a RIFF/RIFX, AIFF (FORM) or CAF file claims more
// bytes than the file holds: the file was cut short or its header is
// corrupt. The decoders and the music player all refuse such a file. Other
// containers are left to their reader (true).
bool SNAudioContainerIsIntact(const std::string& path);

// Records the output mixer rate (Hz). The sound engine asks for this rate
// (ALC_FREQUENCY) when it creates its context on the default device.
void SNSetMixerOutputRate(ALdouble value);
// The rate last recorded, or 0 when none was.
ALdouble SNMixerOutputRate();

class SNUtilities : public OWObject {
public:
    // An absolute path is answered unchanged. Otherwise the last component is
    // looked up in the bundle folder named by the other components; the
    // bundle path when found, else the path as passed.
    static std::string fullPathFromRelativePath(const std::string& relPath);
    // The bundle folder (the engine's resource root).
    static std::string resourceRoot();
};
