#include "web/live_feed.h"

#include <chrono>
#include <ctime>
#include <map>

#include "web/api_format.h"
#include "web/web_log.h"

LiveFeed::LiveFeed(WebStore& store, SessionTable& sessions)
    : m_store(store), m_sessions(sessions) {}

LiveFeed::~LiveFeed() {
    Stop();
}

void LiveFeed::Add(const std::weak_ptr<LiveListener>& listener, const Scope& scope,
                   const std::string& token) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_listeners.push_back(Entry{listener, scope, token});
}

void LiveFeed::Start() {
    // The first look, before any browser can come, fixes where the stream
    // starts.
    Tick(std::time(nullptr));
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            m_wake.wait_for(hold, std::chrono::seconds(1), [&] { return m_stop; });
            if (m_stop) break;
            hold.unlock();
            Tick(std::time(nullptr));
            hold.lock();
        }
    });
}

void LiveFeed::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

size_t LiveFeed::Tick(int64_t now) {
    if (!m_primed) {
        m_primed = m_store.NewestLocdataId(m_last);
        return 0;
    }
    // The rows are read before the listeners are: a browser that joins
    // after this read gets these rows' successors, and every row it can
    // have stored after joining is among them.
    std::vector<PositionRow> rows;
    if (!m_store.RowsAfter(m_last, kBatch, rows)) {
        WebLog("LIVE: cannot read new rows");
        return 0;
    }
    if (!rows.empty()) m_last = rows.back().id;
    std::vector<Entry> listeners;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Closed sessions and signed-out users leave here.
        std::vector<Entry> kept;
        for (Entry& entry : m_listeners) {
            std::shared_ptr<LiveListener> live = entry.listener.lock();
            if (!live) continue;
            if (!m_sessions.Alive(entry.token, now)) {
                live->Close();
                continue;
            }
            kept.push_back(entry);
        }
        m_listeners = kept;
        listeners = std::move(kept);
    }
    if (rows.empty() || listeners.empty()) return rows.size();
    // One text per row, made once; each scope gets its own list.
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const PositionRow& row : rows) texts.push_back(LiveJson(row).dump());
    std::map<std::optional<uint32_t>, std::shared_ptr<const std::vector<std::string>>> byScope;
    for (const Entry& entry : listeners) {
        auto& messages = byScope[entry.scope.company];
        if (!messages) {
            auto list = std::make_shared<std::vector<std::string>>();
            for (size_t i = 0; i < rows.size(); ++i) {
                if (entry.scope.Sees(rows[i].company)) list->push_back(texts[i]);
            }
            messages = std::move(list);
        }
        if (messages->empty()) continue;
        if (std::shared_ptr<LiveListener> live = entry.listener.lock()) live->Deliver(messages);
    }
    return rows.size();
}
