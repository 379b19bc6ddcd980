/*
 * Implements the long-audio channel: load either rewinds the current player or swaps in a fresh
 * streaming player, and the play controls forward to whichever player is current. The mutex guards
 * only the player pointer and the path; most calls take the player out under it and call it after
 * the lock is released. Volume, mute and loop count are kept on the channel and pushed to each new
 * player after a load. The channel is its player's delegate, passing the end of playback on to its
 * own delegate and playing again when an interruption ends.
 */
#include "SNLongAudioSource.h"

#include "SNAudioManager.h"
#include "SNUtilities.h"

SNLongAudioSource::~SNLongAudioSource() {
    // The player may outlive its channel (a pending end-of-play task holds
    // it): it must not call back into a channel that is gone.
    if (audioSourcePlayer_) audioSourcePlayer_->setDelegate(nullptr);
}

bool SNLongAudioSource::init() {
    state = 0;
    volume_ = 1.0f;
    mute_ = false;
    enabled_ = true;
    return true;
}

SNMusicPlayer* SNLongAudioSource::audioSourcePlayer() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return audioSourcePlayer_.get();
}

std::string SNLongAudioSource::audioSourceFilePath() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return audioSourceFilePath_;
}

void SNLongAudioSource::load(const std::string& filePath) {
    OWRef<SNMusicPlayer> player;
    bool changed = false;
    {
        std::unique_lock<std::mutex> lk(mutex_);
        if (state == 1 && filePath == audioSourceFilePath_) {
            // The same file: back to its beginning, same player.
            player = audioSourcePlayer_;
            lk.unlock();
            if (player) {
                player->pause();
                player->setCurrentTime(0);
            }
        } else {
            if (state == 1 && audioSourcePlayer_) {
                audioSourcePlayer_->stop();
                audioSourcePlayer_->setDelegate(nullptr);
            }
            audioSourcePlayer_ = nullptr;
            audioSourceFilePath_ = filePath;
            // Unlocked while the file is opened, which for a stream of unknown length decodes it
            // through once, so getters on other threads are not held up.
            lk.unlock();

            std::string error;
            SNMusicPlayer* fresh =
                SNMusicPlayer::playerWithContentsOfFile(SNUtilities::fullPathFromRelativePath(filePath), &error);
            if (fresh) {
                fresh->prepareToPlay();
                // Makes the channel hear the player's end of playback and its interruptions.
                fresh->setDelegate(this);
                player = fresh;
                changed = true;
            }
            lk.lock();
            // Null when the open failed, so the channel is loaded but has no player.
            audioSourcePlayer_ = player;
        }
    }
    if (changed) {
        // Told only when a new player was made; a rewind of the same file or a failed open tells
        // nothing.
        if (auto* d = delegate()) d->snAudioSourceFileDidChange(this);
    }
    if (player) {
        // Re-applied so a new player keeps the channel's settings: muted with volume 0.8, the
        // player gets 0.
        player->setVolume(mute_ ? 0.0f : volume_.load());
        player->setNumberOfLoops(numberOfLoops_);
    }
    // Set even when the open failed.
    state = 1;
}

void SNLongAudioSource::play() {
    if (!enabled_) return;
    systemPaused = false;
    if (auto* p = audioSourcePlayer()) p->play();
}

void SNLongAudioSource::resume() {
    if (auto* p = audioSourcePlayer()) p->play();
}

void SNLongAudioSource::stop() {
    systemPaused = false;  // a stop cancels a pending resume on activation
    if (auto* p = audioSourcePlayer()) p->stop();
}

void SNLongAudioSource::pause() {
    if (auto* p = audioSourcePlayer()) p->pause();
}

void SNLongAudioSource::rewind() {
    if (auto* p = audioSourcePlayer()) p->setCurrentTime(0);
}

bool SNLongAudioSource::isPlaying() {
    if (state == 0) return false;
    auto* p = audioSourcePlayer();
    return p && p->isPlaying();
}

void SNLongAudioSource::setVolume(float newVolume) {
    volume_ = newVolume;
    // While muted only the stored volume changes; setMute(false) applies it later.
    if (state == 1 && !mute_) {
        if (auto* p = audioSourcePlayer()) p->setVolume(newVolume);
    }
}

void SNLongAudioSource::setMute(bool muteValue) {
    if (muteValue == mute_) return;
    if (auto* p = audioSourcePlayer()) p->setVolume(muteValue ? 0.0f : volume_.load());
    mute_ = muteValue;
}

void SNLongAudioSource::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (!enabled_) {
        if (auto* p = audioSourcePlayer()) {
            p->pause();
            p->setCurrentTime(0);
        }
    }
}

void SNLongAudioSource::setNumberOfLoops(int loopCount) {
    if (auto* p = audioSourcePlayer()) p->setNumberOfLoops(loopCount);
    // Kept so that the next load passes it to a new player.
    numberOfLoops_ = loopCount;
}

void SNLongAudioSource::audioPlayerDidFinishPlaying(SNMusicPlayer*, bool) {
    OWRef<SNLongAudioSource> keep(this);  // a delegate may release the channel
    if (auto* d = delegate()) d->snAudioSourceDidFinishPlaying(this);
}

void SNLongAudioSource::audioPlayerBeginInterruption(SNMusicPlayer*) {}

void SNLongAudioSource::audioPlayerEndInterruption(SNMusicPlayer* player) {
    if (!player) return;
    if (backgroundMusic_) {
        // The music channel plays again only where the category lets music play.
        SNAudioManager* manager = SNAudioManager::existingManager();
        // With no manager the music plays again.
        if (manager && !manager->willPlayBackgroundMusic()) return;
    }
    player->play();
}
