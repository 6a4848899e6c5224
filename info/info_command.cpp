/*
 * Chooses what the info command does from its arguments and builds its report, name and rename
 * texts. A null walk stands for a file that could not be read.
 */
#include "info/info_command.h"

InfoAction ChooseInfoAction(const std::vector<std::string>& args) {
    if (args.empty()) return InfoAction::kUsage;
    if (args.size() != 2) return InfoAction::kReport;
    if (args[1] == "-n") return InfoAction::kName;
    if (args[1] == "-r") return InfoAction::kRename;
    return InfoAction::kNothing;
}

std::string ReportText(const DddWalk* walk) {
    if (walk == nullptr) return "Name: unknown\nFile: NOT EXIST\n";
    return "Name: " + ShownName(*walk) + "\nFile: " + (walk->complete ? "OK" : "ERROR") + "\n";
}

std::string NameText(const DddWalk* walk) {
    return (walk == nullptr ? std::string("unknown") : ShownName(*walk)) + "\n";
}

// Cuts the argument at the first dot after its last slash and adds "_", the name with any slash
// turned into "_", and ".ddd". Example: "dir.d/file.ddd" with the name X gives "dir.d/file_X.ddd".
std::string RenamedPath(std::string_view argument, std::string_view name) {
    size_t slash = argument.rfind('/');
    size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = argument.find('.', base);
    std::string out(argument.substr(0, dot));
    out += '_';
    for (char c : name) out += c == '/' ? '_' : c;
    out += ".ddd";
    return out;
}
