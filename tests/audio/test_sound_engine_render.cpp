// What the sound engine makes audible, rendered on a loopback device: a
// played buffer is heard, pitch scales the frequency, gain the level, pan
// moves a mono sound between the channels, and mute silences the listener.
#include <gtest/gtest.h>

#include <cmath>

#include "SNSoundEngine.h"
#include "SNSoundSource.h"
#include "sn_test_audio.h"

namespace {

// The loopback renders at this rate, so kMeasure frames span 8820 / 44100 = 0.2 s and the 441 Hz
// tone's period is exactly 100 frames.
constexpr int kRate = 44100;
constexpr int kSettle = 2048;  // frames skipped while gains ramp in
constexpr int kMeasure = 8820; // 0.2 s

// Each test gets its own two-channel loopback device and a fresh engine whose buffer 0 holds one
// second of the tone.
struct RenderTest : ::testing::Test {
    SNTestLoopback loopback{kRate, 2, true};
    SNSoundEngine* engine = nullptr;
    OWAutoreleasePool pool;

    void SetUp() override {
        ASSERT_TRUE(loopback.ok()) << loopback.error();
        engine = new SNSoundEngine();
        ASSERT_TRUE(engine->initWithDevice(loopback.device(), loopback.context()));
        SNTestTone t;  // 441 Hz mono sine: 100 samples a period
        t.rate = kRate;
        t.seconds = 1.0;
        t.amplitude = 0.25;
        std::vector<int16_t> s = snTestToneSamples(t);
        // The size is in bytes: 44100 samples of two bytes each make 88200.
        ASSERT_TRUE(engine->loadBufferFromData(0, s.data(), AL_FORMAT_MONO16, static_cast<ALsizei>(s.size() * 2), kRate));
    }
    void TearDown() override {
        // The pool is drained before the engine's release, so objects autoreleased during the test
        // go while the engine still exists.
        OWAutoreleasePool::drainCurrent();
        if (engine) engine->release();
    }
    // Plays buffer 0 looped and answers the rendered output after the ramp.
    std::vector<float> playAndRender(float pitch, float pan, float gain) {
        // Stopping everything and rendering one settle window first means each call measures only
        // its own source, even after an earlier call's sound.
        engine->stopAllSounds();
        loopback.render(kSettle);
        ALuint s = engine->playSound(0, 0, pitch, pan, gain, true);
        EXPECT_LT(s, SN_SOUND_ENGINE_MUTE_SENTINEL);
        loopback.render(kSettle);
        std::vector<float> out = loopback.render(kMeasure);
        engine->stopSound(s);
        return out;
    }
    static double level(const std::vector<float>& out) {
        // Per-channel RMS combined as sqrt(L² + R²): a centred mono tone with RMS r on each
        // channel gives r·1.414.
        return std::hypot(snTestRms(out, 2, 0), snTestRms(out, 2, 1));
    }
};

}  // namespace

TEST_F(RenderTest, APlayedBufferIsHeardAndStopsWhenStopped) {
    EXPECT_EQ(level(loopback.render(kMeasure)), 0.0);
    const double heard = level(playAndRender(1.0f, 0.0f, 1.0f));
    EXPECT_GT(heard, 0.05);
    // playAndRender already stopped the sound; one settle window lets its gain ramp down before
    // silence is measured.
    loopback.render(kSettle);
    EXPECT_LT(level(loopback.render(kMeasure)), 1e-4);
}

TEST_F(RenderTest, PitchScalesTheFrequency) {
    struct Case {
        float pitch;
        double ratio;
    };
    const int base = snTestZeroCrossings(playAndRender(1.0f, 0.0f, 1.0f), 2, 0);
    // 441 Hz for 0.2 s: about 176 sign changes.
    EXPECT_NEAR(base, 2 * 441 * kMeasure / double(kRate), 3);
    for (const Case& c : {Case{2.0f, 2.0}, Case{0.5f, 0.5}, Case{1.5f, 1.5}}) {
        const int crossings = snTestZeroCrossings(playAndRender(c.pitch, 0.0f, 1.0f), 2, 0);
        // Crossings scale with pitch: at pitch 2 about 353 against 176, a ratio near 2.0 within
        // 0.03.
        EXPECT_NEAR(crossings / double(base), c.ratio, 0.03) << "pitch " << c.pitch;
    }
}

