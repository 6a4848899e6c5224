#pragma once
// VimkoWeb's sockets, on Boost.Beast: a listener that only accepts, one
// HTTP session per connection that owns its socket and buffer and chains
// its own reads and writes, and a WebSocket session per live browser. The
// sessions only move bytes: every answer comes from WebApi::Handle, and the
// live rows from LiveFeed.
//
// Threads: Run's threads all drive one io_context. A session's handlers run
// on its own strand, so its members need no lock.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <string>

#include "web/live_feed.h"
#include "web/web_api.h"

class HttpServer {
  public:
    HttpServer(WebApi& api, LiveFeed& feed, std::string proxyAddress);

    // Binds and listens; false with `error` set when it cannot.
    bool Listen(const std::string& address, int port, std::string& error);
    // Serves on `threads` threads until SIGTERM or SIGINT.
    void Run(int threads);

  private:
    void Accept();

    WebApi& m_api;
    LiveFeed& m_feed;
    const std::string m_proxyAddress;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::signal_set m_signals;
};
