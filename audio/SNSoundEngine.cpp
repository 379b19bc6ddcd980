/*
 * Runs an OpenAL sound engine. It opens or adopts a device and context, generates up to
 * SN_SOURCE_LIMIT sources and a growable table of buffer records, and hands sources out through
 * source groups. Each group keeps a slice of source slots whose statuses pack the slot with a lock
 * bit. playSound picks the next free slot round-robin, while soundSourceForSound locks a slot for
 * a long-lived SNSoundSource until that source is released. Buffer loads, unloads, queries and
 * plays all hold the recursive _mutexBufferLoad. Master gain, mute and enable work through the
 * listener gain and by stopping sources.
 */
#include "SNSoundEngine.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "OWArray.h"
#include "OWNotificationCenter.h"
#include "SNAsynchBufferLoader.h"
#include "SNSoundSource.h"
#include "SNUtilities.h"


namespace {

// Buffer ids come from the buffer manager and stay dense; an id beyond this
// is a caller's mistake and is refused rather than growing the table to it.
constexpr int kBufferIdLimit = 1 << 16;

// The flag records whether a rate was ever set, so mixerSampleRate reports 0 before the first set
// and _initOpenAL can tell unset from a real value. Both atomics are shared by every engine.
std::atomic<bool> gMixerRateSet{false};
std::atomic<float> gMixerRate{0.0f};

void postBadContext() {
    OWNotificationCenter::defaultCenter()->postNotificationName(kSNN_BadAlContext, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Class-level mixer rate

void SNSoundEngine::setMixerSampleRate(float sampleRate) {
    gMixerRate.store(sampleRate);
    gMixerRateSet.store(true);
}

float SNSoundEngine::mixerSampleRate() { return gMixerRateSet.load() ? gMixerRate.load() : 0.0f; }

// ---------------------------------------------------------------------------
// Start-up

bool SNSoundEngine::init() {
    asynchLoadProgress_.store(0.0f);
    bufferTotal = SN_BUFFERS_START;
    // The table starts with SN_BUFFERS_START zeroed records, which _generateBuffers then fills
    // with OpenAL names and states.
    _buffers = static_cast<_bufferInfo*>(std::calloc(bufferTotal, sizeof(_bufferInfo)));
    if (!_buffers) { bufferTotal = 0; return false; }
    // init answers true even when OpenAL could not start. The engine is then built but silent, and
    // only functioning_ (false) shows it.
    startUp(_initOpenAL());
    return true;
}

bool SNSoundEngine::initWithDevice(ALCdevice* device, ALCcontext* ctx) {
    asynchLoadProgress_.store(0.0f);
    bufferTotal = SN_BUFFERS_START;
    _buffers = static_cast<_bufferInfo*>(std::calloc(bufferTotal, sizeof(_bufferInfo)));
    if (!_buffers) { bufferTotal = 0; return false; }
    bool ok = false;
    // A borrowed device and context are used only if the context can be made current. ownsContext_
    // false keeps closeOwnedDevice from destroying them.
    if (device && ctx && alcMakeContextCurrent(ctx)) {
        device_ = device;
        context = ctx;
        ownsContext_ = false;
        _generateBuffers(0, bufferTotal - 1);
        _generateSources();
        // Clears any error left by generation, so later calls that read alGetError see only their
        // own.
        alGetError();
        ok = true;
    }
    startUp(ok);
    return true;
}

void SNSoundEngine::startUp(bool openAlOk) {
    if (!openAlOk) {
        functioning_.store(false);
        return;
    }
    int total = sourceTotal_.load();
    // One group takes every generated source: with 32 sources, group 0 holds slots 0 to 31.
    _setUpSourceGroups(&total, 1);
    functioning_.store(true);
    // _preMuteGain starts as the listener's current gain, so a first mute and unmute restores it.
    _preMuteGain = masterGain();
    mute_ = false;
    enabled_ = true;
    _testGetGain();
}

bool SNSoundEngine::_initOpenAL() {
    context = nullptr;
    float rate = mixerSampleRate();
    // When no rate was set, the default is used and stored, so mixerSampleRate and later engines
    // see the same value.
    if (!gMixerRateSet.load()) {
        rate = SN_DEFAULT_MIXER_RATE;
        setMixerSampleRate(rate);
    }
    SNSetMixerOutputRate(rate);

    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    // The attribute list ends with 0. If the device refuses the requested frequency, a context
    // with default attributes is tried next.
    const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(rate), 0};
    ALCcontext* ctx = alcCreateContext(device, attributes);
    if (!ctx) ctx = alcCreateContext(device, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        // A device without a context cannot play: the engine stays silent.
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(device);
        return false;
    }
    device_ = device;
    context = ctx;
    ownsContext_ = true;
    _generateBuffers(0, bufferTotal - 1);
    _generateSources();
    alGetError();
    return true;
}

void SNSoundEngine::_generateSources() {
    if (!_sources) _sources = static_cast<_sourceInfo*>(std::calloc(SN_SOURCE_LIMIT, sizeof(_sourceInfo)));
    if (!_sources) { sourceTotal_.store(0); return; }
    sourceTotal_.store(0);
    alGetError();
    int made = 0;
    // Sources are generated one at a time until the limit or the first failure, and made counts
    // the good ones. The usable sources are therefore always a prefix: a failure at slot 20 leaves
    // 20 sources, and slots 20 onward are marked unusable.
    for (int i = 0; i < SN_SOURCE_LIMIT; ++i) {
        alGenSources(1, &_sources[i].sourceId);
        if (alGetError() != AL_NO_ERROR) {
            _sources[i].usable = false;
            _sources[i].sourceId = 0;
            break;
        }
        alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
        // A source that cannot even clear its buffer is deleted again and ends the run as if
        // generation had failed.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &_sources[i].sourceId);
            alGetError();
            _sources[i].sourceId = 0;
            _sources[i].usable = false;
            break;
        }
        _sources[i].usable = true;
        _sources[i].attachedBufferId = 0;
        made = i + 1;
    }
    for (int i = made; i < SN_SOURCE_LIMIT; ++i) _sources[i].usable = false;
    sourceTotal_.store(made);
}

void SNSoundEngine::_generateBuffers(int startIndex, int endIndex) {
    if (!_buffers || !hasContext()) return;
    alGetError();
    // endIndex is inclusive and clipped to bufferTotal. A failed alGenBuffers leaves the slot
    // FAILED, so validateBufferId never accepts it.
    for (int i = startIndex; i <= endIndex && i < bufferTotal; ++i) {
        alGenBuffers(1, &_buffers[i].bufferId);
        _buffers[i].bufferData = nullptr;
        _buffers[i].bufferState = alGetError() != AL_NO_ERROR ? SN_BUFFER_STATE_FAILED : SN_BUFFER_STATE_EMPTY;
    }
}

// Sets the gain to 0 and then to the test value, then reads it back. getGainWorks_ records whether
// the read-back matched, and it is false with no context or no sources.
void SNSoundEngine::_testGetGain() {
    if (!hasContext() || sourceTotal_.load() <= 0) { getGainWorks_.store(false); return; }
    ALuint s = _sources[0].sourceId;
    alSourcef(s, AL_GAIN, 0.0f);
    alSourcef(s, AL_GAIN, SN_GAIN_TEST_VALUE);
    ALfloat back = 0.0f;
    alGetSourcef(s, AL_GAIN, &back);
    getGainWorks_.store(back == SN_GAIN_TEST_VALUE);
    alGetError();
}

// ---------------------------------------------------------------------------
// Teardown

SNSoundEngine::~SNSoundEngine() {
    // Any SNSoundSource still alive is detached here by nulling its engine pointer before the
    // engine goes away.
    for (SNSoundSource* source : liveSoundSources_) source->_engine = nullptr;
    liveSoundSources_.clear();
    if (hasContext()) {
        // The context is made current first because the OpenAL calls that follow act on whichever
        // context is current.
        alcMakeContextCurrent(context);
        stopAllSounds();
    }
    _freeSourceGroups();
    // Each source drops its buffer before it is deleted, and all sources go before any buffer is
    // deleted.
    if (hasContext() && _sources) {
        for (int i = 0; i < sourceTotal_.load(); ++i) {
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &_sources[i].sourceId);
            lastErrorCode_.store(alGetError());
        }
    }
    if (_buffers) {
        if (hasContext())
            for (int i = 0; i < bufferTotal; ++i)
                if (_buffers[i].bufferId) alDeleteBuffers(1, &_buffers[i].bufferId);
        if (hasContext()) alGetError();
        std::free(_buffers);
        _buffers = nullptr;
    }
    // The device closes only after every source and buffer is gone. _sources is freed last, even
    // when there was no context.
    closeOwnedDevice();
    std::free(_sources);
    _sources = nullptr;
}

