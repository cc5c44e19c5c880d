// The sets of calls under threads: a build in the background while other
// connections ask for the index and another one logs and changes calls;
// once the changes stop, the index holds what the database holds. Changes
// applied in the background while the statements answer, and the calls
// out of the lists' order merged back. Runs under ThreadSanitizer too
// (scripts/tsan-test.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "calls/sets/call_set_order.h"
#include "calls/sets/call_sets.h"
#include "component_test_util.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;

// Where the background work waits while a test holds it (shut), and the
// test's clock.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool shut = false;
    int waiting = 0;
    call_sets::Clock::time_point now{std::chrono::hours(1)};

    static Gate& the() {
        static Gate g;
        return g;
    }
    static void pass() {
        Gate& g = the();
        std::unique_lock lock(g.mutex);
        ++g.waiting;
        g.changed.notify_all();
        g.changed.wait(lock, [&] { return !g.shut; });
        --g.waiting;
    }
    static call_sets::Clock::time_point clock() {
        Gate& g = the();
        const std::lock_guard lock(g.mutex);
        return g.now;
    }
    void close() {
        const std::lock_guard lock(mutex);
        shut = true;
    }
    void open() {
        const std::lock_guard lock(mutex);
        shut = false;
        changed.notify_all();
    }
    // Until the background work waits here.
    void await_waiting() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting > 0; });
    }
    void advance(call_sets::Clock::duration by) {
        const std::lock_guard lock(mutex);
        now += by;
    }
};

