/*
 * Composes seamless looping stereo pieces from manifest entries and measures their loudness.
 * pieceFromEntry checks an entry's args and fills a PieceSpec. composePiece lays pads, bass, a
 * melody, drums and optional clock and fuse layers onto two channel buffers through Stereo::add,
 * on a grid of whole samples per eighth note. Every random choice comes from one Rng made from the
 * seed, melody first, so drum and fuse settings never change the melody. The channels then get a
 * circular reverb, are interleaved, levelled by musicLoudnessDb's reading and soft-clipped.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Sounds.h"

namespace dgb {

namespace {

// Maps a key name to its tonic's MIDI note in 60..71, or -1 for anything but an upper-case A to G
// with an optional "#" or "b". The table gives each letter's semitones above C, and the result
// wraps into 0..11: "F#" gives 5 + 1 = 6, so 66, while "Cb" gives -1, wraps to 11 and lands on 71,
// above the C.
int tonicFromName(const std::string& k) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
    if (k.empty() || k[0] < 'A' || k[0] > 'G') return -1;
    int n = base[k[0] - 'A'];
    if (k.size() > 1) {
        if (k[1] == '#') ++n;
        else if (k[1] == 'b') --n;
        else return -1;
        if (k.size() > 2) return -1;
    }
    return 60 + ((n + 12) % 12);
}

const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Semitone offset of scale step s (any integer; 7 steps an octave).
int stepToSemis(int s, bool minor) {
    const int* sc = minor ? kMinor : kMajor;
    // Floor division by 7, so negative steps fall into the octave below: s = -1 gives oct = -1 and
    // i = 6, which in major is -12 + 11 = -1 semitone; s = 9 gives 12 + 4 = 16.
    int oct = s >= 0 ? s / 7 : -((-s + 6) / 7);
    int i = s - oct * 7;
    return oct * 12 + sc[i];
}

struct Stereo {
    Buffer l, r;
    void add(const Buffer& mono, std::size_t at, double gain, double pan) {   // pan -1..1
        // Equal-power panning: pan -1 is all left, pan 1 all right, and pan 0 gives each side gain
        // times about 0.707, keeping the summed power constant.
        double gl = gain * std::cos((pan + 1) * kPi / 4), gr = gain * std::sin((pan + 1) * kPi / 4);
        mixWrapped(l, mono, at, gl);
        mixWrapped(r, mono, at, gr);
    }
};

// Bell and pluck notes last at least 0.6 s and 0.4 s. Any name not matched here, "square"
// included, gets the square voice built below.
Buffer leadNote(const std::string& lead, double hz, double len, int rate) {
    if (lead == "bell") return bellNote(hz, std::max(len, 0.6), rate);
    if (lead == "brass") return brassNote(hz, len, rate);
    if (lead == "pluck") return pluckNote(hz, std::max(len, 0.4), rate);
    if (lead == "triangle") return chipNote(hz, len, rate, Wave::Triangle);
    if (lead == "pulse") return chipNote(hz, len, rate, Wave::Pulse25);
    Buffer b = tone(Wave::Square, len, rate, [hz](double t) {
        return hz * (1 + 0.005 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t * 4));
    });
    biquad(b, rate, Filter::LowPass, std::min(hz * 6, 5000.0), 0.7);
    envADSR(b, rate, 0.01, 0.08, 0.65, std::min(0.08, len * 0.3));
    return b;
}

Buffer padChord(const std::vector<double>& hz, double len, int rate) {
    Buffer out(samplesFor(len, rate), 0.0f);
    for (double f : hz) {
        for (double det : {0.997, 1.003}) {
            Buffer s = tone(Wave::Saw, len, rate, f * det);
            mixInto(out, s, rate, 0, 0.5);
        }
    }
    biquad(out, rate, Filter::LowPass, 1400, 0.6);
    envADSR(out, rate, 0.15, 0.3, 0.7, 0.3);
    return out;
}

Buffer bassNote(double hz, double len, int rate) {
    Buffer b = tone(Wave::Triangle, len, rate, hz);
    Buffer s = tone(Wave::Sine, len, rate, hz);
    mixInto(b, s, rate, 0, 0.8);
    envADSR(b, rate, 0.005, 0.1, 0.7, std::min(0.06, len * 0.3));
    return b;
}

// Eighth-note rhythms for one bar of melody: lengths in eighths summing to 8.
const std::vector<std::vector<int>> kRhythms = {
    {2, 2, 2, 2}, {1, 1, 2, 2, 2}, {2, 1, 1, 2, 2}, {3, 1, 2, 2}, {2, 2, 1, 1, 2}, {4, 2, 2}, {2, 2, 4},
    {1, 1, 1, 1, 2, 2}, {3, 1, 3, 1}, {2, 1, 1, 4},
};

}  // namespace

// Args are checked in a fixed order and the first bad one stops the call, with its reason in error
// if given; p may then be partly filled. Absent args take the defaults written here, and an absent
// prog leaves p.progression as it was.
bool pieceFromEntry(const Entry& e, PieceSpec& p, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    int t = tonicFromName(e.arg("key", "C"));
    if (t < 0) return fail("bad key \"" + e.arg("key") + "\"");
    p.tonic = t;
    std::string mode = e.arg("mode", "major");
    if (mode != "major" && mode != "minor") return fail("bad mode \"" + mode + "\"");
    p.minor = mode == "minor";
    p.tempo = e.num("tempo", 110);
    if (!(p.tempo >= 40 && p.tempo <= 220)) return fail("tempo out of 40..220");
    p.bars = static_cast<int>(e.num("bars", 8));
    if (p.bars < 1 || p.bars > 64) return fail("bars out of 1..64");
    if (e.args.count("prog")) {
        p.progression.clear();
        std::stringstream ss(e.arg("prog"));
        std::string d;
        // atoi turns a word or an empty item into 0, which fails the range. A trailing comma
        // yields no final item, so "1,6," reads as 1,6, and an empty prog fails as empty.
        while (std::getline(ss, d, ',')) {
            int v = std::atoi(d.c_str());
            if (v < 1 || v > 7) return fail("bad chord degree \"" + d + "\"");
            p.progression.push_back(v);
        }
        if (p.progression.empty()) return fail("empty progression");
    }
    p.lead = e.arg("lead", "square");
    static const std::vector<std::string> leads = {"square", "pulse", "triangle", "bell", "brass", "pluck"};
    if (std::find(leads.begin(), leads.end(), p.lead) == leads.end()) return fail("bad lead \"" + p.lead + "\"");
    p.drums = e.arg("drums", "pop");
    if (p.drums != "pop" && p.drums != "soft" && p.drums != "march" && p.drums != "none")
        return fail("bad drums \"" + p.drums + "\"");
    p.bass = e.arg("bass", "walk");
    if (p.bass != "walk" && p.bass != "pulse" && p.bass != "long") return fail("bad bass \"" + p.bass + "\"");
    p.ticking = e.arg("tick", "0") == "1";
    p.fuse = e.arg("fuse", "0") == "1";
    p.swing = std::clamp(e.num("swing", 0), 0.0, 0.3);
    return true;
}

Buffer composePiece(const PieceSpec& p, int rate, uint64_t seed) {
    Rng rng(seed);
    const double beat = 60.0 / p.tempo;
    const double eighth = beat / 2;
    // The loop is a whole number of samples per eighth note, so every bar
    // starts on the same sample grid and the loop length is exact.
    const std::size_t eighthSamples = samplesFor(eighth, rate);
    // With 11025 samples an eighth, a bar is 88200 samples and eight bars 705600 per channel.
    const std::size_t barSamples = eighthSamples * 8;
    const std::size_t total = barSamples * p.bars;
    Stereo mix;
    mix.l.assign(total, 0.0f);
    mix.r.assign(total, 0.0f);
    auto at = [&](int bar, double eighths) {
        return static_cast<std::size_t>(bar * barSamples + std::llround(eighths * eighthSamples));
    };
    // Odd eighths are pushed late by `swing` eighths: with swing 0.2 the second eighth starts at
    // 1.2.
    auto offbeat = [&](int e8) { return e8 % 2 ? p.swing : 0.0; };

    // Chords: the scale degrees of the triad on each bar's degree.
    auto chordSteps = [&](int bar) {
        // Degrees are 1-based and cycle by bar: with {1, 6, 4, 5}, bar 5 takes degree 6 and the
        // triad {5, 7, 9}, steps past 6 being lifted an octave by stepToSemis.
        int d = p.progression[bar % p.progression.size()] - 1;
        return std::vector<int>{d, d + 2, d + 4};
    };
    auto hzOfStep = [&](int step, int octaveShift) {
        int semis = stepToSemis(step, p.minor);
        return midiToHz(p.tonic + semis + 12 * octaveShift);
    };

    // Pads.
    for (int bar = 0; bar < p.bars; ++bar) {
        std::vector<double> hz;
        for (int s : chordSteps(bar)) hz.push_back(hzOfStep(s, -1));
        mix.add(padChord(hz, beat * 4.1, rate), at(bar, 0), 0.10, -0.3);
    }

    // Bass.
    for (int bar = 0; bar < p.bars; ++bar) {
        auto ch = chordSteps(bar);
        double root = hzOfStep(ch[0], -2);
        double fifth = hzOfStep(ch[2], -2);
        // In high keys the root two octaves down can still be above 130 Hz; root and fifth then
        // drop one more octave together.
        if (root > 130) { root /= 2; fifth /= 2; }
        if (p.bass == "long") {
            mix.add(bassNote(root, beat * 3.8, rate), at(bar, 0), 0.45, 0.0);
        } else if (p.bass == "pulse") {
            for (int e8 = 0; e8 < 8; ++e8) mix.add(bassNote(root, eighth * 0.8, rate), at(bar, e8 + offbeat(e8)), 0.35, 0.0);
        } else {
            double notes[4] = {root, fifth, root * 2, fifth};
            for (int q = 0; q < 4; ++q) mix.add(bassNote(notes[q], beat * 0.9, rate), at(bar, q * 2), 0.4, 0.0);
        }
    }

    // Melody: a two-bar motif, stated, varied, answered and restated.
    struct MNote { int step; double start, len; };   // start/len in eighths within the phrase
    // Builds a two-bar phrase of scale steps kept in 0..11, sung an octave above the tonic,
    // against the chords of firstBar and the bar after, each bar on a random rhythm from kRhythms.
    auto makePhrase = [&](int firstBar, int startStep) {
        std::vector<MNote> ph;
        int cur = startStep;
        for (int b = 0; b < 2; ++b) {
            const auto& rh = kRhythms[rng.below(static_cast<int>(kRhythms.size()))];
            double pos = 0;
            auto ch = chordSteps(firstBar + b);
            for (std::size_t i = 0; i < rh.size(); ++i) {
                bool strong = std::fmod(pos, 2.0) == 0.0;
                if (strong) {
                    // To the next chord tone above or below (rising in the first
                    // bar, falling in the second), now and then staying put.
                    int up = -1, down = -1;
                    for (int c = cur + 1; c <= 11 && up < 0; ++c)
                        for (int t : ch)
                            if (((c - t) % 7 + 7) % 7 == 0) up = c;
                    for (int c = cur - 1; c >= 0 && down < 0; --c)
                        for (int t : ch)
                            if (((c - t) % 7 + 7) % 7 == 0) down = c;
                    bool isChordTone = false;
                    for (int t : ch) isChordTone |= ((cur - t) % 7 + 7) % 7 == 0;
                    bool rise = rng.uniform() < (b == 0 ? 0.7 : 0.3);
                    if (isChordTone && rng.uniform() < 0.2) {
                        // a repeated note
                    } else if ((rise && up >= 0) || down < 0) {
                        cur = up >= 0 ? up : cur;
                    } else {
                        cur = down;
                    }
                } else {
                    // mv runs -2..2 with 0 turned into 1, so a step up by one is twice as likely
                    // as each other move.
                    int mv = rng.below(5) - 2;
                    if (mv == 0) mv = 1;
                    cur = std::clamp(cur + mv, 0, 11);
                }
                ph.push_back({cur, b * 8 + pos, static_cast<double>(rh[i])});
                pos += rh[i];
            }
        }
        return ph;
    };
    // With an odd bar count the last bar has no melody; a one-bar piece drops the second bar of
    // its phrase below.
    int phraseCount = std::max(1, p.bars / 2);
    std::vector<MNote> A = makePhrase(0, 4);
    std::vector<MNote> B = makePhrase(2 % p.bars, 7);
    for (int ph = 0; ph < phraseCount; ++ph) {
        int firstBar = ph * 2;
        // Phrases cycle A, varied A, B, varied A. A and B are made once, so every repeat keeps the
        // same rhythm and contour whatever chords fall under it.
        std::vector<MNote> notes = (ph % 4 == 2) ? B : A;
        if (ph % 4 == 1 || ph % 4 == 3) {
            // Varied: the closing notes move to the chord root of the phrase's last bar.
            auto ch = chordSteps(firstBar + 1);
            int target = ch[0] + (ph % 4 == 3 ? 7 : 0);
            if (!notes.empty()) notes.back().step = std::clamp(target, 0, 11);
        }
        for (const MNote& n : notes) {
            int bar = firstBar + static_cast<int>(n.start / 8);
            if (bar >= p.bars) continue;
            double e8 = std::fmod(n.start, 8.0);
            double len = n.len * eighth * 0.92;
            Buffer v = leadNote(p.lead, hzOfStep(n.step, 1), len, rate);
            mix.add(v, at(bar, e8 + offbeat(static_cast<int>(e8))), 0.22, 0.25);
        }
    }

    // Rhythm.
    Buffer kick = kickDrum(rate);
    Buffer snare = snareDrum(rate, rng);
    Buffer hat = hatDrum(rate, rng);
    Buffer tick = clockTick(rate, rng, 1.0);
    Buffer tock = clockTick(rate, rng, 0.8);
    for (int bar = 0; bar < p.bars; ++bar) {
        for (int e8 = 0; e8 < 8; ++e8) {
            std::size_t pos = at(bar, e8 + offbeat(e8));
            if (p.drums == "pop") {
                // pop: kick on beats 1 and 3 plus the off-beat after 3 in odd bars, snare on 2 and
                // 4, a hat on every eighth, softer off the beat.
                if (e8 == 0 || e8 == 4 || (e8 == 5 && bar % 2)) mix.add(kick, pos, 0.5, 0);
                if (e8 == 2 || e8 == 6) mix.add(snare, pos, 0.22, 0.1);
                mix.add(hat, pos, e8 % 2 ? 0.06 : 0.09, -0.4);
            } else if (p.drums == "march") {
                if (e8 % 2 == 0) mix.add(kick, pos, 0.45, 0);
                mix.add(snare, pos, e8 % 2 ? 0.08 : 0.16, 0.1);
            } else if (p.drums == "soft") {
                if (e8 == 0) mix.add(kick, pos, 0.3, 0);
                if (e8 % 2 == 0) mix.add(hat, pos, 0.04, -0.4);
            }
            if (p.ticking && e8 % 2 == 0) mix.add(e8 % 4 == 0 ? tick : tock, pos, 0.22, 0.5);
        }
    }
    if (p.fuse) {
        // Hiss with crackles, shaped to loop: its level is constant.
        Buffer hiss = noise(static_cast<double>(total) / rate, rate, rng);
        biquad(hiss, rate, Filter::HighPass, 3500, 0.7);
        mix.add(hiss, 0, 0.035, -0.6);
        for (int i = 0; i < p.bars * 12; ++i) {
            Buffer c = noise(0.02, rate, rng);
            biquad(c, rate, Filter::BandPass, rng.range(2500, 5000), 2);
            envPerc(c, rate, 0.0005, 0.004);
            mix.add(c, static_cast<std::size_t>(rng.uniform() * total), 0.12, -0.6);
        }
    }

    // A little room, made circular so the echo of the end sounds at the start.
    for (Buffer* ch : {&mix.l, &mix.r}) {
        // The channel is laid twice end to end. After reverb the second copy holds its own echo
        // plus the first copy's tail, which is what the loop's start hears after its end, so only
        // that copy is kept.
        Buffer twice(*ch);
        twice.insert(twice.end(), ch->begin(), ch->end());
        reverb(twice, rate, 0.18, 0.8);   // the tail past the second copy is the first copy's, already in place
        std::copy(twice.begin() + static_cast<std::ptrdiff_t>(total), twice.begin() + static_cast<std::ptrdiff_t>(2 * total), ch->begin());
    }
    Buffer out(total * 2);
    for (std::size_t i = 0; i < total; ++i) {
        out[2 * i] = mix.l[i];
        out[2 * i + 1] = mix.r[i];
    }
    // Every piece at one loudness, its rare peaks rounded off below full scale.
    const double now = musicLoudnessDb(out, rate);
    // A piece measured at -26 dB gets 10^(6/20), about 2.0; a silent piece measures -HUGE_VAL and
    // keeps gain 1.
    const double g = std::isfinite(now) ? std::pow(10.0, (kMusicLoudnessDb - now) / 20) : 1.0;
    for (float& x : out) {
        const double y = x * g, a = std::fabs(y);
        const double knee = 0.85;
        // Up to 0.85 samples pass unchanged; above it tanh bends them toward 1.0, so 1.0 becomes
        // about 0.964.
        const double shaped = a <= knee ? a : knee + (1 - knee) * std::tanh((a - knee) / (1 - knee));
        x = static_cast<float>(y < 0 ? -shaped : shaped);
    }
    return out;
}

double musicLoudnessDb(const Buffer& stereo, int rate) {
    // Mean square of 400 ms blocks (both channels); blocks more than 10 dB
    // below the mean of the audible ones are left out, so that rests and
    // fades do not make a piece count as quiet.
    const std::size_t block = static_cast<std::size_t>(std::max(1, rate * 2 / 5));
    std::vector<double> energies;
    for (std::size_t at = 0; at + 2 * block <= stereo.size(); at += 2 * block) {
        double sum = 0;
        for (std::size_t i = at; i < at + 2 * block; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
        energies.push_back(sum / static_cast<double>(2 * block));
    }
    auto meanAbove = [&](double gate) {
        double sum = 0;
        std::size_t n = 0;
        for (double e : energies)
            if (e > gate) sum += e, ++n;
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    // Block energies 0.01, 0.01 and 0.0005 give an audible mean near 0.0068 and a gate near
    // 0.00068. That gate drops the third block, leaving a gated mean of 0.01, so -20 dB. If no
    // full block exists, or all are exactly silent, the result is -HUGE_VAL.
    const double audible = meanAbove(1e-7);
    const double gated = meanAbove(audible / 10);
    return gated > 0 ? 10 * std::log10(gated) : -HUGE_VAL;
}

}  // namespace dgb
