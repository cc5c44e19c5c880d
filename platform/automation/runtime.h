// The library's object runtime: the table of per-thread runtime instances
// (256 entries under the library lock, bounded waits), the component
// handles, and reference counting. Internal to a component library.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/automation/abi.h"
#include "platform/automation/class_info.h"
#include "platform/automation/object.h"
#include "platform/automation/timed_mutex.h"

namespace platform::automation {

struct Component {
    const ClassInfo* cls = nullptr;
    std::unique_ptr<Object> owned;
    Object* object = nullptr;
    Instance* instance = nullptr;
    hd_object parent = 0;  // a borrowed object keeps the component that lent it
};

// The dispatch functions of this library (exports.cpp).
const hd_dispatch_vtable& library_vtable();

class Runtime {
public:
    static constexpr size_t kTableSize = 256;

    static Runtime& get();

    // Creates a component of cls on the calling thread's instance.
    int32_t create(const ClassInfo& cls, hd_object* out);
    // The new count, or HD_E_NO_OBJECT / HD_E_NO_INSTANCE.
    int32_t add_ref(hd_object h);
    int32_t release(hd_object h);
    // The live component h for use by the calling thread; nullptr with code
    // HD_E_NO_OBJECT (unknown or released) or HD_E_NO_INSTANCE (another
    // thread's component).
    Component* enter(hd_object h, int32_t& code);
    // A component for an object reference handed out by the component that
    // is being called on this thread.
    int32_t wrap(Dispatch& d, hd_object* out);

    // Live components and server locks (hd_can_unload_now).
    uint32_t live() const { return live_.load(std::memory_order_acquire); }
    void lock_server(bool lock);
    uint32_t server_locks() const { return locks_.load(std::memory_order_acquire); }

    TimedMutex& library_lock() { return lock_; }
    TimedMutex& events_lock() { return events_; }
    std::chrono::milliseconds lock_timeout() const {
        return std::chrono::milliseconds(timeout_ms_.load(std::memory_order_relaxed));
    }
    // Tests shorten the 30,000 ms bound.
    void set_lock_timeout(std::chrono::milliseconds t) { timeout_ms_.store(t.count()); }
    // Table entries that belong to a thread (tests).
    size_t entries_in_use() const;
    // Test seam: called during creation at step 1 (before counting on the
    // thread's instance) and step 2 (before recording a new instance).
    void set_step_hook(void (*hook)(int step)) { step_hook_.store(hook); }

    void set_initializer(std::function<void(Instance&)> init) { init_ = std::move(init); }
    void set_txn_hooks(std::function<void(Instance&)> loading,
                       std::function<void(Instance&)> unloading) {
        txn_loading_ = std::move(loading);
        txn_unloading_ = std::move(unloading);
    }
    void txn_loading(Instance& i) { if (txn_loading_) txn_loading_(i); }
    void txn_unloading(Instance& i) { if (txn_unloading_) txn_unloading_(i); }

    // Called from the thread-exit hook: clears the thread's entry.
    void thread_ended(uint64_t serial, int entry);

private:
    struct Entry {
        std::atomic<uint64_t> thread{0};  // 0 = free
        Instance* instance = nullptr;     // touched only by the owning thread
    };
    struct Slot;

    Runtime() = default;
    int32_t acquire_instance(Instance*& out);
    void drop_instance(Instance* inst);
    Slot* lookup(hd_object h) const;
    Slot* allocate(uint32_t& index);
    hd_object publish(Slot& s, uint32_t index, Component comp);
    void destroy(Slot& s, uint32_t index);
    bool owner_alive(uint64_t serial);

    TimedMutex lock_;
    TimedMutex events_;
    std::atomic<int64_t> timeout_ms_{30000};
    std::atomic<void (*)(int)> step_hook_{nullptr};
    std::array<Entry, kTableSize> table_;
    std::function<void(Instance&)> init_;
    std::function<void(Instance&)> txn_loading_, txn_unloading_;

    std::mutex threads_mu_;
    std::unordered_set<uint64_t> live_threads_;

    static constexpr uint32_t kChunk = 256;
    static constexpr uint32_t kMaxChunks = 4096;
    std::mutex slots_mu_;
    std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
    uint32_t next_index_ = 0;
    uint32_t free_head_ = 0;  // index + 1 of the first free slot
    std::atomic<uint32_t> live_{0};
    std::atomic<uint32_t> locks_{0};

};

// Sets the current instance and component for the length of a call.
class CallScope {
public:
    CallScope(hd_object self, Instance* inst);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    InstanceScope instance_;
    hd_object saved_;
};

// The component being called on this thread (0 outside calls).
hd_object current_component();

}  // namespace platform::automation
