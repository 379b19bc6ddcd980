// One OpenAL source taken out of its source group and bound to a buffer, for
// sounds that need fine control (loops that are started, faded and stopped by
// the caller). Made only by SNSoundEngine::soundSourceForSound(); its slot is
// locked until the object is destroyed. The engine is not retained and must
// outlive its sound sources.
#pragma once

#include <atomic>
#include <string>

#include <AL/al.h>

#include "OWObject.h"
#include "SNSoundEngine.h"

class SNSoundSource : public OWObject, public SNAudioTransportProtocol, public SNAudioInterruptProtocol {
public:
    SNSoundSource() = default;
    ~SNSoundSource() override;
    std::string className() const override { return "SNSoundSource"; }

    bool init(ALuint theSourceId, int index, SNSoundEngine* theEngine);

    void setPitch(float newPitchValue);
    void setGain(float newGainValue);
    void setPan(float newPanValue);
    void setLooping(bool newLoopingValue);
    bool isPlaying();
    float pitch();
    float pan();
    float gain();
    bool looping();

    bool stop() override;
    bool play() override;
    bool pause() override;
    bool rewind() override;

    // Binds another buffer id (through the engine).
    void setSoundId(int newSoundId);
    int soundId() const { return _soundId; }
    float durationInSeconds();

    bool mute() override { return mute_; }
    void setMute(bool newMuteValue) override;
    bool enabled() override { return enabled_; }
    void setEnabled(bool enabledValue) override;

    int lastError() const { return lastError_.load(); }
    ALuint sourceId() const { return _sourceId; }
    int sourceIndex() const { return static_cast<int>(_sourceIndex); }

    // Fields (the engine writes _soundId when it attaches a buffer).
    std::atomic<int> lastError_{0};
    ALuint _sourceId = 0;
    ALuint _sourceIndex = 0;
    SNSoundEngine* _engine = nullptr;
    int _soundId = 0;
    float _preMuteGain = 0.0f;
    bool enabled_ = false;
    bool mute_ = false;

private:
    void recordError();
};