class CallSetsThreads : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::schema_and_seed(trans()));
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'Bakery')");
        for (int no = 1; no <= 200; ++no) insert(trans(), no);
        call_sets::Settings s;
        // Searches on several threads wait for each other's read of the
        // log as long as it takes: a wait cut short would tie the test to
        // the machine's speed.
        s.apply_wait = std::chrono::hours(1);
        configure(s);
    }
    void TearDown() override {
        Gate::the().open();
        call_sets::configure({});
        DbTest::TearDown();
    }

    // In the background, on the test's clock and gate. (Tests with one
    // searcher alone may have it never wait: nothing else holds the log.)
    static void configure(call_sets::Settings s) {
        s.build = call_sets::Build::background;
        s.build_slice = 16;  // a build of many statements, long enough to meet the others
        s.now = &Gate::clock;
        s.background_step = &Gate::pass;
        call_sets::configure(s);
    }

    static void insert(Transaction& t, int no) { insert(t, no, {2026, 1 + no % 12, 1 + no % 28}); }
    static void insert(Transaction& t, int no, platform::Date day) {
        const Param p[] = {Param("n", Value(no)), Param("p", Value(no % 3 ? "printer jams" : "scanner")),
                           Param("d", Value(platform::DateTime{day, {9, 0, 0, 0}}))};
        ASSERT_GE(t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM) VALUES (:n, 1, :d, :p)",
                            p),
                  0)
            << t.sqlerrtext;
    }

    static void run(Transaction& t, const std::string& sql) {
        ASSERT_GE(t.execute_immediate(sql), 0) << sql << ": " << t.sqlerrtext;
    }

    // The calls with a word of the problem beginning with word (upper case).
    long in_database(const std::string& word) {
        std::vector<Value> row;
        const Param p[] = {Param("w", Value(word))};
        EXPECT_EQ(trans().select_into("SELECT COUNT(*) FROM LOGGED_CALLS WHERE UPPER(PROBLEM) LIKE :w || '%' OR "
                                      "UPPER(PROBLEM) LIKE '% ' || :w || '%'",
                                      p, row),
                  0)
            << trans().sqlerrtext;
        return row.empty() ? -1 : static_cast<long>(row[0].num());
    }

    // Every window of 25 of every call and of the calls with a problem
    // beginning "printer", and date ranges, from the index against a sort
    // of the calls as the database holds them (newest first, no date last).
    void expect_sorted(const call_sets::Index& index, const char* when) {
        SCOPED_TRACE(when);
        struct Call {
            std::optional<platform::DateTime> date;
            int64_t no = 0;
            bool printer = false;
        };
        std::vector<Call> calls;
        const platform::db::Want wants[] = {platform::db::Want::Number, platform::db::Want::DateTime,
                                            platform::db::Want::String};
        ASSERT_EQ(trans().query("SELECT CALL_NO, DATE_LOGGED, PROBLEM FROM LOGGED_CALLS", {}, wants,
                                [&](const std::vector<Value>& row) {
                                    Call c;
                                    c.no = static_cast<int64_t>(row[0].num());
                                    if (row[1].kind() == platform::Kind::DateTime) c.date = row[1].datetime();
                                    const std::string p = row[2].kind() == platform::Kind::String ? row[2].str() : "";
                                    c.printer = p.starts_with("printer") || p.find(" printer") != std::string::npos;
                                    calls.push_back(c);
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext;
        std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
            return std::tie(b.date, b.no) < std::tie(a.date, a.no);
        });
        const call_sets::Set printers = index.word_start(call_sets::Text::problem, "PRINTER");
        for (const bool only_printers : {false, true}) {
            std::vector<int64_t> expected;
            for (const Call& c : calls)
                if (!only_printers || c.printer) expected.push_back(c.no);
            const call_sets::Set& set = only_printers ? printers : index.calls();
            ASSERT_EQ(set.cardinality(), expected.size());
            for (size_t from = 0; from < expected.size(); from += 25) {
                const size_t to = std::min(from + 25, expected.size());
                ASSERT_EQ(call_sets::in_list_order(index, set, from, to),
                          std::vector<int64_t>(expected.begin() + static_cast<std::ptrdiff_t>(from),
                                               expected.begin() + static_cast<std::ptrdiff_t>(to)))
                    << (only_printers ? "printers" : "every call") << ", window from " << from;
            }
        }
        const auto micros = [](const platform::DateTime& d) {
            return ((static_cast<int64_t>(platform::days_from_civil(d.date)) * 24 + d.time.hour) * 3600 +
                    d.time.minute * 60 + d.time.second) * 1000000 + d.time.microsecond;
        };
        const std::pair<platform::DateTime, platform::DateTime> ranges[] = {
            {{{2025, 3, 1}, {8, 0, 0, 0}}, {{2025, 3, 2}, {0, 0, 0, 0}}},
            {{{2025, 3, 2}, {12, 0, 0, 0}}, {{2026, 6, 1}, {0, 0, 0, 0}}},
            {{{2024, 1, 1}, {0, 0, 0, 0}}, {{2025, 1, 1}, {0, 0, 0, 0}}},
            {{{2000, 1, 1}, {0, 0, 0, 0}}, {{2030, 1, 1}, {0, 0, 0, 0}}},
        };
        for (const auto& [from, to] : ranges) {
            std::vector<int64_t> expected, found;
            for (const Call& c : calls)
                if (c.date && !(*c.date < from) && !(to < *c.date)) expected.push_back(c.no);
            for (uint32_t id : call_sets::within_dates(index, index.calls(), micros(from), micros(to)))
                found.push_back(index.number(id));
            std::sort(expected.begin(), expected.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << "dates from " << micros(from);
        }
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

// More changes than a search applies itself are applied in the
// background; meanwhile every search is answered by the statements at once
// (it never waits for the apply), a window of an earlier search is still
// read, and once the apply is done the sets hold every change.
TEST_P(CallSetsThreads, ASearchDuringALongApplyIsAnsweredByTheStatements) {
    call_sets::Settings s;
    s.apply_at_once = 4;
    s.apply_wait = {};  // the searches below meet the apply held at the gate
    configure(s);

    std::optional<call_sets::View> first = built(trans());
    ASSERT_TRUE(first) << "the sets were never built";
    const call_sets::View::Again again = first->again();
    const call_sets::Set found = first->index().calls();
    first.reset();
    Gate& gate = Gate::the();
    gate.close();
    std::unique_ptr<Transaction> writer = db().connect_another(), other = db().connect_another();
    run(*writer, "UPDATE LOGGED_CALLS SET PROBLEM = 'printer modem' WHERE CALL_NO BETWEEN 11 AND 20");
    ASSERT_FALSE(call_sets::current(trans())) << "ten changes applied by the search itself";
    gate.await_waiting();
    EXPECT_FALSE(call_sets::current(trans()));
    EXPECT_FALSE(call_sets::current(*other));
    run(*writer, "UPDATE LOGGED_CALLS SET PROBLEM = 'modem' WHERE CALL_NO = 30");
    EXPECT_FALSE(call_sets::current(*other));
    {
        const call_sets::View earlier = again.open();
        EXPECT_EQ(call_sets::in_list_order(earlier.index(), found, 0, 5).size(), 5u);
    }
    gate.open();
    call_sets::await_build(trans());
    const std::optional<call_sets::View> v = call_sets::current(trans());
    ASSERT_TRUE(v);
    EXPECT_EQ(static_cast<long>(v->index().word_start(call_sets::Text::problem, "MODEM").cardinality()),
              in_database("MODEM"));
    EXPECT_EQ(call_sets::held(*other).changes_read, 11u) << "each change read once";
}

// Calls logged with earlier dates, calls whose date changed and numbers
// deleted and logged again, thousands of them while the index is held: the
// windows of every depth and the date ranges are those of a sort of the
// calls, first by one pass over the set; once the test's clock lets the
// merge run, by rank from the ids in order again. Searches go on from the
// index during the merge, and the calls changed, deleted and logged
// meanwhile are in the merged index as in the one it replaced.
TEST_P(CallSetsThreads, StraysAreMergedBackWithoutChangingAnAnswer) {
    call_sets::Settings s;
    s.merge_pause = std::chrono::minutes(10);
    s.apply_wait = {};  // a search meets the merge held at the gate
    configure(s);
    ASSERT_TRUE(built(trans())) << "the sets were never built";
    std::unique_ptr<Transaction> writer = db().connect_another();
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    // Logged later with earlier dates (some tie, some have none), moved to
    // other dates, logged again under their numbers.
    const std::string date = pg ? "TIMESTAMP '2025-03-01 08:00:00' + (i / 3) * INTERVAL '1 minute'"
                                : "DATETIME('2025-03-01 08:00:00', '+' || (i / 3) || ' minutes')";
    const std::string rows = pg ? " FROM generate_series(1, 4300) AS g(i)"
                                : " FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                  "4300) SELECT i FROM n)";
    run(*writer, "DELETE FROM LOGGED_CALLS WHERE CALL_NO % 10 = 1 AND CALL_NO <= 200");
    EXPECT_TRUE(call_sets::current(trans())) << "a few changes, applied by the search";
    for (int no = 1; no <= 200; no += 10) insert(*writer, no, {2024, 7, 1 + no % 28});
    run(*writer, pg ? "UPDATE LOGGED_CALLS SET DATE_LOGGED = DATE_LOGGED - (CALL_NO * INTERVAL '1 day') WHERE "
                      "CALL_NO % 4 = 0 AND CALL_NO <= 200"
                    : "UPDATE LOGGED_CALLS SET DATE_LOGGED = DATETIME(DATE_LOGGED, '-' || CALL_NO || ' days') WHERE "
                      "CALL_NO % 4 = 0 AND CALL_NO <= 200");
    run(*writer, "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM) SELECT 10000 + i, 1, CASE WHEN "
                 "i % 50 = 0 THEN NULL ELSE " + date + " END, CASE WHEN i % 3 = 0 THEN 'printer late' "
                 "END" + rows);
    EXPECT_FALSE(call_sets::current(trans())) << "thousands of changes: applied in the background";
    call_sets::await_build(trans());
    {
        const std::optional<call_sets::View> v = call_sets::current(trans());
        ASSERT_TRUE(v);
        EXPECT_GT(v->index().strays().cardinality(), 4096u);
        EXPECT_FALSE(call_sets::by_rank(v->index(), v->index().calls())) << "a pass over the set for a window";
        expect_sorted(v->index(), "strays");
    }
    EXPECT_EQ(call_sets::held(trans()).merges, 0u) << "not before the test's clock says";

    Gate& gate = Gate::the();
    gate.close();
    gate.advance(std::chrono::minutes(10));
    EXPECT_TRUE(call_sets::current(trans())) << "the index answers while the merge begins";
    gate.await_waiting();
    {
        const std::optional<call_sets::View> v = call_sets::current(trans());
        ASSERT_TRUE(v) << "nothing changed: the index as it was answers";
        EXPECT_FALSE(call_sets::by_rank(v->index(), v->index().calls()));
    }
    // Calls of the first part, copied already: put again at the end. (Another
    // connection: PostgreSQL's plans of the writer's triggers, made for
    // thousands of rows, would cost a second a statement.)
    writer = db().connect_another();
    run(*writer, pg ? "UPDATE LOGGED_CALLS SET PROBLEM = 'modem', DATE_LOGGED = DATE_LOGGED - INTERVAL '3 days' WHERE "
                      "CALL_NO = 5"
                    : "UPDATE LOGGED_CALLS SET PROBLEM = 'modem', DATE_LOGGED = DATETIME(DATE_LOGGED, '-3 days') "
                      "WHERE CALL_NO = 5");
    run(*writer, "DELETE FROM LOGGED_CALLS WHERE CALL_NO = 6");
    run(*writer, "UPDATE LOGGED_CALLS SET PROBLEM = 'modem too' WHERE CALL_NO BETWEEN 120 AND 199");
    insert(*writer, 20000, {2025, 5, 5});
    {
        const std::optional<call_sets::View> v = call_sets::current(trans());
        ASSERT_TRUE(v) << "changes during the merge are applied to the index in use";
        EXPECT_EQ(static_cast<long>(v->index().word_start(call_sets::Text::problem, "MODEM").cardinality()),
                  in_database("MODEM"));
    }
    gate.open();
    call_sets::await_build(trans());
    const std::optional<call_sets::View> v = call_sets::current(trans());
    ASSERT_TRUE(v);
    EXPECT_EQ(call_sets::held(*writer).merges, 1u);
    EXPECT_LE(v->index().strays().cardinality(), 2u) << "the calls moved and logged while the merge ran";
    EXPECT_TRUE(call_sets::by_rank(v->index(), v->index().calls()));
    expect_sorted(v->index(), "merged");
    EXPECT_EQ(static_cast<long>(v->index().word_start(call_sets::Text::problem, "MODEM").cardinality()),
              in_database("MODEM"));
}

}  // namespace

HD_INSTANTIATE_DB_TEST(CallSetsThreads);
