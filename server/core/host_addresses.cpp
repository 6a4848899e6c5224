/*
 * Lists the IPv4 addresses of this host's interfaces in host byte order.
 */
#include "server/core/host_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

std::vector<uint32_t> HostIpv4Addresses() {
    std::vector<uint32_t> addresses;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return addresses;
    for (const ifaddrs* a = all; a != nullptr; a = a->ifa_next) {
        // Skips interfaces without an address and those not IPv4.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        addresses.push_back(ntohl(in->sin_addr.s_addr));
    }
    freeifaddrs(all);
    return addresses;
}
