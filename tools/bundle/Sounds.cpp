/*
 * Builds the game's sound effects from code alone. The voice functions make single notes, drums
 * and ticks by shaping tones and noise with filters and envelopes. Private helpers combine them
 * into note sequences, crackles, swooshes, thumps, spoken calls and a crowd cheer. A static table
 * maps each effect name to a recipe taking (rate, rng). soundRecipes lists the table's names, and
 * renderSound runs one recipe with an Rng seeded from the caller's seed, then levels the result
 * and fades its end.
 */
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dgb {

// ---- instrument voices -------------------------------------------------------

Buffer bellNote(double hz, double seconds, int rate) {
    // Inharmonic partials of a small bell, higher ones dying faster.
    const double ratios[4] = {1.0, 2.76, 5.40, 8.93};
    // Each partial k pairs ratios[k] with amps[k]: the fundamental at full level, and each higher
    // partial at half the level of the one below.
    const double amps[4] = {1.0, 0.5, 0.25, 0.12};
    Buffer out(samplesFor(seconds, rate), 0.0f);
    for (int k = 0; k < 4; ++k) {
        // Partials above 0.45 of the rate are left out, just under half the rate. At 44100 Hz the
        // limit is 19845 Hz, so a 2637 Hz note drops its 8.93 partial (about 23550 Hz) but keeps
        // its 5.40 one (about 14240 Hz).
        if (hz * ratios[k] > rate * 0.45) continue;
        Buffer p = tone(Wave::Sine, seconds, rate, hz * ratios[k]);
        // The decay shrinks with the partial's index. For a 0.5 s note it is 0.175 s for the
        // fundamental, then 0.0875, 0.058 and 0.044 s.
        envPerc(p, rate, 0.002, seconds * 0.35 / (1 + k));
        mixInto(out, p, rate, 0, amps[k]);
    }
    return out;
}

Buffer brassNote(double hz, double seconds, int rate) {
    Buffer b = tone(Wave::Saw, seconds, rate, [hz](double t) {
        // A 0.6% vibrato at 5.5 Hz, brought in over the first third of a second by min(1, t * 3).
        return hz * (1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 3));
    });
    // The low-pass cutoff opens from 2× to 7× the pitch over the first twelfth of a second. For
    // 262 Hz it goes from 524 to 1834 Hz.
    biquad(b, rate, Filter::LowPass, [hz](double t) { return hz * (2.0 + 5.0 * std::min(1.0, t * 12)); }, 0.9);
    // The release is 30% of the note, at most 0.12 s, so a 0.13 s fanfare note gets 0.039 s.
    envADSR(b, rate, 0.03, 0.08, 0.75, std::min(0.12, seconds * 0.3));
    return b;
}

Buffer pluckNote(double hz, double seconds, int rate) {
    Buffer b = tone(Wave::Triangle, seconds, rate, hz);
    Buffer h = tone(Wave::Sine, seconds, rate, hz * 2);
    // A sine an octave up at 0.3 brightens the triangle.
    mixInto(b, h, rate, 0, 0.3);
    envPerc(b, rate, 0.004, seconds * 0.4);
    // Only the tail is faded, so the pluck's sharp attack stays.
    fadeEnds(b, rate, 0, 0.02);
    return b;
}

Buffer chipNote(double hz, double seconds, int rate, Wave w) {
    Buffer b = tone(w, seconds, rate, hz);
    // A fixed 4 kHz low-pass rounds the edges of square and pulse waves.
    biquad(b, rate, Filter::LowPass, 4000, 0.7);
    envADSR(b, rate, 0.005, 0.05, 0.6, std::min(0.05, seconds * 0.3));
    return b;
}

Buffer kickDrum(int rate) {
    // The pitch falls from 155 Hz toward 45 Hz. At 0.1 s it is 45 + 110·e^-3 ≈ 50.5 Hz.
    Buffer b = tone(Wave::Sine, 0.3, rate, [](double t) { return 45 + 110 * std::exp(-t * 30); });
    envPerc(b, rate, 0.001, 0.09);
    return b;
}

Buffer snareDrum(int rate, Rng& rng) {
    Buffer n = noise(0.2, rate, rng);
    // The noise is high-passed for the rattle, and a 190 Hz triangle mixed in at 0.6 gives the
    // drum its body.
    biquad(n, rate, Filter::HighPass, 1200, 0.7);
    envPerc(n, rate, 0.001, 0.05);
    Buffer body = tone(Wave::Triangle, 0.2, rate, 190);
    envPerc(body, rate, 0.001, 0.03);
    mixInto(n, body, rate, 0, 0.6);
    return n;
}

Buffer hatDrum(int rate, Rng& rng, double length) {
    Buffer n = noise(length, rate, rng);
    biquad(n, rate, Filter::HighPass, 7000, 0.7);
    // The decay scales with the requested length, so a longer hat rings proportionally longer.
    envPerc(n, rate, 0.0005, length * 0.3);
    return n;
}

