/*
 * Tracks the library's components behind 64-bit handles and groups them by calling thread. A
 * handle holds the slot index plus one in its high half and the slot's generation in its low half.
 * The generation turns odd when a component is published and even when it is destroyed, so old
 * handles stop resolving. Slots live in 256-slot chunks created on demand and are reused through a
 * free list. A component belongs to the thread that created it: only that thread may enter it, and
 * another thread may release it only after a thread-local exit hook has removed the owner from the
 * live set. While a table entry is free, a thread's components share one Instance, which is
 * deleted when its component count drops to zero.
 */
#include "platform/automation/runtime.h"

#include "platform/automation/convert.h"
#include "platform/automation/library.h"

namespace platform::automation {

struct Runtime::Slot {
    std::atomic<uint32_t> gen{0};     // odd while a component lives in the slot
    std::atomic<uint64_t> owner{0};   // serial of the thread that may use it; 0 when free
    uint32_t refs = 0;                // touched only by the owner
    // Free-list link holding the index plus one of the next free slot, with 0 ending the list, as
    // with free_head_.
    uint32_t next_free = 0;
    Component comp;
};

namespace {

// Thread serial numbers are never reused (unlike pthread ids), so a stale
// owner can be told from a live one.
std::atomic<uint64_t> g_next_serial{1};
thread_local uint64_t t_serial = 0;
thread_local int t_entry = -1;          // this thread's table entry
// Lets register_thread do its work once per thread.
thread_local bool t_registered = false;
thread_local bool t_exited = false;     // the exit hook already ran
// The handle that CallScope installs for the length of a call, read by current_component and wrap.
thread_local hd_object t_component = 0;

uint64_t my_serial() {
    // Serials start at 1, which leaves 0 to mean no owner in Slot::owner and a free entry in
    // Entry::thread.
    if (t_serial == 0) t_serial = g_next_serial.fetch_add(1, std::memory_order_relaxed);
    return t_serial;
}

}  // namespace

// Clears the thread's entry when the thread ends; components it leaves
// behind become orphans that any thread may release.
struct ThreadExit {
    ~ThreadExit() {
        // Set before the entry is cleared, so acquire_instance does not claim a new table entry if
        // this thread creates a component afterwards.
        t_exited = true;
        Runtime::get().thread_ended(my_serial(), t_entry);
        t_entry = -1;
    }
};

namespace {

// Adds the thread's serial to the live set and constructs the thread_local hook only on the first
// call, so each thread gets a single exit hook.
void register_thread(std::mutex& mu, std::unordered_set<uint64_t>& live) {
    if (t_registered) return;
    {
        std::lock_guard g(mu);
        live.insert(my_serial());
    }
    t_registered = true;
    thread_local ThreadExit hook;
    (void)hook;
}

}  // namespace

Runtime& Runtime::get() {
    // Never destroyed: thread-exit hooks and late releases may run after
    // static destructors.
    static Runtime* rt = new Runtime;
    return *rt;
}

hd_object current_component() { return t_component; }

// Saves the previous component so that, when the scope ends, a nested call restores the outer one.
CallScope::CallScope(hd_object self, Instance* inst) : instance_(inst), saved_(t_component) {
    t_component = self;
}
CallScope::~CallScope() { t_component = saved_; }

size_t Runtime::entries_in_use() const {
    size_t n = 0;
    for (const auto& e : table_) n += e.thread.load(std::memory_order_acquire) != 0;
    return n;
}

void Runtime::thread_ended(uint64_t serial, int entry) {
    std::unique_lock lk(lock_, std::defer_lock);
    // Only this thread's own entry changes, so a timed-out wait still clears it.
    (void)lk.try_lock_for(lock_timeout());
    if (entry >= 0 && table_[entry].thread.load(std::memory_order_acquire) == serial) {
        // Marks the instance as having no entry, so a later drop_instance, possibly on a thread
        // releasing orphans, leaves the table alone.
        if (Instance* i = table_[entry].instance) i->entry_ = -1;
        table_[entry].instance = nullptr;
        // The release store frees the entry for the compare-exchange in acquire_instance.
        table_[entry].thread.store(0, std::memory_order_release);
    }
    if (lk.owns_lock()) lk.unlock();
    // Removing the serial after the entry is cleared makes owner_alive report false, which lets
    // other threads release this thread's components.
    std::lock_guard g(threads_mu_);
    live_threads_.erase(serial);
}

bool Runtime::owner_alive(uint64_t serial) {
    std::lock_guard g(threads_mu_);
    return live_threads_.count(serial) != 0;
}

// Returns the calling thread's instance with its count raised, or a new instance; each lock wait
// has its own error code, so a timeout shows which step stalled.
int32_t Runtime::acquire_instance(Instance*& out) {
    const auto timeout = lock_timeout();
    std::unique_lock lk(lock_, std::defer_lock);
    if (!lk.try_lock_for(timeout)) return HD_E_THREAD_LOOKUP;
    Instance* shared = t_entry >= 0 ? table_[t_entry].instance : nullptr;
    // The lock is dropped between the lookup and the count so the step hook runs unlocked; the
    // second lock is held until lk leaves scope.
    lk.unlock();
    if (shared) {
        if (auto hook = step_hook_.load()) hook(1);
        if (!lk.try_lock_for(timeout)) return HD_E_THREAD_COUNT;
        shared->components_.fetch_add(1, std::memory_order_relaxed);
        out = shared;
        return 0;
    }
    // The instance and its initializer run outside the library lock; an exception from either
    // frees the instance and reports HD_E_NEW_INSTANCE.
    std::unique_ptr<Instance> inst;
    try {
        inst = std::make_unique<Instance>(library_info().app_name ? library_info().app_name : "");
        if (init_) {
            InstanceScope scope(inst.get());
            init_(*inst);
        }
    } catch (...) {
        return HD_E_NEW_INSTANCE;
    }
    if (auto hook = step_hook_.load()) hook(2);
    if (!lk.try_lock_for(timeout)) return HD_E_THREAD_RECORD;
    // Claims the first free entry by swapping 0 for this thread's serial; a thread that already
    // holds an entry whose instance was dropped keeps that entry.
    if (t_entry < 0 && !t_exited) {
        for (size_t i = 0; i < table_.size(); ++i) {
            uint64_t expect = 0;
            if (table_[i].thread.compare_exchange_strong(expect, my_serial())) {
                t_entry = static_cast<int>(i);
                break;
            }
        }
    }
    // With every entry taken by other threads the instance serves only
    // this component.
    if (t_entry >= 0) table_[t_entry].instance = inst.get();
    inst->entry_ = t_entry;
    // Starts at 1 for the component now being created.
    inst->components_.store(1, std::memory_order_relaxed);
    out = inst.release();
    return 0;
}

void Runtime::drop_instance(Instance* inst) {
    // Orphans of one ended thread may be released by several threads at once.
    if (inst->components_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // entry_ is this thread's own entry; the exit hook sets it to -1 first.
    if (inst->entry_ >= 0) table_[inst->entry_].instance = nullptr;
    delete inst;
}

// Example: handle (3 << 32) | 5 names slot 2 of chunk 0 with generation 5, and it resolves only
// while that slot's generation is still 5. An index part of 0, an index past the last chunk or an
// even generation gives nullptr at once, so handle 0 never resolves.
Runtime::Slot* Runtime::lookup(hd_object h) const {
    uint64_t idx1 = h >> 32;
    uint32_t gen = static_cast<uint32_t>(h);
    if (idx1 == 0 || idx1 > uint64_t{kMaxChunks} * kChunk || (gen & 1) == 0) return nullptr;
    uint64_t idx = idx1 - 1;
    // The acquire load pairs with the release store in allocate, so a published chunk is seen
    // fully constructed.
    Slot* chunk = chunks_[idx / kChunk].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    Slot& s = chunk[idx % kChunk];
    return s.gen.load(std::memory_order_acquire) == gen ? &s : nullptr;
}

// Reuses the head of the free list first; otherwise it takes the next unused index and creates
// that index's chunk on first use. Returns nullptr when all 4096 × 256 slots are in use or the
// chunk cannot be allocated.
Runtime::Slot* Runtime::allocate(uint32_t& index) {
    std::lock_guard g(slots_mu_);
    if (free_head_ != 0) {
        index = free_head_ - 1;
        Slot* s = &chunks_[index / kChunk].load(std::memory_order_relaxed)[index % kChunk];
        free_head_ = s->next_free;
        return s;
    }
    if (next_index_ >= kMaxChunks * kChunk) return nullptr;
    uint32_t c = next_index_ / kChunk;
    Slot* chunk = chunks_[c].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new (std::nothrow) Slot[kChunk];
        if (!chunk) return nullptr;
        chunks_[c].store(chunk, std::memory_order_release);
    }
    index = next_index_++;
    return &chunk[index % kChunk];
}

// The component and owner are stored before the release store of the new generation, so a lookup
// that sees the odd generation also sees them. A fresh slot goes from generation 0 to 1, giving
// handle (1 << 32) | 1 for index 0; destroy makes it 2 and the next publish makes it 3.
hd_object Runtime::publish(Slot& s, uint32_t index, Component comp) {
    s.comp = std::move(comp);
    s.refs = 1;
    s.owner.store(my_serial(), std::memory_order_relaxed);
    uint32_t gen = s.gen.load(std::memory_order_relaxed) + 1;
    live_.fetch_add(1, std::memory_order_acq_rel);
    s.gen.store(gen, std::memory_order_release);
    return (uint64_t{index} + 1) << 32 | gen;
}

// The generation bump comes first so lookups fail while the component is torn down. The owned
// object is destroyed inside a CallScope for its instance. Then the slot returns to the free list
// and the instance count drops. The parent is released last, which may destroy the parent in turn.
void Runtime::destroy(Slot& s, uint32_t index) {
    s.gen.fetch_add(1, std::memory_order_acq_rel);  // stale handles fail from here on
    Component comp = std::move(s.comp);
    s.comp = Component{};
    {
        CallScope scope(0, comp.instance);
        comp.owned.reset();
    }
    {
        std::lock_guard g(slots_mu_);
        s.owner.store(0, std::memory_order_release);
        s.next_free = free_head_;
        free_head_ = index + 1;
    }
    drop_instance(comp.instance);
    live_.fetch_sub(1, std::memory_order_acq_rel);
    if (comp.parent) release(comp.parent);
}

Component* Runtime::enter(hd_object h, int32_t& code) {
    Slot* s = lookup(h);
    if (!s) {
        code = HD_E_NO_OBJECT;
        return nullptr;
    }
    if (s->owner.load(std::memory_order_acquire) != my_serial()) {
        code = HD_E_NO_INSTANCE;
        return nullptr;
    }
    code = 0;
    return &s->comp;
}

// Registers the thread, takes an instance, runs the factory inside a CallScope, then publishes the
// object into a slot; each failure after the instance is taken gives its count back through
// drop_instance.
int32_t Runtime::create(const ClassInfo& cls, hd_object* out) {
    if (!cls.has_factory()) return HD_E_CREATE_OBJECT;
    try {
        register_thread(threads_mu_, live_threads_);
    } catch (...) {
        return HD_E_THREAD_LOOKUP;
    }
    Instance* inst = nullptr;
    if (int32_t rc = acquire_instance(inst); rc != 0) return rc;
    std::unique_ptr<Object> obj;
    try {
        CallScope scope(0, inst);
        obj = cls.create();
    } catch (...) {
        // An exception from the factory is treated like a null result.
        obj.reset();
    }
    if (!obj) {
        drop_instance(inst);
        return HD_E_CREATE_OBJECT;
    }
    uint32_t index = 0;
    Slot* s = allocate(index);
    if (!s) {
        {
            // The unpublished object is destroyed inside its instance's scope, as destroy does.
            CallScope scope(0, inst);
            obj.reset();
        }
        drop_instance(inst);
        return HD_E_OUTOFMEMORY;
    }
    // Taken before the unique_ptr is moved into the Component.
    Object* raw = obj.get();
    *out = publish(*s, index, Component{&cls, std::move(obj), raw, inst, 0});
    return 0;
}

int32_t Runtime::add_ref(hd_object h) {
    int32_t code = 0;
    if (!enter(h, code)) return code;
    // enter has already checked the owner, and refs is touched only by the owning thread; the cap
    // keeps the returned count within int32_t.
    Slot* s = lookup(h);
    if (s->refs == INT32_MAX) return HD_E_FAIL;
    return static_cast<int32_t>(++s->refs);
}

int32_t Runtime::release(hd_object h) {
    Slot* s = lookup(h);
    if (!s) return HD_E_NO_OBJECT;
    uint64_t me = my_serial();
    uint64_t owner = s->owner.load(std::memory_order_acquire);
    // Owner 0 means the slot was freed after the lookup.
    if (owner == 0) return HD_E_NO_OBJECT;
    if (owner != me) {
        // Another thread's component may be released only once that thread
        // has ended; the exchange makes one releasing thread its owner.
        if (owner_alive(owner)) return HD_E_NO_INSTANCE;
        if (!s->owner.compare_exchange_strong(owner, me)) return HD_E_NO_INSTANCE;
        // Confirms that the handle still names the component in this slot now that this thread
        // owns it.
        if (s->gen.load(std::memory_order_acquire) != static_cast<uint32_t>(h)) return HD_E_NO_OBJECT;
    }
    uint32_t n = --s->refs;
    // The high half of the handle is the slot index plus one.
    if (n == 0) destroy(*s, static_cast<uint32_t>((h >> 32) - 1));
    return static_cast<int32_t>(n);
}

int32_t Runtime::wrap(Dispatch& d, hd_object* out) {
    *out = 0;
    if (d.is_null()) return 0;
    hd_object self = t_component;
    Instance* inst = current_instance();
    int32_t code = 0;
    // Handing out objects needs a calling component: its instance counts the
    // new component, and a borrowed object keeps the caller alive.
    if (!self || !inst || !enter(self, code) || !d.cls()) return HD_E_RESULT;
    // An owned object moves into the new component and needs no parent. A borrowed one records the
    // caller as its parent and takes a reference on it, which destroy gives back.
    std::unique_ptr<Object> owned = d.take_owned();
    hd_object parent = owned ? 0 : self;
    uint32_t index = 0;
    Slot* s = allocate(index);
    if (!s) return HD_E_OUTOFMEMORY;
    if (parent) add_ref(parent);
    inst->components_.fetch_add(1, std::memory_order_relaxed);
    Object* raw = d.object();
    *out = publish(*s, index, Component{d.cls(), std::move(owned), raw, inst, parent});
    return 0;
}

void Runtime::lock_server(bool lock) {
    if (lock) {
        locks_.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    uint32_t n = locks_.load(std::memory_order_acquire);
    // Lowers the count by one unless it is already 0, so an extra unlock is ignored.
    while (n > 0 && !locks_.compare_exchange_weak(n, n - 1)) {
    }
}

// Empty input and a dispatch with handle 0 both give an empty Dispatch, while null gives
// Conv::Null. A handle is opened only when it carries this library's vtable and enter accepts it
// for the calling thread. The result borrows the component's object.
Conv in_value(const hd_variant& v, Dispatch& out) {
    if (v.type == HD_VT_EMPTY) {
        out = Dispatch();
        return Conv::Ok;
    }
    if (v.type == HD_VT_NULL) return Conv::Null;
    if (v.type != HD_VT_DISPATCH) return Conv::Mismatch;
    if (!v.u.disp.obj) {
        out = Dispatch();
        return Conv::Ok;
    }
    // Only this library's components can be opened up as objects.
    if (v.u.disp.vt != &library_vtable()) return Conv::Mismatch;
    int32_t code = 0;
    Component* c = Runtime::get().enter(v.u.disp.obj, code);
    if (!c || !c->object) return Conv::Mismatch;
    out = Dispatch::borrowed(*c->cls, *c->object);
    return Conv::Ok;
}

Conv out_value(Dispatch& x, hd_variant& out) {
    hd_object h = 0;
    int32_t rc = Runtime::get().wrap(x, &h);
    if (rc == HD_E_OUTOFMEMORY) return Conv::NoMemory;
    if (rc != 0) return Conv::Mismatch;
    // A null Dispatch gives a dispatch variant with handle 0 and no vtable.
    out = hd_variant{};
    out.type = HD_VT_DISPATCH;
    out.u.disp.vt = h ? &library_vtable() : nullptr;
    out.u.disp.obj = h;
    return Conv::Ok;
}

}  // namespace platform::automation
