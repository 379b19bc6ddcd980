// Remote (push) notifications: a stand-in. No push service exists on this
// platform, so a registration is recorded and goes nowhere: no device token
// ever arrives and the delegate hears of neither success nor failure.
// Nothing is received either. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum UIRemoteNotificationType : int32_t {
    UIRemoteNotificationTypeNone = 0,
    UIRemoteNotificationTypeBadge = 1 << 0,
    UIRemoteNotificationTypeSound = 1 << 1,
    UIRemoteNotificationTypeAlert = 1 << 2,
};

namespace OWRemoteNotifications {

// Records the request (the types asked for, and one more registration).
void registerForRemoteNotificationTypes(int32_t types);
// The types the player allows: those last asked for (none before).
int32_t enabledRemoteNotificationTypes();
// For tests: what the player allows.
void setEnabledRemoteNotificationTypes(int32_t types);
// Registrations asked for since the last reset.
int registrationCount();
// Forgets everything (tests start fresh).
void reset();

// The text form the platform gives bytes such as a device token: "<" and
// ">" around groups of four bytes in lower-case hex, separated by spaces.
std::string dataDescription(const std::vector<uint8_t>& bytes);

}  // namespace OWRemoteNotifications
