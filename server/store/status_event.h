#pragma once
// Status events and the common failure path of every statement.

#include <mysql.h>

#include <string>

// The unit a statement or an event concerns, as the log and statdata name
// it: the slot number of the "D%d: " prefix (-1 for none) and the unit's
// serial number (statdata's sn). The store takes these as values; it never
// looks into the unit slots, so the caller reads them once, under the slot's
// own lock, and a slot given to another unit meanwhile cannot change them.
struct UnitRef {
    int slot = -1;
    std::string serial;
};

// Writes a statdata row with its own pooled connection. Without a unit
// (slot -1) the row carries no serial number; a parameter of -1 is left out.
// 0 on success, -1 when no connection could be had or the insert failed
// (then only logged).
int StatusEvent(const UnitRef& unit, int event, long param1, long param2);

// What every statement does when it fails: logs the statement and the error
// text, records event 3 with the statement's fixed `code` and the error
// number, and returns -1. The caller then closes its connection with
// SqlRelease(slot, true).
int SqlStatementFailed(const UnitRef& unit, MYSQL* connection, const std::string& statement,
                       int code);

// The same on a connection the caller already holds (the unit session's).
// A caller holding a pooled connection must not wait for a second one: with
// every connection held by such callers (a fleet reconnecting at once) none
// would ever be given back. A failure is logged; the caller's next statement
// on the connection then fails and closes it as usual.
int StatusEventOn(MYSQL* connection, const UnitRef& unit, int event, long param1, long param2);

// The same for the queue senders' own statements, which concern no unit:
// the first entry reads "<who>: <statement>" ("MSG", "KORV").
int SqlSenderStatementFailed(const char* who, MYSQL* connection, const std::string& statement,
                             int code);

// Runs one of the queue senders' own statements: 1 on success, 0 after a
// failure (reported as above).
int SqlSenderRun(const char* who, MYSQL* connection, const std::string& statement, int code);
