#pragma once
// Which far ends a unit's tunnel may reach. A unit asks the server to open a
// TCP connection to any IPv4 address and port it names, and the device port
// faces the internet: without a rule, anybody who sends an identification
// could reach the server's own database and console, or any host of the
// operator's internal network, through it. So destinations in the ranges
// that are never a public host (this host, private and carrier networks,
// link-local, multicast, reserved and broadcast) are refused unless the
// operator names them; every other (public) destination stays open.
//
// The operator's list is an optional text file beside the server's
// configuration, VimkoSrv.tunnels, one entry a line:
//
//   # comment (from '#' to the end of the line)
//   10.20.0.0/16:502      a network and one port
//   192.168.1.7:8080      one address (the same as /32) and one port
//
// Blank and comment-only lines are skipped; blanks and tabs around an entry
// are allowed, none inside it. An octet is 0-255, a prefix 0-32, a port
// 1-65535, each in decimal. An address with bits set beyond its prefix
// (10.1.2.3/8) is refused rather than masked: the operator meant either the
// one host or the network, and the server cannot tell which. The file is
// read once at start-up; a malformed line stops the server, so a mistyped
// entry is seen at once instead of as a unit's tunnel failing weeks later.
//
// Addresses here are host-order 32-bit numbers: a.b.c.d is
// a << 24 | b << 16 | c << 8 | d.
//
// Thread contract: gTunnelAllow is written by LoadTunnelAllowList at
// start-up, before any thread exists, and only read afterwards (by the
// units' connection threads), without a lock.

#include <cstdint>
#include <string>
#include <vector>

struct TunnelAllowEntry {
    uint32_t address = 0;  // network address, no bits beyond the prefix
    int prefix = 32;       // 0-32 leading bits that must match
    uint16_t port = 0;     // 1-65535
};

struct TunnelAllowList {
    std::vector<TunnelAllowEntry> entries;
    // This host's own IPv4 addresses, its public ones included: guarded as
    // loopback is, so a tunnel cannot reach the server's database or
    // console through the address the units know it by.
    std::vector<uint32_t> hostAddresses;
};

// The server's one list; empty (only public destinations) until loaded.
extern TunnelAllowList gTunnelAllow;

inline constexpr const char* kTunnelAllowFileName = "VimkoSrv.tunnels";

// a.b.c.d from the four bytes of a tunnel request, in that order.
uint32_t TunnelAddressFromBytes(const uint8_t (&bytes)[4]);

// True for an address in a range that is refused without an entry: 0/8,
// 10/8, 100.64/10, 127/8, 169.254/16, 172.16/12, 192.168/16, 224/4 and
// 240/4 (the last holds the broadcast address 255.255.255.255).
bool TunnelAddressGuarded(uint32_t address);

// Whether a tunnel to address:port may be opened: a public address other
// than this host's always, a guarded one (or one of `list.hostAddresses`)
// only when an entry of `list` covers the address and names the port.
bool TunnelDestinationAllowed(const TunnelAllowList& list, uint32_t address, uint16_t port);

// One entry's text without blanks or comment ("10.20.0.0/16:502"); false
// when it is not a well-formed entry.
bool ParseTunnelAllowEntry(const std::string& text, TunnelAllowEntry& entry);

// The whole file. On a malformed line: false, `list` unspecified and
// `error` naming the line ("line 3: 10.1.2.3/8:80: ..."); otherwise true.
bool ParseTunnelAllowList(const std::string& text, TunnelAllowList& list, std::string& error);

// An entry as the operator writes it, /32 left out: "10.20.0.0/16:502".
std::string TunnelAllowEntryText(const TunnelAllowEntry& entry);

// The list's path beside the configuration file `configPath` (the folder of
// that path, the working directory when it names none).
std::string TunnelAllowListPath(const std::string& configPath);

// Reads the file at `path` into `list`. A missing file is an empty list
// (true). A file that exists but cannot be read, or holds a malformed
// line, is false with `error` saying why.
bool LoadTunnelAllowList(const std::string& path, TunnelAllowList& list, std::string& error);
