// Runtime instances: one per library and thread, shared by the components
// of that thread while any lives, fresh after the last is released, never
// shared between threads or libraries; the 256-entry table; bounded waits.
#include <barrier>
#include <cstdio>
#include <set>
#include <thread>

#include "fixture.h"

using hdtest::args;
using hdtest::call;
using hdtest::make;
using platform::automation::Component;
using platform::automation::Variant;

namespace {

// Runs f on a thread of its own and waits for it.
template <class F>
void on_thread(F f) {
    // The thread is joined before on_thread returns, so everything the lambda captured by
    // reference is filled in, and every component it made is released, by the time the caller
    // reads the results.
    std::thread t(f);
    t.join();
}

TEST(Instances, ComponentsOfOneThreadShareOneInstanceAndSqlca) {
    Component page = make("Pelto.t_page");
    Component other = make("Pelto.t_page");
    Component plain = make("Pelto.t_plain");
    // page and other are two t_page components and plain is a t_plain one, all made on this
    // thread. Equal of_instance text means one runtime instance serves all three, whatever their
    // class.
    EXPECT_EQ(call(page, "of_instance"), call(other, "of_instance"));
    EXPECT_EQ(call(page, "of_instance"), call(plain, "of_instance"));
    EXPECT_EQ(call(page, "of_sqlca"), call(other, "of_sqlca"));
    // The per-instance objects are shared too.
    EXPECT_EQ(call(page, "of_count"), "1");
    // of_count increments the Counter that the instance initializer stored under "counter". A
    // different component reading 2 shows there is one counter per instance, not one per
    // component.
    EXPECT_EQ(call(other, "of_count"), "2");
    // The expected name matches the second field of hdtest_a's HD_DEFINE_LIBRARY entry.
    EXPECT_EQ(call(page, "of_app"), "hdcalls");
}

TEST(Instances, AConnectionOpenedByOneComponentIsSeenByTheNext) {
    hdtest::TempDir dir;
    Component first = make("Pelto.t_page");
    Component second = make("Pelto.t_page");
    EXPECT_EQ(call(second, "of_connected"), "false");
    // The SQLite file lives in dir, which is removed when the test ends.
    std::string dbparm = "ConnectString='DRIVER=SQLite3;Database=" + dir.file("db.sqlite") + "'";
    // of_connect returns the connect result as a number, and the test requires 0 before checking
    // the second component.
    ASSERT_EQ(call(first, "of_connect", args({dbparm})), "0");
    EXPECT_EQ(call(second, "of_connected"), "true");
    // No other component of this library is alive on this thread here, so these two resets leave
    // the instance without users.
    first.reset();
    second.reset();
    // The instance went with its last component, and its connection with it.
    Component third = make("Pelto.t_page");
    EXPECT_EQ(call(third, "of_connected"), "false");
}

TEST(Instances, AfterTheLastReleaseTheNextComponentGetsAFreshInstance) {
    {
        Component page = make("Pelto.t_page");
        Component plain = make("Pelto.t_plain");
        EXPECT_EQ(call(page, "of_count"), "1");
        EXPECT_EQ(call(page, "of_count"), "2");
        page.reset();
        // Still shared while the plain component lives.
        Component again = make("Pelto.t_page");
        EXPECT_EQ(call(again, "of_count"), "3");
    }
    // Every component of the block is gone here, so the counter starts again at 1.
    Component fresh = make("Pelto.t_page");
    EXPECT_EQ(call(fresh, "of_count"), "1");
}

TEST(Instances, ThreadsNeverShare) {
    Component page = make("Pelto.t_page");
    std::string main_instance = call(page, "of_instance");
    std::string main_sqlca = call(page, "of_sqlca");
    std::string thread_instance, thread_sqlca, thread_count;
    // mine is made and released inside the thread and gets that thread's own instance, sqlca and
    // counter. That is why its count starts at 1 although page still lives on the main thread.
    on_thread([&] {
        Component mine = make("Pelto.t_page");
        thread_instance = call(mine, "of_instance");
        thread_sqlca = call(mine, "of_sqlca");
        thread_count = call(mine, "of_count");
    });
    EXPECT_NE(thread_instance, main_instance);
    EXPECT_NE(thread_sqlca, main_sqlca);
    EXPECT_EQ(thread_count, "1");
}

TEST(Instances, LibrariesNeverShare) {
    Component a = make("Pelto.t_page");
    // t_second comes from hdtest_b, so it gets that library's instance even on the same thread as
    // a.
    Component b = make("Pelto.t_second");
    EXPECT_NE(call(a, "of_instance"), call(b, "of_instance"));
    // hdtest_b's entry leaves the app-name field empty, and the test expects the library name in
    // its place.
    EXPECT_EQ(call(b, "of_app"), "hdtest_b");
}

TEST(Threads, ComponentsAreUsedOnTheirOwnThread) {
    Component page = make("Pelto.t_page");
    const auto* api = page.api();
    hd_object h = page.handle();
    int32_t call_rc = 0, release_rc = 0;
    on_thread([&] {
        // Raw API calls with page's handle from another thread: invoke, with no arguments and no
        // result slot, and release are both refused with HD_E_NO_INSTANCE.
        call_rc = api->invoke(h, 9, HD_INVOKE_METHOD, nullptr, 0, nullptr);
        release_rc = api->release(h);
    });
    EXPECT_EQ(call_rc, HD_E_NO_INSTANCE);
    EXPECT_EQ(release_rc, HD_E_NO_INSTANCE);
    // The refused release did not free the component, which still answers on its own thread.
    EXPECT_EQ(call(page, "of_echo", args({"mine"})), "mine");
}

TEST(Threads, ComponentsOfAnEndedThreadAreOrphans) {
    const platform::automation::LibraryApi* api = nullptr;
    hd_object h = 0;
    on_thread([&] {
        Component page = make("Pelto.t_page");
        api = page.api();
        h = page.handle();
        EXPECT_EQ(call(page, "of_count"), "1");
        EXPECT_EQ(api->add_ref(h), 2);  // a reference the thread never gives back
    });
    ASSERT_NE(h, 0u);
    Variant r;
    // The thread that made the component has ended, so invoke finds no instance and is refused.
    EXPECT_EQ(api->invoke(h, 9, HD_INVOKE_METHOD, nullptr, 0, r.raw()), HD_E_NO_INSTANCE);
    // Any thread may release what an ended thread left behind.
    EXPECT_EQ(api->release(h), 0);
    // add_ref raised the count to 2 and the thread's Component gave one reference back when it
    // ended. One release therefore brings the count to 0, and a second release finds no object.
    EXPECT_EQ(api->release(h), HD_E_NO_OBJECT);
}

TEST(Threads, AFullTableStillServesNewThreads) {
    Component control = make("Pelto.t_control");
    const int in_use = std::stoi(call(control, "entries_in_use"));
    // The workers take the remaining entries out of 256; for example, with 3 entries in use, 253
    // workers fill the table.
    const int free_entries = 256 - in_use;
    ASSERT_GT(free_entries, 0);
    // Each barrier counts every worker plus this thread. filled holds the main thread until each
    // worker has its component, and done keeps the workers, and their entries, alive until the
    // checks are finished.
    std::barrier filled(free_entries + 1), done(free_entries + 1);
    std::vector<std::thread> threads;
    std::vector<std::string> instances(free_entries);
    for (int i = 0; i < free_entries; ++i) {
        threads.emplace_back([&, i] {
            Component c = make("Pelto.t_plain");
            instances[i] = call(c, "of_instance");
            filled.arrive_and_wait();
            done.arrive_and_wait();
        });
    }
    filled.arrive_and_wait();
    EXPECT_EQ(call(control, "entries_in_use"), "256");
    // The 257th thread: each component gets an instance of its own.
    std::string x1, x2, count1, count2;
    int32_t created = -1;
    // The 257th thread finds no free entry. Its two components get separate instances, each
    // counting from 1, and neither instance matches any worker's.
    on_thread([&] {
        Component a = make("Pelto.t_page");
        Component b = make("Pelto.t_page");
        created = a && b ? 0 : 1;
        x1 = call(a, "of_instance");
        x2 = call(b, "of_instance");
        count1 = call(a, "of_count");
        count2 = call(b, "of_count");
        // Seven arguments reach t_page::onetripex in order, and it joins them with "|".
        EXPECT_EQ(call(a, "onetripex", args({"1", "2", "3", "4", "5", "6", "7"})), "1|2|3|4|5|6|7");
    });
    EXPECT_EQ(created, 0);
    EXPECT_NE(x1, x2);
    EXPECT_EQ(count1, "1");
    EXPECT_EQ(count2, "1");
    std::set<std::string> distinct(instances.begin(), instances.end());
    // Each worker held its own instance, so the set holds no duplicates.
    EXPECT_EQ(distinct.size(), instances.size());
    EXPECT_EQ(distinct.count(x1), 0u);
    // Releasing the workers lets them drop their components and end. Joining them before the final
    // count makes sure their entries have been returned.
    done.arrive_and_wait();
    for (auto& t : threads) t.join();
    // Ended threads gave their entries back.
    EXPECT_EQ(std::stoi(call(control, "entries_in_use")), in_use);
}

// SetUp cuts the lock timeout to 50 ms so a wait on a held library lock fails quickly. TearDown
// releases any held lock and restores 30000 ms, so a failed check does not leave later tests
// blocked.
class BoundedWaits : public ::testing::Test {
protected:
    void SetUp() override {
        control = make("Pelto.t_control");
        ASSERT_EQ(call(control, "set_lock_timeout", args({int32_t{50}})), "1");
    }
    void TearDown() override {
        call(control, "unlock_library");
        call(control, "set_lock_timeout", args({int32_t{30000}}));
    }
    Component control;
};

TEST_F(BoundedWaits, LookupTimesOut) {
    // A helper thread holds the library lock, so create's lookup waits 50 ms and fails with
    // HD_E_THREAD_LOOKUP. Once the lock is released, the same create succeeds.
    ASSERT_EQ(call(control, "lock_library"), "1");
    Component c;
    EXPECT_EQ(hdtest::client().create("Pelto.t_page", c), HD_E_THREAD_LOOKUP);
    call(control, "unlock_library");
    EXPECT_EQ(hdtest::client().create("Pelto.t_page", c), 0);
}

TEST_F(BoundedWaits, CountingOnTheSharedInstanceTimesOut) {
    // The control component holds this thread's instance.
    ASSERT_EQ(call(control, "lock_at_step", args({int32_t{1}})), "1");
    Component c;
    EXPECT_EQ(hdtest::client().create("Pelto.t_page", c), HD_E_THREAD_COUNT);
    call(control, "unlock_library");
    EXPECT_EQ(hdtest::client().create("Pelto.t_page", c), 0);
    EXPECT_EQ(call(c, "of_instance"), call(c, "of_instance"));
}

TEST_F(BoundedWaits, RecordingANewInstanceTimesOut) {
    // The creation runs on a fresh thread, which has no instance yet. With step 2 it fails with
    // HD_E_THREAD_RECORD, and after the unlock a second fresh thread succeeds.
    ASSERT_EQ(call(control, "lock_at_step", args({int32_t{2}})), "1");
    int32_t first = 0, second = 0;
    on_thread([&] {
        Component c;
        first = hdtest::client().create("Pelto.t_page", c);
    });
    EXPECT_EQ(first, HD_E_THREAD_RECORD);
    call(control, "unlock_library");
    on_thread([&] {
        Component c;
        second = hdtest::client().create("Pelto.t_page", c);
    });
    EXPECT_EQ(second, 0);
}

TEST_F(BoundedWaits, AFailingInstanceConstructionIsReported) {
    // The instance initializer throws once, so the first create on a new thread reports
    // HD_E_NEW_INSTANCE. The flag is cleared by then, so the second create on that same thread
    // succeeds.
    ASSERT_EQ(call(control, "fail_next_instance"), "1");
    int32_t first = 0, second = 0;
    on_thread([&] {
        Component c;
        first = hdtest::client().create("Pelto.t_page", c);
        second = hdtest::client().create("Pelto.t_page", c);
    });
    EXPECT_EQ(first, HD_E_NEW_INSTANCE);
    EXPECT_EQ(second, 0);
}

}  // namespace
