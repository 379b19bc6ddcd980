// The reminders file: any bytes load or are refused, and delivering the
// loaded reminders at any time ends.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UILocalNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double now = 1765000000;
    if (size >= sizeof now) {
        std::memcpy(&now, data, sizeof now);
        data += sizeof now;
        size -= sizeof now;
        if (!(now > -1e12 && now < 1e12)) now = 1765000000;
    }
    OWLocalNotifications* n = new OWLocalNotifications;
    if (n->loadFromBytes(data, size)) {
        n->deliverDueNotifications(now);
        if (n->applicationIconBadgeNumber() < 0) __builtin_trap();
        for (auto& r : n->scheduledLocalNotifications())
            if (r->fireDate() <= now) __builtin_trap();
    }
    n->release();
    return 0;
}
