// The effects side of the audio engine: one OpenAL device and context, a
// fixed table of up to 32 OpenAL sources divided into source groups, and a
// growable table of OpenAL buffers addressed by small buffer ids.
//
// A play picks a source of its group round robin, skipping sources locked by
// an SNSoundSource (and, in a non-interruptible group, sources still playing),
// and answers the OpenAL source name it used, or one of the two sentinels of
// SNConfig.h. The engine never raises: OpenAL errors go into lastErrorCode().
//
// Threads: buffer loads may come from any thread; they take the buffer-load
// lock, and so does every other reader or writer of the buffer table, since a
// load may grow (and so move) it. Everything else is called from the main thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>

#include "OWObject.h"
#include "SNConfig.h"

class OWArray;
class SNSoundSource;

// Mute and enable switches, shared by every object that makes sound.
class SNAudioInterruptProtocol {
public:
    virtual ~SNAudioInterruptProtocol() = default;
    virtual bool mute() = 0;
    virtual void setMute(bool newMuteValue) = 0;
    virtual bool enabled() = 0;
    virtual void setEnabled(bool enabledValue) = 0;
};

// Play, pause, stop and rewind; each answers true when it worked.
class SNAudioTransportProtocol {
public:
    virtual ~SNAudioTransportProtocol() = default;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
};

