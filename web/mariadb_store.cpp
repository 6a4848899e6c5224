/*
 * Implements the store over a bounded pool of MariaDB connections. Each public call builds a
 * Lease, which reuses an idle connection or opens a new one, runs one statement, and reads the
 * rows through Select and the small column readers. The Lease gives the connection back when it
 * leaves scope. A call that hits a statement error marks the Lease failed, so the connection is
 * closed and its slot freed for a fresh one. The pool state (idle list, open count, last error) is
 * shared by all threads, guarded by one mutex, with a condition variable waking callers that wait
 * for a slot.
 */
#include "web/mariadb_store.h"

#include <mysqld_error.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "web/web_time.h"

// ---- the pool --------------------------------------------------------------

// One leased connection; given back (or closed after a failure) when it
// goes out of scope.
class MariaDbStore::Lease {
  public:
    // m_connection is null when Take could not connect; the slot it reserved is already released
    // then, so the destructor gives nothing back, and callers test the Lease with operator bool
    // before using it.
    explicit Lease(MariaDbStore& store) : m_store(store), m_connection(store.Take()) {}
    ~Lease() {
        if (m_connection) m_store.Give(std::move(m_connection), m_failed);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    MYSQL* get() const { return m_connection.get(); }
    explicit operator bool() const { return m_connection != nullptr; }
    // Marks the connection as broken after a statement error, so Give closes it instead of putting
    // it back on the idle list.
    void Fail() { m_failed = true; }

  private:
    MariaDbStore& m_store;
    MysqlHandle m_connection;
    bool m_failed = false;
};

MariaDbStore::MariaDbStore(DatabaseSettings settings, size_t connections)
    : m_settings(std::move(settings)), m_limit(connections) {}

MariaDbStore::~MariaDbStore() = default;

std::string MariaDbStore::LastError() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lastError;
}

// Waits while every slot is in use. An idle connection is reused as it is; otherwise a slot is
// reserved by raising m_open under the lock, and the connect runs after the lock is released so
// other threads can take and give meanwhile. E.g. limit 8, 7 open, none idle: this call counts 8
// and connects, and a ninth caller waits.
MysqlHandle MariaDbStore::Take() {
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_freed.wait(hold, [&] { return !m_idle.empty() || m_open < m_limit; });
        if (!m_idle.empty()) {
            MysqlHandle connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
        ++m_open;
    }
    MysqlHandle connection(mysql_init(nullptr));
    if (connection) {
        // Seconds mysql_real_connect waits for the server before failing.
        unsigned int timeout = 10;
        mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        // Texts are bytes (the unit columns are VARBINARY); the user names
        // and the stored hashes are ASCII or UTF-8.
        mysql_options(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (mysql_real_connect(connection.get(), m_settings.host.c_str(), m_settings.user.c_str(),
                               m_settings.passwd.c_str(), m_settings.database.c_str(),
                               static_cast<unsigned int>(m_settings.port), nullptr, 0) != nullptr) {
            return connection;
        }
    }
    // A failed connect undoes the reservation and wakes one waiter, which may then try to open a
    // connection itself; the caller gets null.
    std::lock_guard<std::mutex> hold(m_lock);
    m_lastError = connection ? mysql_error(connection.get()) : "out of memory";
    --m_open;
    m_freed.notify_one();
    return nullptr;
}

// The error text is read before the handle is closed, since it is kept in the connection. Either
// way one waiter in Take is woken: an idle connection or a freed slot is now available.
void MariaDbStore::Give(MysqlHandle connection, bool failed) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (failed) {
        m_lastError = mysql_error(connection.get());
        connection.reset();
        --m_open;
    } else {
        m_idle.push_back(std::move(connection));
    }
    m_freed.notify_one();
}

// ---- statements ------------------------------------------------------------

