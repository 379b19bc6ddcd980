// The game's sound manager: the background start-up and its end states, the
// preload of the sound table, the bounded wait of soundEngine, the effect
// plays that honour the sound switch, the music resume that honours the music
// switch, the pitch change, and the one audio manager built at 22050 Hz
// whichever thread asks first.
#include <gtest/gtest.h>

#include <AL/al.h>

#include "SNBufferManager.h"
#include "SNLongAudioSource.h"
#include "SimpleAudioEngineGame.h"
#include "game_sound_fixture.h"

namespace {

class GameSound : public GameSoundTest {};

TEST_F(GameSound, StartUpPreloadsTheTableAndEndsReady) {
    GameSoundManager* m = GameSoundManager::sharedManager();
    EXPECT_EQ(GameSoundManager::sharedManager(), m);
    EXPECT_EQ(m->state(), kGSMStateMade);
    m->setup();
    SimpleAudioEngine* engine = m->soundEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(m->state(), kGSMStateReady);
    EXPECT_EQ(engine, SimpleAudioEngine::sharedEngine());
    for (int i = 1; i < kDGSoundTableCount; ++i)
        EXPECT_NE(SimpleAudioEngine::bufferManager()->bufferForFile(kDGSoundTable[i], false), -1) << kDGSoundTable[i];
    SNLongAudioSource* music = SNAudioManager::sharedManager()->backgroundMusic();
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->audioSourceFilePath().find("MenuBackgroundMusic.caf"), std::string::npos);
    // Music that plays when the application resigns is remembered and stopped.
    EXPECT_EQ(SNAudioManager::sharedManager()->resignBehavior(), kSNAMResignBehaviorRememberAndStop);
}

