#pragma once
// This host's own IPv4 addresses, for the tunnel rule that keeps units away
// from the server itself.

#include <cstdint>
#include <vector>

// The addresses of this host's interfaces as they are now, host order
// (a.b.c.d is a << 24 | ... | d); none when they cannot be listed.
std::vector<uint32_t> HostIpv4Addresses();
