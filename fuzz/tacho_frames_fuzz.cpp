// Fuzz target: the tachograph frames a unit sends (driver card blocks 56,
// KorvNotify 129, web requests 130, KorvData 132, TachoNotify 145, TachoAuth
// 146, TachoData 148) and what the server builds from them without a socket
// or a database: the driver file assembled block by block, file names from
// the unit's serial, the card server's request and the reading of its
// answer, the web service's request and the reading of its answer, and the
// reply frames. The input is the outside service's answer, a line feed and
// then the unit's line (without a line feed, the whole input is the line).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "common/card_message.h"
#include "common/ddd_layout.h"
#include "server/device/device_slot.h"
#include "server/device/korvalen_http_text.h"
#include "server/device/korvalen_server.h"
#include "server/device/line_parser.h"
#include "server/device/tacho_frames.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// A file name made from a unit's serial stays in its folder.
void CheckName(const std::string& name) {
    Check(name.find('/') == std::string::npos && name.find("..") == std::string::npos);
}

// The upload buffer as the session keeps it across lines.
uint8_t gUpload[kDriverBlocks * kDriverBlockSize];
int gBlockno = kDriverBlocks;

void DriverBlock(const LineFrames& f) {
    int n = f.driverBlockNo;
    switch (DriverBlockStep(gBlockno, n)) {
        case DriverBlockAction::kRestart:
        case DriverBlockAction::kStore:
            Check(n < kDriverBlocks);
            std::memcpy(gUpload + n * kDriverBlockSize, f.driverData, kDriverBlockSize);
            if (n == kDriverBlocks - 1) {
                DriverFileResult result = AssembleDriverFile(gUpload);
                Check(!result.ok || result.file.size() <= 28672);
            }
            gBlockno = n + 1;
            break;
        case DriverBlockAction::kRepeat:
        case DriverBlockAction::kRefuse:
            break;
    }
}

void CardExchange(uint8_t mode, const std::string& bytes, std::string_view answer) {
    Check(bytes.size() <= kTachoBlockMax);
    std::string request = BuildCardMessage(mode, bytes);
    Check(request.size() == kCardHeaderSize + bytes.size());
    CardAnswer parsed = ParseCardAnswer(answer, mode);
    Check(parsed.data.size() <= parsed.size && parsed.data.size() <= answer.size());
    std::string relayed(parsed.data.substr(0, kTachoAnswerMax));
    std::string reply = TachoReplyFrame(mode == kCardModeAuth ? 147 : 149, relayed);
    Check(reply.size() == 4 + relayed.size());
}

void WebExchange(const LineFrames& f, std::string_view answer) {
    uint32_t state = 1;
    std::string boundary = NextBoundary(state);
    std::string body = MultipartBody(boundary, f.webText);
    std::string joined;
    for (const std::string& line : HttpRequestLines("tacho.example", boundary, body))
        joined += line;
    Check(joined.ends_with(body));
    HttpAnswerReader reader;
    for (char byte : answer) {
        if (reader.Feed(byte) != HttpFeed::kMore) break;
    }
    for (const std::string& line : reader.TakeHeaderLines()) Check(line.size() <= kHttpLineMax + 2);
    Check(reader.body().size() <= kHttpLineMax);
    std::string reply = WebReplyFrame(static_cast<uint16_t>(f.webCounter + 1), reader.body());
    Check(reply.size() <= 4 + kWebBodyMax);
    Check(static_cast<uint8_t>(reply[1]) == static_cast<uint8_t>(reply.size() - 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    std::string_view answer =
        cut == std::string_view::npos ? std::string_view() : input.substr(0, cut);
    std::string line(cut == std::string_view::npos ? input : input.substr(cut + 1));
    line.resize(std::min(line.size(), static_cast<size_t>(kLineSize - 1)));
    LocationRecord record{};
    LineFrames f;
    if (ParseDeviceLine(line.c_str(), f, record) != LineParse::kParsed) return 0;

    std::tm when{};
    when.tm_year = 126;
    when.tm_mday = 1;
    std::string serial(f.devId, strnlen(f.devId, sizeof f.devId));
    CheckName(DownloadBaseName(when, serial));
    CheckName(DriverFilePath("", when, serial));
    for (int n = 1; n <= kDownloadNameChoices; n += 49) {
        CheckName(DownloadNameChoice(DownloadBaseName(when, serial), n));
    }

    if (f.driverBlock) DriverBlock(f);
    if (f.korvData) Check(f.korvBytes.size() <= 256);
    if (f.tachoNotify) Check(f.tachoLink.size() <= kTachoLinkMax);
    if (f.tachoAuth) CardExchange(kCardModeAuth, f.tachoAuthBytes, answer);
    if (f.tachoData) {
        CardExchange(f.tachoMode == 0 ? kCardModeDataNoAnswer : kCardModeData, f.tachoDataBytes,
                     answer);
    }
    if (f.webRequest) WebExchange(f, answer);
    return 0;
}
