#pragma once
// The console's `select`: runs the operator's query on a pooled connection
// and prints its rows as the database sends them.

#include <string>

void SelectCommand(int session, const std::string& query);