void SNSoundEngine::closeOwnedDevice() {
    if (!context) return;
    // A context passed in through initWithDevice is only forgotten, never destroyed. An owned one
    // is made non-current before it is destroyed.
    if (ownsContext_) {
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        if (device_) alcCloseDevice(device_);
    }
    context = nullptr;
    device_ = nullptr;
}

// ---------------------------------------------------------------------------
// Source groups

void SNSoundEngine::_freeSourceGroups() {
    if (_sourceGroups) {
        for (unsigned i = 0; i < _sourceGroupTotal; ++i) std::free(_sourceGroups[i].sourceStatuses);
        std::free(_sourceGroups);
    }
    _sourceGroups = nullptr;
    _sourceGroupTotal = 0;
}

bool SNSoundEngine::_setUpSourceGroups(const int* definitions, unsigned int total) {
    if (total == 0) {
        _sourceGroups = nullptr;
        _sourceGroupTotal = 0;
        return true;
    }
    auto* groups = static_cast<_sourceGroup*>(std::calloc(total, sizeof(_sourceGroup)));
    if (!groups) return false;
    int sum = 0;
    for (unsigned i = 0; i < total; ++i) {
        _sourceGroup& g = groups[i];
        g.startIndex = 0;
        g.currentIndex = 0;
        g.enabled = false;
        g.nonInterruptible = false;
        g.totalSources = definitions[i];
        if (g.totalSources > 0) {
            g.sourceStatuses = static_cast<int*>(std::malloc(sizeof(int) * g.totalSources));
            // On allocation failure, everything allocated so far is freed and no table is
            // installed.
            if (!g.sourceStatuses) {
                for (unsigned k = 0; k < i; ++k) std::free(groups[k].sourceStatuses);
                std::free(groups);
                return false;
            }
            // Each status packs a source slot in the upper bits and the lock flag in bit 0, with
            // slots numbered consecutively across groups. For example, definitions {4, 2} give
            // group 0 the statuses 0, 2, 4, 6 (slots 0 to 3) and group 1 the statuses 8, 10 (slots
            // 4 and 5).
            for (int j = 0; j < g.totalSources; ++j) g.sourceStatuses[j] = (sum + j) << 1;
        }
        sum += g.totalSources;
    }
    _sourceGroups = groups;
    _sourceGroupTotal = total;
    return true;
}

