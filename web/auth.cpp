/*
 * Keeps sign-in state: Argon2id password hash strings through libsodium, run one at a time under a
 * process-wide mutex; an in-memory map from random hex tokens to users, with idle sessions dropped
 * on lookup and the rest swept at most once a minute; a per-address failure count that blocks an
 * address for a while; and the session cookie's parsing and Set-Cookie values. libsodium needs
 * sodium_init to have succeeded before its random and hashing calls, so InitCrypto comes first.
 */
#include "web/auth.h"

#include <sodium.h>

#include <algorithm>

namespace {

// OWASP's Argon2id floor (19 MiB, two passes): a sign-in costs tens of
// milliseconds, and a stolen table costs an attacker as much per guess.
constexpr unsigned long long kOpsLimit = 2;
// In bytes: 19 * 1024 * 1024 = 19,922,944.
constexpr size_t kMemLimit = 19 * 1024 * 1024;

// Guards both hashing and verifying, so concurrent sign-ins wait in turn instead of each taking
// the memory limit at once.
std::mutex g_hashLock;  // one Argon2 run at a time (memory bound)

}  // namespace

bool InitCrypto() {
    return sodium_init() >= 0;
}

std::optional<std::string> HashPassword(const std::string& password) {
    // crypto_pwhash_str writes a NUL-terminated string into this buffer; the std::string below
    // stops at that NUL.
    char hash[crypto_pwhash_STRBYTES];
    std::lock_guard<std::mutex> hold(g_hashLock);
    if (crypto_pwhash_str(hash, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
        return std::nullopt;
    return std::string(hash);
}

bool CheckPassword(const std::string& hash, const std::string& password) {
    // The copy needs room for a terminating NUL, so a string of crypto_pwhash_STRBYTES characters
    // or more is rejected rather than cut short; the zeroed buffer supplies the NUL.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    hash.copy(stored, hash.size());
    std::lock_guard<std::mutex> hold(g_hashLock);
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

// ---- sessions --------------------------------------------------------------

std::string SessionTable::Create(const SessionUser& user, int64_t now) {
    // 32 bytes become 64 hex digits; the buffer's extra byte holds sodium_bin2hex's terminating
    // NUL.
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    std::lock_guard<std::mutex> hold(m_lock);
    DropExpired(now);
    m_sessions[hex] = Entry{user, now};
    return hex;
}

std::optional<SessionUser> SessionTable::Find(const std::string& token, int64_t now) {
    std::lock_guard<std::mutex> hold(m_lock);
    DropExpired(now);
    auto found = m_sessions.find(token);
    if (found == m_sessions.end()) return std::nullopt;
    // Checked here as well, because the sweep runs at most once a minute. With kSessionIdle =
    // 43200, a session last used at 0 is still found at 43200 and dropped at 43201.
    if (now - found->second.lastUse > kSessionIdle) {
        m_sessions.erase(found);
        return std::nullopt;
    }
    found->second.lastUse = now;
    return found->second.user;
}

// Unlike Find, this neither restarts the idle time nor sweeps: it only reports.
bool SessionTable::Alive(const std::string& token, int64_t now) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_sessions.find(token);
    return found != m_sessions.end() && now - found->second.lastUse <= kSessionIdle;
}

void SessionTable::End(const std::string& token) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sessions.erase(token);
}

size_t SessionTable::Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sessions.size();
}

void SessionTable::DropExpired(int64_t now) {
    // A sweep a minute is enough to keep forgotten sessions from piling up.
    if (now - m_lastSweep < 60) return;
    m_lastSweep = now;
    std::erase_if(m_sessions,
                  [&](const auto& entry) { return now - entry.second.lastUse > kSessionIdle; });
}

// ---- failed sign-ins -------------------------------------------------------

int64_t SignInLimiter::BlockedFor(const std::string& address, int64_t now) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_addresses.find(address);
    // Unknown addresses and ended blocks both give 0.
    if (found == m_addresses.end() || found->second.blockedUntil <= now) return 0;
    return found->second.blockedUntil - now;
}

void SignInLimiter::Failed(const std::string& address, int64_t now) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Addresses that have not failed for a window are forgotten, so a scan
    // of many addresses costs memory only for a minute.
    if (m_addresses.size() > 10000) {
        std::erase_if(m_addresses, [&](const auto& entry) {
            return entry.second.blockedUntil <= now &&
                   (entry.second.failures.empty() || now - entry.second.failures.back() >= kWindow);
        });
    }
    Entry& entry = m_addresses[address];
    // Only failures younger than kWindow count. Failures at 0, 10, 20 and 30 plus one at 40 make
    // five: blocked until 100. At 60 the failure at 0 would already have dropped out (60 - 0 >=
    // 60).
    std::erase_if(entry.failures, [&](int64_t at) { return now - at >= kWindow; });
    entry.failures.push_back(now);
    if (static_cast<int>(entry.failures.size()) >= kFailures) {
        entry.blockedUntil = now + kBlock;
        // Counting starts afresh, so a new block needs five new failures.
        entry.failures.clear();
    }
}

// ---- cookies ---------------------------------------------------------------

std::string SessionTokenOf(const std::string& cookieHeader) {
    // The `=` is part of the match, so a cookie named "vimko_session2" is not taken; the first
    // matching cookie wins. "a=1; vimko_session=ab" gives "ab".
    const std::string key = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while (at < cookieHeader.size()) {
        while (at < cookieHeader.size() && (cookieHeader[at] == ' ' || cookieHeader[at] == ';'))
            ++at;
        size_t end = cookieHeader.find(';', at);
        if (end == std::string::npos) end = cookieHeader.size();
        // Near the end of the header the compare sees fewer characters than the key and fails, so
        // the loop ends and "" is returned.
        if (cookieHeader.compare(at, key.size(), key) == 0)
            return cookieHeader.substr(at + key.size(), end - at - key.size());
        at = end;
    }
    return "";
}

std::string SessionCookie(const std::string& token, bool secure) {
    return std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

std::string EndedSessionCookie(bool secure) {
    // An empty value with Max-Age=0 makes the browser drop the cookie; the other attributes match
    // SessionCookie's.
    return std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}
