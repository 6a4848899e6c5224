// The client side of bench/junk_flood: how long an identified unit waits for
// its answers while hostile connections pour random bytes into the device
// port and a burst of fleet traffic keeps the database busy. A probe unit
// sends a location line every half second and times each answer, first on a
// quiet server, then under the flood. Prints "key=value" lines.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "tools/unit_sim/fleet.h"
#include "tools/unit_sim/route.h"
#include "tools/unit_sim/sim_unit.h"

using namespace unit_sim;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Defaults apply when a flag is absent. A flag given last with no value reads as 0, because next()
// returns 0 when nothing follows it.
struct Options {
    uint16_t port = 0;
    int junk = 300;
    int burstUnits = 200;
    int quietSeconds = 10;
    int floodSeconds = 30;
};

// Takes the vector by value, so sorting leaves the caller's copy alone. The index rounds down:
// with 10 waits, p=0.99 gives 0.99*9=8.91, so index 8 (the second largest), and p=1.0 gives the
// maximum. No waits gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// Sends a location line every 500 ms for `seconds` and returns how long each
// answer took, in milliseconds (a line unanswered after 30 s counts 30000).
std::vector<double> Probe(SimUnit& unit, RoutePlayer& route, int seconds) {
    std::vector<double> waits;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    // The loop also ends once the probe unit is closed, so a phase can yield fewer than two waits
    // per second.
    while (Clock::now() < end && !unit.Closed()) {
        auto sent = Clock::now();
        unit.SendLine(route.NextFrames(UtcNow()));
        bool answered = false;
        // Waits in 100 ms slices until some line holds an ack or a nack frame. Other frames in the
        // lines received do not count as the answer.
        while (!answered && Clock::now() - sent < std::chrono::seconds(30)) {
            auto line = unit.ReceiveLine(milliseconds(100));
            if (!line) continue;
            for (const ServerFrame& f : ParseServerLine(*line)) {
                answered |= f.id == kServerAck || f.id == kServerNack;
            }
        }
        // The elapsed time is measured even on a timeout; an unanswered line is then recorded as
        // 30000 instead.
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        waits.push_back(answered ? ms : 30000.0);
        // Sleeping until 500 ms after the send keeps the half-second cadence. If the answer took
        // longer than that, sleep_until returns at once and the next line goes straight out.
        std::this_thread::sleep_until(sent + milliseconds(500));
    }
    return waits;
}

UniqueFd ConnectJunk(uint16_t port) {
    // The connect is non-blocking and its result is not checked. poll later reports POLLOUT once
    // it completes, or POLLERR/POLLHUP if it fails, and PourJunk then reconnects.
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

// Summed over all junk connections for the whole flood phase.
struct JunkTotals {
    uint64_t bytes = 0;
    uint64_t reconnects = 0;
};

// `count` connections writing random bytes as fast as the server takes
// them; one the server closes is opened again.
JunkTotals PourJunk(uint16_t port, int count, const std::atomic<bool>& stop) {
    JunkTotals totals;
    std::vector<UniqueFd> fds;
    for (int i = 0; i < count; ++i) fds.push_back(ConnectJunk(port));
    // A fixed seed gives the same byte stream on every run.
    std::mt19937 random(12345);
    std::string chunk(512, '\0');
    char sink[4096];
    while (!stop.load()) {
        std::vector<pollfd> polls;
        // The poll list is rebuilt each round because a reconnect puts a new descriptor in fds[i].
        // polls[i] always matches fds[i].
        for (const UniqueFd& fd : fds) polls.push_back({fd.get(), POLLOUT | POLLIN, 0});
        // On a timeout or poll error, the loop goes back to check stop.
        if (poll(polls.data(), polls.size(), 100) <= 0) continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            bool closed = (polls[i].revents & (POLLERR | POLLHUP)) != 0;
            if (!closed && (polls[i].revents & POLLIN) != 0) {
                // Whatever the server sends is read and dropped. recv returning 0 means the server
                // closed the connection; -1 (for example EAGAIN) does not count as closed.
                closed = recv(fds[i].get(), sink, sizeof sink, 0) == 0;
            }
            if (!closed && (polls[i].revents & POLLOUT) != 0) {
                for (char& c : chunk) c = static_cast<char>(random());
                ssize_t n = send(fds[i].get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n > 0) totals.bytes += static_cast<uint64_t>(n);
                // EAGAIN only means the socket buffer is full. Any other send error counts as a
                // close and leads to a reconnect.
                closed = n < 0 && errno != EAGAIN;
            }
            if (closed) {
                // The new connection takes slot i, so the number of junk connections stays at
                // count.
                fds[i] = ConnectJunk(port);
                ++totals.reconnects;
            }
        }
    }
    return totals;
}

