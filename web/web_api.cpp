/*
 * Turns an HTTP request into a WebResponse. Handle splits the target into a path and a decoded
 * query, sends /api paths to Api and everything else to Static, and adds nosniff to every answer.
 * Api serves the OpenAPI document and sign-in without a session. Every other route needs a session
 * cookie and goes to units, a unit's subroutes or the tachograph files, each checking the method,
 * the caller's company scope and, for changes, the role. Store failures become 503 through
 * DatabaseDown. Every error shares one {"error": ...} body.
 */
#include "web/web_api.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "web/api_format.h"
#include "web/openapi.h"
#include "web/text_1250.h"
#include "web/web_time.h"

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// ---- pure helpers ----------------------------------------------------------

bool PercentDecode(const std::string& text, std::string& out, bool plusIsSpace) {
    // The result is false when a '%' is not followed by two hex digits, and out then holds a
    // partial decoding. With plusIsSpace, as for query strings, '+' becomes a space while "%2B"
    // still gives '+'. Decoded bytes, NUL included, pass through as they are.
    out.clear();
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow the '%'. For "%4" at i=0 the test 2 >= 2 holds and
            // decoding fails.
            if (i + 2 >= text.size()) return false;
            int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high < 0 || low < 0) return false;
            // Example: "%41" gives 4*16+1 = 65, which is 'A'.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return true;
}

bool SplitTarget(const std::string& target, std::string& path, Query& query) {
    // The path is everything before the first '?' and is left undecoded. The rest splits on '&',
    // and empty pieces such as the middle of "a=1&&b=2" are skipped. A key without '=' gets an
    // empty value, and repeated keys keep their order. One bad escape fails the whole split.
    query.clear();
    size_t mark = target.find('?');
    path = target.substr(0, mark);
    if (mark == std::string::npos) return true;
    std::string rest = target.substr(mark + 1);
    size_t at = 0;
    // The <= lets a trailing empty piece be visited. at = end + 1 then passes rest.size() and ends
    // the loop.
    while (at <= rest.size()) {
        size_t end = rest.find('&', at);
        if (end == std::string::npos) end = rest.size();
        std::string pair = rest.substr(at, end - at);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            std::string key, value;
            if (!PercentDecode(pair.substr(0, equals), key, true)) return false;
            if (equals != std::string::npos && !PercentDecode(pair.substr(equals + 1), value, true))
                return false;
            query.emplace_back(key, value);
        }
        at = end + 1;
    }
    return true;
}

// Empty segments are dropped: "/api//units/" gives {"api", "units"}, so doubled or trailing
// slashes do not change routing.
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::optional<uint32_t> ParseId(const std::string& text) {
    // At most ten digits keeps the uint64_t sum from overflowing. The check below then rejects
    // zero and anything above 4294967295, and the loop rejects signs and spaces.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<std::string> ParseRange(const std::string& from, const std::string& to,
                                      int64_t& fromSeconds, int64_t& toSeconds) {
    // The message for the first problem is returned, or nothing once both times are stored. The
    // span must be positive and no longer than kLongestRoute seconds.
    std::optional<int64_t> start = ParseIsoUtc(from);
    std::optional<int64_t> end = ParseIsoUtc(to);
    if (!start) return "from must be an ISO 8601 UTC time, e.g. 2026-03-07T08:00:00Z";
    if (!end) return "to must be an ISO 8601 UTC time, e.g. 2026-03-07T18:00:00Z";
    if (*end <= *start) return "to must be later than from";
    if (*end - *start > kLongestRoute) return "the range is longer than 31 days";
    fromSeconds = *start;
    toSeconds = *end;
    return std::nullopt;
}

WebResponse JsonError(int status, const std::string& message) {
    WebResponse response;
    response.status = status;
    response.body = json{{"error", message}}.dump();
    return response;
}

// The type is chosen by suffix alone. Source maps are served as JSON, and unknown suffixes fall
// back to application/octet-stream.
std::string ContentTypeOf(const std::string& path) {
    auto ends = [&](const char* tail) {
        std::string t = tail;
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".map") || ends(".json")) return "application/json";
    return "application/octet-stream";
}

