/*
 * Wraps one OpenAL source. Each setter and getter is a direct OpenAL call whose error code
 * recordError() stores for lastError(), and the transport calls answer true when that code is
 * AL_NO_ERROR. Mute is kept locally: the gain is saved in _preMuteGain and the source's gain is
 * set to 0, and while muted, gain() and setGain() use the saved value instead of OpenAL. Buffer
 * binding, duration and release go through the engine, which also gives back the locked slot when
 * the object is destroyed.
 */
#include "SNSoundSource.h"

#include <AL/alc.h>

#include "OWNotificationCenter.h"

bool SNSoundSource::init(ALuint theSourceId, int index, SNSoundEngine* theEngine) {
    _sourceId = theSourceId;
    _sourceIndex = static_cast<ALuint>(index);
    _engine = theEngine;
    enabled_ = true;
    mute_ = false;
    // mute_ is already false here, so gain() reads the source's current gain from OpenAL rather
    // than the saved value.
    _preMuteGain = gain();
    return true;
}

SNSoundSource::~SNSoundSource() {
    // Lets the engine release the slot this object holds; an object with no engine skips this.
    if (_engine) _engine->_soundSourcePreRelease(this);
}

void SNSoundSource::recordError() { lastError_.store(alGetError()); }

void SNSoundSource::setPitch(float newPitchValue) {
    alSourcef(_sourceId, AL_PITCH, newPitchValue);
    recordError();
}

void SNSoundSource::setGain(float newGainValue) {
    // While muted, the source stays at gain 0; the new value is only remembered, and
    // setMute(false) applies it.
    if (mute_)
        _preMuteGain = newGainValue;
    else
        alSourcef(_sourceId, AL_GAIN, newGainValue);
    recordError();
}

void SNSoundSource::setPan(float newPanValue) {
    alSource3f(_sourceId, AL_POSITION, newPanValue, 0.0f, 0.0f);
    recordError();
}

void SNSoundSource::setLooping(bool newLoopingValue) {
    alSourcei(_sourceId, AL_LOOPING, newLoopingValue ? AL_TRUE : AL_FALSE);
    recordError();
}

bool SNSoundSource::isPlaying() {
    ALint state = AL_STOPPED;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    recordError();
    return state == AL_PLAYING;
}

float SNSoundSource::pitch() {
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_PITCH, &value);
    recordError();
    return value;
}

float SNSoundSource::pan() {
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
    recordError();
    return x;
}

float SNSoundSource::gain() {
    if (mute_) return _preMuteGain;
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_GAIN, &value);
    recordError();
    return value;
}

bool SNSoundSource::looping() {
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_LOOPING, &value);
    recordError();
    return static_cast<int>(value) != 0;
}

bool SNSoundSource::stop() {
    alSourceStop(_sourceId);
    recordError();
    return lastError() == AL_NO_ERROR;
}

bool SNSoundSource::play() {
    if (!enabled_) return false;
    // Clears any error left by earlier calls, so the check below sees only alSourcePlay's result.
    alGetError();
    alSourcePlay(_sourceId);
    recordError();
    if (lastError() != AL_NO_ERROR) {
        // A failure with no current context is posted as kSNN_BadAlContext; any other failure just
        // answers false.
        if (!alcGetCurrentContext())
            OWNotificationCenter::defaultCenter()->postNotificationName(kSNN_BadAlContext, nullptr);
        return false;
    }
    return true;
}

bool SNSoundSource::pause() {
    alSourcePause(_sourceId);
    recordError();
    return lastError() == AL_NO_ERROR;
}

bool SNSoundSource::rewind() {
    alSourceRewind(_sourceId);
    recordError();
    return lastError() == AL_NO_ERROR;
}

void SNSoundSource::setSoundId(int newSoundId) {
    if (_engine) _engine->_soundSourceAttachToBuffer(this, newSoundId);
}

float SNSoundSource::durationInSeconds() {
    return _engine ? _engine->bufferDurationInSeconds(_soundId) : -1.0f;
}

void SNSoundSource::setMute(bool newMuteValue) {
    if (newMuteValue == mute_) return;
    if (newMuteValue) {
        // Read before mute_ is set, since gain() would otherwise answer the old saved value.
        _preMuteGain = gain();
        alSourcef(_sourceId, AL_GAIN, 0.0f);
        recordError();
        mute_ = true;
    } else {
        // Cleared first, so setGain() writes to OpenAL instead of only storing the value.
        mute_ = false;
        setGain(_preMuteGain);
    }
}

void SNSoundSource::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (!enabled_) stop();
}