bool SNSoundEngine::_redefineSourceGroups(const int* definitions, unsigned int total) {
    // Every status must name a source that exists.
    if (!definitions && total > 0) return false;
    // Definitions are checked before the old table is touched. A negative count, or a running sum
    // above sourceTotal_, refuses the call: {24, 10} with 32 sources fails at the second entry.
    long sum = 0;
    for (unsigned i = 0; i < total; ++i) {
        if (definitions[i] < 0) return false;
        sum += definitions[i];
        if (sum > sourceTotal_.load()) return false;
    }
    if (_sourceGroups) {
        // Every source is stopped first, so nothing started through the old groups keeps playing.
        stopAllSounds();
        _freeSourceGroups();
    }
    // On failure the old table is gone: the engine then has no groups, and
    // plays answer the no-source sentinel.
    return _setUpSourceGroups(definitions, total);
}

bool SNSoundEngine::defineSourceGroups(const int* sourceGroupDefinitions, unsigned int total) {
    return _redefineSourceGroups(sourceGroupDefinitions, total);
}

bool SNSoundEngine::defineSourceGroups(const std::vector<int>& sourceGroupDefinitions) {
    return _redefineSourceGroups(sourceGroupDefinitions.data(), static_cast<unsigned>(sourceGroupDefinitions.size()));
}

void SNSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
    if (sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal) return;
    _sourceGroups[sourceGroupId].nonInterruptible = isNonInterruptible;
}

void SNSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabledValue) {
    if (sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal) return;
    _sourceGroups[sourceGroupId].enabled = enabledValue;
    // A group whose enabled flag is set makes playSound answer the mute sentinel. Setting the flag
    // also stops whatever the group is playing now.
    if (enabledValue) stopSourceGroup(sourceGroupId);
}

bool SNSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
    if (sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal) return false;
    return _sourceGroups[sourceGroupId].enabled;
}

// These range-checked accessors return null rather than index past the tables.
const SNSoundEngine::_sourceInfo* SNSoundEngine::_sourceInfoAt(int slot) const {
    if (!_sources || slot < 0 || slot >= SN_SOURCE_LIMIT) return nullptr;
    return &_sources[slot];
}

const SNSoundEngine::_bufferInfo* SNSoundEngine::_bufferInfoAt(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!_buffers || soundId < 0 || soundId >= bufferTotal) return nullptr;
    return &_buffers[soundId];
}

const SNSoundEngine::_sourceGroup* SNSoundEngine::_sourceGroupAt(int sourceGroupId) const {
    if (sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal) return nullptr;
    return &_sourceGroups[sourceGroupId];
}

// ---------------------------------------------------------------------------
// Source choice and locks

void SNSoundEngine::_lockSource(int sourceIndex, bool lock) {
    // Searches every group for the status naming sourceIndex and sets or clears its bit 0. Only
    // the first match changes, and an index in no group is ignored.
    if (!_sourceGroups) return;
    for (unsigned g = 0; g < _sourceGroupTotal; ++g) {
        _sourceGroup& grp = _sourceGroups[g];
        for (int j = 0; j < grp.totalSources; ++j) {
            if ((grp.sourceStatuses[j] >> 1) == sourceIndex) {
                if (lock)
                    grp.sourceStatuses[j] |= 1;
                else
                    grp.sourceStatuses[j] &= ~1;
                return;
            }
        }
    }
}

int SNSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId) {
    if (sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal)
        return static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL);
    _sourceGroup& grp = _sourceGroups[sourceGroupId];
    if (grp.totalSources <= 0 || !grp.sourceStatuses || !_sources)
        return static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL);
    if (grp.startIndex < 0 || grp.startIndex >= grp.totalSources) grp.startIndex = 0;

    // The search starts at startIndex and walks the statuses circularly, at most once around. A
    // slot is skipped when its lock bit is set, or, in a non-interruptible group, when its source
    // is still playing.
    grp.currentIndex = grp.startIndex;
    int taken = -1;
    for (;;) {
        const int status = grp.sourceStatuses[grp.currentIndex];
        if ((status & 1) == 0) {
            const int candidate = status >> 1;
            bool take = true;
            if (grp.nonInterruptible) {
                ALint state = AL_STOPPED;
                alGetSourcei(_sources[candidate].sourceId, AL_SOURCE_STATE, &state);
                take = state != AL_PLAYING;
            }
            if (take) {
                taken = candidate;
                // startIndex moves past the taken slot, so the next play tries the following one
                // first. With 3 slots and startIndex 1, if slot 1 is locked and slot 2 free, slot
                // 2 is taken and startIndex becomes 3, which the check after the loop wraps to 0.
                grp.startIndex = grp.currentIndex + 1;
                break;
            }
        }
        grp.currentIndex += 1;
        if (grp.currentIndex >= grp.totalSources) grp.currentIndex = 0;
        if (grp.currentIndex == grp.startIndex) break;
    }
    if (grp.startIndex >= grp.totalSources) grp.startIndex = 0;
    // If the walk comes back to startIndex without taking anything, startIndex stays as it was and
    // the no-source sentinel is returned.
    return taken >= 0 ? taken : static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL);
}

// ---------------------------------------------------------------------------
// Play and stop

