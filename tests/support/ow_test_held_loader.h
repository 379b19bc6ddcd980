// A texture cache whose loader thread stops right after it has handed a
// background load's answer to the main thread, until the test lets it go:
// the window in which the main thread runs the callback and may drop what
// it was handed while the loader has not finished its job. Each side notes
// what it did in one shared order, so a test asserts that the steps it
// means happened in the order it means.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "OWObject.h"

namespace owtest {

template <class Cache>
class HeldLoaderCache : public Cache {
public:
    HeldLoaderCache() {
        this->setLoaderHandOverHook([this] { handedOver(); });
    }
    // A test that stops early still lets the loader finish before the
    // members its hook waits on go.
    ~HeldLoaderCache() override {
        letGo();
        this->waitForIdleLoader();
    }
    // Waits (bounded, against a test that would otherwise hang) until the
    // loader has handed over and stopped; false if it never did.
    bool waitForHandOver() {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [this] { return handedOver_; });
    }
    // Lets the stopped loader go on.
    void letGo() {
        std::lock_guard<std::mutex> lock(lock_);
        letGo_ = true;
        changed_.notify_all();
    }
    // Notes a step of the main thread's.
    void note(const std::string& step) {
        std::lock_guard<std::mutex> lock(lock_);
        order_.push_back(step);
    }
    std::vector<std::string> order() {
        std::lock_guard<std::mutex> lock(lock_);
        return order_;
    }
    // Notes that the main thread has dropped what it was handed, lets the
    // loader go on and waits until it has ended its job; answers the steps
    // of both threads in the order they came.
    std::vector<std::string> droppedLetGo() {
        note("dropped");
        letGo();
        this->waitForIdleLoader();
        return order();
    }

private:
    void handedOver() {
        std::unique_lock<std::mutex> lock(lock_);
        order_.push_back("handed over");
        handedOver_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return letGo_; });
        order_.push_back("loader goes on");
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool handedOver_ = false, letGo_ = false;
    std::vector<std::string> order_;
};

}  // namespace owtest
