// The web benchmark's client: signs in to a running VimkoWeb, connects live
// browsers (WebSocket clients that read and drop every row), stores new rows
// as a fleet would while it measures, and prints key=value figures:
// GET /api/units latencies, one long route's time, VimkoWeb's memory.
//
//   web_load_driver PORT USER PASSWORD ROUTE_UNIT FROM TO WEB_PID
//                   DB_HOST DB_PORT DB_USER DB_PASSWD DB_NAME UNITS

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Every connection this driver makes goes to loopback.
tcp::endpoint Local(int port) {
    return {net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
}

// cookie holds only the name=value part of Set-Cookie; it is empty when the header is absent.
struct Answer {
    int status = 0;
    std::string body, cookie;
};

// One request on a kept-alive connection.
class Client {
  public:
    // Connects at once and blocks. Beast's connect throws on failure, so a refused port ends the
    // program.
    explicit Client(int port) : m_stream(m_io) { m_stream.connect(Local(port)); }
    Answer Call(http::verb verb, const std::string& target, const std::string& cookie,
                const std::string& body = "") {
        // 11 is HTTP/1.1. With keep_alive, every Call reuses the one stream, and m_buffer keeps
        // any bytes read past a response for the next read.
        http::request<http::string_body> request(verb, target, 11);
        request.set(http::field::host, "127.0.0.1");
        request.keep_alive(true);
        if (!cookie.empty()) request.set(http::field::cookie, cookie);
        if (!body.empty()) {
            request.set(http::field::content_type, "application/json");
            request.body() = body;
        }
        request.prepare_payload();
        http::write(m_stream, request);
        http::response_parser<http::string_body> parser;
        // The limit is raised well above Beast's default so that a long route's answer can be
        // read.
        parser.body_limit(256 * 1024 * 1024);
        http::read(m_stream, m_buffer, parser);
        Answer answer;
        answer.status = parser.get().result_int();
        answer.body = parser.get().body();
        std::string cookieHeader(parser.get()[http::field::set_cookie]);
        // Cuts at the first ';' to keep name=value. Without a ';', find returns npos and the whole
        // header is kept; a missing header gives an empty cookie.
        answer.cookie = cookieHeader.substr(0, cookieHeader.find(';'));
        return answer;
    }

  private:
    net::io_context m_io;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
};

// Live browsers: each reads and drops what comes, on one thread for all.
class LiveBrowsers {
  public:
    LiveBrowsers(int port, const std::string& cookie) : m_port(port), m_cookie(cookie) {}
    // stop() must come before join. The work guard keeps run() going otherwise, and stopping it
    // also abandons the pending reads.
    ~LiveBrowsers() {
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    void Add(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(m_io);
            // Connect and handshake run synchronously on the caller's thread; only the reads are
            // asynchronous.
            beast::get_lowest_layer(*ws).connect(Local(m_port));
            ws->set_option(
                websocket::stream_base::decorator([cookie = m_cookie](websocket::request_type& r) {
                    r.set(http::field::cookie, cookie);
                }));
            ws->handshake("127.0.0.1", "/api/live");
            // m_streams keeps every stream alive for the object's lifetime, alongside the copies
            // the read handlers hold.
            m_streams.push_back(ws);
            Read(ws);
        }
        // The thread starts on the first Add. Later Add calls queue reads on the io_context it is
        // already running.
        if (!m_thread.joinable()) m_thread = std::thread([this] { m_io.run(); });
    }
    size_t received() const { return m_received.load(); }

  private:
    // Each message gets a fresh buffer, so the previous one is dropped with its handler. An error,
    // including the one stop() causes, ends that stream's chain of reads.
    void Read(const std::shared_ptr<websocket::stream<beast::tcp_stream>>& ws) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        ws->async_read(*buffer, [this, ws, buffer](beast::error_code error, size_t) {
            if (error) return;
            ++m_received;
            Read(ws);
        });
    }
    int m_port;
    std::string m_cookie;
    net::io_context m_io;
    // Keeps run() from returning while no read is pending.
    net::executor_work_guard<net::io_context::executor_type> m_work{m_io.get_executor()};
    std::vector<std::shared_ptr<websocket::stream<beast::tcp_stream>>> m_streams;
    std::thread m_thread;
    std::atomic<size_t> m_received{0};  // written by the reading thread, read by main
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// VmRSS is given in kB. std::stol skips the spaces after "VmRSS:" and stops at " kB". Returns -1
// when the file or the line is missing, for example once the process is gone.
long RssKb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 14) {
        std::fprintf(stderr,
                     "usage: web_load_driver PORT USER PASSWORD ROUTE_UNIT FROM TO WEB_PID DB_HOST "
                     "DB_PORT DB_USER DB_PASSWD DB_NAME UNITS\n");
        return 2;
    }
    // atoi yields 0 for text that is not a number.
    int port = std::atoi(argv[1]);
    std::string user = argv[2], password = argv[3], routeUnit = argv[4], from = argv[5],
                to = argv[6];
    std::string pid = argv[7];
    int units = std::atoi(argv[13]);

    Client client(port);
    Answer signIn = client.Call(http::verb::post, "/api/session", "",
                                "{\"user\":\"" + user + "\",\"password\":\"" + password + "\"}");
    // Only 204 counts as a successful sign-in.
    if (signIn.status != 204) {
        std::fprintf(stderr, "sign-in failed: %d %s\n", signIn.status, signIn.body.c_str());
        return 1;
    }
    const std::string cookie = signIn.cookie;

    // The fleet keeps reporting while we measure: a row per unit every 30 s,
    // stored once a second in one statement.
    std::atomic<bool> stop{false};
    std::atomic<long> stored{0};
    // The fleet thread uses its own MySQL connection. If it cannot connect, it just returns and
    // the measurements go on with no rows stored.
    std::thread fleet([&] {
        MYSQL* db = mysql_init(nullptr);
        if (!mysql_real_connect(db, argv[8], argv[10], argv[11], argv[12],
                                static_cast<unsigned>(std::atoi(argv[9])), nullptr, 0)) {
            std::fprintf(stderr, "fleet: %s\n", mysql_error(db));
            mysql_close(db);
            return;
        }
        int next = 1;
        // About units/30 rows per second gives each unit one row every 30 s. For example, 3000
        // units store 100 rows a second; fewer than 60 units store 1 row a second.
        const int perSecond = std::max(1, units / 30);
        while (!stop) {
            std::string sql =
                "insert into locdata(device_id,locdatetime,fixstat,satuse,latituded,latitudem,"
                "longituded,longitudem,kph,cogt) values";
            for (int i = 0; i < perSecond; ++i) {
                sql += (i ? "," : "") + std::string("(") + std::to_string(next) +
                       ",utc_timestamp(),1,8,52,13.5,21,0.75,42,90)";
                // Cycles device ids through 1..units; with units=3 that is 1, 2, 3, 1, and so on.
                next = next % units + 1;
            }
            // Only rows from statements that succeeded are counted. A failed statement is skipped
            // and the loop goes on.
            if (mysql_real_query(db, sql.data(), sql.size()) == 0) stored += perSecond;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        mysql_close(db);
    });

    LiveBrowsers live(port, cookie);
    live.Add(20);
    // Memory with 20 live browsers connected, taken before any route request.
    long rssIdle = RssKb(pid);

    std::vector<double> unitTimes;
    size_t unitsBytes = 0;
    for (int i = 0; i < 200; ++i) {
        Clock::time_point start = Clock::now();
        Answer answer = client.Call(http::verb::get, "/api/units", cookie);
        unitTimes.push_back(Ms(Clock::now() - start));
        // Keeps the body size of the last answer only.
        unitsBytes = answer.body.size();
        if (answer.status != 200) {
            std::fprintf(stderr, "units: %d\n", answer.status);
            // The fleet thread must be stopped and joined before returning, because destroying a
            // joinable std::thread terminates the program.
            stop = true;
            fleet.join();
            return 1;
        }
    }

    std::vector<double> routeTimes;
    size_t points = 0, routeBytes = 0;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point start = Clock::now();
        Answer answer = client.Call(
            http::verb::get, "/api/units/" + routeUnit + "/positions?from=" + from + "&to=" + to,
            cookie);
        routeTimes.push_back(Ms(Clock::now() - start));
        routeBytes = answer.body.size();
        // Counts every '{' in the body. This equals the number of positions only while each
        // position is one flat object.
        points = static_cast<size_t>(std::count(answer.body.begin(), answer.body.end(), '{'));
    }

    long rssRoute = RssKb(pid);
    live.Add(30);  // 50 browsers
    // Gives VimkoWeb three seconds with the 30 new browsers before its memory is read.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long rss50 = RssKb(pid);
    // The route again with 50 browsers: the largest answer VimkoWeb builds.
    client.Call(http::verb::get,
                "/api/units/" + routeUnit + "/positions?from=" + from + "&to=" + to, cookie);
    long rss50Route = RssKb(pid);
    // Stopped before printing, so rows_stored_meanwhile is final.
    stop = true;
    fleet.join();

    std::printf("units_requests=%zu\nunits_bytes=%zu\nunits_p50_ms=%.1f\nunits_p99_ms=%.1f\n",
                unitTimes.size(), unitsBytes, Percentile(unitTimes, 0.5),
                Percentile(unitTimes, 0.99));
    // Best is the minimum of the five route timings; the median is index 2 of the sorted five.
    std::printf("route_points=%zu\nroute_bytes=%zu\nroute_best_ms=%.0f\nroute_median_ms=%.0f\n",
                points, routeBytes, *std::min_element(routeTimes.begin(), routeTimes.end()),
                Percentile(routeTimes, 0.5));
    // RssKb reports kB, so dividing by 1024 gives MB. A failed read (-1) prints as about -0.0.
    std::printf(
        "rss_20_live_mb=%.1f\nrss_20_live_after_routes_mb=%.1f\nrss_50_live_mb=%.1f\n"
        "rss_50_live_after_route_mb=%.1f\n",
        static_cast<double>(rssIdle) / 1024, static_cast<double>(rssRoute) / 1024,
        static_cast<double>(rss50) / 1024, static_cast<double>(rss50Route) / 1024);
    std::printf("rows_stored_meanwhile=%ld\nlive_messages_received=%zu\n", stored.load(),
                live.received());
    return 0;
}
