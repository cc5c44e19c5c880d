/*
 * Keeps the logon throttle's counts in the database through the web-user component and orders this
 * host's calls to it. ComponentBook turns each GuessBook call into a single component call, making
 * the component anew each time. LogonThrottle first lets go of its earlier runs' places, then
 * writes owed outcomes in order, and only then begins an attempt. Outcomes that cannot be settled
 * are queued in owed_ and retried before the next begin. The counter settled_, with settled_cv_,
 * wakes attempts waiting on busy places whenever a settle succeeds on this host.
 */
#include "host/logon_throttle.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "host/page_call.h"

namespace host {

namespace pa = platform::automation;

namespace {

constexpr std::string_view kWebUser = "Pelto.nv_webuser";
constexpr std::chrono::milliseconds kLookAgain{250};
// Compared with of_getfailure's answer to tell an unreachable database apart from other failures.
constexpr int64_t kUnreachable = 3;  // nv_webuser's failure kind
// Owed outcomes kept at most: beyond, the oldest go, and their places are
// forgotten as stale (platform::kStaleAttemptMs).
constexpr size_t kMostOwed = 100000;

class ComponentBook final : public GuessBook {
public:
    explicit ComponentBook(pa::Client& client) : client_(client) {}

    int64_t begin(const GuessKey& key, const HostRun& run, bool& unreachable) override {
        unreachable = false;
        pa::Component c;
        bool missing = false;
        std::vector<pa::Variant> args = {pa::Variant(key.name), pa::Variant(key.address), pa::Variant(key.device),
                                         pa::Variant(run.host), pa::Variant(run.run)};
        pa::Variant answer;
        // A component that cannot be made or called gives -2, below kBusy, which
        // LogonThrottle::begin turns into unavailable.
        if (create_component(client_, kWebUser, c, missing) != 0 || c.call("of_guessbegin", args, &answer) != 0)
            return -2;
        // An answer that is not an integer is also taken as -2.
        const int64_t rc = answer.integer().value_or(-2);
        // Only failures ask the component why; kBusy (-1) is an answer, not a failure.
        if (rc < kBusy) {
            pa::Variant failure;
            unreachable = c.call("of_getfailure", {}, &failure) == 0 && failure.integer() == kUnreachable;
        }
        return rc;
    }

    bool settle(const GuessKey& key, const HostRun& run, GuessOutcome outcome) override {
        pa::Component c;
        bool missing = false;
        std::vector<pa::Variant> args = {pa::Variant(key.name),   pa::Variant(key.address),
                                         pa::Variant(static_cast<int16_t>(outcome)), pa::Variant(key.device),
                                         pa::Variant(run.host),   pa::Variant(run.run)};
        pa::Variant answer;
        return create_component(client_, kWebUser, c, missing) == 0 &&
               c.call("of_guesssettle", args, &answer) == 0 && answer.integer() == 1;
    }

    bool release(const HostRun& run) override {
        pa::Component c;
        bool missing = false;
        std::vector<pa::Variant> args = {pa::Variant(run.host), pa::Variant(run.run)};
        pa::Variant answer;
        return create_component(client_, kWebUser, c, missing) == 0 &&
               c.call("of_guessrelease", args, &answer) == 0 && answer.integer() == 1;
    }

private:
    pa::Client& client_;
};

}  // namespace

std::unique_ptr<GuessBook> component_guess_book(pa::Client& client) {
    return std::make_unique<ComponentBook>(client);
}

LogonThrottle::LogonThrottle(std::unique_ptr<GuessBook> book, std::chrono::milliseconds longest_wait)
    : book_(std::move(book)), longest_wait_(longest_wait) {
    // Sixteen random bytes become 32 lowercase hex characters, so each start of the host has a run
    // id of its own.
    unsigned char id[16];
    randombytes_buf(id, sizeof id);
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char b : id) {
        run_.run += kHex[b >> 4];
        run_.run += kHex[b & 15];
    }
}

