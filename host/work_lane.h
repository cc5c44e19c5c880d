// A fixed set of threads that run tasks from bounded queues. The host has
// two: the page workers, and the logon lane where the password hashes run,
// so that a burst of logons never holds up the pages. Tasks of one flow run
// in order; flows take turns, so that one client (an address, an account)
// that sends many cannot fill the lane for the others; flows marked first
// (a browser that logged on before, by the account its cookie was issued
// to) go ahead of the others, turn about with them while both wait, and
// have a queue of their own with a smaller share per flow, so that neither
// a flood of the others nor one account's many devices leave another
// account's devices without room. A lane may also refuse a task at once
// when, at the pace its recent tasks ran, it would wait too long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace host {

// Where a task waits: its flow ("" is one flow like any other), or first.
struct LaneTicket {
    std::string flow;
    bool first = false;
};

struct LaneBounds {
    // Tasks waiting in each queue, the first flows' and the others' (running
    // ones not counted).
    size_t max_queued = 1024;
    size_t flow_share = 0;     // of the others' queue one flow may hold (0: max_queued)
    size_t first_share = 0;    // of the first flows' queue one flow may hold (0: flow_share)
    // A task that would wait longer than this before it runs, as the
    // lane's recent tasks took, is refused at push (0: never).
    std::chrono::nanoseconds longest_wait{0};
};

class WorkLane {
public:
    using Clock = std::chrono::steady_clock;
    // threads >= 1; now: the lane's clock for how long tasks take (tests
    // move their own; default the steady clock).
    WorkLane(size_t threads, LaneBounds bounds, std::function<Clock::time_point()> now = {});
    // Lets running tasks finish, drops waiting ones, joins the threads.
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    // Queues a task; false (and the task is not run) when its queue or the
    // flow's share is full, it would wait longer than longest_wait, or the
    // lane is stopping.
    [[nodiscard]] bool push(std::function<void()> task, const LaneTicket& ticket = {});
    // Called by a running task that did not do the lane's work (answered
    // without it): its time does not count toward the pace.
    static void not_paced();

private:
    void run();
    // Flows taking turns.
    struct Turns {
        std::unordered_map<std::string, std::deque<std::function<void()>>> flows;
        std::deque<std::string> order;  // flows with waiting tasks, in turn order
        size_t queued = 0;
        bool push(std::function<void()>& task, const std::string& flow, size_t share);
        std::function<void()> take();
        // Tasks that run before a new one of flow: at most a turn of every
        // waiting flow for each task flow has waiting already.
        size_t ahead_of(const std::string& flow) const;
    };
    // Whether a new task of ticket would wait too long (under mutex_).
    bool too_late(const LaneTicket& ticket) const;

    const LaneBounds bounds_;
    const std::function<Clock::time_point()> now_;
    const size_t threads_count_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Turns first_, others_;
    bool first_turn_ = true;  // whether a first flow has the next turn while both wait
    size_t running_ = 0;
    Clock::duration pace_{0};  // how long a task recently took (a moving average)
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace host
