#include "host/work_lane.h"

#include <algorithm>

namespace host {

namespace {
thread_local bool paced = true;
}  // namespace

void WorkLane::not_paced() { paced = false; }

bool WorkLane::Turns::push(std::function<void()>& task, const std::string& flow, size_t share) {
    std::deque<std::function<void()>>& waiting = flows[flow];
    if (waiting.size() >= share) {
        if (waiting.empty()) flows.erase(flow);
        return false;
    }
    if (waiting.empty()) order.push_back(flow);
    waiting.push_back(std::move(task));
    ++queued;
    return true;
}

// The flow whose turn it is gives one task and, if it has more, goes to
// the back.
std::function<void()> WorkLane::Turns::take() {
    std::string name = std::move(order.front());
    order.pop_front();
    auto it = flows.find(name);
    std::function<void()> task = std::move(it->second.front());
    it->second.pop_front();
    --queued;
    if (it->second.empty()) flows.erase(it);
    else order.push_back(std::move(name));
    return task;
}

size_t WorkLane::Turns::ahead_of(const std::string& flow) const {
    const auto it = flows.find(flow);
    const size_t own = it == flows.end() ? 0 : it->second.size();
    return std::min(queued, order.size() * (own + 1));
}

WorkLane::WorkLane(size_t threads, LaneBounds bounds, std::function<Clock::time_point()> now)
    : bounds_([&] {
          if (bounds.flow_share == 0) bounds.flow_share = bounds.max_queued;
          if (bounds.first_share == 0) bounds.first_share = bounds.flow_share;
          return bounds;
      }()),
      now_(now ? std::move(now) : [] { return Clock::now(); }),
      threads_count_(threads == 0 ? 1 : threads) {
    threads_.reserve(threads_count_);
    for (size_t i = 0; i < threads_count_; ++i) threads_.emplace_back([this] { run(); });
}

WorkLane::~WorkLane() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        first_ = {};
        others_ = {};
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// First flows and the others take turns while both wait: a task has ahead
// of it those of its own queue and as many of the other's.
bool WorkLane::too_late(const LaneTicket& ticket) const {
    if (bounds_.longest_wait.count() <= 0 || pace_.count() <= 0) return false;
    const Turns& own = ticket.first ? first_ : others_;
    const Turns& other = ticket.first ? others_ : first_;
    const size_t mine = own.ahead_of(ticket.flow);
    const size_t ahead = mine + std::min(other.queued, mine + (ticket.first ? 0 : 1));
    // Every thread busy: the first of them to finish takes the next task.
    const size_t waits = ahead + (running_ >= threads_count_ ? 1 : 0);
    return pace_ * waits / threads_count_ > bounds_.longest_wait;
}

bool WorkLane::push(std::function<void()> task, const LaneTicket& ticket) {
    {
        std::lock_guard lock(mutex_);
        Turns& turns = ticket.first ? first_ : others_;
        if (stopping_ || turns.queued >= bounds_.max_queued || too_late(ticket)) return false;
        if (!turns.push(task, ticket.flow, ticket.first ? bounds_.first_share : bounds_.flow_share)) return false;
    }
    wake_.notify_one();
    return true;
}

void WorkLane::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || first_.queued + others_.queued > 0; });
            if (stopping_) return;
            // Flows marked first go ahead, but take every other turn while
            // others wait: a flood of them never shuts the others out.
            const bool first = first_.queued > 0 && (others_.queued == 0 || first_turn_);
            task = first ? first_.take() : others_.take();
            first_turn_ = !first;
            ++running_;
        }
        paced = true;
        const Clock::time_point began = now_();
        task();
        const Clock::duration took = now_() - began;
        std::lock_guard lock(mutex_);
        --running_;
        // A moving average over the last few tasks, the first one at once.
        if (paced) pace_ = pace_.count() == 0 ? took : pace_ + (took - pace_) / 8;
    }
}

}  // namespace host
