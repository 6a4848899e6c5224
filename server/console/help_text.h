#pragma once
// The console's help screen, printed from the command table's rows.

#include <string>

// The whole screen, each line followed by CR LF: a title, then a table of
// two columns, the word and its text, every line 76 characters wide.
std::string HelpScreen();
