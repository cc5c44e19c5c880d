// Under a steady stream of readers SQLite's own checkpoints rarely find the
// log free, so it was never started over and grew by gigabytes; emptying it
// on a request's thread held the writer's lock while every reader finished,
// and every save of the process queued behind it. Here a thread of its own
// copies the log back after writes without waiting (PASSIVE: as far as the
// oldest reader allows), so little is left to copy when the log has to
// start over. That restart (TRUNCATE) holds off writers while it waits for
// the readers of the log, so it waits only a few milliseconds; a try that
// meets a longer reader is repeated after a pause that doubles each time.
// Readers end with their statement (transaction.cpp), so a try rarely
// meets one for long.
#include "platform/db/wal_keeper.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::db {
namespace {

using Clock = std::chrono::steady_clock;

// How long a restart may hold off writers while readers finish, and the
// pauses after a try that met a reader.
constexpr auto kReaderWait = std::chrono::milliseconds(5);
constexpr auto kFirstPause = std::chrono::milliseconds(20);
constexpr auto kLongestPause = std::chrono::milliseconds(640);

// The busy handler of a restart: short sleeps until its time is up.
int wait_briefly(void* until, int) {
    if (Clock::now() >= *static_cast<const Clock::time_point*>(until)) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
    return 1;
}

long long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The keeper's connection to one database file, kept between checkpoints
// and opened again when the path names another file.
class Checkpointer {
public:
    Checkpointer() = default;
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    ~Checkpointer() { close(); }

    // False when the file is gone (or cannot be opened).
    bool open(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            close();
            return false;
        }
        if (db_ && path == path_ && st.st_ino == ino_ && st.st_dev == dev_) return true;
        close();
        // A connection learns that the database is in WAL mode at its first read.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            close();
            return false;
        }
        sqlite3_busy_handler(db_, &wait_briefly, &until_);
        path_ = path;
        ino_ = st.st_ino;
        dev_ = st.st_dev;
        return true;
    }

    // Copies what no reader still needs; never waits.
    void copy_back() { (void)sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

    // Empties the log when its readers finish within the short wait.
    bool restart() {
        until_ = Clock::now() + kReaderWait;
        return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
    }

    void close() {
        sqlite3_close(db_);  // also after a failed open
        db_ = nullptr;
        path_.clear();
    }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    ino_t ino_ = 0;
    dev_t dev_ = 0;
    Clock::time_point until_;
};

enum class Outcome { gone, short_log, restarted, refused, paused };

// One database's turn: copy back, then start over when the log is long.
Outcome keep(Checkpointer& c, const std::string& path, long long bound, bool may_restart) {
    if (!c.open(path)) return Outcome::gone;
    c.copy_back();
    if (file_size(path + "-wal") < bound / 4) return Outcome::short_log;
    if (!may_restart) return Outcome::paused;
    return c.restart() ? Outcome::restarted : Outcome::refused;
}

class WalKeeper {
public:
    ~WalKeeper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void note(const std::string& path, long long bound) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        Due& d = due_[path];
        d.bound = bound;
        d.copy = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    unsigned long long runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

    unsigned long long restarts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return restarts_;
    }

    bool wait_idle() {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto idle = [&] {
            return !working_ && std::none_of(due_.begin(), due_.end(), [](const auto& d) { return d.second.copy; });
        };
        return wake_.wait_for(lock, std::chrono::minutes(1), idle);
    }

    bool wait_for(const unsigned long long& counter, unsigned long long n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return wake_.wait_for(lock, std::chrono::minutes(1), [&] { return counter >= n || stop_; }) && counter >= n;
    }

    const unsigned long long& runs_counter() const { return runs_; }
    const unsigned long long& restarts_counter() const { return restarts_; }

private:
    struct Due {
        long long bound = kDefaultWalBoundBytes;
        bool copy = false;     // written since the last checkpoint
        bool restart = false;  // long, and a try met a reader: tried again at `retry`
        Clock::time_point retry;
        Clock::duration pause = Clock::duration::zero();
    };

    // The next database with work now, or none (then `wake` says when the
    // earliest pause ends, if any does).
    std::map<std::string, Due>::iterator next(Clock::time_point now, std::optional<Clock::time_point>& wake) {
        for (auto it = due_.begin(); it != due_.end(); ++it) {
            if (it->second.copy || (it->second.restart && it->second.retry <= now)) return it;
            if (it->second.restart) wake = std::min(wake.value_or(it->second.retry), it->second.retry);
        }
        return due_.end();
    }

    void settle(const std::string& path, Outcome o, Clock::time_point now) {
        const auto it = due_.find(path);
        if (it == due_.end()) return;
        Due& d = it->second;
        switch (o) {
            case Outcome::gone: due_.erase(it); return;
            case Outcome::restarted: ++restarts_; [[fallthrough]];
            case Outcome::short_log:
                d.restart = false;
                d.pause = Clock::duration::zero();
                break;
            case Outcome::refused:
                d.pause = std::clamp<Clock::duration>(d.pause * 2, kFirstPause, kLongestPause);
                d.restart = true;
                d.retry = now + d.pause;
                break;
            case Outcome::paused: break;
        }
        if (!d.copy && !d.restart) due_.erase(it);
    }

    void run() {
        Checkpointer c;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> wake;
            const auto it = next(now, wake);
            if (it == due_.end()) {
                if (wake) wake_.wait_until(lock, *wake);
                else wake_.wait(lock);
                continue;
            }
            const std::string path = it->first;
            const long long bound = it->second.bound;
            const bool may_restart = !it->second.restart || it->second.retry <= now;
            it->second.copy = false;
            working_ = true;
            lock.unlock();
            const Outcome o = keep(c, path, bound, may_restart);
            lock.lock();
            working_ = false;
            settle(path, o, Clock::now());
            ++runs_;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Due> due_;
    unsigned long long runs_ = 0, restarts_ = 0;
    bool working_ = false;  // a checkpoint is running
    bool stop_ = false;
    std::thread thread_;
};

WalKeeper& keeper() {
    static WalKeeper k;
    return k;
}

}  // namespace

void note_wal_write(const std::string& path, long long bound_bytes) { keeper().note(path, bound_bytes); }

unsigned long long wal_checkpoints_run() { return keeper().runs(); }

unsigned long long wal_restarts() { return keeper().restarts(); }

bool wait_for_wal_checkpoints(unsigned long long n) { return keeper().wait_for(keeper().runs_counter(), n); }

bool wait_for_wal_restarts(unsigned long long n) { return keeper().wait_for(keeper().restarts_counter(), n); }

bool wait_for_wal_keeper_idle() { return keeper().wait_idle(); }

}  // namespace platform::db
