#pragma once
// WebStore on MariaDB Connector/C. Each call leases one connection from a
// small pool (idle connections are kept, a failed one is closed and the
// next call opens a new one), so the HTTP threads and the live feed's thread
// never share a connection. Text values reach statements only through
// mysql_real_escape_string; numbers are formatted from integers.

#include <mysql.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/web_store.h"

struct MysqlClose {
    void operator()(MYSQL* connection) const { mysql_close(connection); }
};
using MysqlHandle = std::unique_ptr<MYSQL, MysqlClose>;

struct DatabaseSettings {
    std::string host, user, passwd, database;
    int port = 0;
};

class MariaDbStore : public WebStore {
  public:
    // At most `connections` are open at once; a call beyond waits for one.
    MariaDbStore(DatabaseSettings settings, size_t connections);
    ~MariaDbStore() override;

    // The last connection error, for the log.
    std::string LastError();

    bool FindUser(const std::string& name, std::optional<WebUser>& user) override;
    bool AddUser(const WebUser& user, bool& duplicate) override;
    bool CompanyExists(uint32_t id, bool& exists) override;
    bool ListUnits(const Scope& scope, std::vector<UnitSummary>& units) override;
    bool GetUnit(uint32_t id, std::optional<UnitRow>& unit) override;
    bool NewestRow(uint32_t unit, std::vector<ColumnValue>& row) override;
    bool Positions(uint32_t unit, int64_t from, int64_t to,
                   std::vector<PositionRow>& rows) override;
    bool Serials(const Scope& scope, std::map<std::string, uint32_t>& serials) override;
    bool Messages(uint32_t unit, size_t limit, std::vector<MessageRow>& rows) override;
    bool QueueMessage(uint32_t unit, const std::string& addr, const std::string& msg,
                      uint32_t& id) override;
    bool Downloads(uint32_t unit, size_t limit, std::vector<DownloadRow>& rows) override;
    bool QueueDownload(uint32_t unit, int request, uint32_t& id) override;
    bool NewestLocdataId(uint32_t& id) override;
    bool RowsAfter(uint32_t id, size_t limit, std::vector<PositionRow>& rows) override;

    class Lease;

  private:
    MysqlHandle Take();
    void Give(MysqlHandle connection, bool failed);

    const DatabaseSettings m_settings;
    const size_t m_limit;
    std::mutex m_lock;
    std::condition_variable m_freed;
    // Guarded by m_lock; any thread takes and gives back.
    std::vector<MysqlHandle> m_idle;
    size_t m_open = 0;
    std::string m_lastError;
};
