#pragma once
// VimkoWeb.cfg: "KEY=value" lines in this fixed order, no defaults, no other
// order (the form of the server's and the decoder's files):
//
//   HTTP_ADDRESS   address to listen on (127.0.0.1 behind a reverse proxy)
//   HTTP_PORT      port to listen on
//   PROXY_ADDRESS  the reverse proxy's address, or "none": requests from it
//                  name the browser's address in X-Forwarded-For and TLS in
//                  X-Forwarded-Proto; from anyone else these are ignored
//   LOG_FILE       the log, appended to
//   SQL_DATABASE, SQL_HOST, SQL_USER, SQL_PASSWD, SQL_PORT   the database
//   DRIVER_DIR     the server's tachograph file directory (a path prefix)
//   TILE_URL       the map tiles, "{z}/{x}/{y}" style; "none" draws no tiles
//   LEAFLET_DIR    Leaflet's installed files
//   PAGE_DIR       the page's files
//
// A value is the text up to the first blank, at most 255 characters.

#include <string>

struct WebConfig {
    std::string httpAddress;
    int httpPort = 0;
    std::string proxyAddress;
    std::string logFile;
    std::string sqlDatabase;
    std::string sqlHost;
    std::string sqlUser;
    std::string sqlPasswd;
    int sqlPort = 0;
    std::string driverDir;
    std::string tileUrl;
    std::string leafletDir;
    std::string pageDir;
};

// False when a key is missing, out of order or malformed, or a port is not
// 1..65535.
bool ParseWebConfig(const std::string& text, WebConfig& config);
bool LoadWebConfig(const std::string& path, WebConfig& config);

// The origin ("https://host:port") of the tile address, for the page's
// content security policy; "" for "none" or an address that is not http(s).
std::string TileOrigin(const std::string& tileUrl);
