// The sets of calls of each database this process serves.
#include "calls/sets/call_sets.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "calls/sets/call_set_load.h"

namespace call_sets {

namespace {

using platform::db::Dialect;
using platform::db::Transaction;
using Clock = std::chrono::steady_clock;

// A failed build (no change log yet, the database away) is tried again
// after this long in the background.
constexpr auto kRetry = std::chrono::seconds(60);

// What a build's own connection copies of the asking one.
struct Connection {
    std::string dbms, dbparm, lock, logid, logpass, database, servername;

    explicit Connection(const Transaction& t)
        : dbms(t.dbms), dbparm(t.dbparm), lock(t.lock), logid(t.logid), logpass(t.logpass), database(t.database),
          servername(t.servername) {}
    std::string key() const { return dbms + '\x1f' + dbparm + '\x1f' + servername + '\x1f' + database + '\x1f' + logid; }
};

}  // namespace

struct Entry {
    explicit Entry(Connection c) : connection(std::move(c)) {}

    const Connection connection;
    // The index and its position: shared to read, unique to change.
    std::shared_mutex data;
    std::shared_ptr<Index> index;
    Position at;
    // One reader of the change log at a time; the fields below are its.
    std::mutex apply;
    std::atomic<uint64_t> reads_begun{0};
    std::atomic<uint64_t> builds{0};
    uint64_t last_read_begun = 0;  // of the last read applied
    uint64_t generation = 0;       // of the build wanted
    bool building = false;
    bool refused = false;  // over the memory bound: never built in this process
    Clock::time_point retry_after{};
    long applied_since_prune = 0;
    std::string error;
};

namespace {

struct Registry {
    std::mutex mutex;
    Settings settings;
    std::map<std::string, std::shared_ptr<Entry>> entries;
};

Registry& registry() {
    // Never destroyed: builds in the background may outlive main.
    static Registry* r = [] {
        auto* out = new Registry;
        out->settings = settings_from_environment();
        return out;
    }();
    return *r;
}

std::shared_ptr<Entry> entry_for(const Transaction& t) {
    Registry& r = registry();
    Connection c(t);
    const std::lock_guard lock(r.mutex);
    std::shared_ptr<Entry>& e = r.entries[c.key()];
    if (!e) e = std::make_shared<Entry>(std::move(c));
    return e;
}

// Gives the memory a build read through (the driver's answers, a failed
// build's sets) back to the system once the build's locals are gone, so
// that a host's size after a build is the index's.
struct TrimAfter {
    TrimAfter() = default;
    TrimAfter(const TrimAfter&) = delete;
    TrimAfter& operator=(const TrimAfter&) = delete;
    ~TrimAfter() {
#ifdef __GLIBC__
        (void)malloc_trim(0);
#endif
    }
};

// Builds on a connection of its own; the index is installed when no newer
// build was asked for meanwhile.
void run_build(const std::shared_ptr<Entry>& e, uint64_t generation, const Settings& s) {
    const TrimAfter trim;
    auto index = std::make_shared<Index>(s.gram_words);
    Position at;
    std::string error;
    bool built = false, over = false;
    {
        Transaction t;
        t.dbms = e->connection.dbms;
        t.dbparm = e->connection.dbparm;
        t.lock = e->connection.lock;
        t.logid = e->connection.logid;
        t.logpass = e->connection.logpass;
        t.database = e->connection.database;
        t.servername = e->connection.servername;
        if (t.connect() != 0) {
            error = t.sqlerrtext;
        } else {
            built = build(t, *index, at, s.max_bytes, &error, s.build_slice);
            over = !built && s.max_bytes && index->bytes() > s.max_bytes;
            (void)t.disconnect();
        }
    }
    const std::lock_guard apply(e->apply);
    if (e->generation != generation) return;
    e->building = false;
    if (!built) {
        e->error = error;
        e->refused = over;
        e->retry_after = Clock::now() + (s.build == Build::background ? kRetry : Clock::duration::zero());
        return;
    }
    const std::unique_lock data(e->data);
    e->index = std::move(index);
    e->at = at;
    e->error.clear();
}

// Drops the index held and asks for another (at once: built before this
// answers). Called with e->apply held.
void rebuild(const std::shared_ptr<Entry>& e, const Settings& s, std::unique_lock<std::mutex>& apply) {
    {
        const std::unique_lock data(e->data);
        e->index.reset();
    }
    if (e->refused || e->building || Clock::now() < e->retry_after) return;
    const uint64_t generation = ++e->generation;
    e->building = true;
    ++e->builds;
    if (s.build == Build::at_once) {
        apply.unlock();
        run_build(e, generation, s);
        apply.lock();
        return;
    }
    std::thread([e, generation, s] { run_build(e, generation, s); }).detach();
}

}  // namespace

Settings settings_from_environment() {
    Settings s;
    if (const char* b = std::getenv("HD_CALL_SETS")) {
        const std::string v = b;
        s.build = v == "background" ? Build::background : v == "at_once" ? Build::at_once : Build::off;
    }
    if (const char* mb = std::getenv("HD_CALL_SETS_MB")) {
        const long n = std::atol(mb);
        if (n > 0) s.max_bytes = static_cast<size_t>(n) << 20;
    }
    return s;
}

void configure(const Settings& s) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.settings = s;
    r.entries.clear();
}

Settings settings() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.settings;
}

View::View(std::shared_ptr<Entry> entry, std::shared_ptr<const Index> index)
    : entry_(std::move(entry)), index_(std::move(index)), lock_(entry_->data) {}

std::optional<View> current(Transaction& t) {
    const Settings s = settings();
    if (s.build == Build::off || t.dbhandle() == 0) return std::nullopt;
    if (t.dialect() != Dialect::SQLite && t.dialect() != Dialect::PostgreSQL) return std::nullopt;
    // Its own uncommitted changes would be taken for committed ones.
    if (t.in_transaction()) return std::nullopt;
    const std::shared_ptr<Entry> e = entry_for(t);
    const uint64_t arrival = e->reads_begun.load();
    std::unique_lock apply(e->apply);
    if (!e->index) rebuild(e, s, apply);
    if (!e->index) return std::nullopt;
    // A read of the log that began after this call arrived saw all it must.
    if (e->last_read_begun <= arrival) {
        const uint64_t mine = ++e->reads_begun;
        const std::optional<Changes> changes = read_changes(t, e->at, s.max_changes, &e->error);
        if (!changes) return std::nullopt;
        if (changes->rebuild) {
            rebuild(e, s, apply);
            if (!e->index) return std::nullopt;
        } else {
            const std::unique_lock data(e->data);
            call_sets::apply(*e->index, *changes);
            e->at = changes->next;
        }
        e->last_read_begun = mine;
        e->applied_since_prune += static_cast<long>(changes->rows.size() + changes->gone.size());
        if (e->applied_since_prune >= s.log_keep / 4) {
            e->applied_since_prune = 0;
            std::string ignored;  // pruning again later is as good
            (void)prune(t, s.log_keep, &ignored);
        }
    }
    std::shared_ptr<const Index> index;
    {
        const std::shared_lock data(e->data);
        index = e->index;
    }
    apply.unlock();
    if (!index) return std::nullopt;
    return View(e, std::move(index));
}

Held held(Transaction& t) {
    const std::shared_ptr<Entry> e = entry_for(t);
    const std::shared_lock data(e->data);
    if (!e->index) return {0, 0, e->builds.load()};
    return {e->index->bytes(), e->index->call_count(), e->builds.load()};
}

}  // namespace call_sets
