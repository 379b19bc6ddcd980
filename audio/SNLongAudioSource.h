// A long-audio channel: one music file on its own streaming player, with a
// volume that survives mute and file changes, a loop count, mute and enable
// switches, and a delegate told of file changes and of the end of playback.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "OWObject.h"
#include "SNMusicPlayer.h"
#include "SNSoundEngine.h"  // SNAudioInterruptProtocol

class SNLongAudioSource;

// Told of a channel's changes; every operation is optional.
class SNLongAudioSourceDelegate {
public:
    virtual ~SNLongAudioSourceDelegate() = default;
    virtual void snAudioSourceDidFinishPlaying(SNLongAudioSource* audioSource) { (void)audioSource; }
    virtual void snAudioSourceFileDidChange(SNLongAudioSource* audioSource) { (void)audioSource; }
};

class SNLongAudioSource : public OWObject, public SNMusicPlayerDelegate, public SNAudioInterruptProtocol {
public:
    SNLongAudioSource() = default;
    ~SNLongAudioSource() override;
    std::string className() const override { return "SNLongAudioSource"; }

    bool init();
    // Loads a file (a bundle-relative or absolute path). Loading the file
    // that is already loaded pauses and rewinds it, so that the next play
    // starts it from the beginning with the same player. A file that cannot
    // be opened leaves the channel loaded with no player: it stays silent.
    void load(const std::string& filePath);
    // Plays when enabled, clearing systemPaused.
    void play();
    // Stops (the position stays) and cancels a pending resume on activation.
    void stop();
    void pause();
    void rewind();
    // Plays again without looking at the enable switch or systemPaused.
    void resume();
    bool isPlaying();

    // The music volume; applied to the player when loaded and not muted.
    void setVolume(float newVolume);
    float volume() const { return volume_.load(); }
    bool mute() override { return mute_; }
    void setMute(bool muteValue) override;
    bool enabled() override { return enabled_; }
    // Disabling pauses and rewinds.
    void setEnabled(bool enabledValue) override;
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loopCount);

    // The player's callbacks.
    void audioPlayerDidFinishPlaying(SNMusicPlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption(SNMusicPlayer* player) override;
    void audioPlayerEndInterruption(SNMusicPlayer* player) override;

    SNMusicPlayer* audioSourcePlayer() const;
    std::string audioSourceFilePath() const;
    SNLongAudioSourceDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(SNLongAudioSourceDelegate* d) { delegate_.store(d); }
    bool backgroundMusic() const { return backgroundMusic_; }
    void setBackgroundMusic(bool b) { backgroundMusic_ = b; }

    // Stopped by the resign handling and to be resumed on activation.
    bool systemPaused = false;
    // 0 nothing loaded, 1 loaded.
    int state = 0;

private:
    mutable std::mutex mutex_;  // guards the player and the path
    OWRef<SNMusicPlayer> audioSourcePlayer_;
    std::string audioSourceFilePath_;
    int numberOfLoops_ = 0;
    std::atomic<float> volume_{1.0f};
    std::atomic<SNLongAudioSourceDelegate*> delegate_{nullptr};
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
};
