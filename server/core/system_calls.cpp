/*
 * Holds the real SystemCalls behaviour and the atomic pointer that Sys() reads. Waits poll one
 * descriptor, sends and receives call the socket API, and the clock is WallClockNow.
 * InstallSystemCalls swaps the pointer with release ordering, matched by the acquire in Sys(), so
 * a thread reading it sees the installed object fully built.
 */
#include "server/core/system_calls.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "common/clock.h"
#include "server/core/retry_interrupted.h"

namespace {

int PollOne(int fd, short events, short failures, int timeoutMs) {
    pollfd pfd{fd, events, 0};
    for (;;) {
        int n = poll(&pfd, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        // For reading, only POLLNVAL counts as failure, so a hang-up reports 1 and the next recv
        // shows it. For writing, POLLERR fails too.
        if (pfd.revents & failures) return -1;
        return 1;
    }
}

SystemCalls gRealCalls;
std::atomic<SystemCalls*> gInstalled{&gRealCalls};

}  // namespace

int SystemCalls::WaitReadable(int fd, int timeoutMs) {
    return PollOne(fd, POLLIN, POLLNVAL, timeoutMs);
}

int SystemCalls::WaitWritable(int fd, int timeoutMs) {
    return PollOne(fd, POLLOUT, POLLERR | POLLNVAL, timeoutMs);
}

ssize_t SystemCalls::Send(int fd, const void* bytes, size_t count) {
    // MSG_DONTWAIT makes a full socket buffer give -1 with EAGAIN instead of blocking.
    return RetryInterrupted([&] { return send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

ssize_t SystemCalls::Recv(int fd, void* buffer, size_t size) {
    return RetryInterrupted([&] { return recv(fd, buffer, size, 0); });
}

void SystemCalls::Sleep(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

bool SystemCalls::WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                          std::chrono::nanoseconds duration, const std::function<bool()>& done) {
    return wake.wait_for(lock, duration, done);
}

int64_t SystemCalls::Now() {
    return WallClockNow();
}

SystemCalls& Sys() {
    return *gInstalled.load(std::memory_order_acquire);
}

void InstallSystemCalls(SystemCalls* calls) {
    gInstalled.store(calls != nullptr ? calls : &gRealCalls, std::memory_order_release);
}
