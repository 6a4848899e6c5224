#pragma once
// What VimkoWeb reads and writes in the fleet database, behind one small
// interface: the API's handlers are plain functions over it, and the
// MariaDB implementation (mariadb_store.h) is the only code that speaks SQL.
//
// Texts come back as the stored bytes (Windows-1250 for unit texts); times
// as the database's 'YYYY-MM-DD hh:mm:ss' UTC. Every call returns false when
// the database failed; the caller answers 503 and the next call reconnects.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class Role { kViewer, kDispatcher, kAdmin };

// "viewer", "dispatcher", "admin" and back; nothing for any other text.
std::optional<Role> RoleFromText(const std::string& text);
const char* RoleText(Role role);

struct WebUser {
    uint32_t id = 0;
    std::string name;
    std::string passwordHash;
    Role role = Role::kViewer;
    std::optional<uint32_t> company;  // none: every company
};

// Which units a user sees: one company's, or every unit when `company` is
// none. A unit without a company is seen only by users of every company.
struct Scope {
    std::optional<uint32_t> company;
    bool Sees(const std::optional<uint32_t>& unitCompany) const {
        return !company || (unitCompany && *unitCompany == *company);
    }
};

struct UnitRow {
    uint32_t id = 0;
    std::string serial, description, vin, vrn;  // devices.sn, dscr, vin, vrn
    std::optional<uint32_t> company;
};

// One locdata row's time and position. `hasPosition` is false for a row
// without coordinates (no fix); degrees and minutes are as stored, signed
// alike.
struct PositionRow {
    uint32_t id = 0;  // locdata.id
    uint32_t unit = 0;
    std::optional<uint32_t> company;  // the unit's, for the live stream's scoping
    std::string time;                 // locdatetime
    int fixstat = 0;
    bool hasPosition = false;
    int latituded = 0, longituded = 0;
    double latitudem = 0, longitudem = 0;
    std::optional<double> kph, course;  // kph, cogt
};

struct UnitSummary {
    UnitRow unit;
    std::optional<PositionRow> last;  // the row recentdata points at
};

// One column of a stored row: NULL is no value; numbers stay numbers.
struct ColumnValue {
    std::string name;
    std::optional<std::string> value;
    bool numeric = false;
    bool time = false;  // DATETIME
};

struct MessageRow {
    uint32_t id = 0;
    bool out = false;  // outbox (to the driver) or inbox (from the driver)
    std::string time;  // add_date
    std::string addr, text;
    int status = 0;
    int tries = 0;         // outbox only
    std::string sentDate;  // outbox only; "" while not delivered
};

struct DownloadRow {
    uint32_t id = 0;
    std::string time;  // add_date
    int request = 0;
    int tries = 0;
    std::string sentDate;       // "" while the unit has not acknowledged
    std::optional<int> status;  // the unit's progress reports
    std::string filename;
    std::string updateDate;
};

class WebStore {
  public:
    virtual ~WebStore() = default;

    virtual bool FindUser(const std::string& name, std::optional<WebUser>& user) = 0;
    // False with `duplicate` set when the name is taken.
    virtual bool AddUser(const WebUser& user, bool& duplicate) = 0;
    virtual bool CompanyExists(uint32_t id, bool& exists) = 0;

    virtual bool ListUnits(const Scope& scope, std::vector<UnitSummary>& units) = 0;
    virtual bool GetUnit(uint32_t id, std::optional<UnitRow>& unit) = 0;
    // The unit's newest row, every column; empty when it has none.
    virtual bool NewestRow(uint32_t unit, std::vector<ColumnValue>& row) = 0;
    // Rows with a position stored in [from, to), in time order.
    virtual bool Positions(uint32_t unit, int64_t from, int64_t to,
                           std::vector<PositionRow>& rows) = 0;
    // Serial number to unit id of every unit in `scope`.
    virtual bool Serials(const Scope& scope, std::map<std::string, uint32_t>& serials) = 0;

    // Both directions, newest `limit` of each, oldest first.
    virtual bool Messages(uint32_t unit, size_t limit, std::vector<MessageRow>& rows) = 0;
    // A pending outbox row, as the console's writeterm queues it.
    virtual bool QueueMessage(uint32_t unit, const std::string& addr, const std::string& msg,
                              uint32_t& id) = 0;
    virtual bool Downloads(uint32_t unit, size_t limit, std::vector<DownloadRow>& rows) = 0;
    // A pending korvalen row, as the console's korvalen queues it.
    virtual bool QueueDownload(uint32_t unit, int request, uint32_t& id) = 0;

    // The live stream: the newest locdata id, and rows after a given id.
    virtual bool NewestLocdataId(uint32_t& id) = 0;
    virtual bool RowsAfter(uint32_t id, size_t limit, std::vector<PositionRow>& rows) = 0;
};
