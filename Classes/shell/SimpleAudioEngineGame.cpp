/*
 * Gates the engine's effect play and music resume on the delegate's sound and music switches, and
 * passes every effect request to a swappable observer first. playEffectEx copies the observer
 * under its own lock, calls it outside that lock, then checks the switch and plays under
 * effectPlayLock.
 */
#include "SimpleAudioEngineGame.h"

#include "DGDapplegroveAppDelegate.h"
#include "SNConfig.h"
#include "SimpleAudioEngine.h"

namespace SimpleAudioEngineGame {

// A function-local static, so the mutex exists on first call whatever the order of static
// initialisation.
std::mutex& effectPlayLock() {
    static std::mutex m;
    return m;
}

bool isGameSoundOn() {
    DGDapplegroveAppDelegate* d = DGDapplegroveAppDelegate::get();
    return d && d->isGameSoundOn();
}

bool isGameMusicOn() {
    DGDapplegroveAppDelegate* d = DGDapplegroveAppDelegate::get();
    return d && d->isGameMusicOn();
}

namespace {
std::mutex observerLock;
EffectObserver observer;
}  // namespace

void setEffectObserver(EffectObserver o) {
    std::lock_guard<std::mutex> lk(observerLock);
    observer = std::move(o);
}

ALuint playEffectEx(SimpleAudioEngine* engine, const std::string& filePath, float pitch, float pan, float gain) {
    EffectObserver seen;
    {
        std::lock_guard<std::mutex> lk(observerLock);
        // Copied under the lock and called after it is released, so an observer that calls
        // setEffectObserver does not deadlock on this non-recursive mutex.
        seen = observer;
    }
    if (seen) seen(filePath, pitch, pan, gain);
    // The switch is checked before the engine, so with sound off even a null engine gets the
    // sentinel rather than 0.
    if (!isGameSoundOn()) return SN_SOUND_ENGINE_MUTE_SENTINEL;
    if (!engine) return 0;
    std::lock_guard<std::mutex> lk(effectPlayLock());
    return engine->playEffect(filePath, pitch, pan, gain);
}

void resumeBackgroundMusicEx(SimpleAudioEngine* engine) {
    if (engine && isGameMusicOn()) engine->resumeBackgroundMusic();
}

void setPitchEx(SimpleAudioEngine* engine, float pitch, ALuint sourceName) {
    (void)engine;
    alSourcef(sourceName, AL_PITCH, pitch);
}

}  // namespace SimpleAudioEngineGame
