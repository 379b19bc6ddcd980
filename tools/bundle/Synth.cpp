/*
 * Synthesizes short sounds into float Buffers. Oscillators and noise make a buffer, envelopes and
 * filters reshape it in place, and mixing, reverb and clipping combine and finish it. The sample
 * rate is passed to each call, and times in seconds become sample counts through samplesFor.
 * Frequencies and shapes can be functions of time, read per sample (per 32 samples in filters), so
 * sweeps stay continuous. voiced chains the pieces: a low-passed saw with breath noise goes
 * through three band-pass filters.
 */
#include "Synth.h"

#include <algorithm>

namespace dgb {

// Each byte is xored in and the value multiplied by a fixed odd constant. The same name always
// gives the same 64-bit value, and byte order matters.
uint64_t hashName(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

namespace {

// Gives a correction for a step at the phase wrap that is nonzero only within one phase step dt of
// it. Just after the wrap it rises from -1 to 0, and just before it rises from 0 to 1. For
// example, t = 0.5·dt gives 1 - 0.25 - 1 = -0.25. A dt of zero or less turns the correction off.
double polyBlep(double t, double dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0;
}

}  // namespace

// p is the phase in [0, 1) and dt the phase step per sample. Only the waves with jumps use dt.
float waveSample(Wave w, double p, double dt) {
    switch (w) {
    case Wave::Sine:
        return static_cast<float>(std::sin(2 * kPi * p));
    case Wave::Triangle:
        // The triangle is -1 at p = 0, 1 at p = 0.5, and back to -1 at p = 1.
        return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    case Wave::Square: {
        double v = p < 0.5 ? 1.0 : -1.0;
        v += polyBlep(p, dt);
        // Shifting the phase by a half moves the falling edge at p = 0.5 onto the wrap, so the
        // same correction, subtracted, rounds that downward step.
        double q = p + 0.5;
        if (q >= 1) q -= 1;
        v -= polyBlep(q, dt);
        return static_cast<float>(v);
    }
    case Wave::Pulse25: {
        double v = p < 0.25 ? 1.0 : -1.0;
        v += polyBlep(p, dt);
        // The falling edge is at p = 0.25, so p + 0.75 wraps exactly there.
        double q = p + 0.75;
        if (q >= 1) q -= 1;
        v -= polyBlep(q, dt);
        return static_cast<float>(v);
    }
    case Wave::Saw:
        // The saw drops from 1 to -1 at the wrap, and subtracting the correction smooths that
        // drop.
        return static_cast<float>(2 * p - 1 - polyBlep(p, dt));
    }
    return 0;
}

// Frequency is read at each sample's time and turned into a phase step. Accumulating phase keeps a
// sweep free of jumps, and dropping the whole part keeps phase in [0, 1).
Buffer tone(Wave w, double seconds, int rate, const std::function<double(double)>& freq) {
    Buffer b(samplesFor(seconds, rate));
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        double dt = freq(static_cast<double>(i) / rate) / rate;
        b[i] = waveSample(w, phase, dt);
        phase += dt;
        phase -= std::floor(phase);
    }
    return b;
}

Buffer tone(Wave w, double seconds, int rate, double freq) {
    Buffer b(samplesFor(seconds, rate));
    // For example, 441 Hz at 44100 gives dt 0.01, which is one cycle per 100 samples.
    double dt = freq / rate;
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = waveSample(w, phase, dt);
        phase += dt;
        phase -= std::floor(phase);
    }
    return b;
}

Buffer noise(double seconds, int rate, Rng& rng) {
    Buffer b(samplesFor(seconds, rate));
    for (float& s : b) s = rng.bipolar();
    return b;
}

// Rises linearly over attack, then falls by k = exp(-1/(decay·rate)) per sample. At 44100 Hz with
// decay 0.1, the gain is about 0.37 after 4410 samples. A decay of zero or less makes k 0, which
// silences everything after the first post-attack sample.
void envPerc(Buffer& b, int rate, double attack, double decay) {
    std::size_t na = samplesFor(attack, rate);
    double k = decay > 0 ? std::exp(-1.0 / (decay * rate)) : 0.0;
    double g = 1.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i < na) {
            b[i] *= static_cast<float>(static_cast<double>(i) / na);
        } else {
            b[i] *= static_cast<float>(g);
            g *= k;
        }
    }
}

