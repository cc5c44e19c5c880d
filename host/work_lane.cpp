#include "host/work_lane.h"

namespace host {

bool WorkLane::Turns::push(std::function<void()>& task, const std::string& flow, size_t share) {
    std::deque<std::function<void()>>& waiting = flows[flow];
    if (waiting.size() >= share) return false;
    if (waiting.empty()) order.push_back(flow);
    waiting.push_back(std::move(task));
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
    if (it->second.empty()) flows.erase(it);
    else order.push_back(std::move(name));
    return task;
}

WorkLane::WorkLane(size_t threads, size_t max_queued, size_t flow_share)
    : max_queued_(max_queued), flow_share_(flow_share == 0 ? max_queued : flow_share) {
    threads_.reserve(threads);
    for (size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) threads_.emplace_back([this] { run(); });
}

WorkLane::~WorkLane() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        first_ = {};
        others_ = {};
        queued_ = first_queued_ = 0;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkLane::push(std::function<void()> task, const LaneTicket& ticket) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        const size_t waiting = ticket.first ? first_queued_ : queued_ - first_queued_;
        if (waiting >= max_queued_) return false;
        if (!(ticket.first ? first_ : others_).push(task, ticket.flow, flow_share_)) return false;
        ++queued_;
        if (ticket.first) ++first_queued_;
    }
    wake_.notify_one();
    return true;
}

void WorkLane::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || queued_ > 0; });
            if (stopping_) return;
            --queued_;
            // Flows marked first go ahead, but take every other turn while
            // others wait: a flood of them never shuts the others out.
            const bool first = !first_.order.empty() && (others_.order.empty() || first_turn_);
            if (first) --first_queued_;
            task = first ? first_.take() : others_.take();
            first_turn_ = !first;
        }
        task();
    }
}

}  // namespace host
