// Writes the ends the database owes for the sessions logged off on this host
// only (logged_off.h), on a thread of its own: tried at once when started
// (after the host listens), then every period while any is owed, and at
// once when nudged (a request found the database back). No request waits
// for it, and a round takes the list in small batches, so that the
// refusals (LoggedOff::has) never wait for it either.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/logged_off.h"

namespace host {

class OwedEnds {
public:
    // What writing one end came to.
    enum class Outcome {
        written,  // the row is gone (or was already)
        down,     // the database cannot be reached: the round ends
        failed,   // the database refused it: tried again next round
    };
    using WriteEnd = std::function<Outcome(const OwedEnd&)>;
    using Log = std::function<void(const std::string&)>;

    // write runs on writers threads at once (the first alone until the
    // database takes an end), each of them a thread of this object's round
    // (the caller's, for round): writers > 1 only when write is thread-safe.
    OwedEnds(LoggedOff& list, WriteEnd write, std::chrono::milliseconds period, size_t writers = 1,
             Log log = nullptr);
    ~OwedEnds();  // stops
    OwedEnds(const OwedEnds&) = delete;
    OwedEnds& operator=(const OwedEnds&) = delete;

    // Starts the thread; its first round begins at once.
    void start();
    // A round begins now, when the thread is between rounds.
    void nudge();
    // Ends the thread after the end being written, if any.
    void stop();

    struct Round {
        size_t written = 0;
        size_t failed = 0;
        bool down = false;  // the database could not be reached, or refused every end tried
    };
    // Tries every owed end once, oldest expiry first (taken in that order by
    // the writers), recording the written ones in batches; ends early when
    // the database cannot be reached, after a run of refusals, or when
    // stopped. A round that a run of refusals ended has the next one begin
    // after the last end it tried and come round to the first, so that ends
    // the database keeps refusing do not hold up the others. Then writes the
    // list's file anew when due. Not while the thread runs rounds.
    Round round();

private:
    struct Share;
    void run();
    // One writer's part of a round: ends from s until none is left or the
    // round is over (until_one: or one was written).
    void write_share(Share& s, bool until_one);
    // Logs what a round came to when it differs from the last one told.
    void tell(const Round& r);

    LoggedOff& list_;
    const WriteEnd write_;
    const std::chrono::milliseconds period_;
    const size_t writers_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool nudged_ = false;
    bool stopping_ = false;
    bool told_down_ = false;
    size_t told_failed_ = 0;
    // Where the next round begins: after the last end tried by a round that
    // a run of refusals ended (nullopt: at the oldest). Used by round() only.
    std::optional<OwedEnd> resume_after_;
    std::thread thread_;
};

}  // namespace host