// Ramps linearly up over attack, down to sustain over decay, then holds sustain. The release ramp
// over the last release seconds multiplies on top, so a short buffer can begin releasing
// mid-attack.
void envADSR(Buffer& b, int rate, double attack, double decay, double sustain, double release) {
    double total = static_cast<double>(b.size()) / rate;
    double relStart = std::max(0.0, total - release);
    for (std::size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double a;
        if (t < attack) a = t / attack;
        else if (t < attack + decay) a = 1.0 - (1.0 - sustain) * (t - attack) / decay;
        else a = sustain;
        if (t > relStart && release > 0) a *= std::max(0.0, 1.0 - (t - relStart) / release);
        b[i] *= static_cast<float>(a);
    }
}

// Each linear fade is capped at the buffer length. The first and last samples become 0, and
// overlapping fades multiply.
void fadeEnds(Buffer& b, int rate, double in, double out) {
    std::size_t ni = std::min(b.size(), samplesFor(in, rate));
    std::size_t no = std::min(b.size(), samplesFor(out, rate));
    for (std::size_t i = 0; i < ni; ++i) b[i] *= static_cast<float>(static_cast<double>(i) / ni);
    for (std::size_t i = 0; i < no; ++i) b[b.size() - 1 - i] *= static_cast<float>(static_cast<double>(i) / no);
}

void envCurve(Buffer& b, int rate, const std::function<double(double)>& a) {
    for (std::size_t i = 0; i < b.size(); ++i) b[i] *= static_cast<float>(a(static_cast<double>(i) / rate));
}

