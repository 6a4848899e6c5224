/*
 * Reads the web configuration text into a WebConfig and works out the map tiles' origin.
 * ParseWebConfig passes a line cursor and the kKeys table to ReadConfigKeys, then checks both
 * ports. LoadWebConfig only reads the file's text and hands it to ParseWebConfig.
 */
#include "web/web_config.h"

#include "common/config_file.h"

namespace {

// Each entry names a key and fills exactly one member: the int pointer for the two ports,
// otherwise the string pointer, with the other left null.
const ConfigKey<WebConfig> kKeys[] = {
    {"HTTP_ADDRESS", nullptr, &WebConfig::httpAddress},
    {"HTTP_PORT", &WebConfig::httpPort, nullptr},
    {"PROXY_ADDRESS", nullptr, &WebConfig::proxyAddress},
    {"LOG_FILE", nullptr, &WebConfig::logFile},
    {"SQL_DATABASE", nullptr, &WebConfig::sqlDatabase},
    {"SQL_HOST", nullptr, &WebConfig::sqlHost},
    {"SQL_USER", nullptr, &WebConfig::sqlUser},
    {"SQL_PASSWD", nullptr, &WebConfig::sqlPasswd},
    {"SQL_PORT", &WebConfig::sqlPort, nullptr},
    {"DRIVER_DIR", nullptr, &WebConfig::driverDir},
    {"TILE_URL", nullptr, &WebConfig::tileUrl},
    {"LEAFLET_DIR", nullptr, &WebConfig::leafletDir},
    {"PAGE_DIR", nullptr, &WebConfig::pageDir},
};

bool IsPort(int port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

// A port read as 0 or 70000 fails IsPort, so the parse is false even when every key was read.
bool ParseWebConfig(const std::string& text, WebConfig& config) {
    ConfigLineCursor cursor(text);
    return ReadConfigKeys(cursor, kKeys, config) && IsPort(config.httpPort) &&
           IsPort(config.sqlPort);
}

bool LoadWebConfig(const std::string& path, WebConfig& config) {
    std::string text;
    return ReadConfigFile(path, text) && ParseWebConfig(text, config);
}

std::string TileOrigin(const std::string& tileUrl) {
    for (const char* scheme : {"https://", "http://"}) {
        std::string prefix = scheme;
        if (tileUrl.compare(0, prefix.size(), prefix) != 0) continue;
        size_t end = tileUrl.find('/', prefix.size());
        std::string origin = tileUrl.substr(0, end);
        // Subdomain templates ("{s}.tile...") stand for any subdomain.
        size_t brace = origin.find("{s}.");
        if (brace != std::string::npos)
            origin = origin.substr(0, brace) + "*" + origin.substr(brace + 3);
        return origin;
    }
    // "none", and any text starting with neither scheme, ends up here.
    return "";
}
