#pragma once
// The console commands about the server itself: help, list, readlog,
// clearlog (select has its own file). Each answers on the session's
// connection.

#include <string>

void HelpCommand(int session);
void ListCommand(int session);
void ReadLogCommand(int session);
void ClearLogCommand(int session);
