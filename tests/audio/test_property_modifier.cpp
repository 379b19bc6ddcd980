/*
 * Drives the sound modifiers directly, with no scheduler involved. Each test builds a modifier on
 * a target through the modifier helper, calls modify with a progress value, and reads back the
 * property that the engine, a sound source or a long-audio channel reports. The fixture gives
 * every test a loopback-backed engine with one second of tone in buffer 0, and it writes WAV files
 * on demand to make long-audio channels. Further cases cover what completion does to each kind of
 * target, an unknown interpolation type, the base modifier and a mismatched target. The
 * asynchronous buffer loader also runs synchronously on the test thread to show its progress and
 * completion notice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "OWArray.h"
#include "OWAudioSession.h"
#include "OWNotificationCenter.h"
#include "SNAsynchBufferLoader.h"
#include "SNConfig.h"
#include "SNLongAudioSource.h"
#include "SNMusicPlayer.h"
#include "SNPropertyModifier.h"
#include "SNSoundEngine.h"
#include "SNSoundSource.h"
#include "sn_test_audio.h"

namespace {

// The sample rate is shared by the loopback, the tone in buffer 0 and the WAV files, so 22050
// frames are one second of playback everywhere in this file.
constexpr int kRate = 22050;

class PropertyModifiers : public ::testing::Test {
protected:
    // Order matters here. The audio session is reset and the music player's poster is replaced
    // with one that drops every posted function, before any engine exists. The loopback must be
    // open before the engine can be initialised on its device and context.
    void SetUp() override {
        OWAudioSession::sharedInstance()->reset();
        SNMusicPlayer::setMainThreadPoster([](std::function<void()>) {});
        ASSERT_TRUE(lb.ok()) << lb.error();
        engine = OWRef<SNSoundEngine>::adopt(new SNSoundEngine());
        engine->initWithDevice(lb.device(), lb.context());
        ASSERT_TRUE(engine->functioning());
        // One second of a quiet-free square-ish tone in buffer 0.
        std::vector<int16_t> pcm(kRate);
        for (int i = 0; i < kRate; ++i) pcm[i] = static_cast<int16_t>(12000 * std::sin(i * 0.1));
        // Each mono 16-bit frame takes two bytes, so kRate * 2 bytes at kRate Hz is one second.
        // The amplitude of 12000 stays inside the int16 range.
        ASSERT_TRUE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, kRate * 2, kRate));
    }
    void TearDown() override {
        // The pool is drained before the engine reference is dropped, so the sources and channels
        // handed out by source() and channel() go while their engine still exists. The session is
        // reset last, mirroring SetUp.
        OWAutoreleasePool::drainCurrent();
        engine = nullptr;
        SNMusicPlayer::setMainThreadPoster(nullptr);
        OWAudioSession::sharedInstance()->reset();
    }

    // Each call takes a new sound source for buffer 0 in group 0. The EXPECT records a failure but
    // still returns, so callers check the pointer themselves.
    SNSoundSource* source() {
        SNSoundSource* s = engine->soundSourceForSound(0, 0);
        EXPECT_TRUE(s);
        return s;
    }
    // Writes a tone of the given length to one fixed temporary path and loads it into a new
    // channel. The channel is handed to the current autorelease pool, which TearDown drains. Each
    // call overwrites the same file.
    SNLongAudioSource* channel(double seconds) {
        SNTestTone t;
        t.rate = kRate;
        t.seconds = seconds;
        std::string path = snTestTempPath("modifier-music.wav");
        EXPECT_TRUE(snTestWriteTone(path, t));
        auto* c = new SNLongAudioSource();
        c->init();
        c->load(path);
        return owAutorelease(c);
    }

    // Declared before engine, so it is constructed first and destroyed last.
    SNTestLoopback lb{kRate, 2};
    OWRef<SNSoundEngine> engine;
};

// The returned OWRef adopts the new modifier, so it holds the creation reference. The stop flag
// decides whether reaching progress 1 stops, pauses or leaves the target.
template <class M>
OWRef<M> modifier(OWObject* target, int type, float s, float e, bool stop = false) {
    auto m = OWRef<M>::adopt(new M());
    m->init(target, type, s, e);
    m->setStopTargetWhenComplete(stop);
    return m;
}

TEST_F(PropertyModifiers, EachModifierMovesItsPropertyAndReadsItBack) {
    // Each case pairs a modifier kind with a factory for its target and a reader of the driven
    // property. Interpolation type 0 is passed, and the test expects a linear curve. For example,
    // pan from -1 to 1 at a quarter gives -1 + 2 * 0.25 = -0.5.
    struct Case {
        const char* name;
        std::function<OWRef<SNPropertyModifier>(OWObject*)> make;
        std::function<OWObject*()> target;
        std::function<float(OWObject*)> read;
        float s, e;
    };
    const std::vector<Case> cases = {
        {"gain", [](OWObject* t) { return OWRef<SNPropertyModifier>(modifier<SNSoundSourceFader>(t, 0, 1.f, 0.f)); },
         [&] { return static_cast<OWObject*>(source()); }, [](OWObject* t) { return static_cast<SNSoundSource*>(t)->gain(); }, 1.f, 0.f},
        {"pan", [](OWObject* t) { return OWRef<SNPropertyModifier>(modifier<SNSoundSourcePanner>(t, 0, -1.f, 1.f)); },
         [&] { return static_cast<OWObject*>(source()); }, [](OWObject* t) { return static_cast<SNSoundSource*>(t)->pan(); }, -1.f, 1.f},
        {"pitch", [](OWObject* t) { return OWRef<SNPropertyModifier>(modifier<SNSoundSourcePitchBender>(t, 0, 1.f, 2.f)); },
         [&] { return static_cast<OWObject*>(source()); }, [](OWObject* t) { return static_cast<SNSoundSource*>(t)->pitch(); }, 1.f, 2.f},
        {"master gain", [](OWObject* t) { return OWRef<SNPropertyModifier>(modifier<SNSoundEngineFader>(t, 0, 1.f, 0.f)); },
         [&] { return static_cast<OWObject*>(engine.get()); }, [](OWObject* t) { return static_cast<SNSoundEngine*>(t)->masterGain(); }, 1.f, 0.f},
        {"music volume", [](OWObject* t) { return OWRef<SNPropertyModifier>(modifier<SNLongAudioSourceFader>(t, 0, 1.f, 0.f)); },
         [&] { return static_cast<OWObject*>(channel(0.5)); }, [](OWObject* t) { return static_cast<SNLongAudioSource*>(t)->volume(); }, 1.f, 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is made inside the loop, so each case gets a fresh source or channel from the
        // fixture.
        OWObject* target = c.target();
        ASSERT_TRUE(target);
        // Comparing retain counts around make shows that the modifier retains its target. The
        // target is still owned by the autorelease pool.
        unsigned before = target->retainCount();
        auto m = c.make(target);
        EXPECT_EQ(target->retainCount(), before + 1);  // the modifier keeps its target
        m->modify(0.25f);
        const float quarter = c.s + (c.e - c.s) * 0.25f;
        EXPECT_NEAR(c.read(target), quarter, 1e-6);
        // _getTargetProperty must read the same value back through the modifier.
        EXPECT_NEAR(m->_getTargetProperty(), quarter, 1e-6);
        // Progress 1 lands exactly on the end value. Progress 3 is expected to stay clamped there
        // instead of extrapolating to s + 3 * (e - s).
        m->modify(1.0f);
        EXPECT_EQ(c.read(target), c.e);
        m->modify(3.0f);
        EXPECT_EQ(c.read(target), c.e);
    }
}

TEST_F(PropertyModifiers, CompletionStopsSoundsButOnlyPausesMusic) {
    // A sound source stops.
    SNSoundSource* s = source();
    ASSERT_TRUE(s->play());
    auto fader = modifier<SNSoundSourceFader>(s, SN_INTERPOLATION_SCURVE, 1.f, 0.f, true);
    // Halfway through, the source still plays; only progress 1.0 triggers the stop.
    fader->modify(0.5f);
    EXPECT_TRUE(s->isPlaying());
    fader->modify(1.0f);
    EXPECT_FALSE(s->isPlaying());

    // The engine stops every sound.
    ALuint played = engine->playSound(0, 0, 1.f, 0.f, 1.f, true);
    ASSERT_LT(played, SN_SOUND_ENGINE_MUTE_SENTINEL);
    // Start and end are both 1, so the gain never moves. The only visible effect of completion is
    // that the looping sound started above no longer plays.
    auto master = modifier<SNSoundEngineFader>(engine.get(), SN_INTERPOLATION_LINEAR, 1.f, 1.f, true);
    master->modify(1.0f);
    ALint state = 0;
    alGetSourcei(played, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_EQ(engine->masterGain(), 1.f);

    // The music channel pauses: a later resume goes on from the same place.
    SNLongAudioSource* music = channel(1.0);
    music->play();
    // At 22050 Hz, 4410 rendered frames advance the channel 0.2 seconds. service() is called
    // afterwards so the player's position reflects them before the fade completes.
    auto rendered = lb.render(4410);
    music->audioSourcePlayer()->service();
    auto volume = modifier<SNLongAudioSourceFader>(music, SN_INTERPOLATION_SCURVE, 1.f, 0.f, true);
    volume->modify(1.0f);
    EXPECT_EQ(music->volume(), 0.0f);
    EXPECT_FALSE(music->isPlaying());
    // The position after completion should be about 0.2 s. Resuming and rendering 2205 frames (0.1
    // s) should move it to about 0.3 s, which shows the channel was paused and not rewound.
    double at = music->audioSourcePlayer()->currentTime();
    EXPECT_NEAR(at, 0.2, 0.01);
    music->setVolume(1.f);
    music->resume();
    lb.render(2205);
    EXPECT_NEAR(music->audioSourcePlayer()->currentTime(), at + 0.1, 0.01);
    music->stop();
}

// 42 is not a known curve. Until progress reaches 1, the test expects gain 0 whatever the ends
// are; at 1, the end value 0.6 is written directly.
TEST_F(PropertyModifiers, UnknownCurvesAndAccessors) {
    SNSoundSource* s = source();
    auto m = modifier<SNSoundSourceFader>(s, 42, 0.8f, 0.6f);
    for (float t : {0.0f, 0.5f, 0.99f}) {
        m->modify(t);
        EXPECT_EQ(s->gain(), 0.0f) << t;
    }
    m->modify(1.0f);
    EXPECT_FLOAT_EQ(s->gain(), 0.6f);

    // The setters change the ends of an existing modifier. With the linear curve, progress 0.5
    // between 0.2 and 0.4 gives 0.2 + 0.2 * 0.5 = 0.3.
    m->setInterpolationType(SN_INTERPOLATION_LINEAR);
    EXPECT_EQ(m->interpolationType(), SN_INTERPOLATION_LINEAR);
    m->setStartValue(0.2f);
    m->setEndValue(0.4f);
    EXPECT_EQ(m->startValue(), 0.2f);
    EXPECT_EQ(m->endValue(), 0.4f);
    m->modify(0.5f);  // the curve follows the new ends
    EXPECT_FLOAT_EQ(s->gain(), 0.3f);
    m->modify(1.0f);
    EXPECT_FLOAT_EQ(s->gain(), 0.4f);
}

TEST_F(PropertyModifiers, TheBaseAndMismatchedTargetsAreLeftAlone) {
    float gainBefore = engine->masterGain();
    // A plain SNPropertyModifier allows any OWObject by type name, yet reads 0 back even after
    // completing with stop set.
    SNPropertyModifier base;
    base.init(engine.get(), SN_INTERPOLATION_LINEAR, 0.f, 0.5f);
    base.setStopTargetWhenComplete(true);
    base.modify(1.0f);
    EXPECT_EQ(base._getTargetProperty(), 0.0f);
    EXPECT_EQ(base._allowableType(), "OWObject");

    // A fader of long audio aimed at the engine touches nothing.
    auto wrong = modifier<SNLongAudioSourceFader>(engine.get(), SN_INTERPOLATION_LINEAR, 0.f, 0.3f, true);
    wrong->modify(0.5f);
    wrong->modify(1.0f);
    EXPECT_EQ(wrong->_getTargetProperty(), 0.0f);
    EXPECT_EQ(engine->masterGain(), gainBefore);
    EXPECT_EQ(wrong->_allowableType(), "SNLongAudioSource");
}

// A request that notes the loader's progress when the loader reaches it.
class ProbeRequest : public SNBufferLoadRequest {
public:
    ProbeRequest(SNSoundEngine* e, std::vector<float>* seen) : engine_(e), seen_(seen) {}
    // Overridden because the loader asks each request for its path. Recording asynchLoadProgress
    // here captures the progress as the loader reaches that request, before loading it.
    const std::string& filePath() const override {
        seen_->push_back(engine_->asynchLoadProgress());
        return SNBufferLoadRequest::filePath();
    }

private:
    // Neither pointer is owned; the engine and the vector outlive every request in the test.
    SNSoundEngine* engine_;
    std::vector<float>* seen_;
};

// Calls the loader's main() directly on the test thread, so nothing is awaited and progress is
// seen request by request.
TEST_F(PropertyModifiers, AsynchronousLoadingReportsProgressAndCompletion) {
    SNTestTone t;
    t.rate = kRate;
    t.seconds = 0.05;
    const std::string good = snTestTempPath("loader-good.wav");
    ASSERT_TRUE(snTestWriteTone(good, t));
    const std::string missing = snTestTempPath("loader-missing.wav");

    // Reset for each case. Every run, even one with no requests, must post exactly one completion
    // notice.
    std::atomic<int> completions{0};
    OWObject* token = OWNotificationCenter::defaultCenter()->addObserverForName(
        kSNN_AsynchLoadComplete, nullptr, [&](OWNotification*) { ++completions; });

    struct Case { std::vector<std::string> files; std::vector<float> progress; };
    // With three requests, progress before request i is i / 3: 0, 1/3, 2/3. The empty case records
    // nothing but must still end at 1.0.
    const Case cases[] = {
        {{good, missing, good}, {0.0f, 1.0f / 3, 2.0f / 3}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        completions = 0;
        std::vector<float> seen;
        OWRef<OWArray> requests = OWRef<OWArray>::adopt(new OWArray());
        for (size_t i = 0; i < c.files.size(); ++i) {
            auto* r = new ProbeRequest(engine.get(), &seen);
            // Ids start at 10, so the checks below address request i as 10 + i. The array retains
            // each request, so the creation reference is released right after adding.
            r->init(static_cast<int>(10 + i), c.files[i]);
            requests->addObject(r);
            r->release();
        }
        // Setting 0.5 first shows that the loader resets progress to 0 when it starts and writes
        // 1.0 when it ends, instead of leaving the old value.
        engine->setAsynchLoadProgress(0.5f);
        auto* loader = new SNAsynchBufferLoader();
        loader->init(requests, engine.get());
        loader->main();
        loader->release();

        ASSERT_EQ(seen.size(), c.progress.size());
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], c.progress[i], 1e-6) << i;
        EXPECT_EQ(engine->asynchLoadProgress(), 1.0f);
        EXPECT_EQ(completions.load(), 1);
        if (!c.files.empty()) {
            EXPECT_TRUE(engine->validateBufferId(10));
            EXPECT_FALSE(engine->validateBufferId(11));  // failed, but counted
            EXPECT_TRUE(engine->validateBufferId(12));
        }
    }
    // The token is the handle for removing the block. Left in place, it would keep capturing this
    // test's locals by reference.
    OWNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
