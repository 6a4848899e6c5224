#pragma once
// Guarding the console's login against guessing: failed logins are counted
// per client address, and five within a minute refuse that address's logins
// for the next minute. Pure: the caller passes the time and serialises the
// calls (the console listener and the sessions share one guard under a lock).
//
// The guard remembers at most kLoginGuardAddresses addresses, forgetting the
// one heard from longest ago first, so a scan from many addresses cannot
// grow it without bound (a forgotten address merely starts counting again).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr int kLoginFailuresAllowed = 5;     // within kLoginFailureWindow
inline constexpr int64_t kLoginFailureWindow = 60;  // seconds
inline constexpr int64_t kLoginRefusalSeconds = 60;
inline constexpr size_t kLoginGuardAddresses = 1024;

class LoginGuard {
  public:
    // True while logins from `address` (IPv4, network order) are refused.
    bool Refused(uint32_t address, int64_t now) const;
    // Counts a failed login; true when this failure starts a refusal (the
    // moment to log it, once).
    bool RecordFailure(uint32_t address, int64_t now);
    size_t AddressCount() const { return m_entries.size(); }

  private:
    struct Entry {
        uint32_t address = 0;
        std::array<int64_t, kLoginFailuresAllowed> failures{};  // ring of the latest times
        int count = 0;                                          // failures in the ring
        int next = 0;                                           // where the next one goes
        int64_t refusedUntil = 0;
        int64_t lastSeen = 0;
    };
    const Entry* Find(uint32_t address) const;
    Entry& Take(uint32_t address, int64_t now);

    std::vector<Entry> m_entries;
};

// Compares a password as typed with the configured one in a time that
// depends only on the configured password's length, so the answer's timing
// tells nothing about how much of a guess was right.
bool PasswordMatches(std::string_view given, std::string_view expected);
