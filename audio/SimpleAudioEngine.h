// The small surface through which game code plays sound: music by file name
// on the audio manager's music channel, effects by file name through the
// buffer manager on source group 0 of the sound engine (never looping).
//
// An effect play answers the OpenAL source that plays it, or
// SN_SOUND_ENGINE_MUTE_SENTINEL when nothing was played (sound disabled, the
// engine not functioning, the file not loadable), or
// SN_SOUND_ENGINE_NO_SOURCE_SENTINEL when no source was free or OpenAL failed.
#pragma once

#include <string>

#include <AL/al.h>

#include "OWObject.h"
#include "SNSoundEngine.h"  // SNAudioInterruptProtocol

class SNAudioManager;
class SNBufferManager;
class SNSoundSource;

class SimpleAudioEngine : public OWObject, public SNAudioInterruptProtocol {
public:
    // The singleton, made on the first call (which builds the audio manager on
    // the calling thread when it does not exist yet).
    static SimpleAudioEngine* sharedEngine();
    // Forgets the audio manager, ends it, releases the buffer manager and the
    // singleton.
    static void end();

    SimpleAudioEngine() = default;
    ~SimpleAudioEngine() override;
    std::string className() const override { return "SimpleAudioEngine"; }
    bool init();

    // --- Music (the audio manager's channel 0) ---
    void preloadBackgroundMusic(const std::string& filePath);
    // Loops until stopped.
    void playBackgroundMusic(const std::string& filePath);
    // Plays only when the category lets music play and the manager is not muted.
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();

    // --- Effects (group 0) ---
    // Pitch 1, centred, full gain.
    ALuint playEffect(const std::string& filePath);
    // The first play of a file loads it (on the calling thread); a file that
    // cannot be loaded answers the mute sentinel and is tried again next time.
    ALuint playEffect(const std::string& filePath, float pitch, float pan, float gain);
    void stopEffect(ALuint soundId);
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    // A source of group 0 locked to the file's buffer (autoreleased; retain it
    // for as long as the source is wanted), or nullptr.
    SNSoundSource* soundSourceForFile(const std::string& filePath);

    // --- Switches and volumes ---
    bool mute() override { return mute_; }
    void setMute(bool muteValue) override;
    bool enabled() override { return enabled_; }
    void setEnabled(bool enabledValue) override;
    // The music channel's volume.
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    // The sound engine's master gain (the listener gain).
    float effectsVolume();
    void setEffectsVolume(float volume);

    // The references set by init.
    static SNAudioManager* audioManager();
    static SNSoundEngine* soundEngine();
    static SNBufferManager* bufferManager();

private:
    bool mute_ = false;
    bool enabled_ = true;
};