namespace {

struct FreeResult {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultHandle = std::unique_ptr<MYSQL_RES, FreeResult>;

// mysql_real_escape_string needs room for every byte doubled plus a terminator; the buffer is then
// cut back to the length it returns.
std::string Escape(MYSQL* connection, const std::string& text) {
    std::string out(text.size() * 2 + 1, '\0');
    unsigned long length =
        mysql_real_escape_string(connection, out.data(), text.data(), text.size());
    out.resize(length);
    return out;
}

std::string Number(uint64_t value) {
    return std::to_string(value);
}

// Runs a select and hands each row (with its column lengths) to `row`.
template <typename RowFn>
bool Select(MYSQL* connection, const std::string& sql, RowFn row) {
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) return false;
    ResultHandle result(mysql_store_result(connection));
    if (!result) return false;
    while (MYSQL_ROW values = mysql_fetch_row(result.get())) {
        unsigned long* lengths = mysql_fetch_lengths(result.get());
        row(values, lengths);
    }
    return true;
}

// A NULL column reads as an empty string, the same as an empty value, so callers cannot tell them
// apart.
std::string Text(MYSQL_ROW values, unsigned long* lengths, int i) {
    return values[i] ? std::string(values[i], lengths[i]) : std::string();
}

// Unlike Id, keeps NULL apart from 0, for nullable references such as the company.
std::optional<uint32_t> OptionalId(MYSQL_ROW values, int i) {
    if (!values[i]) return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(values[i], nullptr, 10));
}

uint32_t Id(MYSQL_ROW values, int i) {
    return values[i] ? static_cast<uint32_t>(std::strtoul(values[i], nullptr, 10)) : 0;
}

int Int(MYSQL_ROW values, int i) {
    return values[i] ? std::atoi(values[i]) : 0;
}

std::optional<double> OptionalDouble(MYSQL_ROW values, int i) {
    if (!values[i]) return std::nullopt;
    return std::strtod(values[i], nullptr);
}

// The columns a position needs, read from `at` on: time, fixstat, the four
// coordinates, kph, cogt.
constexpr char kPositionColumns[] =
    "l.locdatetime,l.fixstat,l.latituded,l.latitudem,l.longituded,l.longitudem,l.kph,l.cogt";

// hasPosition needs all four coordinate columns non-NULL; the coordinate fields read as 0 where a
// column is NULL, so they mean something only when hasPosition is set. kph and course stay empty
// when NULL.
void ReadPosition(MYSQL_ROW values, unsigned long* lengths, int at, PositionRow& row) {
    row.time = Text(values, lengths, at);
    row.fixstat = Int(values, at + 1);
    row.hasPosition = values[at + 2] && values[at + 3] && values[at + 4] && values[at + 5];
    row.latituded = Int(values, at + 2);
    row.latitudem = OptionalDouble(values, at + 3).value_or(0);
    row.longituded = Int(values, at + 4);
    row.longitudem = OptionalDouble(values, at + 5).value_or(0);
    row.kph = OptionalDouble(values, at + 6);
    row.course = OptionalDouble(values, at + 7);
}

// A scope without a company adds no condition and so covers every row; with company 7 and column
// d.company_id it yields " where d.company_id=7".
std::string ScopeWhere(const Scope& scope, const char* column) {
    if (!scope.company) return "";
    return std::string(" where ") + column + "=" + Number(*scope.company);
}

}  // namespace

std::optional<Role> RoleFromText(const std::string& text) {
    if (text == "viewer") return Role::kViewer;
    if (text == "dispatcher") return Role::kDispatcher;
    if (text == "admin") return Role::kAdmin;
    return std::nullopt;
}

// Any value other than dispatcher and admin is written as viewer.
const char* RoleText(Role role) {
    switch (role) {
        case Role::kDispatcher:
            return "dispatcher";
        case Role::kAdmin:
            return "admin";
        default:
            return "viewer";
    }
}

