/*
 * Starts VimkoWeb as a child process on a free loopback port, with a configuration written into
 * its own temporary folder, adds users through its command line, and talks to it with blocking
 * Boost.Beast HTTP calls and a WebSocket reader. The RunningWeb constructor waits until the port
 * accepts connections, and only then are HttpCall, SignIn or LiveClient useful against it.
 * LiveClient keeps one io_context and at most one pending read in its Impl, so a read started by
 * one Next call can finish in a later one.
 */
#include "tests/web/running_web.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each call opens a new connection and reads one answer; any connect, write or read error returns
// the default HttpAnswer (status 0, empty body), so a refused connection shows up as status 0 and
// not as an exception.
HttpAnswer HttpCall(int port, const std::string& method, const std::string& target,
                    const std::string& cookie, const std::string& body,
                    const std::string& contentType,
                    const std::map<std::string, std::string>& extraHeaders) {
    HttpAnswer answer;
    net::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code error;
    stream.connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        error);
    if (error) return answer;
    // 11 is HTTP/1.1 in Beast's version numbering.
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1");
    // An empty cookie or body sends no header at all, just like a browser without a session or
    // without content.
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    if (!body.empty()) {
        request.set(http::field::content_type, contentType);
        request.body() = body;
    }
    // Extra headers are set last, so they replace any Host, Cookie or Content-Type above that has
    // the same name.
    for (const auto& [name, value] : extraHeaders) request.set(name, value);
    // Makes the length headers match the body just set.
    request.prepare_payload();
    http::write(stream, request, error);
    if (error) return answer;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Answers of up to 64 MiB are read whole; a larger one ends as a read error, which gives
    // status 0.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser, error);
    if (error) return answer;
    http::response<http::string_body> response = parser.release();
    answer.status = response.result_int();
    answer.body = response.body();
    for (const auto& field : response) {
        std::string name(field.name_string());
        // Names are lower-cased so Header() matches whatever case the server used; a header that
        // comes twice keeps only its last value.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = std::string(field.value());
    }
    return answer;
}

namespace {

// A plain TCP connect that sends nothing, used only to see whether something is listening on the
// port.
bool Accepts(int port) {
    net::io_context io;
    tcp::socket socket(io);
    beast::error_code error;
    socket.connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        error);
    return !error;
}

}  // namespace

RunningWeb::RunningWeb(TestDatabase& db, const std::string& proxy) : m_port(FreePort()) {
    ConfigValues database = DatabaseValues(db);
    // LOG_FILE and DRIVER_DIR are relative paths, resolved in m_dir, where Log() and driverDir()
    // look; the database settings are copied from the test's database.
    std::string config =
        "HTTP_ADDRESS=127.0.0.1\nHTTP_PORT=" + std::to_string(m_port) + "\nPROXY_ADDRESS=" + proxy +
        "\nLOG_FILE=web.log\nSQL_DATABASE=" + database["SQL_DATABASE"] +
        "\nSQL_HOST=" + database["SQL_HOST"] + "\nSQL_USER=" + database["SQL_USER"] +
        "\nSQL_PASSWD=" + database["SQL_PASSWD"] + "\nSQL_PORT=" + database["SQL_PORT"] +
        "\nDRIVER_DIR=driver/\nTILE_URL=none\n"
        "LEAFLET_DIR=/usr/share/javascript/leaflet\nPAGE_DIR=" +
        std::string(VIMKO_SOURCE_DIR) + "/web/page\n";
    WriteFile(m_dir.File("VimkoWeb.cfg"), config);
    // Makes the driver folder up front so tests can write tachograph files into it straight away;
    // a failing mkdir is a non-fatal failure.
    std::string mkdir = "mkdir -p '" + driverDir() + "'";
    EXPECT_EQ(std::system(mkdir.c_str()), 0);
    ServerProcess::Options options{m_dir.path(), {"VimkoWeb.cfg"}};
    options.program = "VimkoWeb";
    m_process = std::make_unique<ServerProcess>(options);
    // Waits up to 20 seconds; on time-out the failure message carries the process's standard error
    // and the web log, but the object is still built.
    EXPECT_TRUE(WaitUntil([&] { return Accepts(m_port); }, std::chrono::seconds(20)))
        << "VimkoWeb does not accept connections:\n"
        << m_process->Stderr() << Log();
}

