#include "server/console/console_session.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>

#include "common/text_format.h"
#include "server/console/command_table.h"
#include "server/console/console_slot.h"
#include "server/console/line_reader.h"
#include "server/console/login_guard.h"
#include "server/core/clock.h"
#include "server/core/fatal.h"
#include "server/core/log.h"
#include "server/core/server_config.h"
#include "server/core/server_socket.h"
#include "server/core/socket_ops.h"
#include "server/core/system_calls.h"
#include "server/device/frame_send.h"
#include "server/device/slot_table.h"

namespace {

constexpr size_t kUserNameMax = 31;
static_assert(sizeof(ConsoleSlot::userName) == kUserNameMax + 1);

// Failed logins of every client address; the listener and the sessions
// share it.
std::mutex gLoginGuardLock;
LoginGuard gLoginGuard;  // gLoginGuardLock

bool LoginRefused(const sockaddr_in& peer) {
    std::lock_guard<std::mutex> lock(gLoginGuardLock);
    return gLoginGuard.Refused(peer.sin_addr.s_addr, WallClockNow());
}

// A wrong password: logged with the user name and address (never the
// password), counted against the address, and answered only after a pause,
// so guessing costs a second a try.
void LoginFailed(int session, const std::string& user, const sockaddr_in& peer) {
    std::string address = AddressText(peer);
    LogWrite("T%d: Login failed: user %s from %s:%d\n", session,
             user.substr(0, kUserNameMax).c_str(), address.c_str(), AddressPort(peer));
    bool refusing;
    {
        std::lock_guard<std::mutex> lock(gLoginGuardLock);
        refusing = gLoginGuard.RecordFailure(peer.sin_addr.s_addr, WallClockNow());
    }
    if (refusing) {
        LogWrite("TELNET: Logins from %s refused for %d s after %d failed logins\n",
                 address.c_str(), static_cast<int>(kLoginRefusalSeconds), kLoginFailuresAllowed);
    }
    Sys().Sleep(std::chrono::seconds(1));
}

// Runs one command line. False when the session is to end.
bool Dispatch(int session, const std::string& line) {
    ConsoleDispatch d = DispatchConsoleLine(line);
    switch (d.kind) {
        case ConsoleDispatch::kEmpty:
            return true;
        case ConsoleDispatch::kMissingArgs:
            SendText(session, "Brak parametrow poleceia\r\n");
            return true;
        case ConsoleDispatch::kExact:
        case ConsoleDispatch::kPrefix:
            if (d.command->endsSession) return false;
            d.command->handler(*d.command, session, d.args);
            return true;
        case ConsoleDispatch::kUnknown:
            break;
    }
    SendAnswer(session, "error\r\n", "Nieznane polecenie\r\n");
    return true;
}

void RunSession(int session) {
    ConsoleSlot& c = consoles[session];
    sockaddr_in peer;
    {
        std::lock_guard<std::mutex> lock(c.textLock);
        peer = c.peer;
    }
    std::string address = AddressText(peer);
    int port = AddressPort(peer);
    LogWrite("T%d: Connected %s:%d\n", session, address.c_str(), port);

    std::string user;
    std::string password;
    std::string mode;
    bool loggedIn = false;
    bool dialogueRead = false;
    // The whole login must be done within RCV_TIMEOUT2 seconds of connecting,
    // however slowly its bytes come, or clients trickling a byte at a time
    // could hold every console slot.
    int64_t deadline =
        gConfig.rcvTimeout2 > 0 ? SteadyNowNs() + int64_t{gConfig.rcvTimeout2} * 1000000000 : 0;
    SendText(session, "Telnet console ver. 2.004.256\r\nusername\r\n");
    if (ReadConsoleLine(session, user, deadline)) {
        {
            std::lock_guard<std::mutex> lock(c.textLock);
            CopyText(c.userName, user.substr(0, kUserNameMax));
        }
        SendText(session, "password\r\n");
        if (ReadConsoleLine(session, password, deadline)) {
            SendText(session, "mode\r\n");
            dialogueRead = ReadConsoleLine(session, mode, deadline) == 1;
        }
    }
    if (!dialogueRead && deadline != 0 && SteadyNowNs() >= deadline) {
        LogWrite("T%d: Login timeout %s:%d\n", session, address.c_str(), port);
    }
    bool passwordRight = dialogueRead && PasswordMatches(password, gConfig.telnetPasswd);
    if (dialogueRead && !passwordRight) LoginFailed(session, user, peer);
    if (passwordRight && (mode == "binary" || mode == "text")) {
        loggedIn = true;
        c.binaryMode = mode == "binary" ? 1 : 0;
        if (mode == "text") SendText(session, "Wpisz 'help' dla uzyskania pomocy\r\n");
        LogWrite("T%d: %s\n", session, user.substr(0, kUserNameMax).c_str());
        c.loggedIn = true;
    }
    if (loggedIn) {
        for (;;) {
            SendText(session, "command\r\n");
            std::string line;
            if (!ReadConsoleLine(session, line)) break;
            LogWrite("T%d: %s\n", session, line.c_str());
            if (!Dispatch(session, line)) break;
        }
    }
    if (dialogueRead) SendText(session, "logout\r\n");
    // No answer is printed for this client any more, and no unit stays
    // claimed by a session that is gone.
    c.loggedIn = false;
    ReleaseClaimsOf(session);
    {
        std::lock_guard<std::mutex> lock(c.sendLock);
        SockClose(c.socket.exchange(-1));
    }
    LogWrite("T%d: Disconnected %s:%d\n", session, address.c_str(), port);
    c.inUse = false;
}

void* SessionThread(void* arg) {
    RunSession(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

}  // namespace

int ReadConsoleLine(int session, std::string& line, int64_t deadlineNs) {
    ConsoleSlot& c = consoles[session];
    ConsoleLineReader reader;
    reader.state = c.optionState;
    line.clear();
    int fd = c.socket.load();
    // A configured time-out of 0 or less waits without limit, as it does for units.
    const int byteWaitMs = gConfig.rcvTimeout > 0 ? gConfig.rcvTimeout * 1000 : -1;
    for (;;) {
        int waitMs = byteWaitMs;
        if (deadlineNs != 0) {
            // Rounded up, so a wait that times out ends at the deadline, not
            // a fraction of a millisecond before it.
            int64_t leftNs = deadlineNs - SteadyNowNs();
            if (leftNs <= 0) break;
            int64_t leftMs = (leftNs + 999999) / 1000000;
            if (waitMs < 0 || leftMs < waitMs) waitMs = static_cast<int>(leftMs);
        }
        if (SockWaitReadable(fd, waitMs) <= 0) break;
        uint8_t byte;
        if (SockRecv(fd, &byte, 1) <= 0) break;
        std::string reply;
        bool complete = reader.Feed(byte, line, reply);
        if (!reply.empty()) SendText(session, reply);
        if (complete) {
            c.optionState = reader.state;
            return 1;
        }
    }
    c.optionState = reader.state;
    return 0;
}

void ConsoleListener() {
    UniqueFd listener = OpenServerSocketOrExit(true, gConfig.telnetPort, 2);
    for (;;) {
        sockaddr_in peer{};
        int fd = SockAccept(listener.get(), peer);
        if (fd < 0) continue;
        // An address refused after failed logins gets no session (and takes
        // no slot); the refusal was logged when it began.
        if (LoginRefused(peer)) {
            SockClose(fd);
            continue;
        }
        int session = -1;
        for (int i = 0; i < kMaxConsoles; ++i) {
            if (!consoles[i].inUse.load()) {
                session = i;
                break;
            }
        }
        if (session < 0) {
            LogWrite("TELNET: Serwer overflow, reject: %s:%d\n", AddressText(peer).c_str(),
                     AddressPort(peer));
            SockClose(fd);
            continue;
        }
        ConsoleSlot& c = consoles[session];
        {
            std::lock_guard<std::mutex> lock(c.textLock);
            c.peer = peer;
            CopyText(c.userName, "unknown");
        }
        c.socket = fd;
        c.optionState = 0;
        c.requestKind = 0;
        c.binaryMode = 0;
        c.uploadLength = 0;
        c.loggedIn = false;
        c.inUse = true;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, SessionThread,
                           reinterpret_cast<void*>(static_cast<intptr_t>(session))) != 0) {
            LogWrite("TELNET: Thread error, reject: %s:%d\n", AddressText(peer).c_str(),
                     AddressPort(peer));
            c.socket = -1;
            SockClose(fd);
            c.inUse = false;
            continue;
        }
        pthread_detach(thread);
    }
}
