// The alerts up once a link that did not open has been told: the main
// thread's tasks run until `count` alerts are up (or for long enough that
// none is coming), then the tasks left, so a second telling would be up too.
// Header only; links the engine's extensions.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "OWRunLoop.h"
#include "UIAlertView.h"

namespace owtest {

// Runs the main thread's passes until `done` answers true, however long a
// busy machine takes its openers (the two-minute bound only ends a hung run).
inline bool runMainUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done() && std::chrono::steady_clock::now() < until) OWRunLoop::mainRunLoop()->runOnce(0.01);
    return done();
}

inline std::vector<UIAlertView*> alertsOnceTold(std::size_t count = 1) {
    runMainUntil([count] { return UIAlertView::visibleAlerts().size() >= count; });
    while (OWRunLoop::mainRunLoop()->pendingTaskCount() > 0) OWRunLoop::mainRunLoop()->runOnce(0);
    return UIAlertView::visibleAlerts();
}

}  // namespace owtest
