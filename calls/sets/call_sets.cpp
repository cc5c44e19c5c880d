// The sets of calls of each database this process serves.
#include "calls/sets/call_sets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "calls/sets/call_set_load.h"
#include "platform/text.h"

namespace call_sets {

namespace {

using platform::db::Dialect;
using platform::db::Transaction;

// What a build's own connection copies of the asking one.
struct Connection {
    std::string dbms, dbparm, lock, logid, logpass, database, servername;

    explicit Connection(const Transaction& t)
        : dbms(t.dbms), dbparm(t.dbparm), lock(t.lock), logid(t.logid), logpass(t.logpass), database(t.database),
          servername(t.servername) {}
    std::string key() const { return dbms + '\x1f' + dbparm + '\x1f' + servername + '\x1f' + database + '\x1f' + logid; }
    // The database as a log line names it: its server, port and database
    // items, never a login or a password.
    std::string label() const {
        std::string out;
        const std::string cs = platform::db::connect_string_from_dbparm(dbparm);
        for (size_t at = 0; at < cs.size();) {
            const size_t end = std::min(cs.find(';', at), cs.size());
            const std::string item = cs.substr(at, end - at);
            const std::string key = platform::text::lower(item.substr(0, item.find('=')));
            if (key == "server" || key == "port" || key == "database") out += (out.empty() ? "" : ";") + item;
            at = end + 1;
        }
        return out.empty() ? database : out;
    }
};

}  // namespace

struct Entry {
    explicit Entry(Connection c) : connection(std::move(c)), label(connection.label()) {}

    const Connection connection;
    const std::string label;
    // The index and its position: shared to read, unique to change.
    std::shared_mutex data;
    std::shared_ptr<Index> index;
    Position at;
    // One reader of the change log at a time; the fields below are its.
    std::mutex apply;
    std::atomic<uint64_t> reads_begun{0};
    std::atomic<uint64_t> builds{0};
    std::atomic<uint64_t> changes_read{0};  // of the log, by the reads applied
    uint64_t last_read_begun = 0;  // of the last read applied
    uint64_t generation = 0;       // of the build wanted
    bool building = false;
    std::condition_variable built;  // a build ended
    bool refused = false;  // over the memory bound: never built again in this process
    int failures = 0;      // builds failed in a row
    Clock::time_point retry_after{};
    // The log's mark (log_mark) when the sets last failed: a repair moves it.
    std::optional<std::string> failed_mark;
    long applied_since_prune = 0;
    // Why there is no index now, as the log last said (empty: in use, or
    // never yet built); written under both locks.
    std::string why_not;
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

void say(const Settings& s, const Entry& e, const std::string& text) {
    std::string line = "hdhost: the sets of calls of " + e.label + ": " + text;
    // One line, whatever a database's error text holds.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (s.log) {
        s.log(line);
        return;
    }
    std::fputs((line + "\n").c_str(), stderr);
}

std::string mib(size_t bytes) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return out;
}

// The sets are not used for why: said once for each new reason; the index
// is dropped. mark: the log's then. Called with e->apply held.
void not_used(const Settings& s, Entry& e, const std::string& why, bool over, std::optional<std::string> mark) {
    const bool said = why == e.why_not;
    {
        const std::unique_lock data(e.data);
        e.index.reset();
        e.why_not = why;
    }
    e.refused = e.refused || over;
    e.failed_mark = std::move(mark);
    ++e.failures;
    Clock::duration wait = Clock::duration::zero();
    if (s.build == Build::background) {
        wait = kRetryFirst;
        for (int i = 1; i < e.failures && wait < kRetryMost; ++i) wait *= 4;
        wait = std::min<Clock::duration>(wait, kRetryMost);
    }
    e.retry_after = s.now() + wait;
    if (said) return;
    const std::string next =
        over ? "raise HD_CALL_SETS_MB (now " + std::to_string(s.max_bytes >> 20) + ") and restart the host"
             : s.build == Build::background
                   ? "tried again in " + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(wait).count()) +
                         " min, then less often"
                   : "tried again at the next search";
    say(s, e, "not used: " + why + " The searches read the calls meanwhile (" + next + ").");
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
    const Clock::time_point began = s.now();
    auto index = std::make_shared<Index>(s.gram_words);
    Position at;
    std::string error;
    std::optional<std::string> mark;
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
            error = "The database could not be reached: " + t.sqlerrtext;
        } else {
            built = build(t, *index, at, s.max_bytes, &error, s.build_slice);
            over = !built && !index->within(s.max_bytes);
            if (!built) mark = log_mark(t);
            (void)t.disconnect();
        }
    }
    const size_t bytes = built ? index->bytes() : 0;
    const uint64_t calls = built ? index->call_count() : 0;
    std::unique_lock apply(e->apply);
    if (e->generation != generation) return;
    e->building = false;
    e->built.notify_all();  // the waiters look once apply is free
    if (!built) {
        not_used(s, *e, error, over, std::move(mark));
        index.reset();
        return;
    }
    const bool again = !e->why_not.empty();
    {
        const std::unique_lock data(e->data);
        e->index = std::move(index);
        e->at = at;
        e->why_not.clear();
    }
    e->failures = 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(s.now() - began).count() / 1000.0;
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    say(s, *e, std::string(again ? "in use again, " : "") + "built in " + took + ": " + std::to_string(calls) +
                   " calls, the index " + mib(bytes) + " (bound " + std::to_string(s.max_bytes >> 20) + " MiB).");
}

