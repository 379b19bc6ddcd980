/*
 * Maps file paths to sound-engine buffer ids, loading a file on its first request and reusing ids
 * freed by releases before taking new ones.
 */
#include "SNBufferManager.h"

#include "SNSoundEngine.h"

bool SNBufferManager::initWithEngine(SNSoundEngine* theSoundEngine) {
    soundEngine = theSoundEngine;
    loadedBuffers.clear();
    loadedBuffers.reserve(64);
    freedBuffers.clear();
    nextBufferId = 0;
    return true;
}

int SNBufferManager::bufferForFile(const std::string& filePath, bool create) {
    // A path already loaded returns its id without touching the engine, even with create false.
    if (auto it = loadedBuffers.find(filePath); it != loadedBuffers.end()) return it->second;
    if (!create || !soundEngine) return -1;

    int soundId;
    // Freed ids are reused last in, first out: releasing 2 then 5 makes the next new load take 5.
    if (!freedBuffers.empty()) {
        soundId = freedBuffers.back();
        freedBuffers.pop_back();
    } else {
        soundId = nextBufferId++;
    }
    if (soundEngine->loadBuffer(soundId, filePath)) {
        loadedBuffers.emplace(filePath, soundId);
        return soundId;
    }
    // A failed load puts its id back on the free list, so the id is not lost, and answers -1.
    freedBuffers.push_back(soundId);
    return -1;
}

void SNBufferManager::releaseBufferForFile(const std::string& filePath) {
    // The lookup with create false never loads, so an unknown path is ignored.
    const int soundId = bufferForFile(filePath, false);
    if (soundId == -1) return;
    if (soundEngine) soundEngine->unloadBuffer(soundId);
    loadedBuffers.erase(filePath);
    freedBuffers.push_back(soundId);
}
