// Network reachability: whether this machine has a network interface other
// than loopback that is up and running with an address.
//
// The flags carry the platform's values. The setting DG_REACHABILITY forces
// the answer: "reachable", "unreachable", or "unknown" (the flags cannot be
// read); tests use it.
#pragma once

#include <cstdint>

enum : uint32_t {
    kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
    kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
};

namespace OWReachability {

// The flags for the zero address (the "any network" question); false when
// they cannot be read.
bool getFlags(uint32_t& flags);
// Reachable without a connection that has to be made first.
bool isReachable();

}  // namespace OWReachability
