// Short looping pieces composed by code: a melody, a bass, chords and a rhythm
// over a progression, each piece with its own key, mode and tempo. The loop is
// seamless: every note's tail and the room's echo wrap around to the start.
#pragma once

#include <string>

#include "Manifest.h"
#include "Synth.h"

namespace dgb {

struct PieceSpec {
    int tonic = 60;            // MIDI note of the key's tonic (octave 4)
    bool minor = false;
    double tempo = 110;        // beats per minute, 4 beats a bar
    int bars = 8;
    std::vector<int> progression{1, 6, 4, 5};   // scale degrees, one chord per bar (cycled)
    std::string lead = "square";                // square, pulse, triangle, bell, brass, pluck
    std::string drums = "pop";                  // pop, soft, march, none
    std::string bass = "walk";                  // walk, pulse, long
    bool ticking = false;      // a ticking clock on every beat
    bool fuse = false;         // a burning fuse under it all
    double swing = 0;          // 0..0.3, delay of the off-beat eighths
};

// Reads a spec from a manifest entry's args: key=C|F#|Bb... mode=major|minor
// tempo=N bars=N prog=1,6,4,5 lead=... drums=... bass=... tick=1 fuse=1 swing=x.
bool pieceFromEntry(const Entry& e, PieceSpec& out, std::string* error);
// Interleaved stereo samples; the length is exactly bars * 4 beats. Every
// piece comes out at kMusicLoudnessDb.
Buffer composePiece(const PieceSpec& spec, int rate, uint64_t seed);

// The loudness every piece is levelled to, and how it is measured: the mean
// square of interleaved stereo samples (full scale 1.0) over 400 ms blocks,
// quiet blocks gated out, in decibels.
inline constexpr double kMusicLoudnessDb = -20.0;
double musicLoudnessDb(const Buffer& stereo, int rate);

}  // namespace dgb
