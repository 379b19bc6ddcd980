/*
 * Tests SNAudioManager on the SNAudioStackTest stack, where sound renders into a loopback device
 * and the shared OWAudioSession is driven by the test: other audio playing, refused activations,
 * interruptions and routes. heard() renders frames in blocks, servicing the music channel's player
 * between them, and reduces them to an RMS that tells silence from sound. Retry delays the manager
 * asks for are recorded in sleeps instead of slept. Several tests call configure before the first
 * sharedManager so the mode applies when the manager is built.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "OWAudioSession.h"
#include "OWNotificationCenter.h"
#include "SNAsynchInitialiser.h"
#include "SNAudioManager.h"
#include "SNConfig.h"
#include "SNMusicPlayer.h"
#include "sn_test_audio.h"
#include "sn_test_audio_stack.h"

namespace {


// Completion target for the music; counts how often musicDone runs.
struct Listener : OWObject {
    int calls = 0;
    void musicDone() { ++calls; }
};

class AudioManager : public SNAudioStackTest {
protected:
    void SetUp() override {
        SNAudioStackTest::SetUp();
        // Installed after the base SetUp; records each requested delay instead of waiting.
        SNAudioManager::setRetrySleeper([this](double s) { sleeps.push_back(s); });
    }
    void TearDown() override {
        SNAudioStackTest::TearDown();
        SNAudioManager::setRetrySleeper(nullptr);
    }

    static OWAudioSession* session() { return OWAudioSession::sharedInstance(); }
    std::string music(const std::string& name, double seconds) { return tone(name, seconds); }
    // Renders through the loopback device, letting channel 0 refill.
    double heard(SNAudioManager* m, int frames) {
        std::vector<float> all;
        while (frames > 0) {
            int n = std::min(frames, 1024);
            auto s = lb.render(n);
            all.insert(all.end(), s.begin(), s.end());
            frames -= n;
            if (auto* p = m->backgroundMusic()->audioSourcePlayer()) p->service();
        }
        return snTestRms(all, lb.channels(), 0);
    }
    // Needs music loaded on channel 0, since its player is used without a check.
    double musicTime(SNAudioManager* m) { return m->backgroundMusic()->audioSourcePlayer()->currentTime(); }

    std::vector<double> sleeps;
};

TEST_F(AudioManager, ModesChooseTheCategoryAndWhetherMusicPlays) {
    struct Case { int mode; bool otherAudio; const char* category; bool music; };
    // Each row holds a mode, whether other audio plays, the category expected and whether music
    // will play. Mode 2 follows the other audio, solo without it and ambient and silent with it;
    // mode() returns 7 and -1 as given.
    const Case cases[] = {
        {0, false, AVAudioSessionCategoryAmbient, false},
        {1, true, AVAudioSessionCategorySoloAmbient, true},
        {2, false, AVAudioSessionCategorySoloAmbient, true},
        {2, true, AVAudioSessionCategoryAmbient, false},
        {3, true, AVAudioSessionCategoryPlayback, true},
        {4, false, AVAudioSessionCategoryPlayAndRecord, true},
        {7, true, AVAudioSessionCategoryAmbient, false},
        {-1, false, AVAudioSessionCategorySoloAmbient, true},
    };
    SNAudioManager* m = SNAudioManager::sharedManager();
    for (const auto& c : cases) {
        // Set before setMode, which is where the category is chosen here.
        session()->setOtherAudioPlaying(c.otherAudio);
        m->setMode(c.mode);
        EXPECT_EQ(m->mode(), c.mode);
        EXPECT_EQ(m->audioSessionCategory(), c.category) << "mode " << c.mode;
        EXPECT_EQ(session()->category(), c.category) << "mode " << c.mode;
        EXPECT_EQ(m->willPlayBackgroundMusic(), c.music) << "mode " << c.mode;
    }
}

TEST_F(AudioManager, ModeTwoWithOtherAudioLoadsMusicSilentlyUntilModeOne) {
    session()->setOtherAudioPlaying(true);
    SNAudioManager* m = SNAudioManager::sharedManager();  // no mode configured: 2
    EXPECT_EQ(m->mode(), 2);
    ASSERT_TRUE(m->soundEngine()->functioning());
    const std::string song = music("manager-song.wav", 1.0);

    m->playBackgroundMusic(song, true);
    EXPECT_EQ(m->backgroundMusic()->audioSourceFilePath(), song);
    // State 1 with nothing playing: the file is loaded but not started.
    EXPECT_EQ(m->backgroundMusic()->state, 1);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_LT(heard(m, 4096), 1e-4);
    m->resumeBackgroundMusic();  // not while music may not play
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    // Music is allowed after mode 1; playing with loop true gives -1 loops, and the render is
    // audible.
    m->setMode(1);
    m->playBackgroundMusic(song, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(m->backgroundMusic()->numberOfLoops(), -1);
    EXPECT_GT(heard(m, 4096), 0.1);

    m->pauseBackgroundMusic();
    EXPECT_LT(heard(m, 4096), 1e-4);
    m->resumeBackgroundMusic();
    EXPECT_GT(heard(m, 2048), 0.1);
    m->stopBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

// Eight rounds each tear the manager down, reset its class state, start a background build in mode
// 3 and race four threads and this one through sharedManager. Each round expects one build
// notification, one shared pointer and the configured mode.
TEST_F(AudioManager, ExactlyOneManagerWhicheverSideBuildsIt) {
    std::atomic<int> built{0};
    OWObject* token = OWNotificationCenter::defaultCenter()->addObserverForName(
        kSNN_AudioManagerInitialised, nullptr, [&](OWNotification*) { ++built; });
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        SNAudioManager::end();
        SNAudioManager::_resetClassState();
        built = 0;
        EXPECT_EQ(SNAudioManager::sharedManagerState(), kSNAMStateUninitialised);

        SNAudioManager::initAsynchronously(3);
        // The state leaves uninitialised as soon as the call returns, before the build has
        // finished.
        EXPECT_NE(SNAudioManager::sharedManagerState(), kSNAMStateUninitialised);
        std::vector<SNAudioManager*> seen(4, nullptr);
        std::vector<std::thread> racers;
        for (int i = 0; i < 4; ++i) racers.emplace_back([&, i] { seen[i] = SNAudioManager::sharedManager(); });
        SNAudioManager* mine = SNAudioManager::sharedManager();
        for (auto& t : racers) t.join();
        // Waits for the background initialiser before the notifications are counted.
        SNAsynchInitialiser::waitUntilAllFinished();

        EXPECT_EQ(built.load(), 1);
        EXPECT_EQ(SNAudioManager::sharedManagerState(), kSNAMStateInitialised);
        // All four racers and this thread must see the same pointer.
        EXPECT_EQ(std::set<SNAudioManager*>(seen.begin(), seen.end()), std::set<SNAudioManager*>{mine});
        EXPECT_EQ(mine->mode(), 3);  // the configured mode, whoever built it

        // A second background build, while or after building, does nothing.
        SNAudioManager::initAsynchronously(0);
        SNAsynchInitialiser::waitUntilAllFinished();
        EXPECT_EQ(built.load(), 1);
        EXPECT_EQ(SNAudioManager::sharedManager(), mine);
    }
    OWNotificationCenter::defaultCenter()->removeObserver(token);

    // After end() the state stays "built"; the next call builds a fresh manager.
    SNAudioManager::end();
    EXPECT_EQ(SNAudioManager::sharedManagerState(), kSNAMStateInitialised);
    // existingManager does not build a manager; sharedManager does.
    EXPECT_EQ(SNAudioManager::existingManager(), nullptr);
    EXPECT_NE(SNAudioManager::sharedManager(), nullptr);
}

// Channel 1 is loaded but not started, so the resign below must not mark it.
TEST_F(AudioManager, ResignRemembersMusicAndActivationResumesItWhereItStopped) {
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    m->setResignBehavior(kSNAMResignBehaviorRememberAndStop, true);
    m->setResignBehavior(kSNAMResignBehaviorRememberAndStop, true);  // observes once
    auto* center = OWNotificationCenter::defaultCenter();
    m->playBackgroundMusic(music("manager-resign.wav", 1.0), true);
    m->audioSourceLoad(music("manager-second.wav", 1.0), 1);  // loaded, not playing
    // Advances the music so the stored position is past the start.
    heard(m, 4410);
    const double at = musicTime(m);

    // The resign switches to the ambient category and stops the music, marking only the channel
    // that was playing as systemPaused.
    center->postNotificationName(UIApplicationWillResignActiveNotification);
    EXPECT_TRUE(m->resigned());
    EXPECT_EQ(session()->category(), AVAudioSessionCategoryAmbient);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_TRUE(m->backgroundMusic()->systemPaused);
    EXPECT_FALSE(m->audioSourceForChannel(1)->systemPaused);
    EXPECT_LT(heard(m, 2048), 1e-4);

    center->postNotificationName(UIApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(m->resigned());
    EXPECT_EQ(session()->category(), AVAudioSessionCategorySoloAmbient);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_FALSE(m->backgroundMusic()->systemPaused);
    EXPECT_FALSE(m->audioSourceForChannel(1)->isPlaying());
    // Resumes within 0.01 of where the resign stopped it rather than rewinding.
    EXPECT_NEAR(musicTime(m), at, 0.01);
    EXPECT_GT(heard(m, 2048), 0.1);

    // A second activation without a resign changes nothing.
    m->pauseBackgroundMusic();
    // The mark was cleared by the earlier activation, so a paused track stays paused.
    center->postNotificationName(UIApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    center->postNotificationName(UIApplicationWillTerminateNotification);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

// Mode 2 lets music play only when no other audio is playing at activation; here the handlers are
// called directly rather than through notifications.
TEST_F(AudioManager, MarksWaitForAnActivationWhereMusicMayPlay) {
    SNAudioManager::configure(2);
    SNAudioManager* m = SNAudioManager::sharedManager();
    m->setResignBehavior(kSNAMResignBehaviorRememberAndStop, false);
    m->playBackgroundMusic(music("manager-marks.wav", 1.0), true);
    ASSERT_TRUE(m->isBackgroundMusicPlaying());

    m->applicationWillResignActive();
    session()->setOtherAudioPlaying(true);  // someone else's music meanwhile
    m->applicationDidBecomeActive();
    // Other audio at activation keeps the music off but leaves the mark in place.
    EXPECT_FALSE(m->willPlayBackgroundMusic());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_TRUE(m->backgroundMusic()->systemPaused);

    // The other music ends; the next resign keeps the mark and the next
    // activation brings the game's music back.
    m->applicationWillResignActive();
    EXPECT_TRUE(m->backgroundMusic()->systemPaused);
    session()->setOtherAudioPlaying(false);
    m->applicationDidBecomeActive();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_GT(heard(m, 2048), 0.1);

    // Behaviour 2 stops without remembering.
    m->setResignBehavior(kSNAMResignBehaviorStop, false);
    m->applicationWillResignActive();
    m->applicationDidBecomeActive();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_FALSE(m->backgroundMusic()->systemPaused);
}

// Beginning an interruption deactivates the session and clears the current OpenAL context; ending
// it with the resume flag restores the same context captured in ctx and restarts the music.
// Activation succeeds at once, so no retry sleeps are recorded.
TEST_F(AudioManager, InterruptionTakesTheContextAwayAndItsEndBringsItBack) {
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    ALCcontext* ctx = m->soundEngine()->openALContext();
    // Starts active, so the inactive session after beginInterruption comes from the interruption.
    ASSERT_TRUE(session()->setActive(true));
    m->playBackgroundMusic(music("manager-int.wav", 1.0), true);
    heard(m, 2048);

    session()->beginInterruption();
    EXPECT_TRUE(m->interrupted());
    EXPECT_FALSE(session()->isActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    session()->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
    EXPECT_FALSE(m->interrupted());
    EXPECT_TRUE(session()->isActive());
    EXPECT_EQ(alcGetCurrentContext(), ctx);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());  // the music channel plays again
    EXPECT_GT(heard(m, 2048), 0.1);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(AudioManager, AnEndWithoutTheResumeFlagWaitsForTheFirstFailedEffect) {
    SNAudioManager* m = SNAudioManager::sharedManager();
    SNSoundEngine* engine = m->soundEngine();
    // kRate / 10 constant mono 16-bit samples, loaded at rate kRate; the byte length is the sample
    // count times 2.
    std::vector<int16_t> pcm(kRate / 10, 1000);
    ASSERT_TRUE(engine->loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, static_cast<ALsizei>(pcm.size() * 2), kRate));

    // A lost context outside an interruption is not the manager's business.
    OWNotificationCenter::defaultCenter()->postNotificationName(kSNN_BadAlContext);
    EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());

    session()->beginInterruption();
    // Ending without the resume flag leaves everything down until something needs the context.
    session()->endInterruption(0);
    EXPECT_TRUE(m->interrupted());
    EXPECT_FALSE(session()->isActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    // The first play fails with the no-source sentinel but sets off the recovery: the interruption
    // clears, the session and context come back, and a second play returns a value below the mute
    // sentinel.
    EXPECT_EQ(engine->playSound(0, 0, 1.f, 0.f, 1.f, false), SN_SOUND_ENGINE_NO_SOURCE_SENTINEL);
    EXPECT_FALSE(m->interrupted());
    EXPECT_TRUE(session()->isActive());
    EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
    EXPECT_LT(engine->playSound(0, 0, 1.f, 0.f, 1.f, false), SN_SOUND_ENGINE_MUTE_SENTINEL);
}

TEST_F(AudioManager, RefusedActivationsAreRetriedThenGivenUp) {
    struct Case { int refusals; int attempts; size_t sleeps; bool active; };
    // Rows give refusals before the session accepts, activation attempts, sleeps of 0.5 between
    // them and the final active state. Three refusals take four attempts and three sleeps;
    // attempts stop at 11 with 10 sleeps, so 11 refusals and -1 both end inactive.
    const Case cases[] = {
        {3, 4, 3, true},
        {11, 11, 10, false},
        {-1, 11, 10, false},
    };
    SNAudioManager* m = SNAudioManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        sleeps.clear();
        m->beginInterruption();
        session()->setRefusedActivations(c.refusals);
        // Counted as a difference, since attempts accumulate across cases.
        const int before = session()->activationAttempts();
        m->endInterruption();
        EXPECT_EQ(session()->activationAttempts() - before, c.attempts);
        EXPECT_EQ(sleeps, std::vector<double>(c.sleeps, 0.5));
        EXPECT_EQ(session()->isActive(), c.active);
        EXPECT_FALSE(m->interrupted());
        // The OpenAL context comes back either way.
        EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
        // Cleared so the next case starts with activations accepted.
        session()->setRefusedActivations(0);
    }
}

// Mute zeroes the listener gain and both channels' player volumes but keeps the music's own volume
// of 0.6; unmuting puts 0.6 back on the player and leaves the master gain at 0.8.
TEST_F(AudioManager, MuteSilencesEverythingAndKeepsTheMusicVolume) {
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    m->playBackgroundMusic(music("manager-mute.wav", 1.0), true);
    m->audioSourceLoad(music("manager-mute2.wav", 1.0), 1);
    m->backgroundMusic()->setVolume(0.6f);
    m->soundEngine()->setMasterGain(0.8f);

    m->setMute(true);
    EXPECT_TRUE(m->soundEngine()->mute());
    // Starts at 1 so a 0 read can only come from alGetListenerf.
    ALfloat listener = 1.f;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.f);
    for (int ch : {0, 1}) EXPECT_EQ(m->audioSourceForChannel(ch)->audioSourcePlayer()->volume(), 0.f) << ch;
    EXPECT_FLOAT_EQ(m->backgroundMusic()->volume(), 0.6f);
    EXPECT_LT(heard(m, 2048), 1e-4);
    // Muted: music is loaded but not started.
    m->stopBackgroundMusic();
    m->playBackgroundMusic(m->backgroundMusic()->audioSourceFilePath(), false);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    m->setMute(false);
    EXPECT_FLOAT_EQ(m->backgroundMusic()->audioSourcePlayer()->volume(), 0.6f);
    EXPECT_FLOAT_EQ(m->soundEngine()->masterGain(), 0.8f);
}

TEST_F(AudioManager, DisablingStopsMusicAndRefusesPlays) {
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    const std::string song = music("manager-disable.wav", 1.0);
    m->playBackgroundMusic(song, true);
    heard(m, 4096);
    // Disabling also disables the engine, pauses the music and rewinds it to 0; plays are refused
    // until it is enabled again.
    m->setEnabled(false);
    EXPECT_FALSE(m->enabled());
    EXPECT_FALSE(m->soundEngine()->enabled());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_DOUBLE_EQ(musicTime(m), 0.0);  // paused and rewound
    m->playBackgroundMusic(song, true);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->setEnabled(true);
    m->playBackgroundMusic(song, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, TheCompletionListenerHearsTheEndOfTheMusicOnTheMainThread) {
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    Listener listener;
    m->setBackgroundMusicCompletionListener(&listener, owCallFunc(Listener::musicDone));
    m->playBackgroundMusic(music("manager-short.wav", 0.1), false);
    // Renders until the non-looping 0.1-second track stops, at most 100 blocks of 1024 frames.
    for (int i = 0; i < 100 && m->isBackgroundMusicPlaying(); ++i) heard(m, 1024);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // The callback is queued rather than made during rendering; runTasks runs it.
    EXPECT_EQ(listener.calls, 0);
    runTasks();
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(AudioManager, WithoutADeviceEverythingAnswersAndNothingSounds) {
    // An engine given no device or context, so functioning() is false; the current context is also
    // cleared before the manager is built.
    SNAudioManager::setSoundEngineMaker([] {
        auto* e = new SNSoundEngine();
        e->initWithDevice(nullptr, nullptr);
        return e;
    });
    alcMakeContextCurrent(nullptr);
    SNAudioManager::configure(1);
    SNAudioManager* m = SNAudioManager::sharedManager();
    EXPECT_FALSE(m->soundEngine()->functioning());
    m->playBackgroundMusic(music("manager-nodevice.wav", 0.5), true);
    // Music still loads to state 1 but never plays, and the calls below return without bringing a
    // context back.
    EXPECT_EQ(m->backgroundMusic()->state, 1);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->pauseBackgroundMusic();
    m->resumeBackgroundMusic();
    m->rewindBackgroundMusic();
    m->setMute(true);
    m->setMute(false);
    session()->beginInterruption();
    session()->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    m->applicationWillResignActive();
    m->applicationDidBecomeActive();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, ChannelsRouteAndTeardown) {
    SNAudioManager* m = SNAudioManager::sharedManager();
    // Channel 0 is the music, with the manager as its delegate; channel 1 is a plain source with
    // no delegate; channels 2 and -1 answer null, and loading onto channel 5 fails.
    EXPECT_EQ(m->audioSourceForChannel(0), m->backgroundMusic());
    EXPECT_TRUE(m->backgroundMusic()->backgroundMusic());
    EXPECT_EQ(m->backgroundMusic()->delegate(), m);
    ASSERT_NE(m->audioSourceForChannel(1), nullptr);
    EXPECT_FALSE(m->audioSourceForChannel(1)->backgroundMusic());
    EXPECT_EQ(m->audioSourceForChannel(1)->delegate(), nullptr);
    EXPECT_EQ(m->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(m->audioSourceForChannel(-1), nullptr);
    EXPECT_EQ(m->audioSourceLoad("x.wav", 5), nullptr);

    EXPECT_FALSE(m->isDeviceMuted());
    // An empty route counts as a muted device.
    session()->setCurrentRoute("");
    EXPECT_TRUE(m->isDeviceMuted());

    EXPECT_EQ(session()->delegate(), m);
    // end() detaches the manager from the session, so the interruption below reaches no manager.
    SNAudioManager::end();
    EXPECT_EQ(session()->delegate(), nullptr);  // no dangling delegate
    session()->beginInterruption();             // reaches nobody
    session()->endInterruption(1);
}

}  // namespace