bool MariaDbStore::FindUser(const std::string& name, std::optional<WebUser>& user) {
    Lease db(*this);
    if (!db) return false;
    // Cleared only after the lease succeeds: when no connection can be had, the caller's value is
    // left untouched.
    user.reset();
    std::string sql = "select id,name,password_hash,role,company_id from web_users where name='" +
                      Escape(db.get(), name) + "'";
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        std::optional<Role> role = RoleFromText(Text(v, n, 3));
        if (!role) return;  // a row someone edited by hand into no role: no sign-in
        user = WebUser{Id(v, 0), Text(v, n, 1), Text(v, n, 2), *role, OptionalId(v, 4)};
    });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::AddUser(const WebUser& user, bool& duplicate) {
    duplicate = false;
    Lease db(*this);
    if (!db) return false;
    std::string sql = "insert into web_users(name,password_hash,role,company_id) values('" +
                      Escape(db.get(), user.name) + "','" + Escape(db.get(), user.passwordHash) +
                      "','" + RoleText(user.role) + "'," +
                      (user.company ? Number(*user.company) : std::string("NULL")) + ")";
    if (mysql_real_query(db.get(), sql.data(), sql.size()) == 0) return true;
    // A duplicate-key error leaves the connection usable, so only other failures close it.
    duplicate = mysql_errno(db.get()) == ER_DUP_ENTRY;
    if (!duplicate) db.Fail();
    return false;
}

bool MariaDbStore::CompanyExists(uint32_t id, bool& exists) {
    Lease db(*this);
    if (!db) return false;
    exists = false;
    bool ok = Select(db.get(), "select id from companies where id=" + Number(id),
                     [&](MYSQL_ROW, unsigned long*) { exists = true; });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::ListUnits(const Scope& scope, std::vector<UnitSummary>& units) {
    Lease db(*this);
    if (!db) return false;
    units.clear();
    // The left joins keep units with no recentdata pointer or no stored row; l.id is then NULL and
    // last stays empty. Rows come in unit id order.
    std::string sql = std::string("select d.id,d.sn,d.dscr,d.vin,d.vrn,d.company_id,l.id,") +
                      kPositionColumns +
                      " from devices d left join recentdata r on r.device_id=d.id"
                      " left join locdata l on l.id=r.locdata_id" +
                      ScopeWhere(scope, "d.company_id") + " order by d.id";
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        UnitSummary unit;
        unit.unit = UnitRow{Id(v, 0),      Text(v, n, 1), Text(v, n, 2),
                            Text(v, n, 3), Text(v, n, 4), OptionalId(v, 5)};
        if (v[6]) {
            PositionRow last;
            last.id = Id(v, 6);
            last.unit = unit.unit.id;
            last.company = unit.unit.company;
            // The position columns start at index 7, after the six unit columns and l.id.
            ReadPosition(v, n, 7, last);
            unit.last = last;
        }
        units.push_back(std::move(unit));
    });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::GetUnit(uint32_t id, std::optional<UnitRow>& unit) {
    Lease db(*this);
    if (!db) return false;
    unit.reset();
    bool ok =
        Select(db.get(), "select id,sn,dscr,vin,vrn,company_id from devices where id=" + Number(id),
               [&](MYSQL_ROW v, unsigned long* n) {
                   unit = UnitRow{Id(v, 0),      Text(v, n, 1), Text(v, n, 2),
                                  Text(v, n, 3), Text(v, n, 4), OptionalId(v, 5)};
               });
    if (!ok) db.Fail();
    return ok;
}