int RunningWeb::AddUser(const std::string& name, const std::string& role,
                        const std::string& password, const std::string& company,
                        std::string* errors) {
    // The password travels through a file redirected to standard input and never appears on the
    // command line.
    WriteFile(m_dir.File("password"), password + "\n");
    // Wraps text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
    // quote, reopen), so o'brien reaches the program as one argument.
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string command = "cd '" + m_dir.path() + "' && '" + VIMKO_BIN_DIR +
                          "/VimkoWeb' VimkoWeb.cfg --add-user " + quoted(name) + " --role " +
                          quoted(role) + (company.empty() ? "" : " --company " + company) +
                          " <password >add-user.out 2>add-user.err";
    // std::system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code, and
    // a program ended by a signal gives -1.
    int status = std::system(command.c_str());
    std::string stderrText = ReadFile(m_dir.File("add-user.err"));
    // Any report that SanitizerReport finds in standard error fails the test, even when the exit
    // code is the one the caller expects.
    EXPECT_EQ(SanitizerReport(stderrText), "") << stderrText;
    if (errors) *errors = stderrText;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunningWeb::SignIn(const std::string& name, const std::string& password) {
    // Name and password are put into the JSON as they are, so callers pass values without quotes
    // or backslashes.
    HttpAnswer answer = HttpCall(m_port, "POST", "/api/session", "",
                                 "{\"user\":\"" + name + "\",\"password\":\"" + password + "\"}");
    EXPECT_EQ(answer.status, 204) << answer.body;
    std::string cookie = answer.Header("set-cookie");
    // Keeps only the name=value part before the first ';', which is what a Cookie request header
    // carries; with no Set-Cookie header the result is an empty string.
    return cookie.substr(0, cookie.find(';'));
}

// ---- the live stream -------------------------------------------------------

struct LiveClient::Impl {
    // Each client has its own io_context, run only inside Next, so the read handler runs on the
    // calling thread.
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool open = false;
    bool reading = false;  // a read is started and not yet completed
    // Set by the read handler and handed out exactly once by Next.
    std::optional<std::string> message;
};

// A connect or handshake error leaves open false; connected() then reports false and Next returns
// nothing at once.
LiveClient::LiveClient(int port, const std::string& cookie) : m_impl(std::make_unique<Impl>()) {
    beast::error_code error;
    beast::get_lowest_layer(m_impl->ws)
        .connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
            error);
    if (error) return;
    // The decorator puts the session cookie on the HTTP upgrade request, so the server checks the
    // session during the handshake.
    m_impl->ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& request) { request.set(http::field::cookie, cookie); }));
    m_impl->ws.handshake("127.0.0.1", "/api/live", error);
    m_impl->open = !error;
}

LiveClient::~LiveClient() {
    // Only the socket is closed, without a WebSocket close frame; a client that never opened is
    // left alone.
    if (!m_impl->open) return;
    beast::error_code ignored;
    beast::get_lowest_layer(m_impl->ws).socket().close(ignored);
}

bool LiveClient::connected() const {
    return m_impl->open;
}

std::optional<std::string> LiveClient::Next(std::chrono::milliseconds limit) {
    Impl& impl = *m_impl;
    if (!impl.open) return std::nullopt;
    if (!impl.reading) {
        // A read that outlasts this call stays pending for the next one, so
        // waiting in steps loses nothing.
        impl.reading = true;
        // The buffer is cleared only when a new read starts, never while one is pending, so a
        // partly received frame is not lost.
        impl.buffer.clear();
        // The handler captures impl by reference; it runs only from run_one_until inside Next.
        impl.ws.async_read(impl.buffer, [&impl](beast::error_code error, size_t) {
            impl.reading = false;
            if (error) {
                // Any read error, including the server closing the stream, marks the client
                // closed, so later Next calls return nothing at once.
                impl.open = false;
                return;
            }
            impl.message = beast::buffers_to_string(impl.buffer.data());
        });
    }
    // run_one_until leaves the context stopped once it runs out of work, after a completed read;
    // without restart the next call would run no handlers and its read would never finish.
    impl.io.restart();
    // Runs one handler at a time until the read completes or the deadline passes; a read still
    // pending at the deadline carries over to the next call.
    auto until = std::chrono::steady_clock::now() + limit;
    while (impl.reading && std::chrono::steady_clock::now() < until) impl.io.run_one_until(until);
    // Hands the message out and clears it, so a message is never returned twice and a time-out
    // returns nothing.
    return std::exchange(impl.message, std::nullopt);
}
