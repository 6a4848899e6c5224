/*
 * Decides whether a unit's tunnel may reach an IPv4 address and port, and loads the operator's
 * list that widens that choice. A destination outside kGuarded and not among the host's own
 * addresses passes; any other needs an entry covering it with the same port. The list is read line
 * by line, each line stripped of comment and blanks and parsed strictly. The first bad line stops
 * the load, and the error names its number.
 */
#include "server/core/tunnel_allow.h"

#include <algorithm>

#include "common/config_file.h"
#include "common/text_format.h"
#include "server/core/file_ops.h"

TunnelAllowList gTunnelAllow;

namespace {

struct GuardedRange {
    uint32_t network;
    int prefix;
};

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Never a public host. The other special-purpose blocks (documentation and
// benchmark networks, 192.0.0/24) are treated as public: they lead nowhere
// unless the host's own network routes them, and no site is set up that way
// by default.
constexpr GuardedRange kGuarded[] = {
    {Ipv4(0, 0, 0, 0), 8},       // "this network"; 0.0.0.0 reaches this host
    {Ipv4(10, 0, 0, 0), 8},      // private
    {Ipv4(100, 64, 0, 0), 10},   // carrier-grade NAT
    {Ipv4(127, 0, 0, 0), 8},     // loopback: the server's own database and console
    {Ipv4(169, 254, 0, 0), 16},  // link-local, cloud metadata services
    {Ipv4(172, 16, 0, 0), 12},   // private
    {Ipv4(192, 168, 0, 0), 16},  // private
    {Ipv4(224, 0, 0, 0), 4},     // multicast
    {Ipv4(240, 0, 0, 0), 4},     // reserved, and 255.255.255.255 broadcast
};

uint32_t PrefixMask(int prefix) {
    // Prefix 0 is special-cased because shifting a 32-bit value by 32 is undefined; /12 gives
    // 0xFFF00000.
    return prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
}

bool InRange(uint32_t address, uint32_t network, int prefix) {
    // `network` must have no bits beyond the prefix, as kGuarded and parsed entries do; otherwise
    // nothing matches.
    return (address & PrefixMask(prefix)) == network;
}

bool IsDigit(const std::string& text, size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Reads 1 to `maxDigits` decimal digits at `at` into `value`, moving `at`
// past them. A sign, a blank, an empty run or a leading zero ("010", which
// some address parsers take as octal 8) is refused.
bool ReadNumber(const std::string& text, size_t& at, size_t maxDigits, uint32_t& value) {
    size_t start = at;
    value = 0;
    // Stops after maxDigits, and the check below then refuses a longer run: "1234" with 3 reads
    // 123, sees a digit left and fails.
    while (IsDigit(text, at) && at - start < maxDigits) {
        value = value * 10 + static_cast<uint32_t>(text[at] - '0');
        ++at;
    }
    // A lone "0" is allowed; only runs longer than one digit that start with 0 are refused.
    bool leadingZero = at - start > 1 && text[start] == '0';
    return at > start && !leadingZero && !IsDigit(text, at);
}

bool Expect(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The line without its comment and surrounding blanks.
std::string EntryTextOf(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

uint32_t TunnelAddressFromBytes(const uint8_t (&bytes)[4]) {
    return Ipv4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool TunnelAddressGuarded(uint32_t address) {
    for (const GuardedRange& range : kGuarded) {
        if (InRange(address, range.network, range.prefix)) return true;
    }
    return false;
}

bool TunnelDestinationAllowed(const TunnelAllowList& list, uint32_t address, uint16_t port) {
    // The host's own addresses are looked up first, so even a public one of them needs an entry,
    // as loopback does.
    bool own = std::find(list.hostAddresses.begin(), list.hostAddresses.end(), address) !=
               list.hostAddresses.end();
    if (!own && !TunnelAddressGuarded(address)) return true;
    for (const TunnelAllowEntry& entry : list.entries) {
        if (entry.port == port && InRange(address, entry.address, entry.prefix)) return true;
    }
    return false;
}

bool ParseTunnelAllowEntry(const std::string& text, TunnelAllowEntry& entry) {
    size_t at = 0;
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        uint32_t value = 0;
        if (octet > 0 && !Expect(text, at, '.')) return false;
        if (!ReadNumber(text, at, 3, value) || value > 255) return false;
        // Octets shift in from the right: after 10, 20, 0, 0 the address is 0x0A140000.
        address = (address << 8) | value;
    }
    uint32_t prefix = 32;
    if (at < text.size() && text[at] == '/') {
        ++at;
        if (!ReadNumber(text, at, 2, prefix) || prefix > 32) return false;
    }
    uint32_t port = 0;
    if (!Expect(text, at, ':') || !ReadNumber(text, at, 5, port)) return false;
    // Port 0 is refused. Any text after the port, such as a trailing blank, makes the entry
    // malformed.
    if (port < 1 || port > 65535 || at != text.size()) return false;
    if ((address & ~PrefixMask(static_cast<int>(prefix))) != 0) return false;
    entry.address = address;
    entry.prefix = static_cast<int>(prefix);
    entry.port = static_cast<uint16_t>(port);
    return true;
}

bool ParseTunnelAllowList(const std::string& text, TunnelAllowList& list, std::string& error) {
    // Entries are cleared first, so a reused list never keeps old ones; hostAddresses is left as
    // it was.
    list.entries.clear();
    ConfigLineCursor cursor(text);
    std::string line;
    for (int number = 1; cursor.Next(line); ++number) {
        // The length is checked on the raw line, comment included, before it is stripped.
        if (line.size() > kConfigLineMax) {
            error = StringPrintf("line %d: longer than %zu characters", number, kConfigLineMax);
            return false;
        }
        std::string entryText = EntryTextOf(line);
        if (entryText.empty()) continue;
        TunnelAllowEntry entry;
        if (!ParseTunnelAllowEntry(entryText, entry)) {
            error = StringPrintf("line %d: '%s' is not address[/prefix]:port", number,
                                 entryText.c_str());
            return false;
        }
        list.entries.push_back(entry);
    }
    return true;
}

std::string TunnelAllowEntryText(const TunnelAllowEntry& entry) {
    uint32_t a = entry.address;
    std::string text =
        StringPrintf("%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    // /32 is left out, so parsing the text gives back the same entry.
    if (entry.prefix != 32) text += StringPrintf("/%d", entry.prefix);
    return text + StringPrintf(":%u", static_cast<unsigned>(entry.port));
}

std::string TunnelAllowListPath(const std::string& configPath) {
    size_t slash = configPath.rfind('/');
    // "/etc/x/srv.conf" gives "/etc/x/VimkoSrv.tunnels"; "srv.conf", with no folder, gives the
    // bare file name.
    if (slash == std::string::npos) return kTunnelAllowFileName;
    return configPath.substr(0, slash + 1) + kTunnelAllowFileName;
}

bool LoadTunnelAllowList(const std::string& path, TunnelAllowList& list, std::string& error) {
    list.entries.clear();
    // A missing file is not an error: the list stays empty, and only public addresses other than
    // the host's own pass.
    if (!FilePresent(path)) return true;
    std::string text;
    if (!ReadConfigFile(path, text)) {
        error = "cannot be read";
        return false;
    }
    return ParseTunnelAllowList(text, list, error);
}