// Returns every column of the row, named as the server names them. No matching row gives true with
// an empty vector; only query and result failures mark the connection failed.
bool MariaDbStore::NewestRow(uint32_t unit, std::vector<ColumnValue>& row) {
    Lease db(*this);
    if (!db) return false;
    row.clear();
    // The row recentdata points at; a unit whose pointer is missing (rows
    // stored before it existed) falls back to its highest id.
    std::string sql =
        "select * from locdata where id=coalesce((select locdata_id from recentdata where "
        "device_id=" +
        Number(unit) + "),(select max(id) from locdata where device_id=" + Number(unit) + "))";
    if (mysql_real_query(db.get(), sql.data(), sql.size()) != 0) {
        db.Fail();
        return false;
    }
    ResultHandle result(mysql_store_result(db.get()));
    if (!result) {
        db.Fail();
        return false;
    }
    MYSQL_ROW values = mysql_fetch_row(result.get());
    if (!values) return true;
    unsigned long* lengths = mysql_fetch_lengths(result.get());
    unsigned int count = mysql_num_fields(result.get());
    for (unsigned int i = 0; i < count; ++i) {
        MYSQL_FIELD* field = mysql_fetch_field_direct(result.get(), i);
        ColumnValue column;
        column.name = field->name;
        if (values[i]) column.value = std::string(values[i], lengths[i]);
        // IS_NUM classifies the field's type as numeric; only DATETIME columns are flagged as
        // times, not DATE or TIMESTAMP.
        column.numeric = IS_NUM(field->type);
        column.time = field->type == MYSQL_TYPE_DATETIME;
        row.push_back(std::move(column));
    }
    return true;
}

// Half-open range, from <= time < to, ordered by time and then id so rows with equal times keep
// their insert order.
bool MariaDbStore::Positions(uint32_t unit, int64_t from, int64_t to,
                             std::vector<PositionRow>& rows) {
    Lease db(*this);
    if (!db) return false;
    rows.clear();
    // Rides idx_locdata_device_time: one range of the unit's rows by time.
    std::string sql = std::string("select l.id,") + kPositionColumns +
                      " from locdata l where l.device_id=" + Number(unit) +
                      " and l.locdatetime>='" + SqlDateTimeOf(from) + "' and l.locdatetime<'" +
                      SqlDateTimeOf(to) +
                      "' and l.latituded is not null and l.longituded is not null"
                      " order by l.locdatetime,l.id";
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        PositionRow row;
        row.id = Id(v, 0);
        row.unit = unit;
        ReadPosition(v, n, 1, row);
        // The SQL already drops rows without degrees; this also drops rows whose minute columns
        // are NULL.
        if (row.hasPosition) rows.push_back(std::move(row));
    });
    if (!ok) db.Fail();
    return ok;
}

// Maps serial text to unit id; if two units share a serial, the one read last wins.
bool MariaDbStore::Serials(const Scope& scope, std::map<std::string, uint32_t>& serials) {
    Lease db(*this);
    if (!db) return false;
    serials.clear();
    bool ok = Select(db.get(), "select sn,id from devices" + ScopeWhere(scope, "company_id"),
                     [&](MYSQL_ROW v, unsigned long* n) { serials[Text(v, n, 0)] = Id(v, 1); });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::Messages(uint32_t unit, size_t limit, std::vector<MessageRow>& rows) {
    Lease db(*this);
    if (!db) return false;
    rows.clear();
    // Each half takes the newest `limit` rows of its own table, so up to twice `limit` rows come
    // back. The first column marks the table (0 inbox, 1 outbox), and inbox rows get constant 0
    // and NULL for the outbox-only columns.
    std::string sql =
        "(select 0,id,add_date,addr,msg,status,0,null from inbox where device_id=" + Number(unit) +
        " order by id desc limit " + Number(limit) +
        ") union all (select 1,id,add_date,addr,msg,status,sent_tries,sent_date from outbox "
        "where device_id=" +
        Number(unit) + " order by id desc limit " + Number(limit) + ")";
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        MessageRow row;
        row.out = Int(v, 0) == 1;
        row.id = Id(v, 1);
        row.time = Text(v, n, 2);
        row.addr = Text(v, n, 3);
        row.text = Text(v, n, 4);
        row.status = Int(v, 5);
        row.tries = Int(v, 6);
        row.sentDate = Text(v, n, 7);
        rows.push_back(std::move(row));
    });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::QueueMessage(uint32_t unit, const std::string& addr, const std::string& msg,
                                uint32_t& id) {
    Lease db(*this);
    if (!db) return false;
    // add_date comes from this process's clock, not the database's; the id returned is the
    // auto-increment value the server assigned to this insert.
    std::string sql =
        "insert into outbox(id,add_date,device_id,addr,msg,status,sent_tries) values(DEFAULT,'" +
        SqlDateTimeOf(std::time(nullptr)) + "'," + Number(unit) + ",'" + Escape(db.get(), addr) +
        "','" + Escape(db.get(), msg) + "',0,0)";
    if (mysql_real_query(db.get(), sql.data(), sql.size()) != 0) {
        db.Fail();
        return false;
    }
    id = static_cast<uint32_t>(mysql_insert_id(db.get()));
    return true;
}

