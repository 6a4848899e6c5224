#include "server/console/select_command.h"

#include <mysql.h>

#include <memory>
#include <optional>
#include <vector>

#include "server/console/console_lease.h"
#include "server/console/console_slot.h"
#include "server/console/info_text.h"
#include "server/core/server_config.h"
#include "server/core/socket_ops.h"
#include "server/store/sql_run.h"

namespace {

// Rows are gathered and sent in pieces of about this size. The result is
// read unbuffered (mysql_use_result): the database hands over the next rows
// only as these pieces reach the client, so the server holds one piece and
// the connector's packet, whatever the size of the result.
constexpr size_t kSendChunk = 64 * 1024;

using ResultPtr = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

// The text gathered so far and whether any of it reached the client.
struct SelectOutput {
    int session;
    std::string text;
    bool sent = false;

    // Sends what was gathered once it reaches `atLeast` bytes. False when
    // the client is gone or read nothing for SND_TIMEOUT seconds.
    bool Flush(size_t atLeast) {
        if (text.empty() || text.size() < atLeast) return true;
        sent = true;
        bool ok = SendText(session, text);
        text.clear();
        return ok;
    }
};

// Gives up a result that is still coming. Freeing an unbuffered result
// reads the rest of it through, which for a large result would hold the
// connection as long as the database takes to send it all; the connection's
// socket is shut first, so the free ends at once, and the connection is
// closed. A closed connection alone does not end the statement: the
// database may sit writing to it until its write time-out (a minute), and a
// KILL QUERY does not wake a thread blocked in that write. So the
// connection is killed by its thread id, which shuts its socket on the
// database's side too, on a connection of the console's share taken once
// this one is back.
void AbandonResult(int session, MYSQL* connection, ResultPtr& result, ConsoleLease& db) {
    unsigned long thread = mysql_thread_id(connection);
    SockShutdown(static_cast<int>(mysql_get_socket(connection)));
    result.reset();
    db.ReleaseClosing();
    ConsoleLease killer(session);
    if (!killer) return;
    if (SqlRun(killer.connection(), "KILL " + std::to_string(thread))) {
        killer.Release();
    } else {
        killer.ReleaseClosing();
    }
}

std::optional<std::string> Value(MYSQL_ROW row, const unsigned long* lengths, unsigned i) {
    if (row[i] == nullptr) return std::nullopt;
    return std::string(row[i], lengths[i]);
}

}  // namespace

void SelectCommand(int session, const std::string& query) {
    std::string sql = "select " + query;
    if (query.size() > kSelectArgsMax) {
        // Cutting the query would run another statement than the one asked for.
        SendText(session, sql + "\r\nZapytanie jest za dlugie\r\n");
        return;
    }
    ConsoleLease db(session);
    if (!db) {
        SendText(session, "Blad polaczenia z baza danych\r\n");
        return;
    }
    MYSQL* connection = db.connection();
    // The operator's text runs as one statement. The pool's connections
    // allow several a query, so that is off while it runs: a ";" in the text
    // must not run statements other than the select asked for.
    if (mysql_set_server_option(connection, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
        SendText(session, std::string(mysql_error(connection)) + "\r\n");
        db.ReleaseClosing();
        return;
    }
    if (!SqlRun(connection, sql)) {
        SendText(session, sql + "\r\n" + mysql_error(connection) + "\r\n");
        db.ReleaseClosing();
        return;
    }
    ResultPtr result(mysql_use_result(connection), &mysql_free_result);
    if (!result) {
        SendText(session, std::string(mysql_error(connection)) + "\r\n");
        db.ReleaseClosing();
        return;
    }
    unsigned fields = mysql_num_fields(result.get());
    std::vector<std::string> columns;
    for (unsigned i = 0; i < fields; ++i)
        columns.push_back(mysql_fetch_field_direct(result.get(), i)->name);
    // The header waits with the first rows: a statement that fails before
    // anything was sent answers with its error alone, as a failed result
    // always has.
    SelectOutput out{session, FormatSelectHeader(columns)};
    SelectPrinter printer(gConfig.maxSelect);
    std::vector<std::optional<std::string>> values;
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        // Rows after the stop notice are read only to be counted.
        if (!printer.Printing()) {
            printer.Skip();
            continue;
        }
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        values.clear();
        for (unsigned i = 0; i < fields; ++i) values.push_back(Value(row, lengths, i));
        printer.Row(values, out.text);
        if (!out.Flush(kSendChunk)) {
            AbandonResult(session, connection, result, db);
            return;
        }
    }
    // The end of the rows or a failure while they came (the statement
    // ended by the database, the connection lost): the error follows what
    // was printed, and no count does, since it would not be the result's.
    if (mysql_errno(connection) != 0) {
        if (!out.sent) out.text.clear();
        out.text += std::string(mysql_error(connection)) + "\r\n";
        result.reset();
        db.ReleaseClosing();
        out.Flush(0);
        return;
    }
    result.reset();
    // A connection that cannot take several statements again is closed: the
    // next user connects anew, with them.
    if (mysql_set_server_option(connection, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) {
        db.ReleaseClosing();
    } else {
        db.Release();
    }
    out.text += FormatSelectFooter(printer.rows());
    out.Flush(0);
}
