#pragma once
// The HTTP API as a plain function from request to response: no sockets
// here, so every route is tested by building a request. The sessions of
// http_server.cpp only move bytes to and from it.
//
// Every /api/ call except signing in and the OpenAPI document needs a
// session; a unit outside the user's company answers 404 as if it did not
// exist; changes need the dispatcher or admin role; bad input answers 400
// with {"error": "..."}.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/auth.h"
#include "web/tacho_files.h"
#include "web/web_config.h"
#include "web/web_store.h"

struct WebRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query, as sent
    std::string contentType;
    std::string cookie;  // the Cookie header
    std::string body;
    std::string client;  // the browser's address (behind the proxy: its X-Forwarded-For)
    bool tls = false;    // came through TLS (the proxy's X-Forwarded-Proto)
};

struct WebResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

inline constexpr int64_t kLongestRoute = 31 * 86400;
inline constexpr size_t kMessageMax = 150;  // characters a driver terminal shows
inline constexpr size_t kAddrMax = 16;
inline constexpr size_t kListLimit = 500;  // messages each way, downloads

class WebApi {
  public:
    using Clock = std::function<int64_t()>;

    WebApi(WebStore& store, SessionTable& sessions, SignInLimiter& limiter, TachoDirectory& files,
           const WebConfig& config, Clock clock);

    // Any request: the API, the page and Leaflet's files.
    WebResponse Handle(const WebRequest& request);

    // The signed-in user of a Cookie header, for the live stream's upgrade.
    std::optional<SessionUser> Authenticate(const std::string& cookie);

  private:
    WebResponse Api(const WebRequest& request, const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& query);
    WebResponse SignIn(const WebRequest& request);
    WebResponse UnitRoute(const WebRequest& request, const SessionUser& user,
                          const std::vector<std::string>& parts,
                          const std::vector<std::pair<std::string, std::string>>& query);
    WebResponse Files(const WebRequest& request, const SessionUser& user,
                      const std::vector<std::string>& parts);
    WebResponse Static(const std::string& path);

    WebStore& m_store;
    SessionTable& m_sessions;
    SignInLimiter& m_limiter;
    TachoDirectory& m_files;
    const WebConfig& m_config;
    Clock m_clock;
};

// ---- pure helpers, tested on their own --------------------------------------

// The path's segments ("/api/units/7" → "api", "units", "7"), and the query
// string's pairs, both percent-decoded; false for a malformed escape.
bool SplitTarget(const std::string& target, std::string& path,
                 std::vector<std::pair<std::string, std::string>>& query);
std::vector<std::string> PathParts(const std::string& path);
bool PercentDecode(const std::string& text, std::string& out, bool plusIsSpace);
// A unit id: decimal digits only, 1..4294967295.
std::optional<uint32_t> ParseId(const std::string& text);
// The time range of a route query; an error text when it is not valid.
std::optional<std::string> ParseRange(const std::string& from, const std::string& to,
                                      int64_t& fromSeconds, int64_t& toSeconds);
WebResponse JsonError(int status, const std::string& message);
// The content type of a file served from the page or Leaflet's folder.
std::string ContentTypeOf(const std::string& path);
// A path below a folder: segments of [A-Za-z0-9._-], none starting with ".".
bool IsSafeRelativePath(const std::string& path);
