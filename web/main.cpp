// VimkoWeb: the fleet in the browser. Serves the page, Leaflet and the JSON
// API (web_api.h) over HTTP, the live stream over WebSocket, from the fleet
// database that VimkoSrv fills and the tachograph files it writes.
//
//   VimkoWeb [CONFIG]                  serve (CONFIG: VimkoWeb.cfg)
//   VimkoWeb [CONFIG] --add-user NAME --role viewer|dispatcher|admin [--company ID]
//                                      add a user; the password is read from
//                                      standard input (one line)

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "web/auth.h"
#include "web/http_server.h"
#include "web/live_feed.h"
#include "web/mariadb_store.h"
#include "web/tacho_files.h"
#include "web/web_api.h"
#include "web/web_config.h"
#include "web/web_log.h"

namespace {

// At most this many database connections are open at once; a call beyond them waits in
// MariaDbStore::Take for one to be given back.
constexpr size_t kDatabaseConnections = 8;
constexpr int kHttpThreads = 4;  // database calls block a thread: a few serve side by side
// Shortest accepted password, counted in bytes of the line read, so a multi-byte UTF-8 character
// counts more than once.
constexpr size_t kPasswordMin = 8;

// The command line as parsed: the config path, and for --add-user the name, role text and company
// id text, which AddUser checks later.
struct Arguments {
    std::string config = "VimkoWeb.cfg";
    bool addUser = false;
    std::string name, role, company;
};

// Takes at most one positional argument, the config path; each flag consumes the next argument as
// its value. Returns false for an unknown flag starting with --, a second path, a flag given last
// without its value, or --role or --company without --add-user; e.g. "x.cfg --role admin" fails at
// the final check.
bool ParseArguments(int argc, char** argv, Arguments& args) {
    bool configGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes argv[i+1] into `into` and moves i past it; false when the flag is the last
        // argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--add-user") {
            args.addUser = true;
            if (!value(args.name)) return false;
        } else if (arg == "--role") {
            if (!value(args.role)) return false;
        } else if (arg == "--company") {
            if (!value(args.company)) return false;
        } else if (arg.rfind("--", 0) == 0 || configGiven) {
            return false;
        } else {
            args.config = arg;
            configGiven = true;
        }
    }
    return args.addUser || (args.role.empty() && args.company.empty());
}

// One line of standard input, without echo on a terminal.
std::string ReadPassword() {
    // Echo is turned off only when standard input is a terminal, so a password piped in is read
    // without a prompt; the saved settings are put back after the read.
    bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // Drops a trailing carriage return, so a line piped from a file with CRLF endings gives the
    // same password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Every argument is checked before the password is read, so a bad role, name or company fails
// without a prompt. Exit code 2 marks bad input or an existing user, 1 a database or hashing
// failure, 0 success.
int AddUser(const Arguments& args, MariaDbStore& store) {
    WebUser user;
    user.name = args.name;
    std::optional<Role> role = RoleFromText(args.role);
    if (!role) {
        std::fputs("--role must be viewer, dispatcher or admin\n", stderr);
        return 2;
    }
    user.role = *role;
    if (user.name.empty() || user.name.size() > 64) {
        std::fputs("the user name must have 1 to 64 characters\n", stderr);
        return 2;
    }
    if (!args.company.empty()) {
        std::optional<uint32_t> company = ParseId(args.company);
        bool exists = false;
        if (!company) {
            std::fputs("--company must be a company id\n", stderr);
            return 2;
        }
        if (!store.CompanyExists(*company, exists)) {
            std::fprintf(stderr, "database error: %s\n", store.LastError().c_str());
            return 1;
        }
        if (!exists) {
            std::fprintf(stderr, "no company %u\n", *company);
            return 2;
        }
        user.company = company;
    }
    std::string password = ReadPassword();
    if (password.size() < kPasswordMin) {
        std::fputs("the password must have at least 8 characters\n", stderr);
        return 2;
    }
    std::optional<std::string> hash = HashPassword(password);
    if (!hash) {
        std::fputs("cannot hash the password\n", stderr);
        return 1;
    }
    user.passwordHash = *hash;
    bool duplicate = false;
    // A duplicate-key failure is told apart from other database errors so it gets its own message
    // and exit code.
    if (!store.AddUser(user, duplicate)) {
        if (duplicate) {
            std::fprintf(stderr, "user %s exists already\n", user.name.c_str());
            return 2;
        }
        std::fprintf(stderr, "database error: %s\n", store.LastError().c_str());
        return 1;
    }
    WebLog("USER: added " + user.name + " (" + RoleText(user.role) + ")");
    std::printf("added user %s (%s)\n", user.name.c_str(), RoleText(user.role));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fputs(
            "Usage: VimkoWeb [config]\n"
            "       VimkoWeb [config] --add-user NAME --role viewer|dispatcher|admin "
            "[--company ID]\n",
            stderr);
        return 2;
    }
    WebConfig config;
    if (!LoadWebConfig(args.config, config)) {
        std::fputs("Error in config file\n", stderr);
        return 1;
    }
    if (!InitCrypto()) {
        std::fputs("libsodium cannot start\n", stderr);
        return 1;
    }
    WebLogOpen(config.logFile);
    MariaDbStore store(DatabaseSettings{config.sqlHost, config.sqlUser, config.sqlPasswd,
                                        config.sqlDatabase, config.sqlPort},
                       kDatabaseConnections);
    // Adding a user needs only the store: it returns before the session table, the API or the
    // server are built.
    if (args.addUser) return AddUser(args, store);

    SessionTable sessions;
    SignInLimiter limiter;
    TachoDirectory files(config.driverDir);
    WebApi api(store, sessions, limiter, files, config,
               [] { return static_cast<int64_t>(std::time(nullptr)); });
    LiveFeed feed(store, sessions);
    HttpServer server(api, feed, config.proxyAddress);
    std::string error;
    // The socket is bound before the feed thread starts, so a failed bind exits with no thread to
    // stop.
    if (!server.Listen(config.httpAddress, config.httpPort, error)) {
        WebLog("HTTP: " + error);
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    feed.Start();
    WebLog("VimkoWeb listening on " + config.httpAddress + ":" + std::to_string(config.httpPort));
    // Blocks serving on kHttpThreads threads until the server stops; only then is the feed's
    // thread stopped.
    server.Run(kHttpThreads);
    feed.Stop();
    WebLog("VimkoWeb stopped");
    return 0;
}
