// The file audio player that music plays on: one OpenAL source of its own,
// fed from the file (libsndfile: WAV, AIFF, CAF, Ogg, ...) a few buffers
// ahead by a worker thread, so a song is never decoded into memory whole.
//
// The source is made in the OpenAL context current when the player first
// needs it (the sound engine's). With no context (no audio device) the
// player loads and answers like any other but plays nothing and never
// reports an end.
//
// The end of playback is reported to the delegate on the main thread,
// through the main-thread poster (see setMainThreadPoster).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "OWAudioSession.h"
#include "OWObject.h"

class SNMusicPlayer;

// The player's delegate (not retained); every call comes on the main thread,
// except the interruption calls, which come on the thread that reports the
// interruption.
class SNMusicPlayerDelegate {
public:
    virtual ~SNMusicPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(SNMusicPlayer* player, bool successfully) { (void)player; (void)successfully; }
    virtual void audioPlayerBeginInterruption(SNMusicPlayer* player) { (void)player; }
    virtual void audioPlayerEndInterruption(SNMusicPlayer* player) { (void)player; }
};

class SNMusicPlayer : public OWObject, public OWAudioSessionInterruptionListener {
public:
    // Runs a task on the main thread, from any thread.
    using Poster = std::function<void(std::function<void()>)>;
    // Replaces the way results reach the main thread (tests collect them and
    // run them themselves). An empty function restores the default: the
    // main run loop's task queue.
    static void setMainThreadPoster(Poster poster);
    static void postToMainThread(std::function<void()> task);

    // An autoreleased player for the file, or nullptr with a reason in *error
    // when the file cannot be opened or has more than two channels.
    static SNMusicPlayer* playerWithContentsOfFile(const std::string& path, std::string* error = nullptr);
    bool initWithContentsOfFile(const std::string& path, std::string* error = nullptr);

    SNMusicPlayer();
    ~SNMusicPlayer() override;

    // Makes the source (when it has none) and queues the first buffers.
    bool prepareToPlay();
    // Plays from the current time; false when there is no source to play on.
    bool play();
    // Pauses; play continues from here.
    void pause();
    // Stops and lets go of the queued buffers; the current time stays, so a
    // later play continues from here.
    void stop();
    bool isPlaying() const;

    // Source gain; 1.0 at start.
    float volume() const;
    void setVolume(float volume);
    // Repeats after the first play; negative repeats until stopped.
    int numberOfLoops() const;
    void setNumberOfLoops(int loops);
    // Position in seconds, from the start of the file.
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const;
    int numberOfChannels() const;
    double sampleRate() const;
    const std::string& path() const { return path_; }

    SNMusicPlayerDelegate* delegate() const;
    void setDelegate(SNMusicPlayerDelegate* delegate);

    // Feeds the source: refills played buffers, restarts a source that ran
    // dry, and notices the end of playback. The worker calls it a few times
    // per buffer; a caller that drives the device itself (a test rendering
    // through a loopback device) may call it between renders.
    void service();

    // The session pauses the player for an interruption.
    void sessionInterruptionBegan() override;
    void sessionInterruptionEnded(unsigned flags) override;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;  // shared with the worker thread
    std::string path_;
};
