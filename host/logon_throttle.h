// Slowing down failed logons (docs/web-host.md): the counts are the
// database's (nv_webuser.of_guessbegin and of_guesssettle), so that every
// host behind a balancer counts the same guesses. An attempt counts as a
// failure from its beginning until its outcome is written: an outcome that
// cannot be written now is owed, and written before this host begins any
// other attempt, so that a database outage neither frees a guess nor leaves
// a place taken once the database is back. Places are the host run's: a
// host that starts again lets go of every place of its earlier runs before
// it begins any attempt, and never of another host's. An attempt that finds every place of
// its counts taken by attempts being checked waits a little for those of
// this host, then is refused as busy: never as failed. Nothing here depends
// on whether a name has an account.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/automation/client.h"

namespace host {

// How a begun attempt settles (of_guesssettle's ai_outcome).
enum class GuessOutcome : int16_t { withdrawn = 0, failed = 1, succeeded = 2 };

// Whose counts an attempt takes: a known device's alone, else its name's
// ("" when unusable: not counted) and its address's.
struct GuessKey {
    std::string name, address, device;
};

// Whose places: this host (its machine, listening address and port) and
// this run of it (a fresh random id at each start).
struct HostRun {
    std::string host, run;
};

// The database's side of the counts; tests stand in for it.
class GuessBook {
public:
    virtual ~GuessBook() = default;
    // of_guessbegin: 0 admitted, > 0 ms refused for, kBusy, else failed
    // (unreachable set when the database could not be reached).
    [[nodiscard]] virtual int64_t begin(const GuessKey& key, const HostRun& run, bool& unreachable) = 0;
    // of_guesssettle: false when it could not be written.
    [[nodiscard]] virtual bool settle(const GuessKey& key, const HostRun& run, GuessOutcome outcome) = 0;
    // of_guessrelease, the places of the host's other runs: false when it
    // could not be written.
    [[nodiscard]] virtual bool release(const HostRun& run) = 0;
    static constexpr int64_t kBusy = -1;
};

// The counts through nv_webuser; client is shared by every worker thread.
std::unique_ptr<GuessBook> component_guess_book(platform::automation::Client& client);

struct LogonAdmission {
    enum class Verdict {
        admitted,
        refused,      // too many failures: wait says how long
        busy,         // other attempts of the name or address are being checked
        unavailable,  // the counts could not be read: nothing is checked
    };
    Verdict verdict = Verdict::unavailable;
    std::chrono::milliseconds wait{0};
    bool unreachable = false;  // unavailable because the database could not be reached
};

class LogonThrottle {
public:
    // longest_wait: how long an attempt waits for busy places to free.
    explicit LogonThrottle(std::unique_ptr<GuessBook> book,
                           std::chrono::milliseconds longest_wait = std::chrono::seconds(5));

    // Names the host (before any attempt) and lets go of the places of its
    // earlier runs; false when that could not be written now (the first
    // attempt tries again).
    bool open(std::string host);
    // Begins an attempt, after the release of the earlier runs (unavailable
    // until it is written) and what is owed. Busy places are waited for
    // until longest_wait has passed or check_by has come, whichever is first
    // (the default check_by: none).
    LogonAdmission begin(const GuessKey& key, std::chrono::steady_clock::time_point check_by = {});
    // Settles a begun attempt; false when it could not be written now (it is
    // owed, and written later).
    bool settle(const GuessKey& key, GuessOutcome outcome);
    // Writes the release of the earlier runs and the owed outcomes now;
    // false when some are still owed.
    bool write_owed();
    size_t owed() const;
    const HostRun& run() const { return run_; }

private:
    struct Owed {
        GuessKey key;
        GuessOutcome outcome;
    };

    // True once the earlier runs' places are let go; every caller waits for
    // the one writing it.
    bool released();

    std::unique_ptr<GuessBook> book_;
    const std::chrono::milliseconds longest_wait_;
    HostRun run_;
    std::mutex release_mutex_;
    std::atomic<bool> released_{false};
    mutable std::mutex mutex_;
    std::condition_variable settled_cv_;
    uint64_t settled_ = 0;
    std::deque<Owed> owed_;
};

}  // namespace host
