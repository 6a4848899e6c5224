/*
 * Serves HTTP and the live WebSocket stream with Boost.Beast on one io_context. The acceptor gives
 * each connection its own strand and an HttpSession, which reads one request at a time and works
 * out the client address, trusting X-Forwarded-For only from the configured proxy. It passes each
 * request to WebApi::Handle and writes the answer, then reads the next request or shuts the
 * connection down. An upgrade to /api/live from a signed-in user moves the socket into a
 * LiveSession. A LiveSession registers with LiveFeed before its handshake, queues the rows the
 * feed posts to it, writes them one frame at a time and closes when its queue overflows or the
 * feed asks.
 */
#include "web/http_server.h"

#include <malloc.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "web/web_log.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// 64 KiB. A larger body makes the read fail, and OnRead then ends the connection without an
// answer.
constexpr size_t kBodyLimit = 64 * 1024;  // the API's bodies are a message at most
// Set before each request read; when it expires the read fails and the session ends.
constexpr auto kIdle = std::chrono::seconds(60);
// A browser that falls this many rows behind is too slow to follow the
// fleet; it is closed and its page reconnects and reloads the units.
constexpr size_t kQueueLimit = 50000;
// A month's route is megabytes of rows and text; after an answer this large
// the freed memory goes back to the system instead of staying with the
// thread's allocator arena, so the process stays small between such calls.
constexpr size_t kLargeAnswer = 1024 * 1024;

// ---- the live stream -------------------------------------------------------

class LiveSession : public LiveListener, public std::enable_shared_from_this<LiveSession> {
  public:
    LiveSession(tcp::socket&& socket, LiveFeed& feed) : m_ws(std::move(socket)), m_feed(feed) {}

    // The feed gets only a weak reference, so it never keeps a closed session alive; this needs
    // the session to be owned by a shared_ptr, as make_shared in OnRead does.
    void Run(http::request<http::string_body> request, const Scope& scope,
             const std::string& token) {
        // Listening starts before the handshake, so no row stored after the
        // browser's upgrade request is missed; rows wait until it is done.
        m_feed.Add(weak_from_this(), scope, token);
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Browsers only listen: a message from one is never more than a few bytes.
        m_ws.read_message_max(4096);
        // The handshake answers the upgrade request HttpSession already parsed, instead of reading
        // a new one.
        m_ws.async_accept(request,
                          beast::bind_front_handler(&LiveSession::OnAccept, shared_from_this()));
    }

    // Called from the feed's thread; posting to the strand keeps the queue and flags on one
    // thread. One message list is shared by every listener of a scope, and each text is copied
    // into this session's queue.
    void Deliver(std::shared_ptr<const std::vector<std::string>> messages) override {
        net::post(m_ws.get_executor(), [self = shared_from_this(), messages] {
            if (self->m_closing) return;
            // With 49,990 queued and a batch of 20, 50,010 > 50,000: nothing is queued and the
            // session closes with try_again_later.
            if (self->m_queue.size() + messages->size() > kQueueLimit) {
                self->CloseNow(websocket::close_code::try_again_later);
                return;
            }
            for (const std::string& text : *messages) self->m_queue.push_back(text);
            // Before the handshake completes, rows only wait here; OnAccept starts the writing.
            if (self->m_accepted && !self->m_writing) self->Write();
        });
    }

    void Close() override {
        net::post(m_ws.get_executor(), [self = shared_from_this()] {
            self->CloseNow(websocket::close_code::policy_error);
        });
    }

  private:
    void OnAccept(beast::error_code error) {
        // No handler is pending after a failed handshake, so the last shared reference goes and
        // the session ends.
        if (error) return;
        m_accepted = true;
        if (!m_queue.empty() && !m_closing) Write();
        Read();
    }

    // Browsers send nothing but control frames; reading keeps them answered
    // and tells when the browser went away.
    void Read() {
        m_ws.async_read(m_in, beast::bind_front_handler(&LiveSession::OnRead, shared_from_this()));
    }
    void OnRead(beast::error_code error, size_t bytes) {
        if (error) return;  // closed: the last handler's reference ends the session
        m_in.consume(bytes);
        Read();
    }