namespace {

struct Coeffs {
    double b0, b1, b2, a1, a2;
};

// The gain only matters for Peak. f is clamped to 10 Hz through 0.45·rate, which keeps the angle
// below half the sample rate.
Coeffs design(int rate, Filter type, double f, double q, double gainDb) {
    f = std::clamp(f, 10.0, rate * 0.45);
    double w0 = 2 * kPi * f / rate;
    double cw = std::cos(w0), sw = std::sin(w0);
    double alpha = sw / (2 * q);
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case Filter::LowPass:
        b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Filter::HighPass:
        b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Filter::BandPass:
        b0 = alpha; b1 = 0; b2 = -alpha;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Filter::Peak: {
        // A is the square root of the linear gain, so +12 dB gives A ≈ 2.
        double A = std::pow(10.0, gainDb / 40);
        b0 = 1 + alpha * A; b1 = -2 * cw; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a1 = -2 * cw; a2 = 1 - alpha / A;
        break;
    }
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// The filter state carries across coefficient changes. Coefficients are redesigned every 32
// samples from freq at that time, so a sweep costs one design per block.
void biquad(Buffer& b, int rate, Filter type, const std::function<double(double)>& freq, double q, double gainDb) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Coeffs c{};
    for (std::size_t i = 0; i < b.size(); ++i) {
        if ((i & 31) == 0) c = design(rate, type, freq(static_cast<double>(i) / rate), q, gainDb);
        double x = b[i];
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        b[i] = static_cast<float>(y);
    }
}

void biquad(Buffer& b, int rate, Filter type, double freq, double q, double gainDb) {
    biquad(b, rate, type, [freq](double) { return freq; }, q, gainDb);
}

// Adds src scaled by gain starting at time at. dst is first grown with zeros so the whole source
// fits.
void mixInto(Buffer& dst, const Buffer& src, int rate, double at, double gain) {
    std::size_t off = samplesFor(at, rate);
    if (dst.size() < off + src.size()) dst.resize(off + src.size(), 0.0f);
    for (std::size_t i = 0; i < src.size(); ++i) dst[off + i] += static_cast<float>(src[i] * gain);
}

// Placement wraps past dst's end to its start, so a sound near the end of a loop continues at its
// beginning. A src longer than dst wraps more than once, and an empty dst is left unchanged.
void mixWrapped(Buffer& dst, const Buffer& src, std::size_t at, double gain) {
    if (dst.empty()) return;
    std::size_t n = dst.size();
    std::size_t j = at % n;
    for (std::size_t i = 0; i < src.size(); ++i) {
        dst[j] += static_cast<float>(src[i] * gain);
        if (++j == n) j = 0;
    }
}

void scale(Buffer& b, double gain) {
    for (float& s : b) s = static_cast<float>(s * gain);
}

// An all-zero buffer is left as is, which avoids dividing by a zero peak.
void normalize(Buffer& b, double peak) {
    float m = 0;
    for (float s : b) m = std::max(m, std::fabs(s));
    if (m > 0) scale(b, peak / m);
}

// Lengthens the buffer by tail seconds and runs the dry signal through four parallel feedback
// delays averaged at 0.25 each. Two all-pass stages follow in series, and wet blends dry with
// processed.
void reverb(Buffer& b, int rate, double wet, double tail) {
    std::size_t n = b.size() + samplesFor(tail, rate);
    Buffer in = b;
    in.resize(n, 0.0f);
    Buffer out(n, 0.0f);
    const double combMs[4] = {29.7, 37.1, 41.1, 43.7};
    for (double ms : combMs) {
        std::size_t d = std::max<std::size_t>(1, samplesFor(ms / 1000.0, rate));
        // The feedback is fb = 0.001^(delay/tail), so after tail seconds of repeats the echo is
        // down by a factor of 1000. A tail under 0.1 s is treated as 0.1.
        double fb = std::pow(0.001, (ms / 1000.0) / std::max(0.1, tail));
        Buffer line(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            double y = in[i] + (i >= d ? fb * line[i - d] : 0.0);
            line[i] = static_cast<float>(y);
            out[i] += static_cast<float>(y * 0.25);
        }
    }
    const double apMs[2] = {5.0, 1.7};
    for (double ms : apMs) {
        std::size_t d = std::max<std::size_t>(1, samplesFor(ms / 1000.0, rate));
        Buffer y(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            double xd = i >= d ? out[i - d] : 0.0;
            double yd = i >= d ? y[i - d] : 0.0;
            y[i] = static_cast<float>(-0.7 * out[i] + xd + 0.7 * yd);
        }
        out.swap(y);
    }
    b.resize(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<float>(in[i] * (1 - wet) + out[i] * wet);
}

// Dividing by tanh(drive) keeps an input of 1 at an output of 1.
void softClip(Buffer& b, double drive) {
    double norm = std::tanh(drive);
    for (float& s : b) s = static_cast<float>(std::tanh(s * drive) / norm);
}

// Note 69 is 440 Hz and every 12 notes double it, so 81 gives 880 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Returns three band centres in Hz for a vowel letter; any other character gets a middle set.
Vowel vowelFor(char v) {
    switch (v) {
    case 'a': return {800, 1200, 2500};
    case 'e': return {550, 1800, 2500};
    case 'i': return {300, 2300, 3000};
    case 'o': return {500, 900, 2400};
    case 'u': return {330, 800, 2300};
    case 'y': return {450, 2000, 2600};
    default: return {600, 1500, 2500};
    }
}

Buffer voiced(double seconds, int rate, const std::function<double(double)>& pitch,
              const std::function<Vowel(double)>& vowel, Rng& rng, double breath) {
    std::size_t n = samplesFor(seconds, rate);
    // Glottal source: a saw softened by a one-pole low-pass, plus breath noise.
    Buffer src(n);
    double phase = 0, lp = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double dt = pitch(t) / rate;
        double s = waveSample(Wave::Saw, phase, dt);
        phase += dt;
        phase -= std::floor(phase);
        // A one-pole low-pass with coefficient 0.35 softens the saw before breath noise is added.
        lp += 0.35 * (s - lp);
        src[i] = static_cast<float>(lp + breath * rng.bipolar());
    }
    Buffer out(n, 0.0f);
    const double gains[3] = {1.0, 0.6, 0.25};
    const double qs[3] = {6.0, 9.0, 12.0};
    for (int k = 0; k < 3; ++k) {
        Buffer f = src;
        // k is captured by value so each filter follows its own band. biquad calls the vowel
        // function once per 32-sample block.
        biquad(f, rate, Filter::BandPass, [&, k](double t) {
            Vowel v = vowel(t);
            return k == 0 ? v.f1 : k == 1 ? v.f2 : v.f3;
        }, qs[k]);
        // The three bands are summed with falling gains of 1, 0.6 and 0.25.
        for (std::size_t i = 0; i < n; ++i) out[i] += static_cast<float>(f[i] * gains[k]);
    }
    return out;
}

}  // namespace dgb
