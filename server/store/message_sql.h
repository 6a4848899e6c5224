#pragma once
// Statements of the message queues. Pure: texts arrive already escaped.

#include <cstdint>
#include <ctime>
#include <string>

// Position fields that may follow a text message from the vehicle, as its
// inbox row stores them.
struct MessagePosition {
    int32_t fixstat = 0;
    int32_t time = 0;                      // hhmmsscc
    int32_t day = 0, month = 0, year = 0;  // year 0: no (valid) date
    int32_t latituded = 0;
    float latitudem = 0;
    int32_t longituded = 0;
    float longitudem = 0;
};

// The inbox row of a message from a vehicle; `position` is null when the
// frame carried none. The fix status decides which position columns exist.
std::string BuildInboxInsert(const std::tm& now, uint32_t unitId, const std::string& addr,
                             const std::string& msg, const MessagePosition* position);

// A message for a vehicle, pending (status 0, no attempts yet).
std::string BuildOutboxInsert(const std::tm& now, uint32_t unitId, const std::string& addr,
                              const std::string& msg);
// The unit acknowledged message `id`.
std::string BuildAckMessages(const std::tm& now, uint32_t id);
// Pending messages of units after `lastUnit`, oldest first per unit.
std::string BuildOutboxNextSelect(int maxTries, uint32_t lastUnit);
std::string BuildOutboxSetTries(uint32_t id, int tries);