bool MariaDbStore::Downloads(uint32_t unit, size_t limit, std::vector<DownloadRow>& rows) {
    Lease db(*this);
    if (!db) return false;
    rows.clear();
    std::string sql =
        "select id,add_date,request,sent_tries,sent_date,status,filename,update_date from "
        "korvalen where device_id=" +
        Number(unit) + " order by id desc limit " + Number(limit);
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        DownloadRow row;
        row.id = Id(v, 0);
        row.time = Text(v, n, 1);
        row.request = Int(v, 2);
        row.tries = Int(v, 3);
        row.sentDate = Text(v, n, 4);
        // status stays empty when NULL rather than reading as 0.
        if (v[5]) row.status = Int(v, 5);
        row.filename = Text(v, n, 6);
        row.updateDate = Text(v, n, 7);
        // The select is newest first; inserting each row at the front leaves the vector oldest
        // first, e.g. ids read 9, 8, 7 end up 7, 8, 9.
        rows.insert(rows.begin(), std::move(row));
    });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::QueueDownload(uint32_t unit, int request, uint32_t& id) {
    Lease db(*this);
    if (!db) return false;
    std::string sql =
        "insert into korvalen(id,add_date,device_id,request,sent_tries) values(DEFAULT,'" +
        SqlDateTimeOf(std::time(nullptr)) + "'," + Number(unit) + "," + std::to_string(request) +
        ",0)";
    if (mysql_real_query(db.get(), sql.data(), sql.size()) != 0) {
        db.Fail();
        return false;
    }
    id = static_cast<uint32_t>(mysql_insert_id(db.get()));
    return true;
}

bool MariaDbStore::NewestLocdataId(uint32_t& id) {
    Lease db(*this);
    if (!db) return false;
    id = 0;
    // coalesce turns the NULL max of an empty table into 0.
    bool ok = Select(db.get(), "select coalesce(max(id),0) from locdata",
                     [&](MYSQL_ROW v, unsigned long*) { id = Id(v, 0); });
    if (!ok) db.Fail();
    return ok;
}

bool MariaDbStore::RowsAfter(uint32_t id, size_t limit, std::vector<PositionRow>& rows) {
    Lease db(*this);
    if (!db) return false;
    rows.clear();
    // Rows are ordered by id and capped at `limit`, so a caller can pass the last id returned to
    // read the rest. The inner join skips rows whose unit has no devices row.
    std::string sql = std::string("select l.id,l.device_id,d.company_id,") + kPositionColumns +
                      " from locdata l join devices d on d.id=l.device_id where l.id>" +
                      Number(id) + " order by l.id limit " + Number(limit);
    bool ok = Select(db.get(), sql, [&](MYSQL_ROW v, unsigned long* n) {
        PositionRow row;
        row.id = Id(v, 0);
        row.unit = Id(v, 1);
        row.company = OptionalId(v, 2);
        ReadPosition(v, n, 3, row);
        rows.push_back(std::move(row));
    });
    if (!ok) db.Fail();
    return ok;
}
