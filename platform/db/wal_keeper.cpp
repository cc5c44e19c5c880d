// A TRUNCATE checkpoint on a request's thread took the writer's lock and
// waited for every reader of an older snapshot: every save and check-in of
// the process queued behind it for seconds. Here it runs on a thread of its
// own, on a connection without a busy handler, so it never waits: when a
// reader or writer is in the way SQLite copies what it can (as PASSIVE) and
// the next request past the bound tries again.
#include "platform/db/wal_keeper.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform::db {
namespace {

// Empties the log of one database if nobody needs it; never waits.
void truncate_now(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // A connection learns that the database is in WAL mode at its first read.
        int frames = 0, copied = 0;
        if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) {
            (void)sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
        }
    }
    sqlite3_close(db);  // also after a failed open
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

    void request(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        due_.insert(path);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    unsigned long long tried() {
        std::lock_guard<std::mutex> lock(mutex_);
        return tried_;
    }

    void wait_for(unsigned long long n) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return tried_ >= n || stop_; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !due_.empty(); });
            if (stop_) return;
            const std::string path = *due_.begin();
            due_.erase(due_.begin());
            lock.unlock();
            truncate_now(path);
            lock.lock();
            ++tried_;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> due_;
    unsigned long long tried_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

WalKeeper& keeper() {
    static WalKeeper k;
    return k;
}

}  // namespace

void request_wal_truncation(const std::string& path) { keeper().request(path); }

unsigned long long wal_truncations_tried() { return keeper().tried(); }

void wait_for_wal_truncations(unsigned long long n) { keeper().wait_for(n); }

}  // namespace platform::db
