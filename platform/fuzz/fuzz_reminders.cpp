// The reminders file: any bytes load or are refused, and delivering the
// loaded reminders at any time ends.
// The first eight bytes are the time of delivery. Seeds (DG_FUZZ_SEED_DIR):
// stores of reminders of every repeat, some due, as the store writes them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OWPropertyList.h"

#include "UILocalNotification.h"
#include "ow_fuzz_seeds.h"

// Only writes seeds when a seed directory is set. Each seed is the eight raw bytes of now followed
// by a serialized store with BadgeNumber and a Scheduled array of 0, 1, 3 or 7 reminders, written
// once as a text list and once as a binary list, eight files in all.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!owFuzzSeedDir()) return 0;
    const double now = 1765000000;
    // Seven entries, one for each reminder of the largest store, so repeats[i] stays in range
    // while count is at most 7.
    const NSCalendarUnit repeats[] = {NSCalendarUnitNone, NSDayCalendarUnit, NSWeekCalendarUnit, NSMonthCalendarUnit,
                                      NSYearCalendarUnit, NSHourCalendarUnit, NSMinuteCalendarUnit};
    for (int count : {0, 1, 3, 7}) {
        OWPlistValue root = OWPlistValue::dict();
        root.set("BadgeNumber", OWPlistValue::integer(count));
        OWPlistValue list = OWPlistValue::array();
        for (int i = 0; i < count; ++i) {
            UILocalNotification* n = new UILocalNotification;
            // With i == 1 the fire date equals now exactly, which the check after delivery also
            // counts as due.
            n->setFireDate(now + (i - 1) * 3600.0);  // the first one is due
            n->setTimeZone(i % 2 ? "Europe/Paris" : "");
            n->setRepeatInterval(repeats[i]);
            n->setAlertBody("Come back and play!");
            n->setAlertAction(i % 2 ? "Play" : "");
            n->setSoundName(i % 3 ? "Click.wav" : "");
            n->setApplicationIconBadgeNumber(i);
            list.append(n->toPropertyList());
            n->release();
        }
        root.set("Scheduled", list);
        for (bool binary : {false, true}) {
            std::vector<uint8_t> bytes(sizeof now);
            // Copied in host byte order, the same way LLVMFuzzerTestOneInput reads it back.
            std::memcpy(bytes.data(), &now, sizeof now);
            const std::vector<uint8_t> body = OWPlistSerialize(root, binary);
            bytes.insert(bytes.end(), body.begin(), body.end());
            owFuzzWriteSeed("reminders-" + std::to_string(count) + (binary ? ".bplist" : ".plist"), bytes);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double now = 1765000000;
    // Inputs shorter than eight bytes keep the default time and are loaded whole as the store.
    if (size >= sizeof now) {
        std::memcpy(&now, data, sizeof now);
        data += sizeof now;
        size -= sizeof now;
        // NaN fails both comparisons, so it falls back just like infinities and magnitudes of 1e12
        // or more.
        if (!(now > -1e12 && now < 1e12)) now = 1765000000;
    }
    OWLocalNotifications* n = new OWLocalNotifications;
    if (n->loadFromBytes(data, size)) {
        n->deliverDueNotifications(now);
        // After delivery the badge may not be negative and no reminder left scheduled may fire at
        // or before now; a breach traps so the fuzzer reports it.
        if (n->applicationIconBadgeNumber() < 0) __builtin_trap();
        for (auto& r : n->scheduledLocalNotifications())
            if (r->fireDate() <= now) __builtin_trap();
    }
    n->release();
    return 0;
}
