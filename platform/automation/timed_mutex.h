// A mutex with bounded waits, for the runtime's library and event locks.
// Meets the TimedLockable requirements, so std::unique_lock works with it.
//
// Built on std::mutex and std::condition_variable rather than
// std::timed_mutex: libstdc++'s timed_mutex waits in pthread_mutex_clocklock,
// which GCC 12's ThreadSanitizer does not intercept, so every unlock read as
// an error there and real races behind this lock went unseen. A condition
// variable's steady-clock wait (pthread_cond_clockwait) is intercepted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::automation {

class TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    void lock() {
        std::unique_lock lk(m_);
        free_.wait(lk, [this] { return !held_; });
        held_ = true;
    }

    [[nodiscard]] bool try_lock() {
        std::lock_guard lk(m_);
        if (held_) return false;
        held_ = true;
        return true;
    }

    // Waits at most d; a lock that is free is taken even when d is zero or
    // negative.
    template <class Rep, class Period>
    [[nodiscard]] bool try_lock_for(const std::chrono::duration<Rep, Period>& d) {
        return try_lock_until(std::chrono::steady_clock::now() + d);
    }

    template <class Clock, class Duration>
    [[nodiscard]] bool try_lock_until(const std::chrono::time_point<Clock, Duration>& t) {
        std::unique_lock lk(m_);
        if (!free_.wait_until(lk, t, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }

    void unlock() {
        {
            std::lock_guard lk(m_);
            held_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable free_;
    bool held_ = false;
};

}  // namespace platform::automation