// run_.host is changed under release_mutex_, so a release running at the same time never reads it
// half-written.
bool LogonThrottle::open(std::string host) {
    {
        std::lock_guard lock(release_mutex_);
        run_.host = std::move(host);
    }
    return released();
}

// The atomic check is the fast path; the lock makes concurrent callers wait for one release call.
// A failed release leaves released_ false, so the next caller tries again.
bool LogonThrottle::released() {
    if (released_) return true;
    std::lock_guard lock(release_mutex_);
    if (!released_) released_ = book_->release(run_);
    return released_;
}

size_t LogonThrottle::owed() const {
    std::lock_guard lock(mutex_);
    return owed_.size();
}

// The whole queue is taken out under the lock, so settle can queue new outcomes while these are
// written without mutex_ held.
bool LogonThrottle::write_owed() {
    if (!released()) return false;
    std::deque<Owed> todo;
    {
        std::lock_guard lock(mutex_);
        todo.swap(owed_);
    }
    // In order, stopping at the first that fails: the database is not back.
    size_t done = 0;
    while (done < todo.size() && book_->settle(todo[done].key, run_, todo[done].outcome)) ++done;
    bool wrote_all = done == todo.size();
    {
        std::lock_guard lock(mutex_);
        // Unwritten outcomes go back in front, last first, so they stay ahead of any queued
        // meanwhile: with 5 taken and 2 written, items 4, 3 and 2 are pushed, leaving 2, 3, 4
        // first.
        for (size_t i = todo.size(); i > done; --i) owed_.push_front(std::move(todo[i - 1]));
        while (owed_.size() > kMostOwed) owed_.pop_front();
        wrote_all = wrote_all && owed_.empty();
        // One bump per call, however many were written: waiters only need to see a change.
        if (done > 0) ++settled_;
    }
    if (done > 0) settled_cv_.notify_all();
    return wrote_all;
}

LogonAdmission LogonThrottle::begin(const GuessKey& key, std::chrono::steady_clock::time_point check_by) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + longest_wait_;
    // A default time_point means no check_by, so only longest_wait bounds the wait.
    if (check_by != Clock::time_point{}) deadline = std::min(deadline, check_by);
    while (true) {
        // No attempt before the earlier runs' places are let go.
        if (!released()) return LogonAdmission{};
        (void)write_owed();
        // seen is read after the owed outcomes are written and before the begin, so a settle that
        // lands before the wait still satisfies the predicate.
        uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            seen = settled_;
        }
        LogonAdmission a;
        const int64_t rc = book_->begin(key, run_, a.unreachable);
        if (rc == 0) {
            a.verdict = LogonAdmission::Verdict::admitted;
            return a;
        }
        if (rc > 0) {
            a.verdict = LogonAdmission::Verdict::refused;
            a.wait = std::chrono::milliseconds(rc);
            return a;
        }
        // Any negative other than kBusy leaves the verdict unavailable.
        if (rc != GuessBook::kBusy) return a;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            a.verdict = LogonAdmission::Verdict::busy;
            return a;
        }
        std::unique_lock lock(mutex_);
        // Each wait lasts at most 250 ms, because places held by other hosts free without
        // notifying this one; a settle on this host wakes it sooner.
        settled_cv_.wait_until(lock, std::min(deadline, now + kLookAgain), [&] { return settled_ != seen; });
    }
}

bool LogonThrottle::settle(const GuessKey& key, GuessOutcome outcome) {
    // The write happens outside the lock; when it fails the outcome is owed, and the oldest owed
    // outcomes are dropped beyond kMostOwed.
    const bool done = book_->settle(key, run_, outcome);
    {
        std::lock_guard lock(mutex_);
        if (done) ++settled_;
        else owed_.push_back({key, outcome});
        while (owed_.size() > kMostOwed) owed_.pop_front();
    }
    if (done) settled_cv_.notify_all();
    return done;
}

}  // namespace host