ALuint SNSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
    // The buffer mutex is held for the whole play, so the record cannot be unloaded or reallocated
    // between the validity check and reading its bufferId.
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!enabled_ || !functioning_.load() || !validateBufferId(soundId)) return SN_SOUND_ENGINE_MUTE_SENTINEL;
    // An out-of-range group id passes this check but then gets the no-source sentinel from the
    // source search.
    if (sourceGroupId >= 0 && static_cast<unsigned>(sourceGroupId) < _sourceGroupTotal &&
        _sourceGroups[sourceGroupId].enabled)
        return SN_SOUND_ENGINE_MUTE_SENTINEL;

    const int slot = _getSourceIndexForSourceGroup(sourceGroupId);
    if (slot == static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL)) return SN_SOUND_ENGINE_NO_SOURCE_SENTINEL;

    const ALuint source = _sources[slot].sourceId;
    const ALuint buffer = _buffers[soundId].bufferId;
    alGetError();
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A slot taken from an interruptible group may still be playing. It is stopped before its
    // buffer is replaced.
    if (state == AL_PLAYING) alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, gain);
    // Pan is given as the x coordinate of the source position, with y and z at 0.
    alSource3f(source, AL_POSITION, pan, 0.0f, 0.0f);
    // Errors from the setup calls are discarded. Only alSourcePlay's error decides success, and it
    // is stored in lastErrorCode_.
    alGetError();
    alSourcePlay(source);
    const ALenum error = alGetError();
    lastErrorCode_.store(error);
    if (error == AL_NO_ERROR) {
        // The slot remembers its buffer so unloadBuffer can find it and detach it later.
        _sources[slot].attachedBufferId = buffer;
        return source;
    }
    // A failed play with no current context is posted as a bad-context notification.
    if (!alcGetCurrentContext()) postBadContext();
    return SN_SOUND_ENGINE_NO_SOURCE_SENTINEL;
}

void SNSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!functioning_.load() || sourceGroupId < 0 || static_cast<unsigned>(sourceGroupId) >= _sourceGroupTotal)
        return;
    const _sourceGroup& grp = _sourceGroups[sourceGroupId];
    // Shifting right drops the lock bit to give the slot. Slots locked by sound sources are
    // stopped too.
    for (int j = 0; j < grp.totalSources; ++j) alSourceStop(_sources[grp.sourceStatuses[j] >> 1].sourceId);
    alGetError();
}

void SNSoundEngine::stopSound(ALuint sourceId) {
    if (!functioning_.load()) return;
    alSourceStop(sourceId);
    alGetError();
}

void SNSoundEngine::stopAllSounds() {
    if (!hasContext() || !_sources) return;
    // Only the first sourceTotal_ slots hold real sources.
    for (int i = 0; i < sourceTotal_.load(); ++i) alSourceStop(_sources[i].sourceId);
    alGetError();
}

// ---------------------------------------------------------------------------
// Sound sources

SNSoundSource* SNSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    // Only the id range is checked here, not whether the buffer is loaded.
    if (!functioning_.load() || soundId < 0 || soundId >= bufferTotal) return nullptr;
    const int slot = _getSourceIndexForSourceGroup(sourceGroupId);
    if (slot == static_cast<int>(SN_SOUND_ENGINE_NO_SOURCE_SENTINEL)) return nullptr;

    auto* source = new SNSoundSource();
    source->init(_sources[slot].sourceId, slot, this);
    liveSoundSources_.push_back(source);
    // The source is registered and its slot locked before attaching, so plays cannot take the slot
    // while this SNSoundSource holds it.
    _lockSource(slot, true);
    if (!_soundSourceAttachToBuffer(source, soundId)) {
        source->release();  // unlocks the slot again
        return nullptr;
    }
    // Defaults are written through the source, so a reused slot does not keep a previous play's
    // pitch, pan, gain or looping.
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return owAutorelease(source);
}

bool SNSoundEngine::_soundSourceAttachToBuffer(SNSoundSource* soundSource, int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!soundSource || !functioning_.load() || soundId < 0 || soundId >= bufferTotal) return false;
    if (soundSource->isPlaying()) soundSource->stop();
    const ALuint buffer = _buffers[soundId].bufferId;
    alGetError();
    alSourcei(soundSource->_sourceId, AL_BUFFER, static_cast<ALint>(buffer));
    const ALenum error = alGetError();
    lastErrorCode_.store(error);
    if (error != AL_NO_ERROR) return false;
    // Only an index below SN_SOURCE_LIMIT records attachedBufferId.
    if (soundSource->_sourceIndex < static_cast<ALuint>(SN_SOURCE_LIMIT))
        _sources[soundSource->_sourceIndex].attachedBufferId = buffer;
    soundSource->_soundId = soundId;
    return true;
}

