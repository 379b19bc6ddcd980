// Writing the bundle's files: bytes are only written when they differ from
// what is already there (so unchanged files keep their times), through a
// temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

#include "Synth.h"

namespace dgb {

using Bytes = std::vector<uint8_t>;

// Answers true when the file now holds `bytes`; `changed` tells whether it was rewritten.
bool writeIfChanged(const std::string& path, const Bytes& bytes, bool* changed = nullptr);
bool readFile(const std::string& path, Bytes& out, std::size_t limit = 256u << 20);

enum class AudioContainer { Wav, Caf };
// 16-bit PCM of one or two channels (interleaved when two) at `rate`.
// Samples are clipped to [-1, 1]. Answers an empty vector on failure.
Bytes encodePcm16(AudioContainer c, const Buffer& interleaved, int channels, int rate);
AudioContainer containerFor(const std::string& name);

// A cairo image surface as PNG bytes.
Bytes encodePNG(cairo_surface_t* surface);

// gzip (deterministic header: no name, no time) and base64 (standard alphabet, padded).
Bytes gzipBytes(const Bytes& in);
std::string base64(const Bytes& in);

}  // namespace dgb
