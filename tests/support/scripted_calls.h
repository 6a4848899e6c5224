#pragma once
// System calls for tests: the real sockets, but a clock of the test's own.
// A wait that would time out returns at once and moves that clock on by its
// time, sleeps and condition waits move it too, so a 30-second path runs in
// no time; a chosen send or receive on a chosen socket fails, and a hook runs
// before every socket wait (to change the world between two polls).
// Installed for the life of the object.

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

#include "server/core/system_calls.h"

class ScriptedCalls : public SystemCalls {
  public:
    ScriptedCalls() { InstallSystemCalls(this); }
    ~ScriptedCalls() override { InstallSystemCalls(nullptr); }
    ScriptedCalls(const ScriptedCalls&) = delete;
    ScriptedCalls& operator=(const ScriptedCalls&) = delete;

    int WaitReadable(int fd, int timeoutMs) override {
        BeforeWait(fd);
        return Wait(timeoutMs, [&](int ms) { return SystemCalls::WaitReadable(fd, ms); });
    }
    int WaitWritable(int fd, int timeoutMs) override {
        BeforeWait(fd);
        return Wait(timeoutMs, [&](int ms) { return SystemCalls::WaitWritable(fd, ms); });
    }
    ssize_t Send(int fd, const void* bytes, size_t count) override {
        if (Counted(fd) && ++m_sends == failSendNumber) {
            errno = EPIPE;
            return -1;
        }
        // A send before the failing one takes half: the failure falls inside
        // a line, not between two.
        if (Counted(fd) && failSendNumber > 0 && count > 1) count /= 2;
        return SystemCalls::Send(fd, bytes, count);
    }
    ssize_t Recv(int fd, void* buffer, size_t size) override {
        if (Counted(fd) && ++m_recvs == failRecvNumber) {
            errno = ECONNRESET;
            return -1;
        }
        return SystemCalls::Recv(fd, buffer, size);
    }
    void Sleep(std::chrono::nanoseconds duration) override { Advance(duration); }
    bool WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&,
                 std::chrono::nanoseconds duration, const std::function<bool()>& done) override {
        if (done()) return true;
        Advance(duration);
        return done();
    }
    int64_t Now() override { return SystemCalls::Now() + ElapsedMs() / 1000; }

    // Milliseconds the test's clock moved on so far.
    int64_t ElapsedMs() const { return m_elapsedNs.load() / 1000000; }
    // The longest single wait asked for, in milliseconds.
    int LongestWaitMs() const { return m_longestWaitMs.load(); }

    // The socket whose sends and receives are counted for failing (-1: none;
    // kAnySocket: all of them), and which of them fail (1 the first; 0 none).
    static constexpr int kAnySocket = -2;
    int failFd = -1;
    int failSendNumber = 0;
    int failRecvNumber = 0;
    // Runs before every socket wait, with the number of the wait (1 first).
    std::function<void(int wait)> beforeWait;
    // Socket waits take their real time (for a test whose peer answers).
    bool realWaits = false;

  private:
    bool Counted(int fd) const { return failFd == kAnySocket || (failFd >= 0 && fd == failFd); }
    void BeforeWait(int) {
        int n = ++m_waits;
        if (beforeWait) beforeWait(n);
    }
    template <typename Real>
    int Wait(int timeoutMs, Real real) {
        if (realWaits) return real(timeoutMs);
        int ready = real(0);
        if (ready != 0 || timeoutMs == 0) return ready;
        if (timeoutMs < 0) return real(-1);
        int longest = m_longestWaitMs.load();
        while (timeoutMs > longest && !m_longestWaitMs.compare_exchange_weak(longest, timeoutMs)) {
        }
        Advance(std::chrono::milliseconds(timeoutMs));
        return 0;
    }
    void Advance(std::chrono::nanoseconds duration) { m_elapsedNs += duration.count(); }

    std::atomic<int> m_waits{0};
    std::atomic<int> m_sends{0};
    std::atomic<int> m_recvs{0};
    std::atomic<int64_t> m_elapsedNs{0};
    std::atomic<int> m_longestWaitMs{0};
};
