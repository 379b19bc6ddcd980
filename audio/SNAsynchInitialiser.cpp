/*
 * Runs SNAudioManager::sharedManager() on a fresh thread for each start() call, keeping every
 * started thread in one global list so waitUntilAllFinished can take and join them.
 */
#include "SNAsynchInitialiser.h"

#include <mutex>
#include <thread>
#include <vector>

#include "SNAudioManager.h"

namespace {

std::mutex gThreadsMutex;
std::vector<std::thread>& threads() {
    static auto* t = new std::vector<std::thread>();  // never destroyed: joined by waitUntilAllFinished
    return *t;
}

}  // namespace

void SNAsynchInitialiser::main() {
    OWAutoreleasePool pool;
    SNAudioManager::sharedManager();
}

void SNAsynchInitialiser::start() {
    // The extra reference keeps the object alive for its thread even after the caller releases it,
    // as initAsynchronously does right after start().
    retain();  // released when the operation has run
    std::lock_guard<std::mutex> lk(gThreadsMutex);
    threads().emplace_back([this] {
        main();
        release();
    });
}

void SNAsynchInitialiser::waitUntilAllFinished() {
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> lk(gThreadsMutex);
        // Swapping under the lock lets the joins run unlocked, so start() on another thread is not
        // blocked meanwhile; threads started after the swap are not waited for.
        running.swap(threads());
    }
    for (auto& t : running) {
        // A thread cannot join itself, and destroying a joinable std::thread terminates the
        // program, so the caller's own thread is detached.
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();
        } else if (t.joinable()) {
            t.join();
        }
    }
}
