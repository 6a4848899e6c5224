#pragma once
// The system calls whose time and failures decide how the server's waits
// and sends end: waiting for a socket, sending and receiving on it, sleeping,
// waiting on a condition, reading the wall clock. All of them go through one
// installed object, so a test can run a 30-second wait at once (a wait that
// would time out returns at once with a clock moved on) or make the Nth send
// or receive fail, and reach paths that real sockets reach only rarely or
// slowly. The server installs nothing: the base class makes the real calls.
//
// Thread contract: Install before the threads that use it run (tests:
// before starting what they test, and back to the real calls after it has
// ended); any thread calls Sys().

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class SystemCalls {
  public:
    virtual ~SystemCalls() = default;

    // 1 readable (or closed by the peer), 0 time-out, -1 error; a negative
    // timeout waits for good. Interrupted waits are resumed.
    virtual int WaitReadable(int fd, int timeoutMs);
    // 1 writable, 0 time-out, -1 error.
    virtual int WaitWritable(int fd, int timeoutMs);
    // A send that never blocks and never raises SIGPIPE; a receive that
    // waits. Both as the system answers, retried when interrupted.
    virtual ssize_t Send(int fd, const void* bytes, size_t count);
    virtual ssize_t Recv(int fd, void* buffer, size_t size);
    virtual void Sleep(std::chrono::nanoseconds duration);
    // Waits on `wake` (with `lock` held around the checks) until `done`
    // returns true or `duration` passed; the result of `done` at the end.
    virtual bool WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                         std::chrono::nanoseconds duration, const std::function<bool()>& done);
    // Seconds since 1970 (UTC).
    virtual int64_t Now();
};

// The installed calls; the real ones unless a test installed others.
SystemCalls& Sys();
// Installs `calls` (nullptr: the real ones again).
void InstallSystemCalls(SystemCalls* calls);
