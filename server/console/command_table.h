#pragma once
// The console's commands, one row each: the word, how a line selects it, the
// handler that runs it, the unit block it reads or writes (where it has one)
// and its lines in the help screen. Adding a command is adding a row.
//
// A line selects a row in one of two ways. A whole-line word (exit, help,
// list, readlog, clearlog) must be the line itself. Every other word is a
// prefix: the line begins with it, and the command then needs a blank and at
// least one character after the word, or it is answered "Brak parametrow
// poleceia". Among the prefix words a line begins with, the longest wins, so
// "writecfg3 ..." reaches writecfg3 and not writecfg, while "readcfgx 1"
// still reaches readcfg (without arguments). Whole-line words are tried
// before prefixes. The rows stand in the order of the help screen.
//
// Dispatch is pure; the session thread runs the handler of the row it gets.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/console/block_writers.h"

struct ConsoleCommand;

// Runs `row` for console session `session` with the argument text
// (empty for a whole-line word); the row hands a command its block.
using ConsoleHandler = void (*)(const ConsoleCommand& row, int session, const std::string& args);

// The read request (frame id, 0) of a unit block or status: the unit types
// it goes to and the frame for each of them.
struct ReadCommand {
    int deviceMask;   // unit types the command accepts (FindDevice mask)
    int picoFrame;    // PICO units; 0: same as the others
    int gen3Frame;    // generation 3 units (terminator ";"); 0: same as the others
    int frame;        // every other unit
    int requestKind;  // the session's request kind while it waits
};

enum class CommandMatch {
    kWholeLine,  // the line is the word
    kPrefix,     // the line is the word, a blank and the argument text
    kHelpOnly,   // in the help screen but never run ("writecal" has no command)
};

struct ConsoleCommand {
    const char* word;
    CommandMatch match;
    ConsoleHandler handler;    // null for help-only rows and for the row that ends the session
    bool endsSession = false;  // "exit": the session logs out
    std::optional<ReadCommand> read = std::nullopt;         // the request of a unit read
    std::optional<BlockWriteCommand> write = std::nullopt;  // the block of a unit block write
    // The right-hand column of the command's help lines, separated by "\n":
    // its description, then its usage. Null: not in the help screen.
    const char* help = nullptr;
};

// Every row, in the order of the help screen.
std::span<const ConsoleCommand> ConsoleCommands();

// The row of `word`, whatever its match; null when there is none.
const ConsoleCommand* FindConsoleCommand(std::string_view word);

struct ConsoleDispatch {
    enum Kind {
        kEmpty,        // an empty line: no answer, only the next prompt
        kExact,        // a whole-line word
        kPrefix,       // a prefix command with its argument text
        kMissingArgs,  // a prefix command without a blank and an argument
        kUnknown,      // anything else
    } kind = kUnknown;
    const ConsoleCommand* command = nullptr;  // for kExact, kPrefix, kMissingArgs
    std::string args;                         // the argument text after the blank (kPrefix)
};

ConsoleDispatch DispatchConsoleLine(const std::string& line);
