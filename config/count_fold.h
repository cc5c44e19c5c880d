// The fold of the kept counts' deltas in the background (docs/schema.md,
// "Kept counts and their writers"): one thread a database in a host's
// process, on a connection of its own, moving the deltas committed writers
// left into the counts, so that readers sum few of them. The counts read
// are exact whether or not a fold ran; folds only keep the readers' cost
// down. PostgreSQL only: SQLite's triggers keep no deltas.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/db/connection_copy.h"
#include "platform/db/transaction.h"

namespace config::count_fold {

using Clock = std::chrono::steady_clock;

struct Settings {
    bool background = false;              // folders run (hdhost's default; off elsewhere)
    Clock::duration every = std::chrono::seconds(1);  // between folds while few deltas wait
    long batch = 10000;                   // deltas of a table a fold's transaction takes at most
    // The clock the folds are paced by and where the lines go that say why
    // a fold failed (null: standard error, the host's log). Tests give their
    // own.
    Clock::time_point (*now)() = &Clock::now;
    void (*log)(std::string_view line) = nullptr;
};

// A fold that failed (the database away, a schema not yet upgraded) is
// tried again after this long.
inline constexpr std::chrono::seconds kRetry{60};

// HD_COUNT_FOLD ("background" runs folders; anything else, or unset, not).
Settings settings_from_environment();

// The connection fields a folder copies from a page's transaction.
using Database = platform::db::ConnectionCopy;

// One database's folder: a fold when the last is `every` old, at once again
// while a fold finds more than its batch, kRetry after a failure. Stopped
// and joined when destroyed.
class Folder {
public:
    Folder(Database db, Settings s);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Looks at the clock again now (tests that moved theirs).
    void wake();
    // Times the thread has looked at the clock, and folds that moved
    // deltas; waits until it has looked more than `after` times.
    uint64_t looks() const;
    uint64_t folded() const;
    void await_look(uint64_t after);

private:
    void run();
    // One fold on the thread's connection; the time of the next.
    Clock::time_point fold_once(platform::db::Transaction& t, Clock::time_point now);

    const Database db_;
    const Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, looked_;
    bool stop_ = false, woken_ = false;
    uint64_t looks_ = 0, folded_ = 0;
    Clock::time_point due_{};
    std::string said_;  // the last failure logged, said once
    std::thread thread_;
};

// Starts the folder of t's database, once in the process, when the
// settings say background and t is connected to PostgreSQL. Cheap: called
// by the pages that save calls or read the counts.
void serve(const platform::db::Transaction& t);

}  // namespace config::count_fold
