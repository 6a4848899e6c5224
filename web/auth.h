#pragma once
// Signing in: password hashes, the table of signed-in sessions, and the
// limit on failed sign-ins per address.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "web/web_store.h"

// Argon2id hash strings (libsodium's crypto_pwhash_str), which carry their
// own salt and cost. Hashing and checking cost about 19 MiB and a few tens
// of milliseconds each, and run one at a time, so a burst of sign-ins cannot
// take the machine's memory. False / nothing when libsodium fails.
std::optional<std::string> HashPassword(const std::string& password);
bool CheckPassword(const std::string& hash, const std::string& password);

// libsodium's start-up; false when it cannot run.
bool InitCrypto();

struct SessionUser {
    uint32_t id = 0;
    std::string name;
    Role role = Role::kViewer;
    std::optional<uint32_t> company;
    Scope scope() const { return Scope{company}; }
};

// Signed-in sessions, kept in memory: a restart of VimkoWeb signs everybody
// out. A token is 32 random bytes in hexadecimal; it ends when signed out or
// after kSessionIdle seconds without a request. Safe from any thread: every
// member is guarded by m_lock.
class SessionTable {
  public:
    static constexpr int64_t kSessionIdle = 12 * 3600;

    std::string Create(const SessionUser& user, int64_t now);
    // The session's user, its idle time restarted; nothing for an unknown
    // or expired token.
    std::optional<SessionUser> Find(const std::string& token, int64_t now);
    bool Alive(const std::string& token, int64_t now);
    void End(const std::string& token);
    size_t Count();

  private:
    struct Entry {
        SessionUser user;
        int64_t lastUse = 0;
    };
    void DropExpired(int64_t now);  // with m_lock held

    std::mutex m_lock;
    std::map<std::string, Entry> m_sessions;  // guarded by m_lock
    int64_t m_lastSweep = 0;                  // guarded by m_lock
};

// Five failed sign-ins from one address within a minute close sign-in to
// that address for a minute. Safe from any thread (guarded by m_lock).
class SignInLimiter {
  public:
    static constexpr int kFailures = 5;
    static constexpr int64_t kWindow = 60;
    static constexpr int64_t kBlock = 60;

    // Seconds until the address may try again; 0 when it may now.
    int64_t BlockedFor(const std::string& address, int64_t now);
    void Failed(const std::string& address, int64_t now);

  private:
    struct Entry {
        std::vector<int64_t> failures;  // within the last kWindow seconds
        int64_t blockedUntil = 0;
    };
    std::mutex m_lock;
    std::map<std::string, Entry> m_addresses;  // guarded by m_lock
};

// The session token in a Cookie header ("" when there is none).
std::string SessionTokenOf(const std::string& cookieHeader);
// The Set-Cookie value that starts a session, and the one that ends it.
std::string SessionCookie(const std::string& token, bool secure);
std::string EndedSessionCookie(bool secure);

inline constexpr char kSessionCookie[] = "vimko_session";
