/*
 * Tests SNMusicPlayer against a loopback OpenAL device. It checks audible play, pause, stop and
 * volume, loop counts, and end-of-play notices sent through a main-thread poster or the main run
 * loop. It also checks seek clamping, interruptions, refusal of bad files with a reason, FLAC
 * streams of unknown length, releases racing interruption reports, and play with no context. The
 * fixture resets the shared session, sends posted tasks into MainQueue and makes the loopback
 * context current. Tests render in pieces, calling service between them so the player refills. The
 * RMS of channel 0 decides whether output is loud or quiet.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "OWAudioSession.h"
#include "OWRunLoop.h"
#include "SNMusicPlayer.h"
#include "SNUtilities.h"
#include "sn_test_audio.h"

namespace {

// Shared by the loopback and every tone, so frames divided by kRate gives seconds: 4096 frames ≈
// 0.0929 s.
constexpr int kRate = 44100;

// End-of-play tasks land here instead of a run loop; the test runs them.
struct MainQueue {
    // Guards tasks, because posting may come from the player's own thread while the test thread
    // runs the queue.
    std::mutex m;
    std::vector<std::function<void()>> tasks;
    void post(std::function<void()> t) {
        std::lock_guard<std::mutex> lk(m);
        tasks.push_back(std::move(t));
    }
    int runAll() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lk(m);
            // Swapping under the lock and running outside it means a task that posts again does
            // not deadlock. Its new task waits for the next call.
            run.swap(tasks);
        }
        for (auto& t : run) t();
        return static_cast<int>(run.size());
    }
};

struct Recorder : SNMusicPlayerDelegate {
    int finished = 0, began = 0, ended = 0;
    std::thread::id finishedOn;
    void audioPlayerDidFinishPlaying(SNMusicPlayer*, bool ok) override {
        // A failed finish counts 100, so it cannot be mistaken for one successful finish.
        finished += ok ? 1 : 100;
        finishedOn = std::this_thread::get_id();
    }
    void audioPlayerBeginInterruption(SNMusicPlayer*) override { ++began; }
    void audioPlayerEndInterruption(SNMusicPlayer*) override { ++ended; }
};

class MusicPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the shared session keeps interruption state from leaking between tests.
        OWAudioSession::sharedInstance()->reset();
        // The poster captures this fixture, so TearDown must remove it before the fixture goes
        // away.
        SNMusicPlayer::setMainThreadPoster([this](std::function<void()> t) { queue.post(std::move(t)); });
        ASSERT_TRUE(lb.ok()) << lb.error();
        lb.makeCurrent();
    }
    void TearDown() override {
        // Drains first, then runs the end tasks still queued while the queue exists, then removes
        // the poster.
        OWAutoreleasePool::drainCurrent();
        queue.runAll();
        SNMusicPlayer::setMainThreadPoster(nullptr);
        alcMakeContextCurrent(nullptr);
        OWAudioSession::sharedInstance()->reset();
    }

    std::string tone(const std::string& name, double seconds, int channels = 1, int format = SF_FORMAT_WAV) {
        SNTestTone t;
        t.majorFormat = format;
        t.rate = kRate;
        t.channels = channels;
        t.seconds = seconds;
        t.frequency = 441.0;
        std::string path = snTestTempPath(name);
        std::string why;
        EXPECT_TRUE(snTestWriteTone(path, t, &why)) << why;
        return path;
    }

    // Renders `frames` in small pieces, letting the player refill between them.
    std::vector<float> render(SNMusicPlayer* p, int frames, int piece = 1024) {
        std::vector<float> out;
        // The last piece may be shorter: 2205 frames become 1024, 1024 and 157.
        while (frames > 0) {
            int n = std::min(frames, piece);
            auto s = lb.render(n);
            out.insert(out.end(), s.begin(), s.end());
            frames -= n;
            // Servicing after each piece lets the player queue more data before the next render.
            p->service();
        }
        return out;
    }
    double rms(const std::vector<float>& s) { return snTestRms(s, lb.channels(), 0); }

    // Stereo output at kRate, whatever the file's channel count.
    SNTestLoopback lb{kRate, 2};
    MainQueue queue;
};

TEST_F(MusicPlayer, AudibleWhilePlayingSilentWhilePaused) {
    struct Case { const char* name; int channels; int format; };
    const Case cases[] = {
        {"music-mono.wav", 1, SF_FORMAT_WAV},
        {"music-stereo.wav", 2, SF_FORMAT_WAV},
        {"music-mono.ogg", 1, SF_FORMAT_OGG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone(c.name, 1.0, c.channels, c.format));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->numberOfChannels(), c.channels);
        EXPECT_NEAR(p->duration(), 1.0, 0.01);
        ASSERT_TRUE(p->play());
        EXPECT_TRUE(p->isPlaying());
        EXPECT_GT(rms(render(p, 4096)), 0.1);

        p->pause();
        EXPECT_FALSE(p->isPlaying());
        double pausedAt = p->currentTime();
        // The position is where output stopped: 4096 / 44100 ≈ 0.093 s.
        EXPECT_NEAR(pausedAt, 4096.0 / kRate, 0.01);
        auto quiet = render(p, 4096);
        EXPECT_LT(rms(quiet), 1e-4);
        // The position does not advance while paused.
        EXPECT_DOUBLE_EQ(p->currentTime(), pausedAt);

        ASSERT_TRUE(p->play());  // continues where it paused
        EXPECT_GT(rms(render(p, 2048)), 0.1);
        EXPECT_NEAR(p->currentTime(), pausedAt + 2048.0 / kRate, 0.01);
        p->stop();
        EXPECT_LT(rms(render(p, 2048)), 1e-4);
    }
}

TEST_F(MusicPlayer, VolumeScalesTheOutput) {
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-vol.wav", 1.0));
    ASSERT_TRUE(p);
    p->play();
    double full = rms(render(p, 4096));
    p->setVolume(0.25f);
    // This piece is discarded so that the quarter-volume measurement starts after any change in
    // gain.
    render(p, 1024);  // let any gain ramp settle
    double quarter = rms(render(p, 4096));
    // RMS scales linearly with gain, so a volume of 0.25 gives a quarter of the level.
    EXPECT_NEAR(quarter / full, 0.25, 0.03);
    EXPECT_FLOAT_EQ(p->volume(), 0.25f);
    p->setVolume(0.0f);
    render(p, 1024);
    EXPECT_LT(rms(render(p, 2048)), 1e-4);
}

TEST_F(MusicPlayer, LoopCountDecidesHowLongItSoundsAndTheEndIsPostedOnce) {
    // A 0.1 s tone, rendered in 441-frame pieces: 10 loud pieces per play.
    struct Case { int loops; int plays; };
    // 0 loops plays once; 2 loops plays three times, so about 30 loud pieces.
    const Case cases[] = {{0, 1}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        Recorder rec;
        OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-short.wav", 0.1));
        ASSERT_TRUE(p);
        p->setDelegate(&rec);
        p->setNumberOfLoops(c.loops);
        ASSERT_TRUE(p->play());
        int loud = 0;
        // The cap of 200 pieces bounds the loop if the player never stops.
        for (int i = 0; i < 200 && p->isPlaying(); ++i) {
            if (rms(render(p, 441, 441)) > 0.05) ++loud;
        }
        EXPECT_FALSE(p->isPlaying());
        EXPECT_NEAR(loud, 10 * c.plays, 1);
        // The finish notice is only posted while rendering; the delegate hears it when the queue
        // runs.
        EXPECT_EQ(rec.finished, 0);  // only on the main thread
        EXPECT_EQ(queue.runAll(), 1);
        EXPECT_EQ(rec.finished, 1);
        // After finishing, the position returns to 0, unlike after stop.
        EXPECT_DOUBLE_EQ(p->currentTime(), 0.0);  // back at the start
    }
}

// Delivers no events, and wait returns at once, so runOnce cannot block on the event source.
struct NoEvents : OWEventSource {
    bool poll(SDL_Event&) override { return false; }
    void wait(double) override {}
    void wake() override {}
};

TEST_F(MusicPlayer, WithoutAPosterTheEndArrivesThroughTheMainRunLoop) {
    OWRunLoop* loop = OWRunLoop::mainRunLoop();  // this thread is the main thread
    NoEvents events;
    loop->setEventSource(&events);
    // Without a poster, the end notice goes to the main run loop as a task.
    SNMusicPlayer::setMainThreadPoster(nullptr);
    Recorder rec;
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-runloop.wav", 0.05));
    ASSERT_TRUE(p);
    p->setDelegate(&rec);
    p->play();
    for (int i = 0; i < 50 && p->isPlaying(); ++i) render(p, 1024);
    EXPECT_EQ(rec.finished, 0);
    EXPECT_EQ(loop->pendingTaskCount(), 1u);
    loop->runOnce();
    EXPECT_EQ(rec.finished, 1);
    // The delegate is called on the thread that runs the loop.
    EXPECT_EQ(rec.finishedOn, std::this_thread::get_id());
    loop->setEventSource(nullptr);
}

TEST_F(MusicPlayer, LoopingForeverNeverEnds) {
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-forever.wav", 0.1));
    ASSERT_TRUE(p);
    // With -1 loops, each 4410-frame piece (0.1 s) stays loud across ten lengths of the tone, and
    // nothing is posted.
    p->setNumberOfLoops(-1);
    p->play();
    for (int i = 0; i < 10; ++i) EXPECT_GT(rms(render(p, 4410)), 0.1) << "play " << i;
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(queue.runAll(), 0);
}

TEST_F(MusicPlayer, SeekingAndStoppingKeepThePosition) {
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-seek.wav", 1.0));
    ASSERT_TRUE(p);
    p->setCurrentTime(0.8);
    EXPECT_NEAR(p->currentTime(), 0.8, 1e-6);
    p->play();
    render(p, 2205);
    // 0.8 s + 2205 / 44100 s = 0.85 s.
    EXPECT_NEAR(p->currentTime(), 0.85, 0.005);
    p->stop();
    // Stop keeps the position.
    EXPECT_NEAR(p->currentTime(), 0.85, 0.005);
    // Positions past the end clamp to the duration, 1.0; negative positions clamp to 0.
    p->setCurrentTime(99.0);  // clamped to the end
    EXPECT_NEAR(p->currentTime(), 1.0, 1e-6);
    p->setCurrentTime(-3.0);
    EXPECT_DOUBLE_EQ(p->currentTime(), 0.0);
}

TEST_F(MusicPlayer, InterruptionPausesAndTellsTheDelegate) {
    Recorder rec;
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(tone("music-int.wav", 1.0));
    ASSERT_TRUE(p);
    p->setDelegate(&rec);
    p->play();
    render(p, 1024);
    auto* session = OWAudioSession::sharedInstance();
    session->beginInterruption();
    // Beginning an interruption pauses at once, and output goes quiet.
    EXPECT_FALSE(p->isPlaying());
    EXPECT_LT(rms(render(p, 2048)), 1e-4);
    session->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
    EXPECT_EQ(rec.began, 1);
    EXPECT_EQ(rec.ended, 1);
    // Ending the interruption tells the delegate but does not resume playback.
    EXPECT_FALSE(p->isPlaying());  // playing again is the delegate's choice
}

TEST_F(MusicPlayer, BadFilesAreRefusedWithAReason) {
    std::string garbage = snTestTempPath("music-garbage.wav");
    FILE* f = std::fopen(garbage.c_str(), "wb");
    ASSERT_TRUE(f);
    // fputs stops at the first null byte, so the file holds only the bytes before it. This is
    // still not a readable sound.
    std::fputs("RIFF\x10\0\0\0WAVEfmt nonsense", f);
    std::fclose(f);
    std::string threeChannels = tone("music-3ch.wav", 0.1, 3);

    // Each refusal answers null, and the error text names the path.
    for (const std::string& path : {snTestTempPath("music-missing.wav"), garbage, threeChannels}) {
        std::string error;
        EXPECT_EQ(SNMusicPlayer::playerWithContentsOfFile(path, &error), nullptr) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// The decoders and the player follow one rule for a data chunk longer than
// the file: both refuse it.
TEST_F(MusicPlayer, AFileCutShortIsRefusedAsTheDecodersRefuseIt) {
    std::string whole = tone("music-whole.wav", 0.5);
    std::vector<char> bytes;
    {
        FILE* f = std::fopen(whole.c_str(), "rb");
        ASSERT_TRUE(f);
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    std::string cut = snTestTempPath("music-cut.wav");
    FILE* f = std::fopen(cut.c_str(), "wb");
    ASSERT_TRUE(f);
    // Keeping half the bytes leaves a data chunk that declares more frames than the file holds.
    std::fwrite(bytes.data(), 1, bytes.size() / 2, f);
    std::fclose(f);

    ALsizei size = 0, rate = 0;
    ALenum format = 0;
    EXPECT_EQ(SNDecodeAudioFile(cut, &size, &format, &rate), nullptr);
    std::string error;
    EXPECT_EQ(SNMusicPlayer::playerWithContentsOfFile(cut, &error), nullptr);
    // The player's reason says the file is cut short.
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    EXPECT_TRUE(SNMusicPlayer::playerWithContentsOfFile(whole));
}

// A stream that does not state its length gets its real one: seeking and the
// duration stay within the file.
TEST_F(MusicPlayer, AStreamWithoutAStatedLengthIsMeasured) {
    std::string path = tone("music-unknown.flac", 0.5, 1, SF_FORMAT_FLAC);
    std::vector<unsigned char> bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    ASSERT_GT(bytes.size(), 42u);
    // STREAMINFO starts at byte 8. After 18 bytes of block and frame sizes come 28 bits of rate,
    // channels and bit depth. The 36-bit sample count therefore takes the low nibble of byte 21
    // and bytes 22 to 25.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
    // The 36-bit total-samples field of the stream info: 0 means unknown.
    bytes[21] &= 0xF0;
    for (int i = 22; i < 26; ++i) bytes[static_cast<std::size_t>(i)] = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    std::string error;
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(path, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_NEAR(p->duration(), 0.5, 1e-3);
    // A huge position clamps to the measured length, 0.5 s.
    p->setCurrentTime(1e300);
    EXPECT_NEAR(p->currentTime(), 0.5, 1e-3);
    p->setCurrentTime(0.25);
    ASSERT_TRUE(p->play());
    EXPECT_GT(rms(render(p, 2048)), 0.05);
    // 0.25 s + 2048 / 44100 s ≈ 0.296 s.
    EXPECT_NEAR(p->currentTime(), 0.25 + 2048.0 / kRate, 0.01);
}

// A delegate that holds the player while it is told, as a game object would.
struct HoldingDelegate : SNMusicPlayerDelegate {
    std::atomic<int> told{0};
    void audioPlayerBeginInterruption(SNMusicPlayer* p) override {
        // Taking a reference during the report means this reference may be the last one to go, on
        // the reporter thread.
        OWRef<SNMusicPlayer> hold(p);
        ++told;
    }
    void audioPlayerEndInterruption(SNMusicPlayer* p) override {
        OWRef<SNMusicPlayer> hold(p);
        ++told;
    }
};

// Players released on this thread while another reports interruptions: the
// session never calls a player that has gone, and a player is destroyed once.
TEST_F(MusicPlayer, ReleasedWhileAnInterruptionIsReportedElsewhere) {
    const std::string path = tone("music-race.wav", 0.3);
    HoldingDelegate delegate;
    std::atomic<bool> stop{false};
    // Reports interruptions repeatedly until told to stop, racing the releases on the test thread.
    std::thread reporter([&] {
        auto* session = OWAudioSession::sharedInstance();
        while (!stop) {
            session->beginInterruption();
            session->endInterruption(AVAudioSessionInterruptionFlags_ShouldResume);
        }
    });
    // Each player is created, played and released on this thread while interruptions are reported
    // elsewhere.
    for (int i = 0; i < 300; ++i) {
        auto* fresh = new SNMusicPlayer;
        OWRef<SNMusicPlayer> p = OWRef<SNMusicPlayer>::adopt(fresh);
        ASSERT_TRUE(p->initWithContentsOfFile(path));
        p->setDelegate(&delegate);
        p->play();
        p = nullptr;  // the last owner lets go here, mid-interruption or not
    }
    stop = true;
    // Joining before returning matters because the thread captures delegate and stop by reference.
    reporter.join();
}

// Without a current context, loading still succeeds, but preparing and playing both fail.
TEST_F(MusicPlayer, WithoutAContextItLoadsButStaysSilent) {
    std::string path = tone("music-nodevice.wav", 0.2);
    alcMakeContextCurrent(nullptr);
    OWRef<SNMusicPlayer> p = SNMusicPlayer::playerWithContentsOfFile(path);
    ASSERT_TRUE(p);
    // Loading still succeeds, but preparing and playing both fail.
    EXPECT_FALSE(p->prepareToPlay());
    EXPECT_FALSE(p->play());
    EXPECT_FALSE(p->isPlaying());
    p->setVolume(0.5f);
    p->setCurrentTime(0.1);
    p->service();
    p->stop();
    // Calls made with no context keep the position that was set.
    EXPECT_NEAR(p->currentTime(), 0.1, 1e-6);
}

}  // namespace
