// The sets of calls of each database this process serves (docs/call-sets.md):
// one index per database, built from the calls (in the background, or at
// once where the settings say so) and brought up to date with the change
// log before every use, so that a search sees every change committed before
// it began, whichever host made it. Until an index is there, or when it
// cannot be (over its memory bound, an install without the change log, a
// connection inside a transaction, many changes being applied in the
// background), there is none and the plain statements answer. The calls
// that left the lists' order are merged back in the background.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "calls/sets/call_set_index.h"
#include "calls/sets/call_set_load.h"
#include "platform/db/transaction.h"

namespace call_sets {

enum class Build {
    off,         // no sets: the plain statements answer everything
    background,  // built on a connection of its own while the plain statements answer
    at_once,     // built by the first use, which waits (tests, tools)
};

using Clock = std::chrono::steady_clock;

struct Settings {
    Build build = Build::off;
    size_t max_bytes = size_t{2} << 30;  // an index that would pass it is dropped
    size_t max_changes = 100000;         // more changes to apply at once: built again
    long log_keep = 200000;              // log rows kept past a host's reading
    long build_slice = kBuildSlice;      // calls a statement of a build reads
    size_t gram_words = kGramWords;      // a short piece's calls kept as one set from so many words on
    // Changes a search applies itself; more are applied in the background
    // while the statements answer (at_once: every change by the search).
    size_t apply_at_once = 100;
    // The longest a search waits for another's read of the log, or for
    // changes applied in the background, before the statements answer it
    // (at_once: no limit for the read).
    std::chrono::milliseconds apply_wait{100};
    // Strays (Index::strays()) past which the ids are put in the lists'
    // order again in the background (0: never), at most once a merge_pause.
    size_t merge_strays = 2048;
    Clock::duration merge_pause = std::chrono::minutes(1);
    // The clock that spaces the tries of a failed build and the merges, and
    // where the lines go that say why the sets are not used and when they
    // are again (null: standard error, the host's log). Tests give their own.
    Clock::time_point (*now)() = &Clock::now;
    void (*log)(std::string_view line) = nullptr;
    // Tests: called before each step of the background work (the changes
    // pending applied, each part of a merge after its first), outside
    // every lock.
    void (*background_step)() = nullptr;
};

// A build that failed is tried again after this long, four times longer
// after each failure in a row, never more often than kRetryMost (at_once:
// at the next use), or at the next search once the log is repaired
// (hdadmin recount or schema).
inline constexpr std::chrono::seconds kRetryFirst{60};
inline constexpr std::chrono::seconds kRetryMost{20 * 60};

// HD_CALL_SETS ("off", "background", "at_once"; default off) and
// HD_CALL_SETS_MB (the bound in MiB, default 2048).
Settings settings_from_environment();
// The settings of this process from now on; every index held is dropped.
void configure(const Settings& s);
Settings settings();

struct Entry;

// One index, kept from changing (a shared lock) while the view is held:
// every other thread's use that has changes to apply waits for it, so hold
// one for the set operations only, never across a statement, a wait or
// another current().
class View {
public:
    View(std::shared_ptr<Entry> entry, std::shared_ptr<const Index> index);
    View(View&& other) noexcept;
    View& operator=(View&&) = delete;
    ~View();
    const Index& index() const { return *index_; }
    // The same index again later (after this view is gone), as it is then:
    // for reading a window of a search found with it.
    struct Again {
        std::shared_ptr<Entry> entry;
        std::shared_ptr<const Index> index;
        View open() const { return View(entry, index); }
    };
    Again again() const { return {entry_, index_}; }

private:
    std::shared_ptr<Entry> entry_;
    std::shared_ptr<const Index> index_;
    std::shared_lock<std::shared_mutex> lock_;
};

// Whether the sets may answer t's searches at all: configured, connected
// to a database with the change log, outside a transaction (its own
// uncommitted changes would be taken for committed ones).
bool enabled(platform::db::Transaction& t);

// The index of t's database with every change committed before this call
// applied; nullopt when there is none to use now (also when this thread
// holds a view already: applying would wait for it).
std::optional<View> current(platform::db::Transaction& t);

// The views this thread holds now: a check that none is held across a
// statement.
int views_held();

// What the process holds, for the benchmarks, docs and tests: the bytes,
// calls and strays of the index of t's database (0 when none), and the
// builds begun, the log's rows read (each a call changed or gone) and the
// merges of the order installed since the settings were last set.
struct Held {
    size_t bytes = 0;
    uint64_t calls = 0;
    uint64_t builds = 0;
    uint64_t changes_read = 0;
    std::string why_not;  // why there is none now, when a build or a read failed
    uint64_t strays = 0;
    uint64_t merges = 0;
};
Held held(platform::db::Transaction& t);

// Waits until nothing runs in the background for t's database (a build,
// changes applied, a merge): for tests and tools that need its outcome.
void await_build(platform::db::Transaction& t);

}  // namespace call_sets
