/*
 * Drives the SimpleAudioEngine facade on the audio stack fixture and checks its effects through
 * the buffer manager, sound engine and audio manager that its static accessors reach. Effects load
 * on first play or preload. A missing file answers the mute sentinel and is tried again on each
 * play. An effects volume set while muted is the gain restored on unmute. Background music follows
 * the audio manager's configuration and mode. A held sound source keeps its slot out of
 * playEffect's choice, and end() takes the shared engine and the audio manager with it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "OWAudioSession.h"
#include "SNAudioManager.h"
#include "SNBufferManager.h"
#include "SNConfig.h"
#include "SNMusicPlayer.h"
#include "SNSoundSource.h"
#include "SimpleAudioEngine.h"
#include "sn_test_audio.h"
#include "sn_test_audio_stack.h"

namespace {


class SimpleAudio : public SNAudioStackTest {
protected:
    void SetUp() override {
        // end() runs before the base SetUp as well as in TearDown, so each test starts with no
        // shared engine left by another.
        SimpleAudioEngine::end();
        SNAudioStackTest::SetUp();
    }
    void TearDown() override {
        OWAutoreleasePool::drainCurrent();
        SimpleAudioEngine::end();
        SNAudioStackTest::TearDown();
    }
    std::string effect(const std::string& name, double seconds = 0.2) { return tone(name, seconds); }
    // Renders frames on the loopback and takes the RMS of channel 0. Above 0.05 counts as audible,
    // and below 1e-4 counts as silence.
    double heard(int frames) { return snTestRms(lb.render(frames), lb.channels(), 0); }
    // A play counts only when the answer is neither the mute nor the no-source sentinel.
    static bool played(ALuint answer) {
        return answer != SN_SOUND_ENGINE_MUTE_SENTINEL && answer != SN_SOUND_ENGINE_NO_SOURCE_SENTINEL;
    }
};

TEST_F(SimpleAudio, EffectsLoadOnFirstPlayAndSound) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    EXPECT_EQ(SimpleAudioEngine::sharedEngine(), sae);
    EXPECT_EQ(SimpleAudioEngine::audioManager(), SNAudioManager::existingManager());
    const std::string pop = effect("sae-pop.wav");

    // With false, bufferForFile only looks up, as the -1 after unloadEffect shows. So -1 here
    // means nothing is loaded before the first play.
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile(pop, false), -1);
    ALuint first = sae->playEffect(pop);
    ASSERT_TRUE(played(first));
    const int id = SimpleAudioEngine::bufferManager()->bufferForFile(pop, false);
    EXPECT_NE(id, -1);
    EXPECT_GT(heard(1024), 0.05);

    ALuint second = sae->playEffect(pop, 1.5f, -1.0f, 0.5f);
    ASSERT_TRUE(played(second));
    // The second play must reuse the buffer id from the first, and its source must not loop.
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile(pop, false), id);  // not loaded again
    ALint looping = AL_TRUE;
    alGetSourcei(second, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    sae->stopEffect(first);
    sae->stopEffect(second);
    EXPECT_LT(heard(1024), 1e-4);

    sae->unloadEffect(pop);
    EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile(pop, false), -1);
    sae->preloadEffect(pop);
    EXPECT_NE(SimpleAudioEngine::bufferManager()->bufferForFile(pop, false), -1);
}

TEST_F(SimpleAudio, AnUnloadableEffectAnswersTheMuteSentinelAndIsRetried) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    const std::string later = snTestTempPath("sae-later.wav");
    // The file is removed first, so both plays find nothing to load.
    std::remove(later.c_str());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sae->playEffect(later), SN_SOUND_ENGINE_MUTE_SENTINEL);
    EXPECT_EQ(sae->soundSourceForFile(later), nullptr);
    // Each attempt tries the file again: once it exists it plays.
    SNTestTone t;
    t.rate = kRate;
    ASSERT_TRUE(snTestWriteTone(later, t));
    // The same path now plays, so the earlier failure was not remembered.
    EXPECT_TRUE(played(sae->playEffect(later)));

    // Disabled: nothing plays.
    sae->setEnabled(false);
    EXPECT_FALSE(SimpleAudioEngine::audioManager()->enabled());
    EXPECT_EQ(sae->playEffect(later), SN_SOUND_ENGINE_MUTE_SENTINEL);
}

TEST_F(SimpleAudio, EffectsVolumeSetWhileMutedIsTheGainRestoredOnUnmute) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    sae->setEffectsVolume(0.9f);
    sae->setMute(true);
    EXPECT_TRUE(SimpleAudioEngine::audioManager()->mute());
    // 0.9 was set before muting. The 0.3 set while muted must not reach the listener, which stays
    // 0, but it must be what unmute restores.
    sae->setEffectsVolume(0.3f);
    ALfloat listener = 1.f;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.f);
    EXPECT_FLOAT_EQ(sae->effectsVolume(), 0.3f);
    sae->setMute(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.3f);
}

TEST_F(SimpleAudio, MusicInAnAmbientCategoryIsLoadedButSilent) {
    // Configured before the shared engine exists. Under this setting the music's path is set but
    // it does not play until setMode(1).
    SNAudioManager::configure(0);
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    const std::string song = effect("sae-song.wav", 1.0);
    EXPECT_FALSE(sae->willPlayBackgroundMusic());
    sae->playBackgroundMusic(song);
    EXPECT_EQ(SimpleAudioEngine::audioManager()->backgroundMusic()->audioSourceFilePath(), song);
    EXPECT_FALSE(sae->isBackgroundMusicPlaying());

    SimpleAudioEngine::audioManager()->setMode(1);
    sae->playBackgroundMusic(song);
    EXPECT_TRUE(sae->isBackgroundMusicPlaying());
    EXPECT_EQ(SimpleAudioEngine::audioManager()->backgroundMusic()->numberOfLoops(), -1);
    sae->setBackgroundMusicVolume(0.4f);
    EXPECT_FLOAT_EQ(sae->backgroundMusicVolume(), 0.4f);
    // The volume set through the facade must reach the player of the background music channel.
    EXPECT_FLOAT_EQ(SimpleAudioEngine::audioManager()->backgroundMusic()->audioSourcePlayer()->volume(), 0.4f);
    sae->pauseBackgroundMusic();
    EXPECT_FALSE(sae->isBackgroundMusicPlaying());
    sae->resumeBackgroundMusic();
    EXPECT_TRUE(sae->isBackgroundMusicPlaying());
    sae->stopBackgroundMusic();
    EXPECT_FALSE(sae->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudio, ALockedSourceLeavesTheRoundRobinUntilReleased) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    const std::string loop = effect("sae-loop.wav");
    // Holding the sound source locks its slot, so none of a full round of sourceTotal plays may
    // answer it.
    OWRef<SNSoundSource> held = sae->soundSourceForFile(loop);
    ASSERT_TRUE(held);
    const ALuint locked = held->sourceId();
    const int total = SimpleAudioEngine::soundEngine()->sourceTotal();
    for (int i = 0; i < total; ++i) EXPECT_NE(sae->playEffect(loop), locked) << i;
    // Dropping the reference and draining releases the last owner. Within one more round, the
    // freed slot must be chosen again.
    held = nullptr;
    OWAutoreleasePool::drainCurrent();
    bool reused = false;
    for (int i = 0; i < total && !reused; ++i) reused = sae->playEffect(loop) == locked;
    EXPECT_TRUE(reused);
}

TEST_F(SimpleAudio, EndTakesTheAudioManagerWithIt) {
    SimpleAudioEngine* sae = SimpleAudioEngine::sharedEngine();
    ASSERT_TRUE(sae);
    // After end(), every static accessor answers null. sharedEngine() then builds a new engine
    // together with a new audio manager.
    SimpleAudioEngine::end();
    EXPECT_EQ(SNAudioManager::existingManager(), nullptr);
    EXPECT_EQ(SimpleAudioEngine::audioManager(), nullptr);
    EXPECT_EQ(SimpleAudioEngine::bufferManager(), nullptr);
    SimpleAudioEngine* again = SimpleAudioEngine::sharedEngine();
    ASSERT_TRUE(again);
    EXPECT_EQ(SimpleAudioEngine::audioManager(), SNAudioManager::existingManager());
}

}  // namespace