// Switch off: neither play touches a buffer and both answer 0xFEEDBAB; switch
// on: both load and play.
TEST_F(GameSound, EffectPlaysHonourTheSoundSwitch) {
    GameSoundManager::sharedManager()->setup();
    ASSERT_NE(GameSoundManager::sharedManager()->soundEngine(), nullptr);
    const std::string fresh = tone("gsm-not-preloaded.wav", 0.1);
    struct Case {
        const char* what;
        ALuint (*play)(const std::string&);
    };
    const Case cases[] = {
        {"class operation", [](const std::string& f) { return GameSoundManager::playEffectEx(f, 1.0f, 0.0f, 1.0f); }},
        {"facade", [](const std::string& f) {
             return SimpleAudioEngineGame::playEffectEx(SimpleAudioEngine::sharedEngine(), f, 1.0f, 0.0f, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleAudioEngine::sharedEngine()->unloadEffect(fresh);
        delegate->setIsGameSoundOn(false);
        EXPECT_EQ(c.play(fresh), SN_SOUND_ENGINE_MUTE_SENTINEL);
        EXPECT_EQ(SimpleAudioEngine::bufferManager()->bufferForFile(fresh, false), -1);
        delegate->setIsGameSoundOn(true);
        const ALuint src = c.play(fresh);
        EXPECT_TRUE(played(src)) << src;
        EXPECT_NE(SimpleAudioEngine::bufferManager()->bufferForFile(fresh, false), -1);
        EXPECT_GT(snTestRms(lb.render(512), lb.channels(), 0), 0.05);
        SimpleAudioEngine::sharedEngine()->stopEffect(src);
    }
    // Without an application delegate both switches count as off.
    OWApplication::sharedApplication()->setDelegate(nullptr);
    EXPECT_EQ(GameSoundManager::playEffectEx(fresh, 1, 0, 1), SN_SOUND_ENGINE_MUTE_SENTINEL);
}

TEST_F(GameSound, NoDeviceEndsFailedAndPlaysAnswerZero) {
    useEngines(false);
    GameSoundManager* m = GameSoundManager::sharedManager();
    m->setup();
    m->waitForSetup();
    EXPECT_EQ(m->state(), kGSMStateFailed);
    EXPECT_EQ(m->soundEngine(), nullptr);
    EXPECT_EQ(GameSoundManager::playEffectEx(kDGSoundTable[1], 1, 0, 1), 0u);
    delegate->setIsGameSoundOn(false);
    EXPECT_EQ(GameSoundManager::playEffectEx(kDGSoundTable[1], 1, 0, 1), SN_SOUND_ENGINE_MUTE_SENTINEL);
    m->setup();  // nothing retries a failed start-up
    m->waitForSetup();
    EXPECT_EQ(m->state(), kGSMStateFailed);
    EXPECT_EQ(builds.load(), 1);
}

// A play right after setup waits for the start-up and finds every effect
// already loaded.
TEST_F(GameSound, PlayAtLaunchWaitsForThePreload) {
    GameSoundManager::sharedManager()->setup();
    const ALuint src = GameSoundManager::playEffectEx(kDGSoundTable[14], 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(GameSoundManager::sharedManager()->state(), kGSMStateReady);
    EXPECT_TRUE(played(src)) << src;
    for (int i = 1; i < kDGSoundTableCount; ++i)
        EXPECT_NE(SimpleAudioEngine::bufferManager()->bufferForFile(kDGSoundTable[i], false), -1) << kDGSoundTable[i];
}

TEST_F(GameSound, SecondSetupDoesNothing) {
    GameSoundManager* m = GameSoundManager::sharedManager();
    m->setup();
    m->setup();
    ASSERT_NE(m->soundEngine(), nullptr);
    m->setup();
    m->waitForSetup();
    EXPECT_EQ(m->state(), kGSMStateReady);
    EXPECT_EQ(builds.load(), 1);
}

// The launch asks for the shared audio manager right after setup and sets
// mode 1; whichever side builds it, there is one manager, built at 22050 Hz,
// in mode 1.
TEST_F(GameSound, OneAudioManagerAt22050WhicheverSideBuildsIt) {
    for (bool mainFirst : {true, false}) {
        SCOPED_TRACE(mainFirst ? "main thread first" : "start-up first");
        TearDown();
        SetUp();
        GameSoundManager* m = GameSoundManager::sharedManager();
        m->setup();
        if (!mainFirst) m->waitForSetup();
        SNAudioManager::sharedManager()->setMode(1);
        m->waitForSetup();
        EXPECT_EQ(m->state(), kGSMStateReady);
        EXPECT_EQ(builds.load(), 1);
        EXPECT_EQ(rateAtBuild.load(), kDGMixerSampleRate);
        EXPECT_EQ(SNAudioManager::sharedManager()->mode(), 1);
    }
}

TEST_F(GameSound, MusicResumeHonoursTheMusicSwitch) {
    GameSoundManager::sharedManager()->setup();
    SimpleAudioEngine* sae = GameSoundManager::sharedManager()->soundEngine();
    ASSERT_NE(sae, nullptr);
    SNAudioManager::sharedManager()->setMode(1);
    sae->playBackgroundMusic(kDGSoundTable[0], true);
    runTasks();
    ASSERT_TRUE(sae->isBackgroundMusicPlaying());
    sae->pauseBackgroundMusic();
    runTasks();
    delegate->setIsGameMusicOn(false);
    SimpleAudioEngineGame::resumeBackgroundMusicEx(sae);
    runTasks();
    EXPECT_FALSE(sae->isBackgroundMusicPlaying());
    delegate->setIsGameMusicOn(true);
    SimpleAudioEngineGame::resumeBackgroundMusicEx(sae);
    runTasks();
    EXPECT_TRUE(sae->isBackgroundMusicPlaying());
    sae->stopBackgroundMusic();
    runTasks();
}

TEST_F(GameSound, PitchChangeReachesThePlayingSource) {
    GameSoundManager::sharedManager()->setup();
    const ALuint src = GameSoundManager::playEffectEx(kDGSoundTable[2], 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(played(src));
    SimpleAudioEngineGame::setPitchEx(SimpleAudioEngine::sharedEngine(), 1.5f, src);
    ALfloat pitch = 0;
    alGetSourcef(src, AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
}

}  // namespace