// Each segment must not start with '.', which rejects ".", ".." and hidden names, and may hold
// only letters, digits, '.', '_' and '-'. A leading slash or "//" fails separately, because
// PathParts drops the empty segments they create.
bool IsSafeRelativePath(const std::string& path) {
    if (path.empty()) return false;
    for (const std::string& part : PathParts(path)) {
        if (part[0] == '.') return false;
        for (char c : part) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
            if (!ok) return false;
        }
    }
    return path[0] != '/' && path.find("//") == std::string::npos;
}

// ---- the API ---------------------------------------------------------------

namespace {

WebResponse Json(int status, const json& body) {
    WebResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

WebResponse NoContent() {
    WebResponse response;
    response.status = 204;
    // A 204 has no body, so the default content type is cleared.
    response.contentType.clear();
    return response;
}

// The first occurrence of a repeated key wins. A missing key and an empty value both give "",
// which is why callers ask HasQuery first.
std::string QueryValue(const Query& query, const std::string& key) {
    for (const auto& [k, v] : query) {
        if (k == key) return v;
    }
    return "";
}

bool HasQuery(const Query& query, const std::string& key) {
    for (const auto& pair : query) {
        if (pair.first == key) return true;
    }
    return false;
}

// POST bodies must be JSON: besides saying what they hold, the content type
// cannot be sent by a plain cross-site form.
std::optional<json> JsonBody(const WebRequest& request, WebResponse& error) {
    // rfind at position 0 is a prefix test, so "application/json; charset=utf-8" is accepted too.
    if (request.contentType.rfind("application/json", 0) != 0) {
        error = JsonError(400, "the body must be application/json");
        return std::nullopt;
    }
    // Parsing with exceptions off turns invalid text into a discarded value. Arrays and scalars
    // are refused as well, because fields are read by name.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        error = JsonError(400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

bool MayChange(const SessionUser& user) {
    // Any other role can only read.
    return user.role == Role::kDispatcher || user.role == Role::kAdmin;
}

std::string ReadFileText(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    // When the file cannot be opened, found is false and the caller answers 404.
    found = static_cast<bool>(in);
    if (!found) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WebResponse DatabaseDown() {
    return JsonError(503, "the database cannot be reached; try again");
}

// A file name in Content-Disposition: only safe characters survive.
std::string AttachmentName(const std::string& name) {
    // Characters outside the set become '_', so quotes, slashes and non-ASCII bytes cannot break
    // the header. For example, the UTF-8 name "Novák 1.ddd" gives "Nov__k_1.ddd", because á is two
    // bytes.
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        out += ok ? c : '_';
    }
    return "attachment; filename=\"" + out + "\"";
}

}  // namespace

WebApi::WebApi(WebStore& store, SessionTable& sessions, SignInLimiter& limiter,
               TachoDirectory& files, const WebConfig& config, Clock clock)
    : m_store(store),
      m_sessions(sessions),
      m_limiter(limiter),
      m_files(files),
      m_config(config),
      m_clock(std::move(clock)) {}

std::optional<SessionUser> WebApi::Authenticate(const std::string& cookie) {
    // The cookie header is reduced to the session token. With no token the session table is not
    // asked, and otherwise it judges expiry against the injected clock.
    std::string token = SessionTokenOf(cookie);
    if (token.empty()) return std::nullopt;
    return m_sessions.Find(token, m_clock());
}

WebResponse WebApi::Handle(const WebRequest& request) {
    std::string path;
    Query query;
    WebResponse response;
    // The order matters: bad escapes are refused before routing, /api answers are never cached,
    // and only GET and HEAD reach static files.
    if (!SplitTarget(request.target, path, query)) {
        response = JsonError(400, "malformed escape in the address");
    } else if (path == "/api" || path.rfind("/api/", 0) == 0) {
        response = Api(request, path, query);
        response.headers.emplace_back("Cache-Control", "no-store");
    } else if (request.method != "GET" && request.method != "HEAD") {
        response = JsonError(405, "method not allowed");
    } else {
        response = Static(path);
    }
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
}

WebResponse WebApi::Static(const std::string& path) {
    std::string file;
    // "/" serves index.html. "/leaflet/..." maps into leafletDir after its 9-character prefix. Any
    // other path must pass IsSafeRelativePath once its leading slash is removed.
    if (path == "/" || path == "/index.html") {
        file = m_config.pageDir + "/index.html";
    } else if (path.rfind("/leaflet/", 0) == 0 && IsSafeRelativePath(path.substr(9))) {
        file = m_config.leafletDir + "/" + path.substr(9);
    } else if (IsSafeRelativePath(path.substr(1))) {
        file = m_config.pageDir + path;
    } else {
        return JsonError(404, "not found");
    }
    bool found = false;
    WebResponse response;
    response.body = ReadFileText(file, found);
    if (!found) return JsonError(404, "not found");
    response.contentType = ContentTypeOf(file);
    // Only HTML pages get the content security policy. Scripts, styles and connections stay on
    // this origin, images may also come from the tile server's origin, and framing is refused.
    if (response.contentType.rfind("text/html", 0) == 0) {
        // An empty origin adds no extra image source.
        std::string tiles = TileOrigin(m_config.tileUrl);
        response.headers.emplace_back(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' data:" + (tiles.empty() ? "" : " " + tiles) +
                "; style-src 'self'; script-src 'self'; connect-src 'self'; "
                "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
        response.headers.emplace_back("Referrer-Policy", "same-origin");
        // no-cache makes the browser revalidate the page on each load instead of reusing a stale
        // copy.
        response.headers.emplace_back("Cache-Control", "no-cache");
    }
    return response;
}

WebResponse WebApi::Api(const WebRequest& request, const std::string& path, const Query& query) {
    // Routing is by segment count and name, so "/api/units/" and "/api/units" route the same.
    std::vector<std::string> parts = PathParts(path);  // parts[0] == "api"
    const std::string& method = request.method;
    if (parts.size() == 2 && parts[1] == "openapi.json") {
        if (method != "GET") return JsonError(405, "method not allowed");
        // The document is parsed and dumped again, so the served text is compact JSON.
        return Json(200, json::parse(kOpenApiDocument));
    }
    // Apart from the OpenAPI document, POST to /api/session is the only route that needs no
    // session. Other methods on /api/session go through the check below.
    if (parts.size() == 2 && parts[1] == "session" && method == "POST") return SignIn(request);

    std::optional<SessionUser> user = Authenticate(request.cookie);
    if (!user) return JsonError(401, "sign in first");

    if (parts.size() == 2 && parts[1] == "session") {
        if (method == "DELETE") {
            // The session ends in the table, and the cookie is overwritten with an ended one so
            // the browser drops it.
            m_sessions.End(SessionTokenOf(request.cookie));
            WebResponse response = NoContent();
            response.headers.emplace_back("Set-Cookie", EndedSessionCookie(request.tls));
            return response;
        }
        if (method != "GET") return JsonError(405, "method not allowed");
        // company is null for a user who is not tied to one company. tiles is null when tileUrl is
        // "none".
        return Json(
            200, {{"user", user->name},
                  {"role", RoleText(user->role)},
                  {"company", user->company ? json(*user->company) : json(nullptr)},
                  {"tiles", m_config.tileUrl == "none" ? json(nullptr) : json(m_config.tileUrl)}});
    }
    if (parts.size() == 2 && parts[1] == "units") {
        if (method != "GET") return JsonError(405, "method not allowed");
        std::vector<UnitSummary> units;
        // Only units in the user's scope are listed. One now is used for every unit so that their
        // ages are measured from the same moment.
        if (!m_store.ListUnits(user->scope(), units)) return DatabaseDown();
        json out = json::array();
        int64_t now = m_clock();
        for (const UnitSummary& unit : units) out.push_back(UnitJson(unit, now));
        return Json(200, out);
    }
    if (parts.size() >= 3 && parts[1] == "units") return UnitRoute(request, *user, parts, query);
    if (parts.size() >= 3 && parts[1] == "tachograph" && parts[2] == "files")
        return Files(request, *user, parts);
    if (parts.size() == 2 && parts[1] == "live")
        return JsonError(400, "the live stream needs a WebSocket upgrade");
    return JsonError(404, "no such resource");
}

WebResponse WebApi::SignIn(const WebRequest& request) {
    int64_t now = m_clock();
    // A blocked client gets 429 before its body is read, with Retry-After set to the seconds the
    // limiter reports.
    if (int64_t wait = m_limiter.BlockedFor(request.client, now); wait > 0) {
        WebResponse response = JsonError(429, "too many failed sign-ins; try again in a minute");
        response.headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    }
    WebResponse error;
    std::optional<json> body = JsonBody(request, error);
    if (!body) return error;
    // operator[] on this non-const object inserts null for a missing key, and the is_string check
    // below then refuses it.
    const json& name = (*body)["user"];
    const json& password = (*body)["password"];
    if (!name.is_string() || !password.is_string())
        return JsonError(400, "user and password must be strings");
    std::optional<WebUser> found;
    if (!m_store.FindUser(name.get<std::string>(), found)) return DatabaseDown();
    // A missing user costs a hash check too, so the answer's time does not
    // tell which names exist.
    static const std::string kDummy = HashPassword("no such user").value_or("");
    // The password is checked before found is tested, so a known name and an unknown one both pay
    // for the check. Every failure counts against the client in the limiter.
    bool ok = CheckPassword(found ? found->passwordHash : kDummy, password.get<std::string>()) &&
              found.has_value();
    if (!ok) {
        m_limiter.Failed(request.client, now);
        return JsonError(401, "wrong user name or password");
    }
    SessionUser user{found->id, found->name, found->role, found->company};
    // The new session is sent back only as a cookie, and the body stays empty.
    std::string token = m_sessions.Create(user, now);
    WebResponse response = NoContent();
    response.headers.emplace_back("Set-Cookie", SessionCookie(token, request.tls));
    return response;
}

WebResponse WebApi::UnitRoute(const WebRequest& request, const SessionUser& user,
                              const std::vector<std::string>& parts, const Query& query) {
    // parts[2] is the id in /api/units/<id>/...
    std::optional<uint32_t> id = ParseId(parts[2]);
    if (!id) return JsonError(400, "a unit id is a positive integer");
    std::optional<UnitRow> unit;
    if (!m_store.GetUnit(*id, unit)) return DatabaseDown();
    // Another company's unit is answered exactly like a missing one.
    if (!unit || !user.scope().Sees(unit->company)) return JsonError(404, "no such unit");
    const std::string& method = request.method;
    // what is "" for /api/units/7. Deeper paths such as /api/units/7/positions/x are refused on
    // the next line.
    std::string what = parts.size() > 3 ? parts[3] : "";
    if (parts.size() > 4) return JsonError(404, "no such resource");

    if (what.empty()) {
        if (method != "GET") return JsonError(405, "method not allowed");
        std::vector<ColumnValue> row;
        // NewestRow gives the unit's latest record as named columns. An empty row means none, and
        // summary.last then stays unset.
        if (!m_store.NewestRow(*id, row)) return DatabaseDown();
        UnitSummary summary{*unit, std::nullopt};
        // The summary's last position comes from the same row.
        if (!row.empty()) {
            PositionRow last;
            auto get = [&](const char* name) -> const std::optional<std::string>* {
                for (const ColumnValue& c : row) {
                    if (c.name == name) return &c.value;
                }
                return nullptr;
            };
            // A column that is absent or NULL gives nothing. Text that is not a number gives 0
            // through strtod.
            auto num = [&](const char* name) -> std::optional<double> {
                const std::optional<std::string>* v = get(name);
                if (!v || !*v) return std::nullopt;
                return std::strtod((*v)->c_str(), nullptr);
            };
            last.unit = *id;
            if (const auto* t = get("locdatetime"); t && *t) last.time = **t;
            last.fixstat = static_cast<int>(num("fixstat").value_or(0));
            // A position needs all four values, degrees and minutes of both coordinates. Missing
            // values default to 0 below, but hasPosition stays false.
            last.hasPosition =
                num("latituded") && num("latitudem") && num("longituded") && num("longitudem");
            last.latituded = static_cast<int>(num("latituded").value_or(0));
            last.latitudem = num("latitudem").value_or(0);
            last.longituded = static_cast<int>(num("longituded").value_or(0));
            last.longitudem = num("longitudem").value_or(0);
            // Speed and course stay optional, so their absence reaches UnitDetailJson as nothing
            // rather than 0.
            last.kph = num("kph");
            last.course = num("cogt");
            summary.last = last;
        }
        return Json(200, UnitDetailJson(summary, row, m_clock()));
    }
    if (what == "positions" || what == "stops") {
        if (method != "GET") return JsonError(405, "method not allowed");
        int64_t from = 0, to = 0;
        if (!HasQuery(query, "from") || !HasQuery(query, "to"))
            return JsonError(400, "from and to are required (ISO 8601 UTC)");
        if (std::optional<std::string> bad =
                ParseRange(QueryValue(query, "from"), QueryValue(query, "to"), from, to))
            return JsonError(400, *bad);
        // format defaults to json. It is checked even for stops, whose answer is always JSON.
        std::string format = HasQuery(query, "format") ? QueryValue(query, "format") : "json";
        if (format != "json" && format != "gpx" && format != "csv")
            return JsonError(400, "format is json, gpx or csv");
        std::vector<PositionRow> rows;
        if (!m_store.Positions(*id, from, to, rows)) return DatabaseDown();
        if (what == "stops") return Json(200, StopsJson(FindStops(rows)));
        WebResponse response;
        // The download name is "unit" plus the id, '_' and the first ten characters of
        // IsoOf(from).
        std::string base = "unit" + std::to_string(*id) + "_" + IsoOf(from).substr(0, 10);
        if (format == "gpx") {
            response.contentType = "application/gpx+xml";
            response.body = PositionsGpx(rows, UnitLabel(*unit));
            response.headers.emplace_back("Content-Disposition", AttachmentName(base + ".gpx"));
        } else if (format == "csv") {
            response.contentType = "text/csv; charset=utf-8";
            response.body = PositionsCsv(rows);
            response.headers.emplace_back("Content-Disposition", AttachmentName(base + ".csv"));
        } else {
            // The JSON answer keeps the response's default content type and has no
            // Content-Disposition.
            response.body = PositionsJson(rows);
        }
        return response;
    }
    if (what == "messages") {
        if (method == "GET") {
            std::vector<MessageRow> rows;
            // kListLimit bounds how many messages are returned.
            if (!m_store.Messages(*id, kListLimit, rows)) return DatabaseDown();
            return Json(200, MessagesJson(std::move(rows)));
        }
        if (method != "POST") return JsonError(405, "method not allowed");
        if (!MayChange(user)) return JsonError(403, "a viewer cannot send messages");
        WebResponse error;
        std::optional<json> body = JsonBody(request, error);
        if (!body) return error;
        const json& text = (*body)["text"];
        if (!text.is_string()) return JsonError(400, "text must be a string");
        // Conversion comes first so that the length limit counts code-page bytes, one per
        // character. A message of 150 accented characters fits, although its UTF-8 form would be
        // longer.
        std::optional<std::string> msg = Utf8To1250(text.get<std::string>());
        if (!msg) return JsonError(400, "text has characters a driver terminal cannot show");
        // A text of only spaces, tabs and line breaks counts as empty.
        if (msg->find_first_not_of(" \t\r\n") == std::string::npos)
            return JsonError(400, "text is empty");
        if (msg->size() > kMessageMax) return JsonError(400, "text is longer than 150 characters");
        // The address field names the sender: the dispatcher's user name,
        // as far as the terminal's 16 characters and code page allow.
        std::string addrText = user.name;
        // A given addr replaces the user name. A non-string addr is refused, not ignored.
        if (body->contains("addr")) {
            if (!(*body)["addr"].is_string()) return JsonError(400, "addr must be a string");
            addrText = (*body)["addr"].get<std::string>();
        }
        std::optional<std::string> addr = Utf8To1250(addrText);
        if (!addr) return JsonError(400, "addr has characters a driver terminal cannot show");
        // A long sender is cut to kAddrMax bytes instead of being refused.
        if (addr->size() > kAddrMax) addr->resize(kAddrMax);
        uint32_t messageId = 0;
        if (!m_store.QueueMessage(*id, *addr, *msg, messageId)) return DatabaseDown();
        return Json(201, {{"id", messageId}});
    }
    if (what == "downloads") {
        if (method == "GET") {
            std::vector<DownloadRow> rows;
            if (!m_store.Downloads(*id, kListLimit, rows)) return DatabaseDown();
            return Json(200, DownloadsJson(rows));
        }
        if (method != "POST") return JsonError(405, "method not allowed");
        if (!MayChange(user)) return JsonError(403, "a viewer cannot order downloads");
        WebResponse error;
        std::optional<json> body = JsonBody(request, error);
        if (!body) return error;
        const json& code = (*body)["request"];
        // Only JSON integers are accepted, so 3.0 and "3" are refused. The range fits in 16 bits.
        if (!code.is_number_integer() || code.get<int64_t>() < 0 || code.get<int64_t>() > 65535)
            return JsonError(400, "request must be an integer 0..65535");
        uint32_t rowId = 0;
        if (!m_store.QueueDownload(*id, static_cast<int>(code.get<int64_t>()), rowId))
            return DatabaseDown();
        return Json(201, {{"id", rowId}});
    }
    return JsonError(404, "no such resource");
}

WebResponse WebApi::Files(const WebRequest& request, const SessionUser& user,
                          const std::vector<std::string>& parts) {
    if (request.method != "GET") return JsonError(405, "method not allowed");
    if (parts.size() > 4) return JsonError(404, "no such file");
    std::map<std::string, uint32_t> serials;
    // serials maps each serial number to its unit id, for the units in the user's scope.
    if (!m_store.Serials(user.scope(), serials)) return DatabaseDown();
    // A file belongs to the unit of its serial number; files of no known
    // unit are shown only to users of every company.
    auto visible = [&](const TachoFile& file) {
        // A user without a company sees every file, whether or not its serial matches a unit. A
        // company user sees only files whose serial is in the map.
        return !user.company || serials.count(file.serial) != 0;
    };
    std::vector<TachoFile> files = m_files.List();
    // /api/tachograph/files lists the files, and /api/tachograph/files/<name> downloads one.
    if (parts.size() == 3) {
        json out = json::array();
        for (const TachoFile& file : files) {
            if (!visible(file)) continue;
            auto unit = serials.find(file.serial);
            // Names, holders and serials are code-page bytes on disk and are shown as UTF-8. state
            // reflects whether the walk found the file complete.
            out.push_back({{"file", Utf8From1250(file.file)},
                           {"name", Utf8From1250(file.name)},
                           {"size", file.size},
                           {"time", IsoOf(file.time)},
                           {"state", file.complete ? "OK" : "ERROR"},
                           {"serial", Utf8From1250(file.serial)},
                           {"unit", unit == serials.end() ? json(nullptr) : json(unit->second)}});
        }
        return Json(200, out);
    }
    // The name arrives as UTF-8; the directory holds the server's bytes.
    std::optional<std::string> wanted = Utf8To1250(parts[3]);
    for (const TachoFile& file : files) {
        // The name is matched against the listing instead of being opened directly. A file outside
        // the user's view answers 404, just like a missing one.
        if (!wanted || file.file != *wanted || !visible(file)) continue;
        std::optional<std::string> bytes = m_files.Read(file.file);
        // A file that vanished between listing and reading also ends in 404.
        if (!bytes) break;
        WebResponse response;
        response.contentType = "application/octet-stream";
        response.body = std::move(*bytes);
        response.headers.emplace_back("Content-Disposition", AttachmentName(parts[3]));
        return response;
    }
    return JsonError(404, "no such file");
}
