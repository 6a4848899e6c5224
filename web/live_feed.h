#pragma once
// The live stream's one reader of the database: once a second it fetches
// the locdata rows stored since its last look (one range of the primary
// key) and hands each listener the rows of the units it may see. However
// many browsers are connected, the database sees one query a second.
//
// A row whose insert committed after a higher id's (two of the server's
// connections storing at the same instant) is passed over by the stream;
// the unit's next row, or a reload of /api/units, brings its marker up to
// date.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "web/auth.h"
#include "web/web_store.h"

// A connected browser (a WebSocket session). Deliver and Close are called
// from the feed's thread and must only queue work onto the session's own
// executor.
class LiveListener {
  public:
    virtual ~LiveListener() = default;
    virtual void Deliver(std::shared_ptr<const std::vector<std::string>> messages) = 0;
    virtual void Close() = 0;
};

class LiveFeed {
  public:
    static constexpr size_t kBatch = 20000;  // rows per look; more wait for the next

    LiveFeed(WebStore& store, SessionTable& sessions);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // A listener for `token`'s session, seeing `scope`. The feed holds it
    // weakly: a closed session simply disappears.
    void Add(const std::weak_ptr<LiveListener>& listener, const Scope& scope,
             const std::string& token);

    void Start();  // the thread, one look a second
    void Stop();

    // One look; returns the rows read. The thread calls it; tests too.
    size_t Tick(int64_t now);

  private:
    struct Entry {
        std::weak_ptr<LiveListener> listener;
        Scope scope;
        std::string token;
    };

    WebStore& m_store;
    SessionTable& m_sessions;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Entry> m_listeners;  // guarded by m_lock: HTTP threads add, the feed thread prunes
    bool m_stop = false;             // guarded by m_lock
    // Only the feed's thread (or a test calling Tick) touches these.
    bool m_primed = false;
    uint32_t m_last = 0;
    std::thread m_thread;
};
