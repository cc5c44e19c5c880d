#include "host/owed_ends.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace host {

namespace {

// Ends read from the list at a time, and written before they are recorded
// together (one synced append).
constexpr size_t kBatch = 256;
// Refusals in a row after which the database is taken as not writable now
// (read-only, full): the round ends instead of trying every end in vain.
constexpr size_t kRefusalsInARow = 8;

}  // namespace

OwedEnds::OwedEnds(LoggedOff& list, WriteEnd write, std::chrono::milliseconds period, size_t writers, Log log)
    : list_(list), write_(std::move(write)), period_(period), writers_(std::max<size_t>(writers, 1)),
      log_(std::move(log)) {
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

// The ends of one round handed to its writers one at a time, read from the
// list a batch at a time: those after start, oldest expiry first, then from
// the oldest up to start; and what they came to.
struct OwedEnds::Share {
    Share(LoggedOff& l, std::optional<OwedEnd> from) : list(l), start(std::move(from)), after(start) {}
    std::optional<OwedEnd> next() {
        std::lock_guard lock(mutex);
        while (at == batch.size()) {
            if (done) return std::nullopt;
            batch = list.owed(kBatch, after);
            at = 0;
            if (!batch.empty()) {
                after = batch.back();
            } else if (start && !wrapped) {
                wrapped = true;
                after.reset();
            } else {
                done = true;
            }
        }
        if (wrapped && later(batch[at], *start)) {
            done = true;
            batch.clear();
            at = 0;
            return std::nullopt;
        }
        last = batch[at];
        return std::move(batch[at++]);
    }
    // The list's order: expiry, then nonce.
    static bool later(const OwedEnd& a, const OwedEnd& b) {
        return std::tie(a.expires, a.nonce) > std::tie(b.expires, b.nonce);
    }
    LoggedOff& list;
    const std::optional<OwedEnd> start;
    std::mutex mutex;
    std::vector<OwedEnd> batch;
    size_t at = 0;
    std::optional<OwedEnd> after;
    bool wrapped = false, done = false;
    std::optional<OwedEnd> last;  // the last end handed out
    std::atomic<size_t> written{0}, failed{0}, refused{0};
    std::atomic<bool> over{false}, unreachable{false}, refusals{false};
};

OwedEnds::Round OwedEnds::round() {
    Share s(list_, resume_after_);
    // Alone until the database takes one: a database still away costs one try.
    write_share(s, true);
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < writers_ && !s.over; ++i) helpers.emplace_back([&] { write_share(s, false); });
    write_share(s, false);
    for (std::thread& t : helpers) t.join();
    resume_after_.reset();
    if (s.refusals && !s.unreachable) resume_after_ = s.last;
    (void)list_.compact_if_due();
    // Ends refused while others were written say nothing of the database as a whole.
    return Round{s.written, s.failed, s.unreachable || (s.refusals && s.written == 0)};
}

void OwedEnds::write_share(Share& s, bool until_one) {
    std::vector<std::string> written;
    auto record = [&] {
        s.written += written.size();
        if (!written.empty() && !list_.recorded(written))
            log_("the list of sessions logged off on this host only cannot be written");
        written.clear();
    };
    while (!s.over && !(until_one && !written.empty())) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        std::optional<OwedEnd> end = s.next();
        if (!end) break;
        const Outcome o = write_(*end);
        if (o == Outcome::written) {
            written.push_back(std::move(end->nonce));
            s.refused = 0;
        } else if (o == Outcome::failed) {
            ++s.failed;
            if (++s.refused >= kRefusalsInARow) s.refusals = s.over = true;
        } else {
            s.unreachable = s.over = true;
        }
        if (written.size() == kBatch) record();
    }
    record();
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
