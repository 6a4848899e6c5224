#pragma once
// The real VimkoWeb on a test's own database, driver folder and free port,
// and a small HTTP and WebSocket client of its own (Boost.Beast, real
// sockets on 127.0.0.1) to talk to it.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/test_db.h"

struct HttpAnswer {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

// One request on a new connection.
HttpAnswer HttpCall(int port, const std::string& method, const std::string& target,
                    const std::string& cookie = "", const std::string& body = "",
                    const std::string& contentType = "application/json",
                    const std::map<std::string, std::string>& extraHeaders = {});

class RunningWeb {
  public:
    // Writes VimkoWeb.cfg for `db` (the caller's database, shared with a
    // server when the test runs one) and starts VimkoWeb; waits until it
    // accepts connections.
    explicit RunningWeb(TestDatabase& db, const std::string& proxy = "none");

    int port() const { return m_port; }
    const TempDir& dir() const { return m_dir; }
    std::string driverDir() const { return m_dir.File("driver"); }
    ServerProcess& process() { return *m_process; }
    std::string Log() const { return ReadFile(m_dir.File("web.log")); }

    // VimkoWeb --add-user; the password goes in on standard input. Returns
    // the program's exit code; `errors` gets its standard error.
    int AddUser(const std::string& name, const std::string& role, const std::string& password,
                const std::string& company = "", std::string* errors = nullptr);
    // Signs in and returns the Cookie header value ("vimko_session=...").
    std::string SignIn(const std::string& name, const std::string& password);

    HttpAnswer Get(const std::string& target, const std::string& cookie) {
        return HttpCall(m_port, "GET", target, cookie);
    }
    HttpAnswer Post(const std::string& target, const std::string& cookie, const std::string& body) {
        return HttpCall(m_port, "POST", target, cookie, body);
    }

  private:
    TempDir m_dir;
    int m_port = 0;
    std::unique_ptr<ServerProcess> m_process;
};

// A browser's live stream.
class LiveClient {
  public:
    LiveClient(int port, const std::string& cookie);
    ~LiveClient();
    LiveClient(const LiveClient&) = delete;
    LiveClient& operator=(const LiveClient&) = delete;

    bool connected() const;
    // The next message, or nothing when none came within `limit` (or the
    // stream closed).
    std::optional<std::string> Next(std::chrono::milliseconds limit);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
