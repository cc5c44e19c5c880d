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
#include "calls/sets/call_set_order.h"
#include "platform/db/connection_copy.h"

namespace call_sets {

namespace {

using platform::db::Dialect;
using platform::db::Transaction;

// What a build's own connection copies of the asking one.
using Connection = platform::db::ConnectionCopy;

// A lock whose waiter may give up after a while. (std::timed_mutex waits
// in pthread_mutex_clocklock, which ThreadSanitizer does not see.)
class TimedLock {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        free_.wait(guard, [&] { return !held_; });
        held_ = true;
    }
    bool try_lock_until(Clock::time_point until) {
        std::unique_lock guard(mutex_);
        if (!free_.wait_until(guard, until, [&] { return !held_; })) return false;
        held_ = true;
        return true;
    }
    void unlock() {
        {
            const std::lock_guard guard(mutex_);
            held_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
};

}  // namespace

struct Entry {
    explicit Entry(Connection c) : connection(std::move(c)), label(connection.label()) {}

    const Connection connection;
    const std::string label;
    // The index: shared to read, unique to change; the pointer is written
    // under both locks.
    std::shared_mutex data;
    std::shared_ptr<Index> index;
    // One reader of the change log at a time; the fields below are its.
    TimedLock apply;
    Position at;  // of the log read: the index's with the changes pending
    // Changes read and not yet applied, oldest first, and whether the
    // background work applies some now: the index is behind the log.
    std::vector<Changes> pending;
    bool applying = false;
    bool working = false;  // the background work applying changes runs
    // A copy of the index in order is being made (written under both
    // locks), and the calls changed in the index meanwhile (under data).
    bool merging = false;
    std::vector<int64_t> touched;
    Clock::time_point merge_after{};  // no merge begins before
    uint64_t merge_refused = 0;       // strays when a merge would have passed the bound
    std::atomic<uint64_t> reads_begun{0};
    std::atomic<uint64_t> builds{0};
    std::atomic<uint64_t> changes_read{0};  // of the log, by the reads applied
    std::atomic<uint64_t> merges{0};
    uint64_t last_read_begun = 0;  // of the last read applied
    uint64_t generation = 0;       // of the build wanted
    bool building = false;
    std::condition_variable_any idle;  // a build, changes applied or the background work ended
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

using ApplyLock = std::unique_lock<TimedLock>;

// Drops the index held, and the changes read for it. Called with e.apply
// held.
void drop(Entry& e, const std::string* why = nullptr) {
    const std::unique_lock data(e.data);
    e.index.reset();
    if (why) e.why_not = *why;
    e.pending.clear();
}

// The sets are not used for why: said once for each new reason; the index
// is dropped. mark: the log's then. Called with e.apply held.
void not_used(const Settings& s, Entry& e, const std::string& why, bool over, std::optional<std::string> mark) {
    const bool said = why == e.why_not;
    drop(e, &why);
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

// Gives the heap's free memory back to the system.
void give_back() {
#ifdef __GLIBC__
    (void)malloc_trim(0);
#endif
}

// Gives the memory a build read through (the driver's answers, a failed
// build's sets) back to the system once the build's locals are gone, so
// that a host's size after a build is the index's.
struct TrimAfter {
    TrimAfter() = default;
    TrimAfter(const TrimAfter&) = delete;
    TrimAfter& operator=(const TrimAfter&) = delete;
    ~TrimAfter() { give_back(); }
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
        e->connection.assign_to(t);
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
    const ApplyLock apply(e->apply);
    if (e->generation != generation) return;
    e->building = false;
    e->idle.notify_all();  // the waiters look once apply is free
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
        e->pending.clear();
    }
    // A new index holds its calls in order: no merge soon after.
    e->merge_after = s.now() + s.merge_pause;
    e->merge_refused = 0;
    e->failures = 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(s.now() - began).count() / 1000.0;
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    say(s, *e, std::string(again ? "in use again, " : "") + "built in " + took + ": " + std::to_string(calls) +
                   " calls, the index " + mib(bytes) + " (bound " + std::to_string(s.max_bytes >> 20) + " MiB).");
}

// Drops the index held and asks for another (at once: built before this
// answers). Called with e->apply held.
void rebuild(const std::shared_ptr<Entry>& e, const Settings& s, ApplyLock& apply) {
    drop(*e);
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

size_t count(const std::vector<Changes>& batch) {
    size_t n = 0;
    for (const Changes& c : batch) n += c.rows.size() + c.gone.size();
    return n;
}

// Changes a slice of an apply holds the index's lock for: a window read
// meanwhile waits for one slice at most.
constexpr size_t kApplySlice = 500;

// The last n changes of c, taken out of it (a read holds a call once, so
// their order within it is no matter).
Changes take_slice(Changes& c, size_t n) {
    Changes out;
    while (n > 0 && !c.gone.empty()) {
        out.gone.push_back(c.gone.back());
        c.gone.pop_back();
        --n;
    }
    for (; n > 0 && !c.rows.empty(); --n) {
        out.rows.push_back(std::move(c.rows.back()));
        c.rows.pop_back();
    }
    return out;
}

// Applies batch to index in order, a slice at a time under the index's
// lock. Stops (true) when the index was dropped or replaced meanwhile;
// false (error, over set) when a slice could not be applied: the index is
// then half changed.
bool apply_batch(Entry& e, const Settings& s, const std::shared_ptr<Index>& index, std::vector<Changes>& batch,
                 std::string* error, bool* over) {
    for (Changes& c : batch)
        while (!c.gone.empty() || !c.rows.empty()) {
            const Changes slice = take_slice(c, kApplySlice);
            const std::unique_lock data(e.data);
            if (e.index != index) return true;
            if (!call_sets::apply(*index, slice, s.max_bytes, error)) {
                *over = !index->within(s.max_bytes);
                return false;
            }
            if (!e.merging) continue;
            e.touched.insert(e.touched.end(), slice.gone.begin(), slice.gone.end());
            for (const CallRow& row : slice.rows) e.touched.push_back(row.call_no);
        }
    return true;
}

// Whether the ids are to be put in the lists' order again now. Called with
// e.apply held.
bool merge_due(Entry& e, const Settings& s) {
    if (e.merging || s.merge_strays == 0 || s.now() < e.merge_after) return false;
    const std::shared_lock data(e.data);
    const uint64_t strays = e.index ? e.index->strays().cardinality() : 0;
    return strays >= s.merge_strays && strays >= 2 * e.merge_refused;
}

// Calls a part of a merge copies under the index's shared lock: a change
// waits for one part at most (a few ms).
constexpr size_t kMergePart = 256;

// Ends a merge: installs copy when it is not null; the index, searches and
// changes went on meanwhile. Called with e.apply held.
void end_merge(Entry& e, std::shared_ptr<Index> copy) {
    const std::unique_lock data(e.data);
    if (copy) {
        e.index = std::move(copy);
        ++e.merges;
    }
    e.merging = false;
    e.touched.clear();
}

// Changes noted during a merge past which they are put again in the copy
// before the log's lock is taken to put the last ones and install it, for
// so many rounds at most (writers that never pause would keep it going).
constexpr size_t kMergeFewChanged = 64;
constexpr int kMergeRounds = 8;

// Puts the ids of e's index in the lists' order again: copies it a part at
// a time while it stays in use and changes, puts again the calls changed
// meanwhile, then, holding the log's lock with no change being applied,
// the last of them, and installs the copy. The index and the copy together
// within the bound, else said once and tried again at twice the strays.
// Called with e.merging set, outside every lock; what it drops is freed
// with none held.
void run_merge(const std::shared_ptr<Entry>& e, const Settings& s) {
    const Clock::time_point began = s.now();
    std::shared_ptr<Index> index;
    std::optional<InOrder> copy;
    uint64_t strays = 0;
    {
        const std::shared_lock data(e->data);
        index = e->index;
        if (index) {
            strays = index->strays().cardinality();
            const size_t held = s.max_bytes ? index->bytes() : 0;
            if (s.max_bytes == 0 || held < s.max_bytes) copy.emplace(*index, s.gram_words, s.max_bytes - held);
        }
    }
    bool fits = copy.has_value(), same = true;
    if (fits) copy->start();
    // Each part after a waiting apply: one holding the log's lock while it
    // waits for the index's would let searches wait, and the shared lock
    // lets the next part in before it.
    const auto part = [&](const auto& step) {
        { const ApplyLock turn(e->apply); }
        const std::shared_lock data(e->data);
        same = e->index == index;
        if (same) fits = step();
    };
    for (bool first = true; fits && same && !copy->copied(); first = false) {
        if (!first && s.background_step) s.background_step();
        part([&] { return copy->copy(*index, kMergePart); });
    }
    if (fits && same) copy->settle();
    std::vector<int64_t> changed;
    for (int round = 0; fits && same && round < kMergeRounds; ++round) {
        {
            const std::unique_lock data(e->data);
            if (e->touched.size() < kMergeFewChanged) break;
            changed.swap(e->touched);
        }
        part([&] { return copy->again(*index, changed); });
        changed.clear();
    }
    std::shared_ptr<Index> done;
    {
        ApplyLock apply(e->apply);
        e->idle.wait(apply, [&] { return !e->applying; });
        const bool still = index && e->index == index;
        if (still && fits) {
            const std::shared_lock data(e->data);
            if (copy->again(*index, e->touched)) done = copy->take();
            fits = done != nullptr;
        }
        if (still && !fits && e->merge_refused == 0)
            say(s, *e, "the calls out of the lists' order (" + std::to_string(strays) +
                           ") are not put back: the index and its copy in order would pass HD_CALL_SETS_MB (now " +
                           std::to_string(s.max_bytes >> 20) +
                           "). Windows deep in large lists may cost a pass over them until the host restarts.");
        if (still && !fits) e->merge_refused = strays;
        end_merge(*e, still ? done : nullptr);
        e->idle.notify_all();
    }
    if (done) {
        size_t bytes = 0;
        {
            const std::shared_lock data(e->data);
            bytes = done->bytes();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(s.now() - began).count();
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", static_cast<double>(ms) / 1000);
        say(s, *e, "the calls out of the lists' order (" + std::to_string(strays) + ") put back in " + took +
                       ", the index " + mib(bytes) + ".");
    }
    // The index replaced (unless a view still holds it), or a copy given up.
    index.reset();
    done.reset();
    copy.reset();
    give_back();
}

// The background work of e while there is some: the changes pending
// applied. Called with e.apply held and e.working set, which it clears at
// the end; lets apply go while it applies. t: the searching connection
// when run on a search's path.
void work(const std::shared_ptr<Entry>& e, const Settings& s, ApplyLock& apply, Transaction* t) {
    for (;;) {
        const std::shared_ptr<Index> index = e->index;
        if (!index || e->pending.empty()) break;
        std::vector<Changes> batch = std::move(e->pending);
        e->pending.clear();
        e->applying = true;
        apply.unlock();
        if (s.background_step) s.background_step();
        std::string error;
        bool over = false;
        const bool applied = apply_batch(*e, s, index, batch, &error, &over);
        apply.lock();
        e->applying = false;
        e->idle.notify_all();  // searches waiting for the apply look again
        if (!applied && e->index == index) not_used(s, *e, error, over, t ? log_mark(*t) : std::nullopt);
    }
    e->working = false;
    e->idle.notify_all();
}

// Reads the log and keeps its changes for e's index; false when the index
// cannot be used for this search. Called with e->apply held.
bool read_log(const std::shared_ptr<Entry>& e, const Settings& s, Transaction& t, ApplyLock& apply) {
    const uint64_t mine = ++e->reads_begun;
    std::string error;
    const size_t waiting = count(e->pending);
    const std::optional<Changes> changes =
        read_changes(t, e->at, s.max_changes > waiting ? s.max_changes - waiting : 0, &error);
    // A failed read (the database away) leaves the index for the next one.
    if (!changes) return false;
    if (changes->unholdable) {
        not_used(s, *e, *changes->unholdable, false, log_mark(t));
        return false;
    }
    const size_t read = changes->rows.size() + changes->gone.size();
    if (changes->rebuild) {
        rebuild(e, s, apply);
        if (!e->index) return false;
    } else {
        e->at = changes->next;
        e->changes_read += read;
        if (read > 0) e->pending.push_back(std::move(*changes));
    }
    e->last_read_begun = mine;
    e->applied_since_prune += static_cast<long>(read);
    if (e->applied_since_prune >= s.log_keep / 4) {
        e->applied_since_prune = 0;
        std::string ignored;  // pruning again later is as good
        (void)prune(t, s.log_keep, &ignored);
    }
    return true;
}

// Brings e's index up to the changes read: a few applied here, more by
// background work (at_once: here too); and begins a merge when one is due
// (at_once: runs it here). True when the index holds every change read.
// Called with e->apply held.
bool catch_up(const std::shared_ptr<Entry>& e, const Settings& s, Transaction& t, ApplyLock& apply) {
    const bool here = s.build == Build::at_once;
    if (!e->working && !e->pending.empty() && (here || count(e->pending) <= s.apply_at_once)) {
        std::vector<Changes> batch = std::move(e->pending);
        e->pending.clear();
        std::string error;
        bool over = false;
        const std::shared_ptr<Index> index = e->index;
        if (!apply_batch(*e, s, index, batch, &error, &over)) {
            not_used(s, *e, error, over, log_mark(t));
            return false;
        }
    }
    if (!e->working && !e->pending.empty()) {
        e->working = true;
        std::thread([e, s] {
            ApplyLock lock(e->apply);
            work(e, s, lock, nullptr);
        }).detach();
    }
    if (e->index && merge_due(*e, s)) {
        e->merge_after = s.now() + s.merge_pause;
        {
            const std::unique_lock data(e->data);
            e->merging = true;
        }
        if (here) {
            apply.unlock();
            run_merge(e, s);
            apply.lock();
        } else {
            std::thread([e, s] { run_merge(e, s); }).detach();
        }
    }
    return e->index && e->pending.empty() && !e->applying;
}

// Waits until the background work has applied every change read, or until
// then; whether it has. Called with e.apply held, let go while it waits.
bool await_applied(Entry& e, ApplyLock& apply, Clock::time_point until) {
    const auto applied = [&] { return e.pending.empty() && !e.applying; };
    while (e.working && !applied())
        if (e.idle.wait_until(apply, until) == std::cv_status::timeout) break;
    return applied();
}

thread_local int views_here = 0;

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
    : entry_(std::move(entry)), index_(std::move(index)), lock_(entry_->data) {
    ++views_here;
}

View::View(View&& other) noexcept
    : entry_(std::move(other.entry_)), index_(std::move(other.index_)), lock_(std::move(other.lock_)) {}

View::~View() {
    if (lock_.owns_lock()) --views_here;
}

int views_held() { return views_here; }

namespace {

bool enabled(const Settings& s, Transaction& t) {
    if (s.build == Build::off || t.dbhandle() == 0 || t.in_transaction()) return false;
    return t.dialect() == Dialect::SQLite || t.dialect() == Dialect::PostgreSQL;
}

}  // namespace

bool enabled(Transaction& t) { return enabled(settings(), t); }

std::optional<View> current(Transaction& t) {
    const Settings s = settings();
    // A view this thread holds would keep it from applying changes.
    if (!enabled(s, t) || views_here > 0) return std::nullopt;
    const std::shared_ptr<Entry> e = entry_for(t);
    const uint64_t arrival = e->reads_begun.load();
    // Past this, the statements answer rather than wait for another's read
    // of the log or an apply in the background.
    const Clock::time_point until = Clock::now() + s.apply_wait;
    ApplyLock apply(e->apply, std::defer_lock);
    if (s.build == Build::at_once) apply.lock();
    else if (!apply.try_lock_until(until)) return std::nullopt;
    if (!e->index) {
        try_when_repaired(*e, s, t);
        rebuild(e, s, apply);
    }
    if (!e->index) return std::nullopt;
    // A read of the log that began after this call arrived saw all it must.
    if (e->last_read_begun <= arrival && !read_log(e, s, t, apply)) return std::nullopt;
    if ((!catch_up(e, s, t, apply) && !await_applied(*e, apply, until)) || !e->index) return std::nullopt;
    // Taken before apply is let go: no change begins in between.
    return View(e, e->index);
}

void await_build(Transaction& t) {
    const std::shared_ptr<Entry> e = entry_for(t);
    ApplyLock apply(e->apply);
    e->idle.wait(apply, [&] { return !e->building && !e->working && !e->merging; });
}

Held held(Transaction& t) {
    const std::shared_ptr<Entry> e = entry_for(t);
    const std::shared_lock data(e->data);
    Held out{0, 0, e->builds.load(), e->changes_read.load(), {}, 0, e->merges.load()};
    if (!e->index) {
        out.why_not = e->why_not;
        return out;
    }
    out.bytes = e->index->bytes();
    out.calls = e->index->call_count();
    out.strays = e->index->strays().cardinality();
    return out;
}

}  // namespace call_sets
