// The alerts up once a link that did not open has been told: the main
// thread's tasks run until `count` alerts are up (or for long enough that
// none is coming), then the tasks left, so a second telling would be up too.
// Header only; links the engine's extensions.
#pragma once

#include <cstddef>
#include <vector>

#include "OWRunLoop.h"
#include "UIAlertView.h"

namespace owtest {

inline std::vector<UIAlertView*> alertsOnceTold(std::size_t count = 1) {
    for (int pass = 0; pass < 3000 && UIAlertView::visibleAlerts().size() < count; ++pass)
        OWRunLoop::mainRunLoop()->runOnce(0.01);
    while (OWRunLoop::mainRunLoop()->pendingTaskCount() > 0) OWRunLoop::mainRunLoop()->runOnce(0);
    return UIAlertView::visibleAlerts();
}

}  // namespace owtest
