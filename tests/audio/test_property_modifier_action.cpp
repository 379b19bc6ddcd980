/*
 * Runs the property modifiers as timed actions through the shared scheduler and action manager, on
 * the audio stack fixture after SNAudioManager::configure(1). Each frame advances the scheduler by
 * 1/60 s, renders the same span of audio on the loopback and services the music player, so fade
 * progress and playback position move together. The tests cover a background-music fade that ends
 * paused and a fade overtaken by a second fade or a hand-set volume. They also cover fades of all
 * effects and of one released source, a zero-length fade, and copying, pausing and resuming an
 * action.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "OWActionManager.h"
#include "OWAudioSession.h"
#include "OWScheduler.h"
#include "SNAudioManager.h"
#include "SNMusicPlayer.h"
#include "SNSoundSource.h"
#include "SNXPropertyModifierAction.h"
#include "sn_test_audio.h"
#include "sn_test_audio_stack.h"

namespace {

// 60 frames make one second of fade, so index 60 in a per-frame record is the one-second mark.
constexpr float kFrame = 1.0f / 60;

class FadeAction : public SNAudioStackTest {
protected:
    void SetUp() override {
        SNAudioStackTest::SetUp();
        SNAudioManager::configure(1);
        manager = SNAudioManager::sharedManager();
        song = tone("fade-song.wav", 3.0);  // longer than the fades, so the position tells pause from rewind
        music = manager->backgroundMusic();
    }
    void TearDown() override {
        // Actions are removed before the pool drains, so no action still holds a target that the
        // drain frees.
        OWActionManager::sharedManager()->removeAllActions();
        OWAutoreleasePool::drainCurrent();
        SNAudioStackTest::TearDown();
    }
    // One engine frame; the music is rendered alongside so that it moves on.
    void frame() {
        OWScheduler::sharedScheduler()->tick(kFrame);
        // kRate / 60 frames of audio match the kFrame step given to the scheduler.
        lb.render(kRate / 60);
        // The player may be absent before music is loaded, hence the null check.
        if (auto* p = music->audioSourcePlayer()) p->service();
    }
    unsigned running(OWObject* target) { return OWActionManager::sharedManager()->numberOfRunningActionsInTarget(target); }
    // Ticks frames until the target has no running action and answers how many it took. The limit
    // of 1000 stops a fade that never ends from hanging the test.
    int runOut(OWObject* target, int limit = 1000) {
        int n = 0;
        while (running(target) > 0 && n < limit) {
            frame();
            ++n;
        }
        return n;
    }

    SNAudioManager* manager = nullptr;
    SNLongAudioSource* music = nullptr;
    std::string song;
};

TEST_F(FadeAction, MusicFadeOutEndsAtExactlyZeroWithTheChannelPaused) {
    manager->playBackgroundMusic(song, true);
    // This is a two-second S-curve fade to 0 with stop on completion. At 60 frames per second it
    // needs at least 120 frames, and the curve's midpoint at one second puts volumes[60] near 0.5.
    SNXPropertyModifierAction::fadeBackgroundMusic(2.0f, 0.0f, SN_INTERPOLATION_SCURVE, true);
    EXPECT_EQ(running(music), 1u);
    std::vector<float> volumes;
    while (running(music) > 0 && volumes.size() < 1000) {
        frame();
        volumes.push_back(music->volume());
    }
    ASSERT_GE(volumes.size(), 120u);
    EXPECT_EQ(volumes.front(), 1.0f);                      // the first frame writes the start value
    EXPECT_NEAR(volumes[60], 0.5f, 0.01f);                 // S-curve midpoint after one second
    // On a fade from 1 to 0, the volume must never rise from one frame to the next.
    for (size_t i = 1; i < volumes.size(); ++i) EXPECT_LE(volumes[i], volumes[i - 1]) << i;
    EXPECT_EQ(music->volume(), 0.0f);
    // Both the channel's own volume and its player's volume must be exactly 0 at the end.
    EXPECT_EQ(music->audioSourcePlayer()->volume(), 0.0f);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    const double at = music->audioSourcePlayer()->currentTime();
    EXPECT_GT(at, 1.5);  // paused, not stopped and rewound
    music->setVolume(1.0f);
    manager->resumeBackgroundMusic();
    lb.render(2205);
    EXPECT_NEAR(music->audioSourcePlayer()->currentTime(), at + 0.1, 0.02);
}

TEST_F(FadeAction, ASecondFadeOrAHandSetVolumeTakesOver) {
    struct Case { const char* name; std::function<void()> interfere; float finalVolume; };
    const Case cases[] = {
        {"second fade", [] { SNXPropertyModifierAction::fadeBackgroundMusic(0.5f, 0.8f, SN_INTERPOLATION_LINEAR, false); }, 0.8f},
        {"volume by hand", [this] { music->setVolume(0.3f); }, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Volume and playback are restored at the start of each case, since the previous case left
        // the volume at 0.8 or 0.3.
        music->setVolume(1.0f);
        manager->playBackgroundMusic(song, true);
        SNXPropertyModifierAction::fadeBackgroundMusic(2.0f, 0.0f, SN_INTERPOLATION_LINEAR, true);
        // Thirty frames are half a second of a two-second linear fade, leaving volume near 0.75.
        // Either interference must remove that action, so its stop on completion never happens.
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_LT(music->volume(), 0.8f);
        c.interfere();
        frame();
        EXPECT_LE(running(music), 1u);  // the first fade is gone
        runOut(music);
        EXPECT_FLOAT_EQ(music->volume(), c.finalVolume);
        EXPECT_TRUE(manager->isBackgroundMusicPlaying());  // the first fade never paused it
    }
}

TEST_F(FadeAction, EffectFadesReachTheEngineAndASourceKeptAliveByTheFade) {
    SNSoundEngine* engine = manager->soundEngine();
    // One second of constant samples at 8000 replaces buffer 0.
    std::vector<int16_t> pcm(kRate, 8000);
    ASSERT_TRUE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, kRate * 2, kRate));

    // All effects: the master gain, stopping every sound at the end.
    ALuint loop = engine->playSound(0, 0, 1.f, 0.f, 1.f, true);
    // The exponential curve is checked only at its end. The master gain must equal 0.25, and the
    // looping sound must have been stopped.
    SNXPropertyModifierAction::fadeSoundEffects(0.5f, 0.25f, SN_INTERPOLATION_EXPONENTIAL, true);
    runOut(engine);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.25f);
    ALint state = 0;
    alGetSourcei(loop, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);

    // One effect, released by its owner during the fade.
    SNSoundSource* source = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    // Retaining and draining removes the autoreleased reference before the fade starts, so after
    // the release below the action is what keeps the source alive.
    source->retain();
    OWAutoreleasePool::drainCurrent();
    source->setLooping(true);
    source->play();
    // The OpenAL name is captured now because the source object may be gone once the fade ends.
    // The final checks use the name alone.
    const ALuint name = source->sourceId();
    SNXPropertyModifierAction::fadeSoundEffect(0.5f, 0.0f, SN_INTERPOLATION_LINEAR, true, source);
    source->release();  // the fade keeps it
    // Ten frames (about 0.17 s of 0.5 s) leave the fade running and the source playing.
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_EQ(running(source), 1u);
    EXPECT_TRUE(source->isPlaying());
    runOut(source);
    ALfloat gain = 1.f;
    alGetSourcef(name, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
}

TEST_F(FadeAction, ZeroDurationWritesStartThenEnd) {
    music->setVolume(0.6f);
    // With zero duration, the first frame still writes the start value 0.6 and the second writes
    // the end value 0.2. After that, no action remains.
    SNXPropertyModifierAction::fadeBackgroundMusic(0.0f, 0.2f, SN_INTERPOLATION_SCURVE, false);
    frame();
    EXPECT_FLOAT_EQ(music->volume(), 0.6f);
    frame();
    EXPECT_FLOAT_EQ(music->volume(), 0.2f);
    EXPECT_EQ(running(music), 0u);
}

TEST_F(FadeAction, CopiesShareTheModifierAndAPausedTargetHolds) {
    auto* modifier = new SNLongAudioSourceFader();
    modifier->init(music, SN_INTERPOLATION_LINEAR, 1.0f, 0.0f);
    OWRef<SNXPropertyModifierAction> action = SNXPropertyModifierAction::actionWithDuration(1.0f, modifier);
    // The action goes on using the modifier after this release. copy() must then share that same
    // modifier object, and a null modifier gives no action at all.
    modifier->release();
    auto copy = OWRef<SNXPropertyModifierAction>::adopt(action->copy());
    EXPECT_EQ(copy->modifier(), action->modifier());
    EXPECT_FLOAT_EQ(copy->duration(), 1.0f);
    EXPECT_EQ(SNXPropertyModifierAction::actionWithDuration(1.0f, nullptr), nullptr);

    OWActionManager::sharedManager()->addAction(copy, music, false);
    // Thirty-one frames is just over half of a one-second linear fade from 1 to 0, so the volume
    // is near 0.5 when the target is paused.
    for (int i = 0; i < 31; ++i) frame();
    const float held = music->volume();
    EXPECT_NEAR(held, 0.5f, 0.02f);
    OWActionManager::sharedManager()->pauseTarget(music);
    // Frames keep ticking while the target is paused, but the volume must stay exactly where it
    // was. After resume, the action runs on to 0.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(music->volume(), held);
    OWActionManager::sharedManager()->resumeTarget(music);
    runOut(music);
    EXPECT_EQ(music->volume(), 0.0f);
}

}  // namespace
