// Test component library "hdtest_a": a page-like class over a small page
// base, a plain class, and classes whose creation fails, plus t_control,
// which lets tests reach into the library's runtime.
#include <condition_variable>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/automation/library.h"
#include "platform/automation/runtime.h"

namespace pa = platform::automation;
using pa::ClassBuilder;
using pa::Dispatch;

namespace {

// Formats a pointer with %p so tests can compare identities as text: equal strings mean the same
// object.
std::string address(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Per-instance object made by the instance initializer.
struct Counter : pa::InstanceObject {
    // Incremented by t_page::of_count. There is one Counter per instance, so components that share
    // an instance share the count.
    int32_t n = 0;
};

// Read and cleared by the instance initializer, so it makes only the next instance construction
// fail.
bool g_fail_next_instance = false;
// The step at which the step hook takes the library lock; -1 means none. The hook's
// compare-exchange resets it to -1, so the lock is taken once per lock_at_step.
std::atomic<int> g_lock_step{-1};
// Counts the calls to both transaction hooks, as read through t_control::txn_calls.
std::atomic<int32_t> g_txn_calls{0};

// Holds the library lock on a thread of its own, so that any thread can
// take and give it back.
class LockHolder {
public:
    // Starts a thread that takes the runtime's library lock and keeps it until release. hold
    // returns only once the lock is taken, so the caller's next step finds it held. While that
    // thread runs, a second hold does nothing.
    void hold() {
        std::unique_lock lk(m_);
        if (thread_.joinable()) return;
        // Both flags are reset so that a hold after an earlier release waits for the new thread,
        // not for stale values.
        locked_ = release_ = false;
        thread_ = std::thread([this] {
            auto& lock = pa::Runtime::get().library_lock();
            lock.lock();
            std::unique_lock l(m_);
            locked_ = true;
            cv_.notify_all();
            // The thread sleeps here until release sets release_, then unlocks on the same thread
            // that locked.
            cv_.wait(l, [this] { return release_; });
            lock.unlock();
        });
        // The wait gives up m_ while sleeping, which lets the new thread set locked_ and notify.
        cv_.wait(lk, [this] { return locked_; });
    }
    void release() {
        {
            std::lock_guard lk(m_);
            // Without a running holder thread, release just returns; TearDown's unconditional
            // unlock relies on this.
            if (!thread_.joinable()) return;
            release_ = true;
            cv_.notify_all();
        }
        // The join happens after m_ is given back so the thread can take m_ to leave its wait.
        // Afterwards joinable() is false, so a later hold starts a new thread.
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    bool locked_ = false, release_ = false;
};

LockHolder& holder() {
    // Made with new and never deleted, so a still-running std::thread member is never destroyed at
    // exit; destroying a joinable std::thread calls std::terminate.
    static LockHolder* h = new LockHolder;
    return *h;
}

[[maybe_unused]] const bool txn_hooks_set = [] {
    // Runs at load time. Both hooks only count their calls in g_txn_calls.
    pa::set_txn_server_hooks([](pa::Instance&) { ++g_txn_calls; }, [](pa::Instance&) { ++g_txn_calls; });
    return true;
}();

[[maybe_unused]] const bool initializer_set = [] {
    // Runs for each new instance. If g_fail_next_instance is set, it clears the flag and then
    // throws; otherwise it stores a fresh Counter under "counter", where of_count finds it.
    pa::set_instance_initializer([](pa::Instance& inst) {
        if (g_fail_next_instance) {
            g_fail_next_instance = false;
            throw std::runtime_error("instance refused");
        }
        inst.put("counter", std::make_unique<Counter>());
    });
    return true;
}();

// The page base stand-in.
class t_base : public pa::Object {
public:
    int16_t ii_accessoption = 0;
    std::string is_default_library_list;

    // Virtual, so t_page can override it. The base version puts ii_accessoption into the markup: 0
    // gives <html>0</html>.
    virtual std::string generate() { return "<html>" + std::to_string(ii_accessoption) + "</html>"; }
    std::string describe(std::string what) { return "describe " + what; }
    virtual std::string onetripex(std::string, std::string, std::string, std::string, std::string,
                                  std::string, std::string) {
        return "base onetripex";
    }
    virtual int32_t of_translate() { return 0; }
    int16_t of_get_technician_access_index() { return 7; }
};

// Built once on the first call and kept in a static. Being not_creatable and absent from the
// library's class list, t_base reaches clients only through t_page's inherit.
const pa::ClassInfo& base_info() {
    static const auto info =
        ClassBuilder<t_base>("t_base")
            .not_creatable()
            .property("ii_accessoption", &t_base::ii_accessoption)
            .constant("success", int16_t{1})
            .constant("failure", int16_t{-1})
            .optional_property("is_default_library_list", &t_base::is_default_library_list)
            .method("generate", &t_base::generate)
            .method("describe", &t_base::describe, {"as_what"})
            .method("onetripex", &t_base::onetripex,
                    {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                     "as_selflinkargs", "as_action", "as_context"})
            .method("of_translate", &t_base::of_translate)
            .method("of_get_technician_access_index", &t_base::of_get_technician_access_index)
            .build();
    return *info;
}

// Handed out by reference only.
class t_child : public pa::Object {
public:
    int32_t il_value = 5;
    int32_t of_value() { return il_value; }
};

// Built once like base_info. Clients get t_child objects only as the Dispatch values that t_page
// returns, either borrowed or owned.
const pa::ClassInfo& child_info() {
    static const auto info = ClassBuilder<t_child>("t_child")
                                 .not_creatable()
                                 .property("il_value", &t_child::il_value)
                                 .method("of_value", &t_child::of_value)
                                 .build();
    return *info;
}

class t_page : public t_base {
public:
    std::string is_title = "title";
    int32_t il_calls = 0;
    t_child child;

    // Counts each call in il_calls and joins the seven arguments with "|", so "1" through "7"
    // gives 1|2|3|4|5|6|7.
    std::string onetripex(std::string a, std::string b, std::string c, std::string d, std::string e,
                          std::string f, std::string g) override {
        ++il_calls;
        return a + "|" + b + "|" + c + "|" + d + "|" + e + "|" + f + "|" + g;
    }
    int32_t of_translate() override { return 1; }
    // activate adds 1 and deactivate adds 10, so of_events shows how many of each ran; two
    // activations and one deactivation give 21.
    void activate() override { ++events_; }
    void deactivate() override { events_ += 10; }
    int32_t of_events() { return events_; }
    int32_t events_ = 0;

    std::string of_echo(std::string s) { return s; }
    int32_t of_swap(std::string& a, std::string& b) {
        std::swap(a, b);
        return 1;
    }
    std::string of_types(int16_t i2, int32_t i4, uint32_t u4, double d, bool b,
                         platform::DateTime dt) {
        return std::to_string(i2) + " " + std::to_string(i4) + " " + std::to_string(u4) + " " +
               platform::format_number(d) + " " + (b ? "true" : "false") + " " +
               platform::format_datetime_iso(dt);
    }
    platform::Date of_next_day(platform::Date d) {
        ++d.day;
        return d;
    }
    // Fills parts with one-character strings and also returns them, so "abc" gives a, b and c both
    // as the result and in parts.
    std::vector<std::string> of_split(std::string text, std::vector<std::string>& parts) {
        parts.clear();
        for (char c : text) parts.emplace_back(1, c);
        return parts;
    }
    pa::Variant of_any(pa::Variant v) { return v; }
    std::optional<std::string> of_null_text() { return std::nullopt; }
    std::optional<int32_t> of_maybe_long(bool ab_null) { return ab_null ? std::nullopt : std::optional(7); }
    // true gives a null text, and false gives an empty text that is not null.
    pa::NullableText of_maybe_text(bool ab_null) {
        return {ab_null ? std::nullopt : std::optional<std::string>("")};
    }
    std::string of_bad_text() { return "\xff\xfe"; }
    int32_t of_corrupt_title() {
        is_title = "\xff";
        return 1;
    }
    int32_t of_bad_byref(std::string& s) {
        s = "\xc3";
        return 1;
    }
    std::string of_throw(std::string what) { throw std::runtime_error(what); }
    int32_t of_bad_alloc() { throw std::bad_alloc(); }

    // Identity of the runtime state this component sees.
    std::string of_instance() { return address(instance()); }
    // The address of the instance's sqlca, so tests can compare whether two components share one.
    std::string of_sqlca() { return address(&instance()->sqlca()); }
    std::string of_app() { return instance()->app_name(); }
    // Finds the Counter that the initializer stored and pre-increments it, so the first call on an
    // instance returns 1.
    int32_t of_count() { return ++static_cast<Counter*>(instance()->find("counter"))->n; }
    // Sets dbparm on the instance's sqlca before connecting, so the connection belongs to the
    // instance and every component sharing it sees the connection.
    int32_t of_connect(std::string dbparm) {
        instance()->sqlca().dbparm = dbparm;
        return static_cast<int32_t>(instance()->sqlca().connect());
    }
    // A nonzero dbhandle counts as connected.
    bool of_connected() { return instance()->sqlca().dbhandle() != 0; }

    // Borrowed: the Dispatch refers to this page's own child member, while of_new_child moves a
    // new heap object into an owned one.
    Dispatch of_child() { return Dispatch::borrowed(child_info(), child); }
    Dispatch of_new_child(int32_t value) {
        auto c = std::make_unique<t_child>();
        c->il_value = value;
        return Dispatch::owned(child_info(), std::move(c));
    }
    // Returns -1 for a null Dispatch and -2 for one whose class is not t_child. Both checks come
    // before the static_cast, so the cast only ever sees t_child objects.
    int32_t of_child_value(Dispatch d) {
        if (d.is_null()) return -1;
        if (d.cls() != &child_info()) return -2;
        return static_cast<t_child*>(d.object())->il_value;
    }
};

// t_page takes t_base's description through inherit. of_lambda shows a lambda that takes the page
// as its first argument in place of a member function.
HD_REGISTER_CLASS(
    ClassBuilder<t_page>("t_page")
        .inherit<t_base>(base_info())
        .with_inherited("is_default_library_list")
        .property("is_title", &t_page::is_title)
        .property("il_calls", &t_page::il_calls)
        .property_fn("iv_child", [](t_page& p) { return Dispatch::borrowed(child_info(), p.child); },
                     nullptr)
        .method("of_echo", &t_page::of_echo, {"as_text"})
        .method("onetripex", &t_page::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                 "as_selflinkargs", "as_action", "as_context"})
        .method("of_swap", &t_page::of_swap, {"as_a", "as_b"})
        .method("of_translate", &t_page::of_translate)
        .method("of_types", &t_page::of_types, {"ai_i2", "al_i4", "aul_u4", "adb_d", "ab_b", "adt_dt"})
        .method("of_next_day", &t_page::of_next_day, {"ad_date"})
        .method("of_split", &t_page::of_split, {"as_text", "as_parts"})
        .method("of_any", &t_page::of_any, {"aa_value"})
        .method("of_null_text", &t_page::of_null_text)
        .method("of_maybe_long", &t_page::of_maybe_long, {"ab_null"})
        .method("of_maybe_text", &t_page::of_maybe_text, {"ab_null"})
        .method("of_bad_text", &t_page::of_bad_text)
        .method("of_corrupt_title", &t_page::of_corrupt_title)
        .method("of_bad_byref", &t_page::of_bad_byref, {"as_text"})
        .method("of_throw", &t_page::of_throw, {"as_what"})
        .method("of_bad_alloc", &t_page::of_bad_alloc)
        .method("of_instance", &t_page::of_instance)
        .method("of_sqlca", &t_page::of_sqlca)
        .method("of_app", &t_page::of_app)
        .method("of_count", &t_page::of_count)
        .method("of_connect", &t_page::of_connect, {"as_dbparm"})
        .method("of_connected", &t_page::of_connected)
        .method("of_child", &t_page::of_child)
        .method("of_new_child", &t_page::of_new_child, {"al_value"})
        .method("of_child_value", &t_page::of_child_value, {"ao_child"})
        .method("of_events", &t_page::of_events)
        .method("of_lambda", [](t_page& p, int32_t n) { return p.is_title + std::to_string(n); },
                {"al_n"})
        .build());

// A class that does not derive from the page base.
class t_plain : public pa::Object {
public:
    int32_t il_value = 0;
    int32_t of_add(int32_t a, int32_t b) { return a + b; }
    // Lets tests compare a t_plain's instance with a t_page's instance on the same thread.
    std::string of_instance() { return address(instance()); }
};

HD_REGISTER_CLASS(ClassBuilder<t_plain>("t_plain")
                      .property("il_value", &t_plain::il_value)
                      .method("of_add", &t_plain::of_add, {"al_a", "al_b"})
                      .method("of_instance", &t_plain::of_instance)
                      .build());

class t_broken : public pa::Object {
public:
    // Throws from the constructor, so every creation of t_broken fails.
    t_broken() { throw std::runtime_error("constructor failed"); }
};
HD_REGISTER_CLASS(ClassBuilder<t_broken>("t_broken").build());

// No default constructor and no factory.
class t_nofactory : public pa::Object {
public:
    explicit t_nofactory(int) {}
};
HD_REGISTER_CLASS(ClassBuilder<t_nofactory>("t_nofactory").build());

// Reaches into the library's runtime for tests.
class t_control : public pa::Object {
public:
    int32_t set_lock_timeout(int32_t ms) {
        // BoundedWaits sets 50 ms here and restores 30000 ms in its TearDown.
        pa::Runtime::get().set_lock_timeout(std::chrono::milliseconds(ms));
        return 1;
    }
    int32_t lock_library() {
        holder().hold();
        return 1;
    }
    int32_t unlock_library() {
        holder().release();
        return 1;
    }
    // The library lock is taken when a creation reaches the given step, so
    // that the next bounded wait of that creation times out.
    int32_t lock_at_step(int32_t step) {
        g_lock_step = step;
        // The hook sees every step, but the compare-exchange succeeds only for the matching step
        // and resets g_lock_step to -1. The lock is therefore taken once, even if that step comes
        // again or several threads reach it.
        pa::Runtime::get().set_step_hook([](int s) {
            int expect = s;
            if (g_lock_step.compare_exchange_strong(expect, -1)) holder().hold();
        });
        return 1;
    }
    int32_t txn_calls() { return g_txn_calls.load(); }
    int32_t fail_next_instance() {
        g_fail_next_instance = true;
        return 1;
    }
    int32_t entries_in_use() { return static_cast<int32_t>(pa::Runtime::get().entries_in_use()); }
    int32_t live() { return static_cast<int32_t>(pa::Runtime::get().live()); }
};

HD_REGISTER_CLASS(ClassBuilder<t_control>("t_control")
                      .method("set_lock_timeout", &t_control::set_lock_timeout, {"al_ms"})
                      .method("lock_library", &t_control::lock_library)
                      .method("unlock_library", &t_control::unlock_library)
                      .method("lock_at_step", &t_control::lock_at_step, {"al_step"})
                      .method("fail_next_instance", &t_control::fail_next_instance)
                      .method("entries_in_use", &t_control::entries_in_use)
                      .method("live", &t_control::live)
                      .method("txn_calls", &t_control::txn_calls)
                      .build());

// The second field, "hdcalls", is what of_app returns. t_base and t_child are not in the class
// list.
HD_DEFINE_LIBRARY({"hdtest_a", "hdcalls",
                   {"t_page", "t_plain", "t_broken", "t_nofactory", "t_control"}});

}  // namespace
