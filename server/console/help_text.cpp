#include "server/console/help_text.h"

#include <string_view>

#include "server/console/command_table.h"

namespace {

// The word column holds ten characters, so a ten-letter word touches the
// bar ("| writestat3| ..."); the text column holds sixty.
constexpr size_t kWordWidth = 10;
constexpr size_t kTextWidth = 60;

constexpr const char* kBorder =
    "+-----------+--------------------------------------------------------------+\r\n";

void AppendPadded(std::string& out, std::string_view text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

void AppendLine(std::string& out, std::string_view word, std::string_view text) {
    out += "| ";
    AppendPadded(out, word, kWordWidth);
    out += "| ";
    AppendPadded(out, text, kTextWidth);
    out += " |\r\n";
}

}  // namespace

std::string HelpScreen() {
    std::string out = "dostepne polecenia:\r\n";
    out += kBorder;
    AppendLine(out, "polecenie", "opis");
    out += kBorder;
    for (const ConsoleCommand& row : ConsoleCommands()) {
        if (row.help == nullptr) continue;
        // The first line names the command; its further lines leave the word column empty.
        std::string_view word = row.word;
        std::string_view help = row.help;
        for (;;) {
            size_t newline = help.find('\n');
            AppendLine(out, word, help.substr(0, newline));
            if (newline == std::string_view::npos) break;
            help.remove_prefix(newline + 1);
            word = {};
        }
    }
    out += kBorder;
    return out;
}
