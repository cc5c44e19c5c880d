// A fixed set of threads that run tasks from bounded queues. The host has
// two: the page workers, and the logon lane where the password hashes run,
// so that a burst of logons never holds up the pages. Tasks of one flow run
// in order; flows take turns, so that one client (an address, a name) that
// sends many cannot fill the lane for the others; flows marked first (a
// browser that logged on before) go ahead of the others, turn about with
// them while both wait, and have a queue of their own, so that a flood of
// the others never leaves them without room.
#pragma once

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

class WorkLane {
public:
    // threads >= 1; at most max_queued tasks wait in each queue, the first
    // flows' and the others' (running ones not counted), and at most
    // flow_share of them from one flow (0: max_queued).
    WorkLane(size_t threads, size_t max_queued, size_t flow_share = 0);
    // Lets running tasks finish, drops waiting ones, joins the threads.
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    // Queues a task; false (and the task is not run) when its queue or the
    // flow's share is full, or the lane is stopping.
    [[nodiscard]] bool push(std::function<void()> task, const LaneTicket& ticket = {});

private:
    void run();
    // Flows taking turns.
    struct Turns {
        std::unordered_map<std::string, std::deque<std::function<void()>>> flows;
        std::deque<std::string> order;  // flows with waiting tasks, in turn order
        bool push(std::function<void()>& task, const std::string& flow, size_t share);
        std::function<void()> take();
    };

    const size_t max_queued_;
    const size_t flow_share_;
    std::mutex mutex_;
    std::condition_variable wake_;
    size_t queued_ = 0;  // in both queues
    size_t first_queued_ = 0;
    Turns first_, others_;
    bool first_turn_ = true;  // whether a first flow has the next turn while both wait
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace host
