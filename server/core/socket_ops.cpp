/*
 * Gathers the server's socket calls: opening listeners, accepting, connecting with a deadline,
 * resolving names, and sending, receiving and waiting. Waits, the blocking receive and the plain
 * send go through Sys(), so the installed SystemCalls decides how they end; the rest call the
 * system directly. Sockets created here get close-on-exec and are placed in the caller's UniqueFd.
 */
#include "server/core/socket_ops.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "server/core/retry_interrupted.h"
#include "server/core/system_calls.h"

// The waits, the blocking receive and the send go through the installed
// system calls, so tests can move their time and make them fail.
int SockWaitReadable(int fd, int timeoutMs) {
    return Sys().WaitReadable(fd, timeoutMs);
}

int SockWaitWritable(int fd, int timeoutMs) {
    return Sys().WaitWritable(fd, timeoutMs);
}

ListenStep SockOpenServer(bool stream, int port, UniqueFd& fd) {
    // The socket sits in `fd` before any option is set, so each failed step below returns with it
    // still held by `fd`.
    fd.Reset(socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
    if (!fd) return ListenStep::kSocket;
    int on = 1;
    // Keep-alive is set for TCP only. SO_REUSEADDR is set for both kinds, so a restarted server
    // can bind a port whose old connections still linger.
    if ((stream && setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) ||
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return ListenStep::kSetsockopt;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return ListenStep::kBind;
    }
    // The kernel caps the backlog at its own maximum (net.core.somaxconn).
    if (stream && listen(fd.get(), INT_MAX) != 0) return ListenStep::kListen;
    return ListenStep::kOk;
}

std::string ListenStepText(ListenStep step, int thread) {
    const char* what = "";
    switch (step) {
        case ListenStep::kOk:
            return "";
        case ListenStep::kSocket:
            what = "Socket";
            break;
        case ListenStep::kSetsockopt:
            what = "Setsockopt";
            break;
        case ListenStep::kBind:
            what = "Bind";
            break;
        case ListenStep::kListen:
            what = "Listen";
            break;
    }
    // Thread 3 failing at kBind gives "Bind error #3"; kOk alone gives an empty text.
    return std::string(what) + " error #" + std::to_string(thread);
}

int SockAccept(int listener, sockaddr_in& peer) {
    constexpr int kShortageWaitMs = 100;
    for (;;) {
        socklen_t length = sizeof peer;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        // EINTR, ECONNABORTED and EPROTO retry accept4 at once. A lack of descriptors, buffers or
        // memory first sleeps kShortageWaitMs (poll with no descriptors only sleeps), so the
        // caller's loop does not spin. Any other errno returns -1 at once.
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Descriptors or memory run short: connected units go on
                // while this thread waits for some to be given back.
                poll(nullptr, 0, kShortageWaitMs);
                return -1;
            default:
                return -1;
        }
    }
}

ssize_t SockRecv(int fd, void* buffer, size_t size) {
    return Sys().Recv(fd, buffer, size);
}

ssize_t SockRecvNow(int fd, void* buffer, size_t size) {
    // MSG_DONTWAIT makes only this call non-blocking and leaves the descriptor's own mode
    // untouched.
    return RetryInterrupted([&] { return recv(fd, buffer, size, MSG_DONTWAIT); });
}

ssize_t SockSend(int fd, const void* bytes, size_t count) {
    return Sys().Send(fd, bytes, count);
}

ssize_t SockSendTo(int fd, const void* bytes, size_t count, const sockaddr_in& to) {
    return sendto(fd, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to);
}

ssize_t SockRecvFrom(int fd, void* buffer, size_t size, sockaddr_in& from) {
    socklen_t length = sizeof from;
    return RetryInterrupted(
        [&] { return recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length); });
}

void SockClose(int fd) {
    if (fd >= 0) close(fd);
}

void SockShutdown(int fd) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

int AddressPort(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

bool SockResolveIpv4(const std::string& host, int port, sockaddr_in& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty host is refused without a lookup. No service is asked for, since the port is filled
    // in from `port`.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Entries shorter than sockaddr_in are skipped, so memcpy never reads past ai_addr. The
        // first fitting entry wins, and the list is freed either way.
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        std::memcpy(&address, a->ai_addr, sizeof address);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ok = true;
        break;
    }
    freeaddrinfo(found);
    return ok;
}

ConnectResult SockConnectTcpWithin(const sockaddr_in& address, int timeoutMs, UniqueFd& out) {
    out.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!out) return ConnectResult::kNoSocket;
    int rc = connect(out.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EINPROGRESS is the normal answer of a non-blocking connect, and EINTR is handled the same
    // way: the attempt goes on and is waited for below.
    if (rc < 0 && errno != EINPROGRESS && errno != EINTR) {
        out.Reset();
        return ConnectResult::kFailed;
    }
    if (rc < 0) {
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means the attempt ended; SO_ERROR tells how. A refused connection leaves
        // `error` nonzero and gives kFailed.
        if (SockWaitWritable(out.get(), timeoutMs) != 1 ||
            getsockopt(out.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            out.Reset();
            return ConnectResult::kFailed;
        }
    }
    int flags = fcntl(out.get(), F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking, yet kOk is still returned.
    if (flags >= 0) fcntl(out.get(), F_SETFL, flags & ~O_NONBLOCK);
    return ConnectResult::kOk;
}