// Drops the index held and asks for another (at once: built before this
// answers). Called with e->apply held.
void rebuild(const std::shared_ptr<Entry>& e, const Settings& s, std::unique_lock<std::mutex>& apply) {
    {
        const std::unique_lock data(e->data);
        e->index.reset();
    }
    if (e->refused || e->building || s.now() < e->retry_after) return;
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

// A failed build waiting for its next try is tried at the next search
// instead when the log was repaired meanwhile (hdadmin recount or schema:
// another epoch, other triggers); a change of calls moves neither. One
// small read a search while the statements answer. Called with e.apply
// held.
void try_when_repaired(Entry& e, const Settings& s, Transaction& t) {
    if (e.index || e.refused || e.building || s.now() >= e.retry_after) return;
    const std::optional<std::string> mark = log_mark(t);
    if (!mark) return;
    if (!e.failed_mark) e.failed_mark = mark;
    else if (*mark != *e.failed_mark) e.retry_after = s.now();
}

// Reads the log and applies it to e's index; false when the index cannot
// be used for this search. Called with e->apply held.
bool bring_up_to_date(const std::shared_ptr<Entry>& e, const Settings& s, Transaction& t,
                      std::unique_lock<std::mutex>& apply) {
    const uint64_t mine = ++e->reads_begun;
    std::string error;
    const std::optional<Changes> changes = read_changes(t, e->at, s.max_changes, &error);
    // A failed read (the database away) leaves the index for the next one.
    if (!changes) return false;
    if (changes->unholdable) {
        not_used(s, *e, *changes->unholdable, false, log_mark(t));
        return false;
    }
    if (changes->rebuild) {
        rebuild(e, s, apply);
        if (!e->index) return false;
    } else {
        bool applied = false, over = false;
        {
            const std::unique_lock data(e->data);
            applied = call_sets::apply(*e->index, *changes, s.max_bytes, &error);
            over = !applied && !e->index->within(s.max_bytes);
        }
        // Half applied: the index cannot be kept.
        if (!applied) {
            not_used(s, *e, error, over, log_mark(t));
            return false;
        }
        e->at = changes->next;
        e->changes_read += changes->rows.size() + changes->gone.size();
    }
    e->last_read_begun = mine;
    e->applied_since_prune += static_cast<long>(changes->rows.size() + changes->gone.size());
    if (e->applied_since_prune >= s.log_keep / 4) {
        e->applied_since_prune = 0;
        std::string ignored;  // pruning again later is as good
        (void)prune(t, s.log_keep, &ignored);
    }
    return true;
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
    if (!e->index) {
        try_when_repaired(*e, s, t);
        rebuild(e, s, apply);
    }
    if (!e->index) return std::nullopt;
    // A read of the log that began after this call arrived saw all it must.
    if (e->last_read_begun <= arrival && !bring_up_to_date(e, s, t, apply)) return std::nullopt;
    std::shared_ptr<const Index> index;
    {
        const std::shared_lock data(e->data);
        index = e->index;
    }
    apply.unlock();
    if (!index) return std::nullopt;
    return View(e, std::move(index));
}

void await_build(Transaction& t) {
    const std::shared_ptr<Entry> e = entry_for(t);
    std::unique_lock apply(e->apply);
    e->built.wait(apply, [&] { return !e->building; });
}

Held held(Transaction& t) {
    const std::shared_ptr<Entry> e = entry_for(t);
    const std::shared_lock data(e->data);
    if (!e->index) return {0, 0, e->builds.load(), e->changes_read.load(), e->why_not};
    return {e->index->bytes(), e->index->call_count(), e->builds.load(), e->changes_read.load(), {}};
}

}  // namespace call_sets
