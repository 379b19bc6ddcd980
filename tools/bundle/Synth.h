// Small synthesis kit for the bundle's sounds and music: mono float buffers,
// oscillators with per-sample frequency, envelopes, noise, biquad filters and
// a few helpers. Every random choice comes from Rng seeded by the caller, so
// the same recipe always gives the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dgb {

using Buffer = std::vector<float>;

constexpr double kPi = 3.14159265358979323846;

// xorshift64*: fast, deterministic, good enough for audio noise and choices.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }   // [0,1)
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    float bipolar() { return static_cast<float>(uniform() * 2.0 - 1.0); }

private:
    uint64_t s_;
};

// FNV-1a of a string: seeds a recipe's Rng from its name.
uint64_t hashName(const std::string& s);

enum class Wave { Sine, Triangle, Square, Saw, Pulse25 };

inline std::size_t samplesFor(double seconds, int rate) {
    return seconds <= 0 ? 0 : static_cast<std::size_t>(std::llround(seconds * rate));
}

// One sample of a wave at phase p in [0,1). Square/saw are band-limited by a
// polyBLEP correction when dt (phase step) is given.
float waveSample(Wave w, double p, double dt);

// An oscillator whose frequency at sample i is freq(t) (t in seconds).
Buffer tone(Wave w, double seconds, int rate, const std::function<double(double)>& freq);
// The same at one constant frequency.
Buffer tone(Wave w, double seconds, int rate, double freq);
// White noise in [-1, 1].
Buffer noise(double seconds, int rate, Rng& rng);

// Envelopes, multiplied into a buffer in place.
// Attack (linear), then exponential decay with the given time constant.
void envPerc(Buffer& b, int rate, double attack, double decay);
// Attack, decay to sustain level, hold until `release` seconds before the end, release.
void envADSR(Buffer& b, int rate, double attack, double decay, double sustain, double release);
// Linear fade in and out at the ends.
void fadeEnds(Buffer& b, int rate, double in, double out);
// Any amplitude curve a(t).
void envCurve(Buffer& b, int rate, const std::function<double(double)>& a);

// Biquad filters (RBJ cookbook), applied in place. Cut-off may move with time.
enum class Filter { LowPass, HighPass, BandPass, Peak };
void biquad(Buffer& b, int rate, Filter type, const std::function<double(double)>& freq, double q, double gainDb = 0);
void biquad(Buffer& b, int rate, Filter type, double freq, double q, double gainDb = 0);

// Adds src * gain into dst starting at `at` seconds (dst grows when needed).
void mixInto(Buffer& dst, const Buffer& src, int rate, double at, double gain = 1.0);
// The same, wrapping around the end of dst (for seamless loops; dst keeps its size).
void mixWrapped(Buffer& dst, const Buffer& src, std::size_t at, double gain = 1.0);
void scale(Buffer& b, double gain);
// Scales so that the largest magnitude is `peak`.
void normalize(Buffer& b, double peak);
// A small room: a few feedback combs and allpasses, mixed wet into the buffer.
// The tail is added (the buffer grows by `tail` seconds).
void reverb(Buffer& b, int rate, double wet, double tail);
// Soft saturation.
void softClip(Buffer& b, double drive);

double midiToHz(double note);

// A vowel sound: a pulse train at pitch(t) through three formant resonators
// (F1, F2, F3 in Hz). Used for the short voiced calls and the cheering crowd.
struct Vowel { double f1, f2, f3; };
Vowel vowelFor(char v);   // 'a' 'e' 'i' 'o' 'u' 'y' (as in "great")
Buffer voiced(double seconds, int rate, const std::function<double(double)>& pitch,
              const std::function<Vowel(double)>& vowel, Rng& rng, double breath = 0.05);

}  // namespace dgb
