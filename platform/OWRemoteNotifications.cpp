/*
 * Keeps process-wide remote-notification state in one function-local static: the enabled types and
 * how many registrations were requested. Registration keeps only the badge, sound and alert bits
 * and counts the call. The setter stores its bits unmasked, and reset returns both values to their
 * defaults.
 */
#include "OWRemoteNotifications.h"

namespace {

struct State {
    int32_t enabled = UIRemoteNotificationTypeNone;
    int registrations = 0;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

namespace OWRemoteNotifications {

void registerForRemoteNotificationTypes(int32_t types) {
    state().enabled = types & (UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
                               UIRemoteNotificationTypeAlert);
    ++state().registrations;
}

int32_t enabledRemoteNotificationTypes() { return state().enabled; }

void setEnabledRemoteNotificationTypes(int32_t types) { state().enabled = types; }

int registrationCount() { return state().registrations; }

void reset() { state() = State{}; }

std::string dataDescription(const std::vector<uint8_t>& bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Bytes are grouped four to a word, so {1,2,3,4,5} gives "<01020304 05>".
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    out.push_back('>');
    return out;
}

}  // namespace OWRemoteNotifications
