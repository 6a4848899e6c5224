// Fuzz target: whatever bytes a console client sends after logging in, the
// lines the line reader hands out go through the real command table's
// dispatch and the argument parsing of the command each line selects (block
// writes, comma-separated fields, firmware data), as the session does
// before it looks for a unit. Checked: the dispatch agrees with the line it
// was given, a block write either fails with no frame or builds exactly the
// frame its table defines, its log entries are whole lines, and field
// splitting gives back the text it split.
//
// The first byte chooses the session's mode (bit 0: binary); the rest is the
// byte stream of the connection.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/console/block_writers.h"
#include "server/console/command_table.h"
#include "server/console/firmware_frames.h"
#include "server/console/line_reader.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckDispatch(const std::string& line, const ConsoleDispatch& d) {
    switch (d.kind) {
        case ConsoleDispatch::kEmpty:
            Check(line.empty() && d.command == nullptr);
            return;
        case ConsoleDispatch::kExact:
            Check(d.command != nullptr && d.command->match == CommandMatch::kWholeLine &&
                  line == d.command->word);
            return;
        case ConsoleDispatch::kPrefix:
            Check(d.command != nullptr && d.command->match == CommandMatch::kPrefix &&
                  !d.args.empty() && line == std::string(d.command->word) + ' ' + d.args);
            return;
        case ConsoleDispatch::kMissingArgs: {
            Check(d.command != nullptr && d.command->match == CommandMatch::kPrefix);
            std::string_view word = d.command->word;
            Check(line.starts_with(word));
            Check(line.size() <= word.size() + 1 || line[word.size()] != ' ');
            return;
        }
        case ConsoleDispatch::kUnknown:
            Check(!line.empty() && d.command == nullptr);
            for (const ConsoleCommand& row : ConsoleCommands()) {
                Check(row.match == CommandMatch::kHelpOnly || line != row.word);
                Check(row.match != CommandMatch::kPrefix || !line.starts_with(row.word));
            }
            return;
    }
    Check(false);
}

void CheckBlockWrite(const BlockWriteCommand& command, bool binary, const std::string& args) {
    BlockWrite w = BuildBlockWrite(command, 7, binary, args);
    for (const std::string& entry : w.log) {
        Check(!entry.empty() && entry.back() == '\n');
        for (size_t i = 0; i + 1 < entry.size(); ++i) {
            Check(static_cast<unsigned char>(entry[i]) >= 0x20);
        }
    }
    if (!w.ok) {
        Check(w.frame.empty());
        return;
    }
    Check(w.deviceId.size() <= kArgumentFieldMax && args.starts_with(w.deviceId));
    Check(w.frame.size() >= 2 && static_cast<uint8_t>(w.frame[0]) == command.frameId);
    if (!command.binaryBlock) {
        Check(w.frame.size() == 2 + static_cast<size_t>(kTextBlockSize));
        return;
    }
    size_t length = static_cast<size_t>(ParamSchemaOf(command.block).binaryLength);
    Check(w.frame.size() == 4 + length);
    size_t announced = static_cast<size_t>(static_cast<uint8_t>(w.frame[2]) |
                                           static_cast<uint8_t>(w.frame[3]) << 8);
    Check(announced == length);
}

void CheckSplit(const std::string& args) {
    std::vector<std::string> fields;
    for (size_t count = 1; count <= 4; ++count) {
        if (!SplitArguments(args, count, fields)) continue;
        Check(fields.size() == count);
        std::string joined = fields[0];
        for (size_t i = 1; i < fields.size(); ++i) joined += ',' + fields[i];
        Check(joined == args);
    }
}

void CheckWriteData(const std::string& args) {
    uint8_t buffer[64];
    int32_t length = -1;
    ApplyWriteData(args, buffer, sizeof buffer, length);
    Check(length >= -1 && length <= static_cast<int32_t>(sizeof buffer));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool binary = (data[0] & 1) != 0;
    ConsoleLineReader reader;
    std::string line;
    std::string reply;
    for (size_t i = 1; i < size; ++i) {
        if (!reader.Feed(data[i], line, reply)) continue;
        ConsoleDispatch d = DispatchConsoleLine(line);
        CheckDispatch(line, d);
        if (d.kind == ConsoleDispatch::kPrefix) {
            if (d.command->write) CheckBlockWrite(*d.command->write, binary, d.args);
            CheckSplit(d.args);
            if (std::string_view(d.command->word) == "writedata") CheckWriteData(d.args);
        }
        line.clear();
        reply.clear();
    }
    return 0;
}
