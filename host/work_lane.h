// A fixed set of threads that run tasks from one bounded queue, in order.
// The host has two: the page workers, and the logon lane where the password
// hashes run, so that a burst of logons never holds up the pages.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkLane {
public:
    // threads >= 1; at most max_queued tasks wait (running ones not counted).
    WorkLane(size_t threads, size_t max_queued);
    // Lets running tasks finish, drops waiting ones, joins the threads.
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    // Queues a task; false (and the task is not run) when the queue is full
    // or the lane is stopping.
    [[nodiscard]] bool push(std::function<void()> task);

private:
    void run();

    const size_t max_queued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace host
