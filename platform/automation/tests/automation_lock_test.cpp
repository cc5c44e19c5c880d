// The runtime's bounded-wait lock: a held lock refuses within the bound, a
// free one is taken whatever the bound, an unlock wakes a waiter, and work
// done under the lock is seen by the next holder (ThreadSanitizer checks
// the last in its build).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/automation/timed_mutex.h"

namespace pa = platform::automation;
using namespace std::chrono_literals;

namespace {

// Holds a lock on a thread of its own until released, as another request
// of the host would.
class OtherHolder {
public:
    explicit OtherHolder(pa::TimedMutex& m) : m_(m) {
        t_ = std::thread([this] {
            m_.lock();
            std::unique_lock lk(mu_);
            held_ = true;
            cv_.notify_all();
            cv_.wait(lk, [this] { return release_; });
            m_.unlock();
        });
        std::unique_lock lk(mu_);
        cv_.wait(lk, [this] { return held_; });
    }
    ~OtherHolder() { release(); }
    void release() {
        {
            std::lock_guard lk(mu_);
            release_ = true;
            cv_.notify_all();
        }
        if (t_.joinable()) t_.join();
    }

private:
    pa::TimedMutex& m_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false, release_ = false;
    std::thread t_;
};

TEST(TimedMutex, BoundedWaitsTakeAFreeLockAndRefuseAHeldOne) {
    struct Case {
        const char* what;
        bool held_elsewhere;
        std::chrono::milliseconds bound;
        bool taken;
    };
    const Case cases[] = {
        {"free, no wait", false, 0ms, true},
        {"free, negative bound", false, -5ms, true},
        {"free, long bound", false, 1h, true},
        {"held, no wait", true, 0ms, false},
        {"held, negative bound", true, -5ms, false},
        {"held, short bound", true, 20ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pa::TimedMutex m;
        std::optional<OtherHolder> other;
        if (c.held_elsewhere) other.emplace(m);
        bool got = m.try_lock_for(c.bound);
        EXPECT_EQ(got, c.taken);
        if (got) {
            // Taken means held: nobody else gets it until it is given back.
            EXPECT_FALSE(m.try_lock());
            m.unlock();
        }
        other.reset();
        // Given back, by whichever thread held it, it is free again.
        EXPECT_TRUE(m.try_lock());
        m.unlock();
    }
}

TEST(TimedMutex, AnUnlockWakesAWaiterLongBeforeItsBound) {
    // A lost wake-up leaves the waiter asleep for an hour, past the test's
    // time limit; whether the waiter starts before or after the unlock, it
    // must get the lock.
    for (int round = 0; round < 50; ++round) {
        pa::TimedMutex m;
        m.lock();
        bool got = false;
        std::thread waiter([&] {
            got = m.try_lock_for(1h);
            if (got) m.unlock();
        });
        m.unlock();
        waiter.join();
        ASSERT_TRUE(got) << "round " << round;
    }
}

TEST(TimedMutex, HoldersExcludeEachOtherAndSeeEachOthersWork) {
    pa::TimedMutex m;
    long counter = 0;  // guarded by m only
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Each of the ways in: blocking, bounded and untimed tries.
                if ((i + t) % 3 == 0) {
                    std::lock_guard g(m);
                    ++counter;
                } else if ((i + t) % 3 == 1) {
                    std::unique_lock lk(m, std::defer_lock);
                    ASSERT_TRUE(lk.try_lock_for(1h));
                    ++counter;
                } else {
                    while (!m.try_lock()) std::this_thread::yield();
                    ++counter;
                    m.unlock();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