Buffer clockTick(int rate, Rng& rng, double pitch) {
    // A woodblock: a short resonant click.
    Buffer n = noise(0.04, rate, rng);
    // A narrow band (Q 8) makes the click ring. pitch scales both the band and the tone: at 0.45
    // they sit at 1170 Hz and 855 Hz.
    biquad(n, rate, Filter::BandPass, 2600 * pitch, 8);
    envPerc(n, rate, 0.0005, 0.006);
    Buffer t = tone(Wave::Sine, 0.04, rate, 1900 * pitch);
    envPerc(t, rate, 0.0005, 0.008);
    mixInto(n, t, rate, 0, 0.5);
    // Brought to full scale, so callers set its level by their mix gain alone.
    normalize(n, 1.0);
    return n;
}

namespace {

// The name must be an uppercase A–G, then an optional '#' or 'b', then one octave digit; nothing
// else is checked. "F#5" gives 5+1 = 6 and 12·6 + 6 = 78, and "Bb3" gives 11−1 = 10 and 12·4 + 10
// = 58.
double note(const char* name) {
    // "C4", "F#5", "Bb3"
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    int i = 0;
    int n = base[name[i++] - 'A'];
    if (name[i] == '#') { ++n; ++i; }
    else if (name[i] == 'b') { --n; ++i; }
    int oct = name[i] - '0';
    // Octave 4's C lands on 12·5 + 0 = 60. A flat below C, such as "Cb4", becomes 59 through the
    // same arithmetic.
    return midiToHz(12 * (oct + 1) + n);
}

// Notes in sequence: (name, start, length) with one voice.
struct N { const char* n; double at, len; };

template <typename Voice>
Buffer sequence(std::initializer_list<N> notes, int rate, Voice voice, double gain = 1.0) {
    Buffer out;
    // Each note is rendered by the voice at its own length and mixed in at its own start time, so
    // notes may overlap into chords.
    for (const N& x : notes) mixInto(out, voice(note(x.n), x.len, rate), rate, x.at, gain);
    return out;
}

Buffer popBurst(double seconds, int rate, Rng& rng, double centre) {
    Buffer n = noise(seconds, rate, rng);
    // A wide band (Q 1.2) around centre, decaying over 15% of the length.
    biquad(n, rate, Filter::BandPass, centre, 1.2);
    envPerc(n, rate, 0.0005, seconds * 0.15);
    return n;
}

// Crackle: many tiny pops scattered over a span, thinning out.
Buffer crackle(double seconds, int rate, Rng& rng, int count) {
    Buffer out(samplesFor(seconds, rate), 0.0f);
    for (int i = 0; i < count; ++i) {
        // Squaring u bunches the pops toward the start (u = 0.5 lands a quarter of the way in).
        // The gain factor 1 − 0.7u makes later pops quieter, down to 0.3 at the end.
        double u = rng.uniform();
        double at = seconds * u * u;
        // Each pop has its own random centre between 2500 and 6000 Hz.
        Buffer p = popBurst(0.03, rate, rng, rng.range(2500, 6000));
        mixInto(out, p, rate, at, rng.range(0.2, 1.0) * (1.0 - 0.7 * u));
    }
    // Cut back to exactly the span, since a pop starting near its end can reach past it.
    out.resize(samplesFor(seconds, rate));
    return out;
}

Buffer thump(double hz, double seconds, int rate) {
    // The pitch starts at 1.4× hz and settles to 0.6× hz: a 90 Hz thump falls from 126 Hz toward
    // 54 Hz.
    Buffer b = tone(Wave::Sine, seconds, rate, [hz](double t) { return hz * (0.6 + 0.8 * std::exp(-t * 25)); });
    envPerc(b, rate, 0.001, seconds * 0.25);
    return b;
}

// A swoosh: noise through a band-pass sweeping from f0 to f1, swelling in the middle.
Buffer swoosh(double seconds, int rate, Rng& rng, double f0, double f1) {
    Buffer n = noise(seconds, rate, rng);
    // An exponential sweep, so halfway through the centre is the geometric mean: for 400 to 3500
    // Hz, about 1183 Hz.
    biquad(n, rate, Filter::BandPass, [=](double t) { return f0 * std::pow(f1 / f0, t / seconds); }, 2.5);
    // sin² is zero at both ends and peaks at the middle.
    envCurve(n, rate, [seconds](double t) { return std::pow(std::sin(kPi * t / seconds), 2); });
    return n;
}

// A short spoken call: syllables of (vowel, pitch start, pitch end, length) with
// consonant noises between them.
struct Syllable {
    // The onset decides what sounds before the vowel and where its formants start; 0 means the
    // vowel begins bare.
    char onset;        // 'l' 'g' 'n' 't' 's' 'k' 'r' or 0
    // vowel2 is the vowel glided to; 0 keeps the first vowel throughout.
    char vowel, vowel2;
    // The pitch moves linearly from p0 to p1 over len seconds.
    double p0, p1, len;
    // A coda adds a closure gap and a noise burst after the vowel.
    char coda;         // 't' 's' 'k' or 0
};

Buffer speak(std::initializer_list<Syllable> syl, int rate, Rng& rng) {
    Buffer out;
    double at = 0;
    for (const Syllable& s : syl) {
        // s, t and k onsets are high-passed noise bursts, and the vowel starts after them: 0.08 s
        // later for 's', 0.035 s for the others.
        if (s.onset == 's' || s.onset == 't' || s.onset == 'k') {
            Buffer c = noise(s.onset == 's' ? 0.09 : 0.04, rate, rng);
            biquad(c, rate, Filter::HighPass, s.onset == 's' ? 4500 : 2500, 0.8);
            envPerc(c, rate, 0.005, 0.03);
            mixInto(out, c, rate, at, 0.15);
            at += s.onset == 's' ? 0.08 : 0.035;
        } else if (s.onset == 'g') {
            Buffer c = noise(0.03, rate, rng);
            biquad(c, rate, Filter::BandPass, 1500, 2);
            envPerc(c, rate, 0.002, 0.01);
            mixInto(out, c, rate, at, 0.4);
            at += 0.025;
        }
        double len = s.len;
        Vowel a = vowelFor(s.vowel), b = vowelFor(s.vowel2 ? s.vowel2 : s.vowel);
        Vowel start = a;
        // Voiced onsets only set the starting formants, which glide into the vowel.
        if (s.onset == 'l') start = {350, 1000, 2500};
        if (s.onset == 'n') start = {300, 1500, 2500};
        if (s.onset == 'r') start = {400, 1200, 1600};
        if (s.onset == 'g') start = {300, 1900, 2400};
        auto lerp = [](const Vowel& x, const Vowel& y, double u) {
            return Vowel{x.f1 + (y.f1 - x.f1) * u, x.f2 + (y.f2 - x.f2) * u, x.f3 + (y.f3 - x.f3) * u};
        };
        Buffer v = voiced(len, rate, [&](double t) {
                              // Linear pitch from p0 to p1, plus a 1.5% vibrato at 5.5 Hz.
                              return (s.p0 + (s.p1 - s.p0) * t / len) * (1 + 0.015 * std::sin(2 * kPi * 5.5 * t));
                          },
                          [&](double t) {
                              double u = t / len;
                              // The first 15% glides from the onset formants to the first vowel.
                              if (u < 0.15) return lerp(start, a, u / 0.15);
                              // The vowel then holds until 40% and glides to vowel2 by 90%. At u =
                              // 0.65 it is halfway.
                              return lerp(a, b, std::clamp((u - 0.4) / 0.5, 0.0, 1.0));
                          }, rng, 0.04);
        envADSR(v, rate, 0.02, 0.05, 0.85, 0.06);
        mixInto(out, v, rate, at, 1.0);
        at += len;
        // A coda comes after the vowel's full length.
        if (s.coda) {
            at += 0.04;   // the stop's closure
            Buffer c = noise(s.coda == 's' ? 0.09 : 0.05, rate, rng);
            biquad(c, rate, Filter::HighPass, s.coda == 's' ? 4500 : 2200, 0.8);
            envPerc(c, rate, 0.004, s.coda == 's' ? 0.03 : 0.012);
            mixInto(out, c, rate, at, 0.12);
            at += s.coda == 's' ? 0.07 : 0.04;
        }
    }
    // Brought to full scale over the whole call, whatever the number of syllables.
    normalize(out, 1.0);
    return out;
}

Buffer crowdCheer(double seconds, int rate, Rng& rng, int voices) {
    Buffer out(samplesFor(seconds, rate), 0.0f);
    const char vowels[4] = {'e', 'a', 'y', 'o'};
    for (int v = 0; v < voices; ++v) {
        // For 2.6 s, each voice starts in the first 0.35 s and lasts between 1.17 s and the time
        // left, so it ends by the span's end.
        double start = rng.range(0.0, 0.35);
        double len = rng.range(seconds * 0.45, seconds - start);
        double pitch = rng.range(260, 480);   // children's voices
        double rise = rng.range(1.05, 1.35);
        double vib = rng.range(5, 8);
        char vowel = vowels[rng.below(4)];
        Buffer b = voiced(len, rate, [=](double t) {
            double u = t / len;
            // The pitch rises linearly to `rise` by u = 0.2, then falls by 60% of the rise over
            // what is left. With rise 1.2, it ends at 1.2 − 0.2·0.6·0.8 = 1.104.
            double contour = u < 0.2 ? 1 + (rise - 1) * u / 0.2 : rise - (rise - 1) * 0.6 * (u - 0.2);
            return pitch * contour * (1 + 0.02 * std::sin(2 * kPi * vib * t));
        }, [vowel](double) { return vowelFor(vowel); }, rng, 0.15);
        envADSR(b, rate, 0.06, 0.2, 0.7, len * 0.5);
        mixInto(out, b, rate, start, rng.range(0.5, 1.0));
    }
    // Claps: bursts of filtered noise.
    for (int c = 0; c < 40; ++c) {
        Buffer clap = noise(0.05, rate, rng);
        biquad(clap, rate, Filter::BandPass, rng.range(900, 1600), 1.5);
        envPerc(clap, rate, 0.001, 0.012);
        // Claps land between 0.1 s in and 0.3 s before the end.
        mixInto(out, clap, rate, rng.range(0.1, seconds - 0.3), rng.range(0.3, 0.7));
    }
    // Held at the span's length before the fades and the reverb.
    out.resize(samplesFor(seconds, rate));
    // A 0.05 s fade-in, then a fade-out over the last 35%.
    fadeEnds(out, rate, 0.05, seconds * 0.35);
    reverb(out, rate, 0.25, 0.4);
    return out;
}

using Recipe = Buffer (*)(int, Rng&);

// Built once, on the first call, as a static. Its keys are sorted, which fixes the order
// soundRecipes reports.
const std::map<std::string, Recipe>& recipes() {
    // Every entry is a captureless lambda, which is what lets it convert to the Recipe function
    // pointer.
    static const std::map<std::string, Recipe> r = {
        {"click", [](int rate, Rng& rng) {
            Buffer n = noise(0.045, rate, rng);
            biquad(n, rate, Filter::BandPass, 3200, 3);
            envPerc(n, rate, 0.0005, 0.005);
            // The tone falls 6000 Hz per second, from 1500 Hz to 1230 Hz by its end at 0.045 s.
            Buffer t = tone(Wave::Sine, 0.045, rate, [](double t) { return 1500 - 6000 * t; });
            envPerc(t, rate, 0.001, 0.012);
            mixInto(n, t, rate, 0, 0.7);
            return n;
        }},
        {"error", [](int rate, Rng&) {
            Buffer out = sequence({{"A3", 0.0, 0.14}, {"F3", 0.15, 0.22}}, rate,
                                  [](double hz, double len, int r) { return chipNote(hz, len, r, Wave::Square); });
            // The low-pass dulls the square wave into a softer buzz.
            biquad(out, rate, Filter::LowPass, 1800, 0.7);
            return out;
        }},
        {"fireworks", [](int rate, Rng& rng) {
            // A short whistle up, the bang, then the crackle of sparks.
            Buffer w = tone(Wave::Sine, 0.35, rate, [](double t) { return 900 + 2600 * t; });
            // The level rises over the first 0.1 s and falls linearly to zero at 0.35 s. At 0.1 s
            // it is 0.4 · (1 − 0.1/0.35) ≈ 0.286.
            envCurve(w, rate, [](double t) { return 0.4 * std::min(1.0, t * 10) * (1 - t / 0.35); });
            Buffer out;
            mixInto(out, w, rate, 0, 0.5);
            Buffer bang = noise(0.4, rate, rng);
            biquad(bang, rate, Filter::LowPass, 1800, 0.8);
            envPerc(bang, rate, 0.001, 0.08);
            // The bang comes at 0.33 s, overlapping the whistle's last 0.02 s; the thump and the
            // crackle follow it.
            mixInto(out, bang, rate, 0.33, 1.0);
            mixInto(out, thump(90, 0.4, rate), rate, 0.33, 0.8);
            mixInto(out, crackle(0.9, rate, rng, 70), rate, 0.4, 0.6);
            reverb(out, rate, 0.2, 0.3);
            normalize(out, 1.0);
            softClip(out, 3.0);   // louder crackle under the bang
            return out;
        }},
        {"pass_stage", [](int rate, Rng&) {
            // The notes enter 0.09 s apart while the earlier ones still ring, building the chord.
            return sequence({{"C5", 0.0, 0.5}, {"E5", 0.09, 0.5}, {"G5", 0.18, 0.5}, {"C6", 0.27, 0.8}}, rate, bellNote);
        }},
        {"great", [](int rate, Rng& rng) {   // "great!"
            // One syllable: 'g' onset, 'e' gliding to 'y', pitch 210→260 Hz over 0.34 s, then a
            // 't' coda.
            return speak({{'g', 'e', 'y', 210, 260, 0.34, 't'}}, rate, rng);
        }},
        {"hint", [](int rate, Rng&) {
            // A magic shimmer: a quick rising run of bells.
            Buffer out;
            const char* run[8] = {"C6", "D6", "E6", "G6", "A6", "C7", "D7", "E7"};
            // Each bell comes 45 ms after the one before, so the eight span about 0.8 s.
            for (int i = 0; i < 8; ++i) mixInto(out, bellNote(note(run[i]), 0.5, rate), rate, i * 0.045, 0.6);
            return out;
        }},
        {"transition", [](int rate, Rng& rng) { return swoosh(0.6, rate, rng, 400, 3500); }},
        {"lets_go", [](int rate, Rng& rng) {   // "let's go!"
            // Two syllables: "le" ending in 's', then "go" gliding to 'u' and rising 240→290 Hz.
            return speak({{'l', 'e', 0, 200, 215, 0.15, 's'}, {'g', 'o', 'u', 240, 290, 0.34, 0}}, rate, rng);
        }},
        {"level_fail", [](int rate, Rng&) {
            // The sad trombone: four falling notes, the last one wobbling.
            Buffer out = sequence({{"G3", 0.0, 0.35}, {"F#3", 0.38, 0.35}, {"F3", 0.76, 0.35}}, rate, brassNote);
            // The last note enters at 1.14 s, keeping the 0.38 s step. It is held longer, with a
            // 3% vibrato at 6 Hz that fades in over half a second.
            Buffer last = tone(Wave::Saw, 1.1, rate, [](double t) {
                return note("E3") * (1 + 0.03 * std::sin(2 * kPi * 6 * t) * std::min(1.0, t * 2));
            });
            biquad(last, rate, Filter::LowPass, 900, 0.8);
            envADSR(last, rate, 0.03, 0.1, 0.8, 0.5);
            mixInto(out, last, rate, 1.14, 1.0);
            return out;
        }},
        {"second", [](int rate, Rng& rng) { return clockTick(rate, rng, 1.0); }},
        {"bug", [](int rate, Rng&) {
            // A buzzing insect flying in: a raspy tone whose pitch and level wander.
            Buffer b = tone(Wave::Saw, 0.7, rate, [](double t) { return 210 + 25 * std::sin(2 * kPi * 3 * t); });
            // The level flutters between 0.2 and 1.0 at 23 Hz. It fades in over the first sixth of
            // a second and out over the last eighth.
            envCurve(b, rate, [](double t) { return (0.6 + 0.4 * std::sin(2 * kPi * 23 * t)) * std::min(1.0, t * 6) * std::min(1.0, (0.7 - t) * 8); });
            biquad(b, rate, Filter::BandPass, 1800, 1.2);
            normalize(b, 1.0);
            softClip(b, 2.5);
            return b;
        }},
        {"count_score", [](int rate, Rng& rng) {
            // Coin ticks at an even pace; the length is a whole number of ticks so it loops.
            const int ticks = 8;
            // Eight 0.0625 s steps make a 0.5 s buffer, and each tick's bell lasts 0.9 of a step.
            const double step = 0.0625;
            Buffer out(samplesFor(ticks * step, rate), 0.0f);
            for (int i = 0; i < ticks; ++i) {
                // The pitch alternates between 2637 Hz on even ticks and 2093 Hz on odd ones.
                Buffer c = bellNote(i % 2 ? 2093 : 2637, step * 0.9, rate);
                Buffer k = clockTick(rate, rng, 1.6);
                mixInto(c, k, rate, 0, 0.3);
                mixWrapped(out, c, samplesFor(i * step, rate), 0.8);
            }
            return out;
        }},
        {"leaves", [](int rate, Rng& rng) {
            // Rustling: bursts of bright noise, irregular in strength.
            Buffer n = noise(1.1, rate, rng);
            biquad(n, rate, Filter::BandPass, 3500, 0.8);
            std::vector<double> gust(24);
            for (double& g : gust) g = rng.range(0.2, 1.0);
            envCurve(n, rate, [&gust](double t) {
                // The 24 random gust levels are joined piecewise linearly. At t = 0.55, u = 11.5,
                // an even mix of gust[11] and gust[12]. min() keeps i + 1 in range at t = 1.1,
                // where u = 23.
                double u = t / 1.1 * (gust.size() - 1);
                std::size_t i = static_cast<std::size_t>(u);
                double f = u - i;
                double g = gust[i] * (1 - f) + gust[std::min(i + 1, gust.size() - 1)] * f;
                // The gusts are shaped by sin^0.7, which rises faster than a plain sine and still
                // starts and ends at zero.
                return g * std::pow(std::sin(kPi * t / 1.1), 0.7);
            });
            Buffer fine = noise(1.1, rate, rng);
            // fine covers the same 1.1 s, and it scales each sample by 0.6–1.0 for a grainy
            // texture.
            for (std::size_t i = 0; i < n.size(); ++i) n[i] *= 0.6f + 0.4f * std::fabs(fine[i]);
            return n;
        }},
        {"star", [](int rate, Rng&) {
            Buffer out = bellNote(note("E6"), 1.0, rate);
            // A fifth above, quieter and shorter.
            mixInto(out, bellNote(note("B6"), 0.8, rate), rate, 0.0, 0.35);
            return out;
        }},
        {"add_hint", [](int rate, Rng&) {
            // A power-up: a fast rising arpeggio of chip notes, then a bright chord.
            Buffer out;
            const char* run[6] = {"C5", "E5", "G5", "C6", "E6", "G6"};
            // Six chip notes 60 ms apart; the chord enters at 0.36 s, just as the run's last note
            // starts.
            for (int i = 0; i < 6; ++i)
                mixInto(out, chipNote(note(run[i]), 0.09, rate, Wave::Pulse25), rate, i * 0.06, 0.5);
            for (const char* n : {"C6", "E6", "G6"}) mixInto(out, bellNote(note(n), 0.6, rate), rate, 0.36, 0.4);
            return out;
        }},
        {"cheers", [](int rate, Rng& rng) { return crowdCheer(2.6, rate, rng, 14); }},
        {"notification", [](int rate, Rng&) {
            // The second bell enters 0.18 s in, while the first still rings.
            return sequence({{"G5", 0.0, 0.7}, {"C6", 0.18, 0.9}}, rate, bellNote);
        }},
        {"board_open", [](int rate, Rng& rng) {
            Buffer out = swoosh(0.45, rate, rng, 300, 1500);
            // The thump lands at 0.4 s, near the swoosh's end.
            mixInto(out, thump(140, 0.2, rate), rate, 0.4, 0.8);
            return out;
        }},
        {"board_close", [](int rate, Rng& rng) {
            // The same shape as board_open, with the sweep running downward.
            Buffer out = swoosh(0.4, rate, rng, 1500, 300);
            mixInto(out, thump(110, 0.25, rate), rate, 0.36, 1.0);
            return out;
        }},
        {"new_record", [](int rate, Rng&) {
            // A short fanfare: da-da-da-daaa up to the octave.
            return sequence({{"G4", 0.0, 0.13}, {"G4", 0.15, 0.13}, {"G4", 0.30, 0.13}, {"C5", 0.45, 0.2},
                             {"E5", 0.66, 0.2}, {"G5", 0.87, 0.6}, {"C5", 0.87, 0.6}, {"E5", 0.87, 0.6}},
                            rate, brassNote, 0.6);
        }},
        {"duck", [](int rate, Rng& rng) {
            // A rubber duck squeezed: a nasal squeak that bends up and back.
            Buffer b = voiced(0.28, rate, [](double t) { return 700 + 500 * std::sin(kPi * t / 0.28); },
                              [](double) { return Vowel{900, 1700, 3100}; }, rng, 0.1);
            // A short release keeps the squeak clipped.
            envADSR(b, rate, 0.01, 0.05, 0.8, 0.06);
            return b;
        }},
        {"balloon_pop", [](int rate, Rng& rng) {
            Buffer out = popBurst(0.2, rate, rng, 1800);
            Buffer n = noise(0.2, rate, rng);
            // A very short noise click (0.01 s decay) adds the snap.
            envPerc(n, rate, 0.0002, 0.01);
            mixInto(out, n, rate, 0, 0.8);
            mixInto(out, thump(120, 0.15, rate), rate, 0, 0.5);
            return out;
        }},
        {"boom", [](int rate, Rng& rng) {
            Buffer n = noise(2.2, rate, rng);
            // The cutoff falls from 3120 Hz toward 120 Hz. At 0.4 s it is 3000·e^-1 + 120 ≈ 1224
            // Hz.
            biquad(n, rate, Filter::LowPass, [](double t) { return 3000 * std::exp(-t * 2.5) + 120; }, 0.7);
            envPerc(n, rate, 0.002, 0.45);
            // A low tone falling from 90 Hz toward 30 Hz under the noise.
            Buffer low = tone(Wave::Sine, 2.2, rate, [](double t) { return 30 + 60 * std::exp(-t * 4); });
            envPerc(low, rate, 0.002, 0.6);
            mixInto(n, low, rate, 0, 1.2);
            // Soft clipping thickens the mixed boom.
            softClip(n, 2.0);
            return n;
        }},
        {"alarm", [](int rate, Rng&) {
            // A two-tone siren, four cycles.
            Buffer b = tone(Wave::Square, 1.6, rate, [](double t) { return std::fmod(t, 0.4) < 0.2 ? 960.0 : 720.0; });
            // fmod switches the tone every 0.2 s, 960 Hz then 720 Hz, and the low-pass takes the
            // edge off the square.
            biquad(b, rate, Filter::LowPass, 3000, 0.7);
            fadeEnds(b, rate, 0.01, 0.05);
            return b;
        }},
        {"jigsaw_done", [](int rate, Rng&) {
            // The last pluck, C6 at 0.62 s, is doubled by the bell chord mixed in below at the
            // same time.
            Buffer out = sequence({{"C5", 0.0, 0.3}, {"E5", 0.12, 0.3}, {"G5", 0.24, 0.3}, {"C6", 0.36, 0.3},
                                   {"G5", 0.5, 0.3}, {"C6", 0.62, 1.0}}, rate, pluckNote);
            mixInto(out, sequence({{"C6", 0.62, 1.0}, {"E6", 0.62, 1.0}, {"G6", 0.62, 1.0}}, rate, bellNote), rate, 0, 0.5);
            return out;
        }},
        {"jigsaw_click", [](int rate, Rng& rng) {
            // A piece snapping: a low wooden knock.
            Buffer k = clockTick(rate, rng, 0.45);
            // A 200 Hz thump under the low tick gives the knock weight.
            mixInto(k, thump(200, 0.08, rate), rate, 0, 0.5);
            return k;
        }},
        {"jigsaw_correct", [](int rate, Rng&) {
            // A rising fourth, the second note entering while the first rings.
            return sequence({{"E5", 0.0, 0.4}, {"A5", 0.1, 0.6}}, rate, bellNote);
        }},
        {"match_error", [](int rate, Rng&) {
            // A dull "bonk-bonk" down.
            Buffer out = sequence({{"D4", 0.0, 0.15}, {"A3", 0.17, 0.25}}, rate,
                                  [](double hz, double len, int r) { return chipNote(hz, len, r, Wave::Triangle); });
            return out;
        }},
        {"pass_level", [](int rate, Rng&) {
            // Level complete: a rising brass fanfare closing on a full chord.
            Buffer out = sequence({{"C4", 0.0, 0.18}, {"E4", 0.18, 0.18}, {"G4", 0.36, 0.18}, {"C5", 0.54, 0.35},
                                   {"A4", 0.9, 0.18}, {"C5", 1.08, 0.18}},
                                  rate, brassNote, 0.6);
            // The closing chord enters at 1.26 s, when the fanfare's last note ends.
            for (const char* n : {"F4", "A4", "C5", "F5"}) mixInto(out, brassNote(note(n), 1.0, rate), rate, 1.26, 0.35);
            return out;
        }},
        {"rub", [](int rate, Rng& rng) {
            // Rubbing: three strokes back and forth.
            Buffer n = noise(0.9, rate, rng);
            // The band's centre swings between 600 and 1800 Hz with the same 0.3 s period as the
            // envelope, so 0.9 s gives three strokes.
            biquad(n, rate, Filter::BandPass, [](double t) { return 1200 + 600 * std::sin(2 * kPi * t / 0.3); }, 1.5);
            envCurve(n, rate, [](double t) { return std::pow(std::sin(kPi * std::fmod(t, 0.3) / 0.3), 1.5); });
            return n;
        }},
        {"shutter", [](int rate, Rng& rng) {
            Buffer out;
            // Two clicks 70 ms apart, the first higher.
            for (double at : {0.0, 0.07}) {
                Buffer c = noise(0.05, rate, rng);
                biquad(c, rate, Filter::BandPass, at == 0 ? 2500 : 1800, 2);
                envPerc(c, rate, 0.0005, 0.008);
                mixInto(out, c, rate, at, 1.0);
            }
            Buffer whirr = noise(0.07, rate, rng);
            biquad(whirr, rate, Filter::BandPass, 5000, 3);
            // A sine-shaped swell over 0.07 s, peaking at 0.3.
            envCurve(whirr, rate, [](double t) { return 0.3 * std::sin(kPi * t / 0.07); });
            mixInto(out, whirr, rate, 0.005, 1.0);
            return out;
        }},
        {"spot_now_close", [](int rate, Rng& rng) {
            // A falling sweep, with its thump at 0.3 s.
            Buffer out = swoosh(0.35, rate, rng, 2500, 500);
            mixInto(out, thump(160, 0.2, rate), rate, 0.3, 0.9);
            return out;
        }},
        {"countdown", [](int rate, Rng&) {
            Buffer b = tone(Wave::Sine, 0.16, rate, 880);
            Buffer h = tone(Wave::Sine, 0.16, rate, 1760);
            mixInto(b, h, rate, 0, 0.2);
            // A short beep with a quiet octave above.
            envADSR(b, rate, 0.003, 0.02, 0.8, 0.05);
            return b;
        }},
        {"big_unlock", [](int rate, Rng& rng) {
            // A drum roll into a big fanfare with a bell on top.
            Buffer out;
            // Sixteen snares 40 ms apart, their gain growing from 0.25 to 0.70 at i = 15.
            for (int i = 0; i < 16; ++i) mixInto(out, snareDrum(rate, rng), rate, i * 0.04, 0.25 + 0.03 * i);
            Buffer fan = sequence({{"C5", 0.0, 0.15}, {"E5", 0.15, 0.15}, {"G5", 0.3, 0.15}, {"C6", 0.45, 1.4},
                                   {"G5", 0.45, 1.4}, {"E5", 0.45, 1.4}, {"C5", 0.45, 1.4}}, rate, brassNote, 0.5);
            mixInto(out, fan, rate, 0.66, 1.0);
            // 1.11 s is 0.66 + 0.45, where the fanfare's held chord begins, so the bell and the
            // kick land on it.
            mixInto(out, bellNote(note("C7"), 1.2, rate), rate, 1.11, 0.5);
            mixInto(out, kickDrum(rate), rate, 1.11, 0.8);
            reverb(out, rate, 0.2, 0.4);
            return out;
        }},
        {"bounce", [](int rate, Rng&) {
            // "Boing": a springy tone falling in pitch with a wobble.
            Buffer b = tone(Wave::Sine, 0.45, rate, [](double t) {
                // The pitch falls from 540 Hz toward 160 Hz, with an 8% wobble at 18 Hz that dies
                // away.
                return (160 + 380 * std::exp(-t * 9)) * (1 + 0.08 * std::sin(2 * kPi * 18 * t) * std::exp(-t * 4));
            });
            envPerc(b, rate, 0.002, 0.14);
            mixInto(b, thump(90, 0.12, rate), rate, 0, 0.6);
            return b;
        }},
        {"bomb_fail", [](int rate, Rng&) {
            // A slow falling minor line.
            return sequence({{"E4", 0.0, 0.5}, {"C4", 0.4, 0.5}, {"A3", 0.8, 0.5}, {"E3", 1.2, 1.2}},
                            rate, [](double hz, double len, int r) { return chipNote(hz, len, r, Wave::Triangle); });
        }},
        {"get_hints", [](int rate, Rng& rng) {
            Buffer out;
            const char* run[8] = {"G5", "C6", "E6", "G6", "C7", "E7", "G6", "C7"};
            // A bell run 70 ms apart, with a faint crackle from 0.3 s.
            for (int i = 0; i < 8; ++i) mixInto(out, bellNote(note(run[i]), 0.6, rate), rate, i * 0.07, 0.5);
            mixInto(out, crackle(0.8, rate, rng, 25), rate, 0.3, 0.15);
            return out;
        }},
        {"next", [](int rate, Rng& rng) {   // "next!"
            // The second syllable has no length, so what it adds is its 's' coda after the first's
            // 'k'.
            return speak({{'n', 'e', 0, 190, 240, 0.26, 'k'}, {0, 'i', 0, 0, 0, 0.0, 's'}}, rate, rng);
        }},
        {"fuse", [](int rate, Rng& rng) {
            // A burning fuse: crackling hiss, loopable.
            Buffer n = noise(1.0, rate, rng);
            biquad(n, rate, Filter::HighPass, 3000, 0.7);
            // The hiss is scaled down so the crackle mixed over it stands out.
            scale(n, 0.4);
            Buffer c = crackle(1.0, rate, rng, 40);
            // The crackle is mixed in from the start.
            mixWrapped(n, c, 0, 0.8);
            return n;
        }},
    };
    // Effects are looked up by name in this map.
    return r;
}

}  // namespace

