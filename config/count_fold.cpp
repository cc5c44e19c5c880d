// The fold of the kept counts' deltas in the background.
#include "config/count_fold.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "config/schema/schema_kept_counts.h"

namespace config::count_fold {

namespace {

// The longest the thread sleeps before it looks at the clock again.
constexpr Clock::duration kLookMost = std::chrono::seconds(1);

// Holds one folder per database key, guarded by mutex; the environment is read once, when
// registry() first builds it.
struct Registry {
    std::mutex mutex;
    Settings settings = settings_from_environment();
    std::map<std::string, std::unique_ptr<Folder>> folders;
};

Registry& registry() {
    // Never destroyed: the folders run for the process's life.
    static Registry* r = new Registry;
    return *r;
}

// At exit, before the libraries and statics a fold uses are torn down: the
// folders stopped and joined, and none started after.
void stop_all() {
    // The folders are moved out under the lock and destroyed after it is released, so joining each
    // thread never holds r.mutex.
    std::map<std::string, std::unique_ptr<Folder>> folders;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        // With background off, a later serve returns before it creates a folder.
        r.settings.background = false;
        folders.swap(r.folders);
    }
    folders.clear();
}

}  // namespace

Settings settings_from_environment() {
    Settings s;
    const char* v = std::getenv("HD_COUNT_FOLD");
    // Only the exact text "background" turns it on; unset or any other value leaves it off.
    s.background = v && std::string(v) == "background";
    return s;
}

// due_ starts at now, so the thread folds at its first look.
Folder::Folder(Database db, Settings s) : db_(std::move(db)), settings_(s), due_(s.now()) {
    thread_ = std::thread([this] { run(); });
}

// stop_ is set under the mutex before the notify, so run sees it in its wait predicate or at the
// loop test; join waits for run's disconnect.
Folder::~Folder() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Folder::wake() {
    {
        const std::lock_guard lock(mutex_);
        // run clears woken_ after its wait, so several wakes before one look count as one.
        woken_ = true;
    }
    wake_.notify_all();
}

uint64_t Folder::looks() const {
    const std::lock_guard lock(mutex_);
    return looks_;
}

uint64_t Folder::folded() const {
    const std::lock_guard lock(mutex_);
    return folded_;
}

// For example, with looks() read as 3, await_look(3) returns after the fourth look, whether or not
// that look folded.
void Folder::await_look(uint64_t after) {
    std::unique_lock lock(mutex_);
    looked_.wait(lock, [&] { return looks_ > after; });
}

Clock::time_point Folder::fold_once(platform::db::Transaction& t, Clock::time_point now) {
    std::string error;
    fold_result r;
    // An open handle is reused; otherwise every attempt connects again.
    const bool connected = t.dbhandle() != 0 || t.connect() == 0;
    if (!connected) error = "The database could not be reached: " + t.sqlerrtext;
    const bool ok = connected && fold_kept_counts(t, settings_.batch, r, &error);
    if (ok) {
        const std::lock_guard lock(mutex_);
        // folded_ counts passes that folded at least one delta, not the deltas themselves.
        if (r.folded > 0) ++folded_;
        said_.clear();
        // When more is left and nothing was skipped, the next batch is due at once; otherwise
        // after settings_.every.
        return r.more && !r.skipped ? now : now + settings_.every;
    }
    // A failure is reported once, until its text changes or a success clears said_, so a lasting
    // outage is not logged at every retry.
    if (error != said_) {
        said_ = error;
        std::string line = "hdhost: the kept counts of " + db_.label() + ": not folded: " + error +
                           " The counts read stay exact; their readers sum the deltas meanwhile (tried again in 1 "
                           "min).";
        // Control characters from the database text become spaces, so the report stays on one
        // line.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        if (settings_.log) settings_.log(line);
        else std::fputs((line + "\n").c_str(), stderr);
    }
    return now + kRetry;
}

void Folder::run() {
    platform::db::Transaction t;
    db_.assign_to(t);
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const Clock::time_point now = settings_.now();
        if (now >= due_) {
            // The mutex is released during the fold, so wake, looks and the destructor are not
            // held up by a slow database.
            lock.unlock();
            const Clock::time_point next = fold_once(t, now);
            lock.lock();
            due_ = next;
        }
        ++looks_;
        looked_.notify_all();
        // A fold that ran past due_ leads straight to another look, without a wait.
        if (due_ <= settings_.now()) continue;
        // Capped at kLookMost, so settings_.now is read again at least once a second.
        const Clock::duration wait = std::min<Clock::duration>(due_ - settings_.now(), kLookMost);
        wake_.wait_for(lock, wait, [&] { return stop_ || woken_; });
        woken_ = false;
    }
    lock.unlock();
    if (t.dbhandle() != 0) (void)t.disconnect();
}

void serve(const platform::db::Transaction& t) {
    // Only PostgreSQL connections get a background folder.
    if (t.dialect() != platform::db::Dialect::PostgreSQL) return;
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (!r.settings.background) return;
    Database db(t);
    // operator[] makes an empty slot for a new key; an existing folder for that key returns, so
    // each database gets one thread.
    std::unique_ptr<Folder>& f = r.folders[db.key()];
    if (f) return;
    // The slot just made is the only one when the first folder is created, so stop_all is
    // registered once.
    if (r.folders.size() == 1) std::atexit(stop_all);
    f = std::make_unique<Folder>(std::move(db), r.settings);
}

}  // namespace config::count_fold
