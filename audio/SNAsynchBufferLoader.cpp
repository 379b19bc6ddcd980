/*
 * Walks a private copy of a list of load requests on the calling thread, asking the sound engine
 * to load each request's file into its buffer id and raising the engine's progress value after
 * each element. Progress is set to 0 first and forced to 1.0 at the end, then the completion
 * notification is posted; requestWithId and init only fill in the two fields that loop reads.
 */
#include "SNAsynchBufferLoader.h"

#include "OWArray.h"
#include "OWNotificationCenter.h"
#include "SNConfig.h"
#include "SNSoundEngine.h"

SNBufferLoadRequest* SNBufferLoadRequest::requestWithId(int soundId, const std::string& filePath) {
    return owMake(new SNBufferLoadRequest(), [&](SNBufferLoadRequest* r) { return r->init(soundId, filePath); });
}

bool SNBufferLoadRequest::init(int theSoundId, const std::string& path) {
    soundId_ = theSoundId;
    filePath_ = path;
    return true;
}

bool SNAsynchBufferLoader::init(OWArray* loadRequests, SNSoundEngine* theSoundEngine) {
    // The array is copied, so later changes to the caller's list do not alter the walk; a null
    // list leaves _loadRequests empty and main() loads nothing.
    _loadRequests = loadRequests ? OWRef<OWArray>::adopt(loadRequests->copy()) : nullptr;
    _soundEngine = theSoundEngine;
    return true;
}

void SNAsynchBufferLoader::main() {
    OWAutoreleasePool pool;
    // Without an engine nothing is set and no notification is posted.
    if (!_soundEngine) return;
    _soundEngine->setAsynchLoadProgress(0.0f);
    const uint32_t n = _loadRequests ? _loadRequests->count() : 0;
    if (n > 0) {
        // Each element adds 1/n: with n = 4 progress goes 0.25, 0.5, 0.75, 1.0, but float sums can
        // fall short, so the final set to 1.0 fixes the end value.
        const float step = 1.0f / static_cast<float>(n);
        for (OWObject* o : *_loadRequests) {
            if (auto* request = dynamic_cast<SNBufferLoadRequest*>(o)) {
                _soundEngine->loadBuffer(request->soundId(), request->filePath());
            }
            // Runs for every element, including ones that are not requests and ones whose load
            // failed, so the steps add up to n.
            _soundEngine->setAsynchLoadProgress(_soundEngine->asynchLoadProgress() + step);
        }
    }
    _soundEngine->setAsynchLoadProgress(1.0f);
    OWNotificationCenter::defaultCenter()->postNotificationName(kSNN_AsynchLoadComplete);
}