void SNSoundEngine::_soundSourcePreRelease(SNSoundSource* soundSource) {
    if (!soundSource) return;
    _lockSource(static_cast<int>(soundSource->_sourceIndex), false);
    // Unlocks the slot so playSound can reuse it, and drops the source from the list the
    // destructor detaches.
    std::erase(liveSoundSources_, soundSource);
}

// ---------------------------------------------------------------------------
// Buffers

bool SNSoundEngine::_resizeBuffers(int increment) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (increment <= 0) return false;
    const int oldTotal = bufferTotal;
    auto* grown = static_cast<_bufferInfo*>(std::realloc(_buffers, sizeof(_bufferInfo) * (oldTotal + increment)));
    // If realloc fails, the old array is still valid and unchanged. New records are zeroed before
    // names are generated for them.
    if (!grown) return false;
    std::memset(static_cast<void*>(grown + oldTotal), 0, sizeof(_bufferInfo) * increment);
    _buffers = grown;
    bufferTotal = oldTotal + increment;
    _generateBuffers(oldTotal, oldTotal + increment - 1);
    return true;
}

bool SNSoundEngine::loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!functioning_.load() || soundId < 0 || soundId >= kBufferIdLimit) return false;
    // The table grows in whole steps of SN_BUFFERS_INCREMENT until soundId fits. With 64 records
    // and a step of 16, soundId 100 needs 48 more, giving 112.
    if (soundId >= bufferTotal) {
        int increment = SN_BUFFERS_INCREMENT;
        while (bufferTotal + increment <= soundId) increment += SN_BUFFERS_INCREMENT;
        if (!_resizeBuffers(increment)) return false;
    }
    // A null soundData, such as a failed decode in loadBuffer, marks the slot FAILED.
    if (!soundData) {
        _buffers[soundId].bufferState = SN_BUFFER_STATE_FAILED;
        return false;
    }
    // A LOADED or FAILED slot is unloaded first, which detaches it from every source and gives it
    // a fresh buffer name before alBufferData fills it.
    if (_buffers[soundId].bufferState != SN_BUFFER_STATE_EMPTY && !unloadBuffer(soundId)) return false;

    alGetError();
    alBufferData(_buffers[soundId].bufferId, format, soundData, size, freq);
    const ALenum error = alGetError();
    lastErrorCode_.store(error);
    if (error != AL_NO_ERROR) {
        _buffers[soundId].bufferState = SN_BUFFER_STATE_FAILED;
        return false;
    }
    _buffers[soundId].format = format;
    _buffers[soundId].sizeInBytes = size;
    _buffers[soundId].frequencyInHertz = freq;
    _buffers[soundId].bufferState = SN_BUFFER_STATE_LOADED;
    return true;
}

bool SNSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    const std::string path = SNUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) return false;
    ALsizei size = 0, freq = 0;
    ALenum format = 0;
    void* data = SNDecodeAudioFile(path, &size, &format, &freq);
    const bool result = loadBufferFromData(soundId, data, format, size, freq);
    // The decoded data is freed either way. When alBufferData succeeded, OpenAL had already copied
    // it.
    std::free(data);
    return result;
}