    // One write at a time, guarded by m_writing. The front stays in the deque until written,
    // because the buffer points into it; push_back on a deque keeps references to existing
    // elements valid.
    void Write() {
        m_writing = true;
        m_ws.text(true);
        m_ws.async_write(net::buffer(m_queue.front()),
                         beast::bind_front_handler(&LiveSession::OnWrite, shared_from_this()));
    }
    void OnWrite(beast::error_code error, size_t) {
        m_writing = false;
        // After a failed write nothing more is written; the pending read fails as well and ends
        // the session.
        if (error) return;
        m_queue.pop_front();
        if (!m_queue.empty() && !m_closing) Write();
    }

    void CloseNow(websocket::close_code code) {
        // Idempotent: overflow and the feed's Close can both arrive.
        if (m_closing) return;
        m_closing = true;
        m_queue.clear();
        // Cancelling the socket makes the pending handshake or write fail, so the session ends
        // without a close frame.
        if (m_writing || !m_accepted) {
            // A close frame cannot go out while a message is half written.
            beast::get_lowest_layer(m_ws).cancel();
            return;
        }
        // The handler's reference keeps the session alive until the close completes.
        m_ws.async_close(code, [self = shared_from_this()](beast::error_code) {});
    }

    websocket::stream<beast::tcp_stream> m_ws;
    LiveFeed& m_feed;
    beast::flat_buffer m_in;
    // Only on this session's strand:
    bool m_accepted = false;
    std::deque<std::string> m_queue;
    bool m_writing = false;
    bool m_closing = false;
};

// ---- HTTP ------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    // m_proxy refers to the server's m_proxyAddress, so the server must outlive every session.
    HttpSession(tcp::socket&& socket, WebApi& api, LiveFeed& feed, const std::string& proxy)
        : m_stream(std::move(socket)), m_api(api), m_feed(feed), m_proxy(proxy) {}

    void Run() {
        // Moves onto the strand the socket was accepted with, so every handler of this session
        // runs there.
        net::dispatch(m_stream.get_executor(),
                      beast::bind_front_handler(&HttpSession::Read, shared_from_this()));
    }

  private:
    void Read() {
        // A fresh parser per request: a Beast parser takes one message, and the body limit is set
        // per parser.
        m_parser.emplace();
        m_parser->body_limit(kBodyLimit);
        m_stream.expires_after(kIdle);
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, size_t) {
        // The client closed cleanly between requests; only our sending side is shut down.
        if (error == http::error::end_of_stream) {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        if (error) return;
        http::request<http::string_body> request = m_parser->release();

        WebRequest web;
        web.method = std::string(request.method_string());
        web.target = std::string(request.target());
        web.contentType = std::string(request[http::field::content_type]);
        web.cookie = std::string(request[http::field::cookie]);
        beast::error_code peerError;
        tcp::endpoint peer = m_stream.socket().remote_endpoint(peerError);
        // remote_endpoint fails when the peer has already gone; the client is then "".
        web.client = peerError ? "" : peer.address().to_string();
        if (!m_proxy.empty() && m_proxy != "none" && web.client == m_proxy) {
            // The proxy appends the address it saw: the last entry is the
            // only one nobody but the proxy wrote.
            std::string forwarded(request["X-Forwarded-For"]);
            size_t comma = forwarded.rfind(',');
            std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
            size_t first = last.find_first_not_of(' ');
            if (first != std::string::npos) web.client = last.substr(first);
            web.tls = request["X-Forwarded-Proto"] == "https";
        }

        if (websocket::is_upgrade(request)) {
            // The query is dropped: "/api/live?x=1" becomes "/api/live".
            std::string path = web.target.substr(0, web.target.find('?'));
            std::optional<SessionUser> user = m_api.Authenticate(web.cookie);
            if (path == "/api/live" && user) {
                std::string token = SessionTokenOf(web.cookie);
                // The socket moves to the LiveSession; this HttpSession starts no further read and
                // ends when this handler returns. The token lets the feed check that the session
                // is still signed in.
                std::make_shared<LiveSession>(m_stream.release_socket(), m_feed)
                    ->Run(std::move(request), user->scope(), token);
                return;
            }
            // Refusals go out as ordinary answers, and a kept-alive connection goes on reading.
            Send(request, path == "/api/live" ? JsonError(401, "sign in first")
                                              : JsonError(404, "no live stream here"));
            return;
        }
        web.body = std::move(request.body());
        Send(request, m_api.Handle(web));
    }

    void Send(const http::request<http::string_body>& request, const WebResponse& web) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(web.status), request.version());
        response->set(http::field::server, "VimkoWeb");
        if (!web.contentType.empty()) response->set(http::field::content_type, web.contentType);
        for (const auto& [name, value] : web.headers) response->insert(name, value);
        response->keep_alive(request.keep_alive());
        // A HEAD answer carries no body but the Content-Length the full answer would have: with a
        // 1,200-byte body, Content-Length is 1200 and no body bytes are sent.
        if (request.method() != http::verb::head) response->body() = web.body;
        response->prepare_payload();
        if (request.method() == http::verb::head) response->content_length(web.body.size());
        // Only server-side failures are logged.
        if (web.status >= 500)
            WebLog("HTTP: " + std::to_string(web.status) + " " + std::string(request.target()));
        // async_write needs the response alive until OnWrite, which releases it.
        m_response = response;
        // need_eof is true when the connection must close after this answer, as when the request
        // did not ask to keep it alive.
        http::async_write(m_stream, *response,
                          beast::bind_front_handler(&HttpSession::OnWrite, shared_from_this(),
                                                    response->need_eof()));
    }

    void OnWrite(bool close, beast::error_code error, size_t) {
        // Measured before the reset frees the body. A 2 MiB CSV route passes 1 MiB, so
        // malloc_trim(0) returns freed heap memory to the system.
        bool large = m_response && m_response->body().size() >= kLargeAnswer;
        m_response.reset();
        if (large) malloc_trim(0);
        if (error) return;
        // Nothing more is read, so the session ends when this handler returns.
        if (close) {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        Read();
    }

    beast::tcp_stream m_stream;
    WebApi& m_api;
    LiveFeed& m_feed;
    const std::string& m_proxy;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<http::response<http::string_body>> m_response;  // kept until written
};

}  // namespace