// Built once from the map's keys, so the names come in sorted order.
const std::vector<std::string>& soundRecipes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [k, _] : recipes()) v.push_back(k);
        return v;
    }();
    return names;
}

// Returns false and leaves `out` untouched for an unknown recipe.
bool renderSound(const std::string& recipe, int rate, uint64_t seed, Buffer& out) {
    auto it = recipes().find(recipe);
    if (it == recipes().end()) return false;
    // A fresh Rng for each call, so a render depends on its seed alone and not on earlier renders.
    Rng rng(seed);
    out = it->second(rate, rng);
    // Every effect peaks at -1 dBFS, unless that would make it louder than
    // -12 dBFS RMS (a steady tone such as the alarm): then its RMS is -12 dBFS.
    normalize(out, kEffectPeak);
    // The RMS is measured after peak normalisation. If it is over the cap, scaling it down also
    // lowers the peak below kEffectPeak. An empty buffer gives 0 and is left as it is.
    double sum = 0;
    for (float x : out) sum += static_cast<double>(x) * x;
    double rms = out.empty() ? 0 : std::sqrt(sum / out.size());
    if (rms > kEffectMaxRms) scale(out, kEffectMaxRms / rms);
    // count_score and fuse skip the 10 ms end fade, so their loop points stay unbroken.
    if (recipe != "count_score" && recipe != "fuse") fadeEnds(out, rate, 0, 0.01);
    return true;
}

}  // namespace dgb
