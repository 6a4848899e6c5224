/*
 * Counts failed logins per address in a small list searched linearly: Refused only reads through
 * Find, while RecordFailure goes through Take, which creates or recycles the entry, then updates
 * its ring of failure times.
 */
#include "server/console/login_guard.h"

#include <algorithm>

const LoginGuard::Entry* LoginGuard::Find(uint32_t address) const {
    for (const Entry& e : m_entries) {
        if (e.address == address) return &e;
    }
    return nullptr;
}

// Returns the address's entry, a new one appended below the limit, or a reset entry reused from
// another address.
LoginGuard::Entry& LoginGuard::Take(uint32_t address, int64_t now) {
    for (Entry& e : m_entries) {
        if (e.address == address) return e;
    }
    if (m_entries.size() >= kLoginGuardAddresses) {
        // Forget the address heard from longest ago; one still refused
        // stands before it only when every address is refused.
        auto oldest = std::min_element(
            m_entries.begin(), m_entries.end(), [now](const Entry& a, const Entry& b) {
                bool aRefused = a.refusedUntil > now, bRefused = b.refusedUntil > now;
                if (aRefused != bRefused) return !aRefused;
                return a.lastSeen < b.lastSeen;
            });
        *oldest = Entry{};
        oldest->address = address;
        return *oldest;
    }
    m_entries.push_back(Entry{});
    m_entries.back().address = address;
    return m_entries.back();
}

bool LoginGuard::Refused(uint32_t address, int64_t now) const {
    const Entry* e = Find(address);
    return e != nullptr && e->refusedUntil > now;
}

bool LoginGuard::RecordFailure(uint32_t address, int64_t now) {
    Entry& e = Take(address, now);
    e.lastSeen = now;
    if (e.refusedUntil > now) return false;  // already refused: counted once
    e.failures[e.next] = now;
    e.next = (e.next + 1) % kLoginFailuresAllowed;
    e.count = std::min(e.count + 1, kLoginFailuresAllowed);
    // With the ring full, `next` points at the oldest of the last five.
    if (e.count < kLoginFailuresAllowed || now - e.failures[e.next] >= kLoginFailureWindow) {
        return false;
    }
    // Example: failures at 0, 10, 20, 30 and 50 fill the ring; next then points at the one at 0,
    // and 50 - 0 < 60 refuses the address until 110.
    e.refusedUntil = now + kLoginRefusalSeconds;
    e.count = 0;
    e.next = 0;
    return true;
}

bool PasswordMatches(std::string_view given, std::string_view expected) {
    // A length mismatch is folded into the result instead of returning early, and a shorter guess
    // is padded with zero bytes.
    unsigned difference = given.size() != expected.size() ? 1u : 0u;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char typed = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ typed;
    }
    return difference == 0;
}