bool SNSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!functioning_.load() || soundId < 0 || soundId >= bufferTotal) return false;
    _bufferInfo& rec = _buffers[soundId];
    for (int i = 0; i < sourceTotal_.load(); ++i) {
        // Only sources whose recorded buffer matches this one are stopped and detached. A zero
        // bufferId matches no source.
        if (rec.bufferId == 0 || _sources[i].attachedBufferId != rec.bufferId) continue;
        alSourceStop(_sources[i].sourceId);
        lastErrorCode_.store(alGetError());
        alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
        const ALenum error = alGetError();
        lastErrorCode_.store(error);
        if (error == AL_NO_ERROR) _sources[i].attachedBufferId = 0;
    }
    alGetError();
    // The name is deleted and a new one generated, so the slot ends EMPTY and ready for
    // loadBufferFromData. If either step fails, the slot is FAILED.
    alDeleteBuffers(1, &rec.bufferId);
    ALenum error = alGetError();
    lastErrorCode_.store(error);
    if (error != AL_NO_ERROR) {
        rec.bufferState = SN_BUFFER_STATE_FAILED;
        return false;
    }
    rec.bufferId = 0;
    alGenBuffers(1, &rec.bufferId);
    error = alGetError();
    lastErrorCode_.store(error);
    if (error != AL_NO_ERROR) {
        rec.bufferState = SN_BUFFER_STATE_FAILED;
        return false;
    }
    rec.bufferState = SN_BUFFER_STATE_EMPTY;
    rec.format = 0;
    rec.sizeInBytes = 0;
    rec.frequencyInHertz = 0;
    return true;
}

bool SNSoundEngine::validateBufferId(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    // Only LOADED counts; EMPTY and FAILED slots are refused.
    return _buffers && soundId >= 0 && soundId < bufferTotal && _buffers[soundId].bufferState == SN_BUFFER_STATE_LOADED;
}

float SNSoundEngine::bufferDurationInSeconds(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (!validateBufferId(soundId)) return -1.0f;
    const _bufferInfo& rec = _buffers[soundId];
    float factor = 0.0f;
    // factor is one over the bytes per sample frame: mono8 has 1, mono16 and stereo8 have 2,
    // stereo16 has 4. So 176400 bytes of STEREO16 at 44100 Hz gives 0.25 * 176400 / 44100 = 1
    // second. An unknown format gives 0, and an invalid id gives -1.
    switch (rec.format) {
        case AL_FORMAT_MONO8: factor = 1.0f; break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8: factor = 0.5f; break;
        case AL_FORMAT_STEREO16: factor = 0.25f; break;
        default: factor = 0.0f; break;
    }
    if (rec.frequencyInHertz <= 0) return 0.0f;
    return factor * (static_cast<float>(rec.sizeInBytes) / static_cast<float>(rec.frequencyInHertz));
}

ALsizei SNSoundEngine::bufferSizeInBytes(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].sizeInBytes : -1;
}

ALsizei SNSoundEngine::bufferFrequencyInHertz(int soundId) const {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].frequencyInHertz : -1;
}

void SNSoundEngine::loadBuffersAsynchronously(OWArray* loadRequests) {
    // selfLock_ serializes starting loads, not the loads themselves, and progress resets to 0 for
    // each new loader. The detached thread runs the loader inside its own autorelease pool and
    // releases it when main returns.
    std::lock_guard<std::mutex> lock(selfLock_);
    setAsynchLoadProgress(0.0f);
    auto* loader = new SNAsynchBufferLoader();
    if (!loader->init(loadRequests, this)) {
        loader->release();
        return;
    }
    std::thread([loader] {
        OWAutoreleasePool pool;
        loader->main();
        loader->release();
    }).detach();
}

// ---------------------------------------------------------------------------
// Master gain, mute and enable

float SNSoundEngine::masterGain() {
    // While muted, the listener gain is 0, so the saved gain is reported instead.
    if (mute_ || !hasContext()) return _preMuteGain;
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void SNSoundEngine::setMasterGain(float newGainValue) {
    if (mute_ || !hasContext()) {
        _preMuteGain = newGainValue;
        return;
    }
    alListenerf(AL_GAIN, newGainValue);
}

// For example, with gain 0.8, muting sets the listener to 0 while masterGain still reports 0.8. A
// setMasterGain(0.5) while muted is only stored, and unmuting then sets the listener to 0.5.
void SNSoundEngine::setMute(bool newMuteValue) {
    if (newMuteValue == mute_) return;
    if (newMuteValue) {
        _preMuteGain = masterGain();
        mute_ = true;
        if (hasContext()) alListenerf(AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        setMasterGain(_preMuteGain);
    }
}

// playSound refuses while disabled. Disabling also stops every source, while enabling starts
// nothing.
void SNSoundEngine::setEnabled(bool enabledValue) {
    if (enabledValue == enabled_) return;
    enabled_ = enabledValue;
    if (!enabled_) stopAllSounds();
}