TEST_F(RenderTest, GainScalesTheLevel) {
    const double full = level(playAndRender(1.0f, 0.0f, 1.0f));
    ASSERT_GT(full, 0.05);
    for (float gain : {0.5f, 0.25f, 0.0f}) {
        EXPECT_NEAR(level(playAndRender(1.0f, 0.0f, gain)) / full, gain, 0.02) << "gain " << gain;
    }
}

TEST_F(RenderTest, PanMovesAMonoSoundBetweenTheChannels) {
    struct Case {
        float pan;
        int louder;  // channel: 0 left, 1 right, -1 balanced
    };
    // Half left (-0.5) must still make the left channel more than twice as loud as the right.
    for (const Case& c : {Case{-1.0f, 0}, Case{1.0f, 1}, Case{0.0f, -1}, Case{-0.5f, 0}}) {
        SCOPED_TRACE(c.pan);
        std::vector<float> out = playAndRender(1.0f, c.pan, 1.0f);
        const double left = snTestRms(out, 2, 0), right = snTestRms(out, 2, 1);
        if (c.louder < 0)
            EXPECT_NEAR(left / right, 1.0, 0.02);
        else if (c.louder == 0)
            EXPECT_GT(left, 2 * right);
        else
            EXPECT_GT(right, 2 * left);
    }
}

TEST_F(RenderTest, MuteSilencesAndUnmuteRestoresTheMasterGain) {
    const double full = level(playAndRender(1.0f, 0.0f, 1.0f));
    // The master gain is set before muting, so unmuting must bring back 0.5 of the full level, not
    // full.
    engine->setMasterGain(0.5f);
    engine->setMute(true);
    EXPECT_LT(level(playAndRender(1.0f, 0.0f, 1.0f)), 1e-4);  // muted plays still answer a source
    engine->setMute(false);
    EXPECT_NEAR(level(playAndRender(1.0f, 0.0f, 1.0f)) / full, 0.5, 0.02);
}

TEST_F(RenderTest, ASoundSourceIsHeardAtItsOwnGain) {
    // The source is played directly rather than through playSound; its own gain 0.5 should halve
    // the level of a played buffer at gain 1.
    OWRef<SNSoundSource> source = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    source->setLooping(true);
    source->setGain(0.5f);
    ASSERT_TRUE(source->play());
    loopback.render(kSettle);
    const double half = level(loopback.render(kMeasure));
    source->setMute(true);
    loopback.render(kSettle);
    EXPECT_LT(level(loopback.render(kMeasure)), 1e-4);
    source->setMute(false);
    loopback.render(kSettle);
    EXPECT_NEAR(level(loopback.render(kMeasure)) / half, 1.0, 0.02);
    source->stop();
    // After stopping the source, a playSound at gain 1 sets the reference the source's half level
    // is compared to.
    const double full = level(playAndRender(1.0f, 0.0f, 1.0f));
    EXPECT_NEAR(half / full, 0.5, 0.02);
}

// A separate engine on a 22050 Hz loopback with one channel; the stereo buffer must still be heard
// and keep its frequency.
TEST(RenderShortMono, AMonoShortOutputHearsTheSoundToo) {
    OWAutoreleasePool pool;
    SNTestLoopback loopback(22050, 1, false);
    ASSERT_TRUE(loopback.ok()) << loopback.error();
    OWRef<SNSoundEngine> engine = OWRef<SNSoundEngine>::adopt(new SNSoundEngine());
    ASSERT_TRUE(engine->initWithDevice(loopback.device(), loopback.context()));
    SNTestTone t;
    t.rate = 22050;
    t.channels = 2;  // a stereo buffer mixed down to one channel
    t.amplitude = 0.25;
    std::vector<int16_t> s = snTestToneSamples(t);
    ASSERT_TRUE(engine->loadBufferFromData(0, s.data(), AL_FORMAT_STEREO16, static_cast<ALsizei>(s.size() * 2), 22050));
    EXPECT_LT(engine->playSound(0, 0, 1, 0, 1, true), SN_SOUND_ENGINE_MUTE_SENTINEL);
    loopback.render(1024);
    std::vector<float> out = loopback.render(4410);
    EXPECT_GT(snTestRms(out, 1, 0), 0.05);
    // 441 Hz over 4410 frames at 22050 Hz is 0.2 s: 2 × 441 × 0.2 = 176.4 sign changes.
    EXPECT_NEAR(snTestZeroCrossings(out, 1, 0), 2 * 441 * 4410 / 22050.0, 3);
}
