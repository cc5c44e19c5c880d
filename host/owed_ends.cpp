#include "host/owed_ends.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace {

// Ends written before they are recorded together (one synced append).
constexpr size_t kBatch = 256;
// Refusals in a row after which the database is taken as not writable now
// (read-only, full): the round ends instead of trying every end in vain.
constexpr size_t kRefusalsInARow = 8;

}  // namespace

OwedEnds::OwedEnds(LoggedOff& list, WriteEnd write, std::chrono::milliseconds period, Log log)
    : list_(list), write_(std::move(write)), period_(period), log_(std::move(log)) {
    if (!log_) log_ = [](const std::string& line) { std::fputs(("hdhost: " + line + "\n").c_str(), stderr); };
}

OwedEnds::~OwedEnds() { stop(); }

void OwedEnds::start() {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { run(); });
}

void OwedEnds::nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_one();
}

void OwedEnds::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

OwedEnds::Round OwedEnds::round() {
    Round r;
    std::optional<OwedEnd> after;
    size_t refused = 0;
    bool stopped = false;
    for (std::vector<OwedEnd> batch; !r.down && !stopped && !(batch = list_.owed(kBatch, after)).empty();) {
        std::vector<std::string> written;
        for (const OwedEnd& end : batch) {
            {
                std::lock_guard lock(mutex_);
                stopped = stopping_;
            }
            if (stopped) break;
            const Outcome o = write_(end);
            if (o == Outcome::written) {
                written.push_back(end.nonce);
                refused = 0;
            } else if (o == Outcome::failed) {
                ++r.failed;
                r.down = ++refused >= kRefusalsInARow;
            } else {
                r.down = true;
            }
            if (r.down) break;
        }
        r.written += written.size();
        if (!list_.recorded(written))
            log_("the list of sessions logged off on this host only cannot be written");
        after = std::move(batch.back());
    }
    (void)list_.compact_if_due();
    return r;
}

void OwedEnds::tell(const Round& r) {
    if (r.written > 0) log_("log-offs owed to the database written: " + std::to_string(r.written));
    if (r.down && !told_down_)
        log_("the database does not take the log-offs owed to it yet (" + std::to_string(list_.size()) +
             " owed); tried again in the background");
    told_down_ = r.down;
    if (r.failed > 0 && r.failed != told_failed_)
        log_(std::to_string(r.failed) + " log-offs owed to the database were refused by it; tried again later");
    told_failed_ = r.failed;
}

void OwedEnds::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        if (list_.size() > 0) tell(round());
        else (void)list_.compact_if_due();
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return stopping_ || nudged_; });
        nudged_ = false;
    }
}

}  // namespace host
