/*
 * Tests SNLongAudioSource, a channel that owns an SNMusicPlayer per loaded file. It covers
 * reloading versus replacing the player, and how settings are stored when no file opens. It also
 * covers how mute and volume interact, the enable switch and the systemPaused mark, resuming after
 * an interruption depending on the background-music policy, and how end-of-playback is reported.
 * The fixture comes from SNAudioStackTest, which supplies the loopback lb, tone files and runTasks
 * for posted work.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "OWAudioSession.h"
#include "SNAudioManager.h"
#include "SNLongAudioSource.h"
#include "SNMusicPlayer.h"
#include "sn_test_audio.h"
#include "sn_test_audio_stack.h"

namespace {


// Counts the two delegate notifications so tests can check how often each arrives.
struct Watcher : SNLongAudioSourceDelegate {
    int changes = 0, finishes = 0;
    void snAudioSourceFileDidChange(SNLongAudioSource*) override { ++changes; }
    void snAudioSourceDidFinishPlaying(SNLongAudioSource*) override { ++finishes; }
};

class LongAudio : public SNAudioStackTest {
protected:
    void SetUp() override {
        SNAudioStackTest::SetUp();
        lb.makeCurrent();
    }
    std::string song(const std::string& name, double seconds = 1.0) { return tone(name, seconds); }
    OWRef<SNLongAudioSource> channel() {
        auto c = OWRef<SNLongAudioSource>::adopt(new SNLongAudioSource());
        c->init();
        return c;
    }
    // Renders first and then services the player, so it refills for the next call. Returns the RMS
    // of output channel 0.
    double heard(SNLongAudioSource* c, int frames) {
        auto s = lb.render(frames);
        if (auto* p = c->audioSourcePlayer()) p->service();
        return snTestRms(s, lb.channels(), 0);
    }
};

TEST_F(LongAudio, LoadingTheSameFileRestartsItAnotherFileReplacesThePlayer) {
    Watcher w;
    auto c = channel();
    c->setDelegate(&w);
    // The state is 0 before any load and 1 after one, even a failed one.
    EXPECT_EQ(c->state, 0);
    EXPECT_FALSE(c->isPlaying());
    const std::string a = song("long-a.wav"), b = song("long-b.wav");

    c->load(a);
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(w.changes, 1);
    SNMusicPlayer* first = c->audioSourcePlayer();
    ASSERT_TRUE(first);
    c->play();
    heard(c, 4410);
    EXPECT_GT(first->currentTime(), 0.1);

    // Loading the same path again keeps the player, stops it and rewinds it to 0, with no change
    // notice.
    c->load(a);
    EXPECT_EQ(c->audioSourcePlayer(), first);
    EXPECT_EQ(w.changes, 1);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_DOUBLE_EQ(first->currentTime(), 0.0);

    // A different path builds a new player and tells the delegate a second time.
    c->load(b);
    EXPECT_NE(c->audioSourcePlayer(), first);
    EXPECT_EQ(c->audioSourceFilePath(), b);
    EXPECT_EQ(w.changes, 2);
}

TEST_F(LongAudio, AFileThatCannotBeOpenedLeavesASilentLoadedChannel) {
    Watcher w;
    auto c = channel();
    c->setDelegate(&w);
    // A file that cannot be opened still marks the channel loaded, but with no player and no
    // notice.
    c->load(snTestTempPath("long-missing.ogg"));
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->audioSourcePlayer(), nullptr);
    EXPECT_EQ(w.changes, 0);
    // Each call must cope with having no player. Volume and loop count are stored on the channel.
    c->setVolume(0.3f);
    c->setNumberOfLoops(2);
    c->play();
    c->pause();
    c->rewind();
    c->resume();
    c->setMute(true);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_FLOAT_EQ(c->volume(), 0.3f);
    EXPECT_LT(heard(c, 2048), 1e-4);

    // The stored settings reach the next file that does open.
    c->setMute(false);
    // The stored volume and loop count are applied to the player of the next file that opens.
    c->load(song("long-after.wav"));
    ASSERT_TRUE(c->audioSourcePlayer());
    EXPECT_FLOAT_EQ(c->audioSourcePlayer()->volume(), 0.3f);
    EXPECT_EQ(c->audioSourcePlayer()->numberOfLoops(), 2);
}

TEST_F(LongAudio, VolumeSurvivesMuteAndALoadWhileMutedStaysSilent) {
    auto c = channel();
    c->setMute(true);
    c->load(song("long-mute.wav"));
    // Muting forces the player's volume to 0 while the channel keeps its own value.
    EXPECT_EQ(c->audioSourcePlayer()->volume(), 0.0f);
    c->play();
    EXPECT_LT(heard(c, 2048), 1e-4);
    c->setVolume(0.5f);
    // While muted, setVolume changes only the stored value. Unmuting pushes that value to the
    // player.
    EXPECT_EQ(c->audioSourcePlayer()->volume(), 0.0f);
    EXPECT_FLOAT_EQ(c->volume(), 0.5f);
    c->setMute(false);
    EXPECT_FLOAT_EQ(c->audioSourcePlayer()->volume(), 0.5f);
    EXPECT_GT(heard(c, 2048), 0.05);
}

TEST_F(LongAudio, DisablingRewindsAndOnlyResumeIgnoresTheSwitch) {
    auto c = channel();
    c->load(song("long-enable.wav"));
    c->play();
    heard(c, 4410);
    c->setEnabled(false);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_DOUBLE_EQ(c->audioSourcePlayer()->currentTime(), 0.0);
    // The mark is set by hand. A play refused while disabled leaves it set, resume plays despite
    // the switch, and only stop clears it.
    c->systemPaused = true;
    c->play();
    EXPECT_FALSE(c->isPlaying());
    EXPECT_TRUE(c->systemPaused);  // a refused play leaves the mark
    c->resume();
    EXPECT_TRUE(c->isPlaying());
    EXPECT_TRUE(c->systemPaused);
    c->stop();
    EXPECT_FALSE(c->systemPaused);
}

TEST_F(LongAudio, EndOfInterruptionPlaysAgainUnlessMusicMayNotPlay) {
    // The shared audio manager builds its engine on the loopback device through this maker.
    SNAudioManager::setSoundEngineMaker([this] {
        auto* e = new SNSoundEngine();
        e->initWithDevice(lb.device(), lb.context());
        return e;
    });
    // With no background music allowed, a channel marked as background music stays stopped after
    // the interruption, and the other channel plays again.
    SNAudioManager::configure(0);  // ambient: no music
    SNAudioManager* manager = SNAudioManager::sharedManager();
    auto* session = OWAudioSession::sharedInstance();
    struct Case { bool musicChannel; bool playsAgain; };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        auto ch = channel();
        ch->setBackgroundMusic(c.musicChannel);
        ch->load(song("long-int.wav"));
        ch->play();
        heard(ch, 1024);
        session->beginInterruption();
        EXPECT_FALSE(ch->isPlaying());
        session->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
        EXPECT_EQ(ch->isPlaying(), c.playsAgain) << "music channel " << c.musicChannel;
        ch->stop();
    }
    EXPECT_FALSE(manager->willPlayBackgroundMusic());
}

TEST_F(LongAudio, TheEndOfPlaybackIsToldOnceAndNotAfterTheChannelIsGone) {
    Watcher w;
    auto c = channel();
    c->setDelegate(&w);
    c->load(song("long-end.wav", 0.1));
    c->play();
    for (int i = 0; i < 50 && c->isPlaying(); ++i) heard(c, 1024);
    // The end of playback arrives as one posted task, which runTasks runs.
    EXPECT_EQ(runTasks(), 1);
    EXPECT_EQ(w.finishes, 1);

    // Finished again, but the channel goes away before the news arrives.
    c->play();
    // The player is held so it outlives the channel. Its posted end notice still runs, but the
    // delegate is not called again.
    OWRef<SNMusicPlayer> player = c->audioSourcePlayer();
    for (int i = 0; i < 50 && c->isPlaying(); ++i) heard(c, 1024);
    c = nullptr;
    EXPECT_EQ(runTasks(), 1);
    EXPECT_EQ(w.finishes, 1);
}

}  // namespace
