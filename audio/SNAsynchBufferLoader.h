// Loading a list of sound files into sound-engine buffers on a worker thread.
// The engine's asynchLoadProgress() goes 0, 1/n, 2/n, ... and ends at 1.0;
// then "kSNN_AsynchLoadComplete" (no object) is posted on the worker thread.
// A failed load counts toward the progress like a successful one; its buffer
// id is left failed.
#pragma once

#include <string>

#include "OWObject.h"

class OWArray;
class SNSoundEngine;

// One file to load into one buffer id.
class SNBufferLoadRequest : public OWObject {
public:
    static SNBufferLoadRequest* requestWithId(int soundId, const std::string& filePath);
    SNBufferLoadRequest() = default;
    std::string className() const override { return "SNBufferLoadRequest"; }

    bool init(int theSoundId, const std::string& path);
    virtual const std::string& filePath() const { return filePath_; }
    virtual int soundId() const { return soundId_; }

private:
    std::string filePath_;  // set once, before the request is shared
    int soundId_ = 0;
};

class SNAsynchBufferLoader : public OWObject {
public:
    SNAsynchBufferLoader() = default;
    std::string className() const override { return "SNAsynchBufferLoader"; }

    // Retains the engine and keeps its own copy of the list of requests
    // (elements that are not SNBufferLoadRequest are skipped, but counted).
    bool init(OWArray* loadRequests, SNSoundEngine* theSoundEngine);
    // The loading itself, on the calling thread (the engine runs it on a
    // worker thread of its own).
    void main();

private:
    OWRef<OWArray> _loadRequests;
    OWRef<SNSoundEngine> _soundEngine;
};