class SNSoundEngine : public OWObject, public SNAudioInterruptProtocol {
public:
    // One record per source slot.
    struct _sourceInfo {
        bool usable = false;         // the source was generated without error
        ALuint sourceId = 0;         // OpenAL source name
        ALuint attachedBufferId = 0; // OpenAL buffer attached by the last play or attach
    };
    // One record per buffer id (the id is the index into the table).
    struct _bufferInfo {
        ALuint bufferId = 0;         // OpenAL buffer name
        int bufferState = 0;         // SN_BUFFER_STATE_EMPTY / _LOADED / _FAILED
        void* bufferData = nullptr;  // never kept: OpenAL copies the data
        ALenum format = 0;
        ALsizei sizeInBytes = 0;
        ALsizei frequencyInHertz = 0;
    };
    // One record per source group. A status is (slot << 1) | lockBit.
    struct _sourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool enabled = false;        // the blocked flag: set = plays answer the mute sentinel
        bool nonInterruptible = false;
        int* sourceStatuses = nullptr;
    };

    SNSoundEngine() = default;
    ~SNSoundEngine() override;
    std::string className() const override { return "SNSoundEngine"; }

    // Opens the default OpenAL device and a context on it. Answers true even
    // when no device opened: the engine then is not functioning and every
    // play answers the mute sentinel.
    bool init();
    // Runs on a device and context made by the caller (a loopback device in
    // tests). The engine makes the context current and uses it, but neither
    // destroys the context nor closes the device. A null device or context
    // gives an engine that is not functioning.
    bool initWithDevice(ALCdevice* device, ALCcontext* context);

    // The output mixer rate for engines created afterwards (Hz).
    static void setMixerSampleRate(float sampleRate);
    // The rate set so far, or 0 when none was set (an engine start stores 44100 then).
    static float mixerSampleRate();

    // Source groups.
    unsigned int sourceGroupTotal() const { return _sourceGroupTotal; }
    // Replaces the groups: group i takes the next definitions[i] source slots.
    // Refused (false, the old groups stay) when a size is negative, the sizes
    // add up to more than sourceTotal(), or the engine has no sources.
    bool defineSourceGroups(const int* sourceGroupDefinitions, unsigned int total);
    bool defineSourceGroups(const std::vector<int>& sourceGroupDefinitions);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // true blocks the group (its sources stop, plays answer the mute sentinel),
    // false lets it play again.
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId) const;

    // Buffers.
    bool unloadBuffer(int soundId);
    // Loads the files of an array of SNBufferLoadRequest on a worker thread;
    // asynchLoadProgress() goes from 0 to 1 and "kSNN_AsynchLoadComplete" follows.
    void loadBuffersAsynchronously(OWArray* loadRequests);
    bool loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq);
    bool loadBuffer(int soundId, const std::string& filePath);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    ALsizei bufferSizeInBytes(int soundId) const;
    ALsizei bufferFrequencyInHertz(int soundId) const;

    // Master gain (the listener's gain), mute and enable.
    float masterGain();
    void setMasterGain(float newGainValue);
    bool mute() override { return mute_; }
    void setMute(bool newMuteValue) override;
    bool enabled() override { return enabled_; }
    void setEnabled(bool enabledValue) override;

    // Plays buffer soundId on a source of the group; answers the OpenAL source
    // name, SN_SOUND_ENGINE_MUTE_SENTINEL or SN_SOUND_ENGINE_NO_SOURCE_SENTINEL.
    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);

    // A source locked out of its group and bound to buffer soundId
    // (autoreleased), or nullptr.
    SNSoundSource* soundSourceForSound(int soundId, int sourceGroupId);

    void stopSourceGroup(int sourceGroupId);
    void stopSound(ALuint sourceId);
    void stopAllSounds();

    ALCcontext* openALContext() const { return context; }
    void _dumpSourceGroupsInfo() {}

    int lastErrorCode() const { return lastErrorCode_.load(); }
    bool functioning() const { return functioning_.load(); }
    float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
    void setAsynchLoadProgress(float progress) { asynchLoadProgress_.store(progress); }
    bool getGainWorks() const { return getGainWorks_.load(); }
    int sourceTotal() const { return sourceTotal_.load(); }

    // Used by the engine's own sound sources and the audio engine's loaders.
    bool _soundSourceAttachToBuffer(SNSoundSource* soundSource, int soundId);
    void _soundSourcePreRelease(SNSoundSource* soundSource);
    void _lockSource(int sourceIndex, bool lock);
    // A slot index of the group, or SN_SOUND_ENGINE_NO_SOURCE_SENTINEL.
    int _getSourceIndexForSourceGroup(int sourceGroupId);
    // Read-only views of the tables, for diagnostics and tests.
    const _sourceInfo* _sourceInfoAt(int slot) const;
    const _bufferInfo* _bufferInfoAt(int soundId) const;
    const _sourceGroup* _sourceGroupAt(int sourceGroupId) const;

    // Start-up steps (private to the audio engine).
    void _testGetGain();
    void _generateSources();
    void _generateBuffers(int startIndex, int endIndex);
    bool _initOpenAL();
    void _freeSourceGroups();
    bool _redefineSourceGroups(const int* definitions, unsigned int total);
    bool _setUpSourceGroups(const int* definitions, unsigned int total);
    bool _resizeBuffers(int increment);

    // Fields.
    _bufferInfo* _buffers = nullptr;
    _sourceInfo* _sources = nullptr;
    _sourceGroup* _sourceGroups = nullptr;
    ALCcontext* context = nullptr;
    unsigned int _sourceGroupTotal = 0;
    float _preMuteGain = 0.0f;
    // Serializes buffer loads, and guards the buffer table against a load on
    // another thread that grows (moves) it while it is read.
    mutable std::recursive_mutex _mutexBufferLoad;
    bool mute_ = false;
    bool enabled_ = false;
    std::atomic<int> lastErrorCode_{0};
    std::atomic<bool> functioning_{false};
    std::atomic<float> asynchLoadProgress_{0.0f};
    std::atomic<bool> getGainWorks_{false};
    std::atomic<int> sourceTotal_{0};
    int bufferTotal = 0;

private:
    void startUp(bool openAlOk);
    void closeOwnedDevice();
    bool hasContext() const { return context != nullptr; }

    // Sound sources alive (not retained): a source that outlives the engine
    // is cut loose from it rather than left pointing at a destroyed engine.
    std::vector<SNSoundSource*> liveSoundSources_;
    ALCdevice* device_ = nullptr;  // the device of `context`
    bool ownsContext_ = false;     // true when init() opened the device itself
    std::mutex selfLock_;          // held while an asynchronous load starts
};
