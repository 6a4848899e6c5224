#pragma once
// The console commands addressed to one unit: reads of its parameter
// blocks, writes of them (sent at once or stored as its offline
// configuration), recovery, distance, messages for its driver, download
// requests and the offline configuration report.

#include <string>

struct ConsoleCommand;

// The handlers in the console command table. A read sends the row's read
// request; a block write builds the row's block and sends it or stores it.
void UnitReadCommand(const ConsoleCommand& row, int session, const std::string& args);
void UnitBlockWriteCommand(const ConsoleCommand& row, int session, const std::string& args);
void RecoveryCommand(int session, const std::string& args);
void DistanceCommand(int session, const std::string& args);
void WriteTermCommand(int session, const std::string& args);
void KorvalenCommand(int session, const std::string& args);
void ReadOfflineCommand(int session, const std::string& args);
