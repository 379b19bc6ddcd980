// The background build of the audio manager: an operation that, on its own
// thread, asks for the shared manager (and so builds it, unless another
// thread got there first).
#pragma once

#include "OWObject.h"

class SNAsynchInitialiser : public OWObject {
public:
    SNAsynchInitialiser() = default;
    std::string className() const override { return "SNAsynchInitialiser"; }

    // The operation's work, on the calling thread.
    void main();
    // Runs main() on a new thread of its own; the operation keeps itself
    // alive until it has run.
    void start();
    // Waits until every started operation has finished (the manager's end
    // calls it so that no build is left running).
    static void waitUntilAllFinished();
};
