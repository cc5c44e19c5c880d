// The sets of calls under threads: a build in the background while other
// connections ask for the index and another one logs and changes calls;
// once the changes stop, the index holds what the database holds. Runs
// under ThreadSanitizer too (scripts/tsan-test.sh).
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "calls/sets/call_set_order.h"
#include "calls/sets/call_sets.h"
#include "component_test_util.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;

class CallSetsThreads : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::schema_and_seed(trans()));
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'Bakery')");
        for (int no = 1; no <= 200; ++no) insert(trans(), no);
        call_sets::Settings s;
        s.build = call_sets::Build::background;
        s.build_slice = 16;  // a build of many statements, long enough to meet the others
        call_sets::configure(s);
    }
    void TearDown() override {
        call_sets::configure({});
        DbTest::TearDown();
    }

    static void insert(Transaction& t, int no) {
        const Param p[] = {Param("n", Value(no)), Param("p", Value(no % 3 ? "printer jams" : "scanner")),
                           Param("d", Value(platform::DateTime{{2026, 1 + no % 12, 1 + no % 28}, {9, 0, 0, 0}}))};
        ASSERT_GE(t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM) VALUES (:n, 1, :d, :p)",
                            p),
                  0)
            << t.sqlerrtext;
    }

    long printers_in_database() {
        std::vector<Value> row;
        const long rc = trans().select_into(
            "SELECT COUNT(*) FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL AND (UPPER(PROBLEM) LIKE 'PRINTER%' OR "
            "UPPER(PROBLEM) LIKE '% PRINTER%')",
            {}, row);
        return rc == 0 && !row.empty() ? static_cast<long>(row[0].num()) : -1;
    }

    static long printers(const call_sets::Index& ix) {
        const call_sets::Set found = ix.word_start(call_sets::Text::problem, "PRINTER") & ix.listed();
        (void)call_sets::in_list_order(ix, found, 0, 20);
        return static_cast<long>(found.cardinality());
    }

    // The index of t once it is there: waits for the background build.
    static std::optional<call_sets::View> built(Transaction& t) {
        if (std::optional<call_sets::View> v = call_sets::current(t)) return v;
        call_sets::await_build(t);
        return call_sets::current(t);
    }
};

TEST_P(CallSetsThreads, SearchesDuringABuildAndChangesAgreeOnceQuiet) {
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::unique_ptr<Transaction>> readers;
    for (int i = 0; i < 3; ++i) readers.push_back(db().connect_another());
    std::vector<std::thread> threads;
    for (auto& r : readers)
        threads.emplace_back([&stop, &answered, t = r.get()] {
            while (!stop.load()) {
                if (std::optional<call_sets::View> v = call_sets::current(*t)) {
                    (void)printers(v->index());
                    answered.fetch_add(1);
                    answered.notify_all();
                }
            }
        });
    std::unique_ptr<Transaction> writer = db().connect_another();
    for (int no = 201; no <= 260; ++no) {
        insert(*writer, no);
        if (no % 4 == 0) {
            const Param p[] = {Param("n", Value(no - 150))};
            EXPECT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'printer again' WHERE CALL_NO = :n", p), 0)
                << writer->sqlerrtext;
        }
        if (no % 10 == 0) {
            const Param p[] = {Param("n", Value(no - 100))};
            EXPECT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO = :n", p), 0) << writer->sqlerrtext;
        }
    }
    // The readers go on until they have used the index after the changes
    // (a view held here would keep them from applying the log).
    long seen = -1;
    if (const std::optional<call_sets::View> mine = built(trans())) seen = printers(mine->index());
    const int before = answered.load();
    for (int now = before; seen >= 0 && now < before + 10; now = answered.load()) answered.wait(now);
    stop = true;
    for (std::thread& t : threads) t.join();
    ASSERT_GE(seen, 0) << "the sets were never built";
    EXPECT_EQ(seen, printers_in_database());
}

}  // namespace

HD_INSTANTIATE_DB_TEST(CallSetsThreads);
