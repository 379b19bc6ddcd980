/*
 * Answers reachability from the interface list. A non-empty reachability setting decides first;
 * otherwise any interface that is up, running, not loopback and has an IPv4 or IPv6 address sets
 * the reachable flag. isReachable reads the flags through getFlags and treats unreadable flags as
 * unreachable.
 */
#include "OWReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <string>

#include "OWSettings.h"

namespace OWReachability {

bool getFlags(uint32_t& flags) {
    flags = 0;
    // A non-empty setting replaces the interface scan; "unreachable" succeeds with the flags left
    // zero.
    if (auto forced = OWSettings::find(kOWSettingReachability); forced && !forced->empty()) {
        if (*forced == "reachable") {
            flags = kSCNetworkReachabilityFlagsReachable;
            return true;
        }
        if (*forced == "unreachable") return true;
        return false;  // "unknown" (and any other word): the flags cannot be read
    }
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        // Entries of other address families are skipped.
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned f = i->ifa_flags;
        if ((f & IFF_UP) && (f & IFF_RUNNING) && !(f & IFF_LOOPBACK)) {
            flags = kSCNetworkReachabilityFlagsReachable;
            break;
        }
    }
    ::freeifaddrs(list);
    // Finding no such interface still succeeds, with the flags zero.
    return true;
}

bool isReachable() {
    uint32_t flags = 0;
    if (!getFlags(flags)) return false;
    return (flags & kSCNetworkReachabilityFlagsReachable) && !(flags & kSCNetworkReachabilityFlagsConnectionRequired);
}

}  // namespace OWReachability
