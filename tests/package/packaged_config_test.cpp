// The configurations the package installs under /etc/vimko are the samples
// of etc/ with the installed system's paths: they must still load in the
// programs, keep every setting and decode rule of the sample but the ones
// made for the installed system, and point the log, firmware and driver
// files at the directories the units, postinst and logrotate use.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "decoder/decoder_config.h"
#include "server/core/server_config.h"
#include "server/core/tunnel_allow.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kSampleDir = VIMKO_SOURCE_DIR "/etc/";
const std::string kPackagedDir = VIMKO_PACKAGED_ETC "/";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The echo lines of the two files side by side: equal, apart from the lines
// of the keys in `changed`, and as many (so no decode rule went missing).
void ExpectSameEchoBut(const std::vector<std::string>& sample,
                       const std::vector<std::string>& packaged,
                       const std::set<std::string>& changed) {
    ASSERT_EQ(sample.size(), packaged.size());
    for (size_t i = 0; i < sample.size(); ++i) {
        std::string key = sample[i].substr(0, sample[i].find('='));
        if (changed.count(key) != 0) {
            EXPECT_TRUE(StartsWith(packaged[i], key + "=")) << packaged[i];
            continue;
        }
        EXPECT_EQ(sample[i], packaged[i]);
    }
}

TEST(PackagedConfig, ServerLoadsWithInstalledPathsAndTheSampleRules) {
    ServerConfig sample;
    auto sampleRules = std::make_unique<DecodeTable>();
    ASSERT_TRUE(LoadServerConfig(kSampleDir + "VimkoSrv.cfg", sample, *sampleRules));
    ServerConfig packaged;
    auto packagedRules = std::make_unique<DecodeTable>();
    ASSERT_TRUE(LoadServerConfig(kPackagedDir + "VimkoSrv.cfg", packaged, *packagedRules));

    EXPECT_TRUE(StartsWith(packaged.logFile, "/var/log/vimko/")) << packaged.logFile;
    EXPECT_TRUE(StartsWith(packaged.firmwareDir, "/var/lib/vimko/")) << packaged.firmwareDir;
    EXPECT_TRUE(StartsWith(packaged.driverDir, "/var/lib/vimko/")) << packaged.driverDir;
    EXPECT_NE(packaged.firmwareDir, packaged.driverDir);
    ExpectSameEchoBut(ConfigEchoLines(sample, *sampleRules),
                      ConfigEchoLines(packaged, *packagedRules),
                      {"LOG_FILE", "SQL_PORT", "FIRMWARE_DIR", "DRIVER_DIR"});
}

// The allow-list shipped beside the server's configuration loads in the
// server (a malformed example would stop it) and opens nothing.
TEST(PackagedConfig, TunnelAllowListLoadsAndOpensNoDestination) {
    TunnelAllowList list;
    std::string error;
    ASSERT_TRUE(LoadTunnelAllowList(kSampleDir + kTunnelAllowFileName, list, error)) << error;
    EXPECT_TRUE(list.entries.empty());
    // Its text explains the format; an operator uncommenting an example
    // line gets a valid entry.
    std::string text = ReadFile(kSampleDir + kTunnelAllowFileName);
    for (const char* example : {"10.20.0.0/16:502", "192.168.1.7:8080"}) {
        EXPECT_NE(text.find(std::string("#   ") + example), std::string::npos) << example;
        TunnelAllowEntry entry;
        EXPECT_TRUE(ParseTunnelAllowEntry(example, entry)) << example;
    }
}

TEST(PackagedConfig, DecoderLoadsWithInstalledLogAndTheSampleRules) {
    DecoderConfig sample;
    auto sampleRules = std::make_unique<DecoderRules>();
    ASSERT_TRUE(LoadDecoderConfig(kSampleDir + "VimkoDecoder.cfg", sample, *sampleRules));
    DecoderConfig packaged;
    auto packagedRules = std::make_unique<DecoderRules>();
    ASSERT_TRUE(LoadDecoderConfig(kPackagedDir + "VimkoDecoder.cfg", packaged, *packagedRules));

    EXPECT_TRUE(StartsWith(packaged.logFile, "/var/log/vimko/")) << packaged.logFile;
    ServerConfig server;
    auto serverRules = std::make_unique<DecodeTable>();
    ASSERT_TRUE(LoadServerConfig(kPackagedDir + "VimkoSrv.cfg", server, *serverRules));
    EXPECT_NE(packaged.logFile, server.logFile);
    ExpectSameEchoBut(DecoderEchoLines(sample, *sampleRules),
                      DecoderEchoLines(packaged, *packagedRules), {"LOG_FILE", "SQL_PORT"});
}

}  // namespace