// Prints four lines under the phase prefix: the number of lines, then p50, p99 and the maximum
// wait in ms.
void Report(const char* phase, const std::vector<double>& waits) {
    std::printf("%s_lines=%zu\n", phase, waits.size());
    std::printf("%s_p50_ms=%.1f\n", phase, Percentile(waits, 0.5));
    std::printf("%s_p99_ms=%.1f\n", phase, Percentile(waits, 0.99));
    std::printf("%s_max_ms=%.1f\n", phase, Percentile(waits, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Reads the following argument as an integer and moves i past it. std::stoi throws on a
        // non-number, which ends the program.
        auto next = [&] { return i + 1 < argc ? std::stoi(argv[++i]) : 0; };
        if (arg == "--port") {
            o.port = static_cast<uint16_t>(next());
        } else if (arg == "--junk") {
            o.junk = next();
        } else if (arg == "--burst-units") {
            o.burstUnits = next();
        } else if (arg == "--quiet-s") {
            o.quietSeconds = next();
        } else if (arg == "--flood-s") {
            o.floodSeconds = next();
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    UnitConfig config;
    config.port = o.port;
    config.identity.serial = "359000000000001";
    config.identity.description = "Probe";
    // The probe must connect and get some line back within 10 s of its identification frame before
    // anything is measured.
    SimUnit probe(config);
    if (!probe.Connect() || !probe.SendLine({probe.IdentificationFrame()}) ||
        !probe.ReceiveLine(std::chrono::seconds(10))) {
        std::fprintf(stderr, "probe unit could not identify\n");
        return 1;
    }
    // The same route object serves both phases, so the flood phase continues where the quiet phase
    // stopped.
    RoutePlayer route(CircleRoute(52.2297, 21.0122, 800, 60, 50), 0);
    Report("quiet", Probe(probe, route, o.quietSeconds));

    // The burst: units in closed loop, as many lines as the database takes.
    std::atomic<bool> stop{false};
    FleetOptions burst;
    burst.unit.port = o.port;
    burst.unit.identity.serial = "358000000000001";
    burst.unit.identity.description = "Burst";
    burst.count = o.burstUnits;
    burst.closed_loop = true;
    burst.duration = std::chrono::seconds(o.floodSeconds);
    burst.ack_timeout = std::chrono::seconds(60);
    std::vector<RoutePlayer> players;
    std::vector<RouteStep> steps = CircleRoute(52.0, 21.0, 500, 60, 40);
    // One RoutePlayer per burst unit over the shared steps, indexed like the fleet index i that
    // the frame callback receives.
    for (int i = 0; i < o.burstUnits; ++i) players.emplace_back(steps, static_cast<size_t>(i));
    FleetSummary burstSummary;
    // burstSummary is written by this thread and read only after join.
    std::thread burstThread([&] {
        burstSummary = RunFleet(
            burst, [&](int i) { return players[static_cast<size_t>(i)].NextFrames(UtcNow()); },
            nullptr, stop);
    });
    JunkTotals junk;
    std::thread junkThread([&] { junk = PourJunk(o.port, o.junk, stop); });

    Report("flood", Probe(probe, route, o.floodSeconds));
    // Both worker threads watch the one stop flag. Both are joined before junk and burstSummary
    // are read.
    stop = true;
    junkThread.join();
    burstThread.join();
    std::printf("junk_connections=%d\n", o.junk);
    std::printf("junk_megabytes=%.1f\n", static_cast<double>(junk.bytes) / 1e6);
    std::printf("junk_reconnects=%llu\n", static_cast<unsigned long long>(junk.reconnects));
    std::printf("burst_location_acks=%llu\n",
                static_cast<unsigned long long>(burstSummary.location_acks));
    // 1 when the probe unit was closed by the end of the run.
    std::printf("probe_closed=%d\n", probe.Closed() ? 1 : 0);
    return 0;
}
