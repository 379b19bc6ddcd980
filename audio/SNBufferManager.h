// Gives each sound file name a buffer id of the sound engine and reuses the
// ids of released files, last released first, so that ids stay dense.
// Names are keys exactly as passed: two spellings of one file are two entries.
// Used from one thread at a time.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "OWObject.h"

class SNSoundEngine;

class SNBufferManager : public OWObject {
public:
    SNBufferManager() = default;
    std::string className() const override { return "SNBufferManager"; }

    // The engine is not retained.
    bool initWithEngine(SNSoundEngine* theSoundEngine);
    // The id of an already loaded name; else, when `create`, loads the file
    // into a fresh or reused id. Answers -1 when the name is unknown and
    // `create` is false, or when the load fails (the id is kept for reuse).
    int bufferForFile(const std::string& filePath, bool create);
    // Unloads the file's buffer and keeps its id for reuse; nothing for an unknown name.
    void releaseBufferForFile(const std::string& filePath);

    std::unordered_map<std::string, int> loadedBuffers;
    std::vector<int> freedBuffers;
    SNSoundEngine* soundEngine = nullptr;
    int nextBufferId = 0;
};