// m_io is declared before m_acceptor and m_signals, so it is built first; both need it. The
// acceptor gets its own strand.
HttpServer::HttpServer(WebApi& api, LiveFeed& feed, std::string proxyAddress)
    : m_api(api),
      m_feed(feed),
      m_proxyAddress(std::move(proxyAddress)),
      m_acceptor(net::make_strand(m_io)),
      m_signals(m_io, SIGINT, SIGTERM) {}

bool HttpServer::Listen(const std::string& address, int port, std::string& error) {
    beast::error_code ec;
    net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) {
        error = "bad HTTP_ADDRESS " + address;
        return false;
    }
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    m_acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the previous one succeeded. reuse_address lets a restarted server
    // bind while old connections from the last run are still closing.
    if (!ec) m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) m_acceptor.bind(endpoint, ec);
    if (!ec) m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

void HttpServer::Accept() {
    // Each connection gets a new strand. The loop re-arms after errors too, and stops only once
    // the acceptor is closed.
    m_acceptor.async_accept(net::make_strand(m_io), [this](beast::error_code error,
                                                           tcp::socket socket) {
        if (!error)
            std::make_shared<HttpSession>(std::move(socket), m_api, m_feed, m_proxyAddress)->Run();
        if (m_acceptor.is_open()) Accept();
    });
}

void HttpServer::Run(int threads) {
    // The signal handler runs on any thread, so closing the acceptor is posted to its strand;
    // stopping m_io then makes every run() return.
    m_signals.async_wait([this](beast::error_code, int) {
        // The acceptor is only touched on its own strand.
        net::post(m_acceptor.get_executor(), [this] {
            beast::error_code ignored;
            m_acceptor.close(ignored);
            m_io.stop();
        });
    });
    Accept();
    std::vector<std::thread> extra;
    // The calling thread is one of the `threads`, so 1 or less starts no extra thread.
    for (int i = 1; i < threads; ++i) extra.emplace_back([this] { m_io.run(); });
    m_io.run();
    // The extra threads are joined after this thread's run() returns, so Run returns only when all
    // have stopped.
    for (std::thread& thread : extra) thread.join();
}
