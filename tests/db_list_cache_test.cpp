// The list cache of the database layer: which statements it may answer (the
// tables a SELECT reads), the version text, and on both databases the reads
// it answers and the ones it must leave to the database.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/list_cache.h"
#include "platform/call_scope.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::TableVersions;
using platform::db::Want;
using Tables = std::optional<std::vector<std::string>>;

// tables_read gives the tables a SELECT reads, upper-cased, with schema prefixes, quotes and
// aliases dropped. Tables inside subqueries, joins, ODBC escapes and UNION branches all count,
// while comments and string literals do not. The expected lists are alphabetical, so CUSTOMERS
// comes before CUSTOMER_CONTRACTS even though the subquery's table is written first. Any statement
// the cache may not answer gives nullopt rather than an empty list, and an unbalanced parenthesis
// does too.
TEST(ListCacheScan, NamesEveryTableASelectReads) {
    struct Case {
        const char* sql;
        // nullopt means the statement is left to the database; a list means it may be answered
        // from kept reads of exactly those tables.
        Tables tables;
    } cases[] = {
        {"SELECT call_types.description FROM call_types", std::vector<std::string>{"CALL_TYPES"}},
        {"SELECT a.x FROM a, b WHERE a.x = b.x", std::vector<std::string>{"A", "B"}},
        {"SELECT x FROM a LEFT OUTER JOIN b ON a.k = b.k JOIN c ON c.k IN (1, 2)",
         std::vector<std::string>{"A", "B", "C"}},
        {"SELECT x FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}", std::vector<std::string>{"A", "B"}},
        {"SELECT x FROM (a JOIN b ON a.k = b.k)", std::vector<std::string>{"A", "B"}},
        {"SELECT c.no, (SELECT COUNT(1) FROM customer_contracts cc WHERE cc.no = c.no) FROM customers c",
         std::vector<std::string>{"CUSTOMERS", "CUSTOMER_CONTRACTS"}},
        {"SELECT x FROM a WHERE a.k IN (SELECT DISTINCT b.k FROM b) AND EXISTS (SELECT 1 FROM c)",
         std::vector<std::string>{"A", "B", "C"}},
        {"SELECT -1 AS k FROM a UNION SELECT CAST(b.k AS NUMERIC(4)) FROM b ORDER BY k",
         std::vector<std::string>{"A", "B"}},
        {"SELECT s.x FROM (SELECT x FROM a) s", std::vector<std::string>{"A"}},
        {"SELECT x FROM dbo.a AS y, \"B\"", std::vector<std::string>{"A", "B"}},
        {"select x from A where x = :arg -- FROM hidden\n", std::vector<std::string>{"A"}},
        {"SELECT 'FROM x' FROM a", std::vector<std::string>{"A"}},
        // Left to the database: writes, locks, the clock, chance, no table.
        {"UPDATE a SET x = 1", std::nullopt},
        {"INSERT INTO a (x) SELECT x FROM b", std::nullopt},
        {"SELECT x FROM a FOR UPDATE", std::nullopt},
        {"SELECT x INTO y FROM a", std::nullopt},
        {"SELECT CURRENT_TIMESTAMP FROM a", std::nullopt},
        {"SELECT datetime('now') FROM a", std::nullopt},
        {"SELECT x FROM a WHERE d < now()", std::nullopt},
        {"SELECT random() FROM a", std::nullopt},
        {"SELECT nextval('s') FROM a", std::nullopt},
        {"SELECT 1", std::nullopt},
        {"SELECT x FROM generate_series(1, 3) g", std::nullopt},
        {"WITH w AS (SELECT x FROM a) SELECT x FROM w", std::nullopt},
        {"SELECT x FROM a WHERE (x = 1", std::nullopt},
        {"EXECUTE SP_CHECKIN(1)", std::nullopt},
    };
    // Comparing the optionals compares presence, count and order of names, so a duplicate or a
    // reordering fails the case.
    for (const Case& c : cases) EXPECT_EQ(platform::db::tables_read(c.sql), c.tables) << c.sql;
}

// Table lookup in parsed versions ignores case, as Call_Types, call_types and USERS show, and an
// absent table gives nullptr rather than a zero version.
TEST(ListCacheScan, ReadsTheVersionText) {
    const std::optional<TableVersions> v = platform::db::parse_table_versions("users=7,CALL_TYPES=12");
    ASSERT_TRUE(v);
    ASSERT_NE(v->find("Call_Types"), nullptr);
    EXPECT_EQ(*v->find("call_types"), 12);
    EXPECT_EQ(*v->find("USERS"), 7);
    EXPECT_EQ(v->find("PRODUCTS"), nullptr);
    // Empty text is a valid answer with no tables, not a failure. Every read then finds no version
    // and goes to the database.
    ASSERT_TRUE(platform::db::parse_table_versions(""));
    EXPECT_TRUE(platform::db::parse_table_versions("")->tables.empty());
    // One malformed entry rejects the whole text: a missing or non-numeric number, a missing name,
    // a trailing comma, or a semicolon used as the separator.
    for (const char* bad : {"USERS", "USERS=x", "=1", "USERS=1,", "USERS=1;CALL_TYPES=2"})
        EXPECT_FALSE(platform::db::parse_table_versions(bad)) << bad;
}

// Each test starts with KINDS holding rows 1 'one' and 2 'two', an empty OTHERS, and an empty
// cache. Each is run once per database.
class ListCacheReads : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db().exec("CREATE TABLE KINDS (K INTEGER PRIMARY KEY, NAME VARCHAR(20))");
        db().exec("CREATE TABLE OTHERS (K INTEGER PRIMARY KEY)");
        db().exec("INSERT INTO KINDS (K, NAME) VALUES (1, 'one')");
        db().exec("INSERT INTO KINDS (K, NAME) VALUES (2, 'two')");
        // Clearing here keeps a previous test's kept answers from serving this one.
        platform::db::clear_list_cache();
    }
    // Versions as a request's session statement hands them over.
    void versions(long long kinds) {
        // Builds versions with only KINDS at the given number. Dereferencing the parse result
        // relies on "KINDS=n" always parsing, as ReadsTheVersionText shows for that form.
        auto v = std::make_shared<TableVersions>(*platform::db::parse_table_versions("KINDS=" + std::to_string(kinds)));
        // The epoch and the thread's write count are stamped at hand-over. A later clear of the
        // cache, or a write by this thread, makes these versions keep nothing.
        v->epoch = platform::db::list_cache_epoch();
        v->writes = platform::db::thread_writes();
        trans().set_table_versions(v);
    }
    // Returns NAME of every kind with K at least k, in K order, through the row callback. The
    // query is expected to return 0.
    std::vector<std::string> names(long k) {
        std::vector<std::string> out;
        const Param p[] = {Param("k", Value(k))};
        const Want w[] = {Want::String};
        EXPECT_EQ(trans().query("SELECT KINDS.NAME FROM KINDS WHERE KINDS.K >= :k ORDER BY KINDS.K", p, w,
                                [&](const std::vector<Value>& row) {
                                    out.push_back(row[0].str());
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext;
        return out;
    }
    // Statements sent to the database while f runs.
    template <class F>
    unsigned long long sent(F f) {
        // Counts only what trans() sends, so statements of other connections made inside f are not
        // included.
        const unsigned long long before = trans().statements_sent();
        f();
        return trans().statements_sent() - before;
    }
    // Changes a row through another connection, as another program would,
    // without the version moving (no trigger here).
    void change_behind(const std::string& sql) {
        // The write goes through its own connection, so the cache learns nothing of it. Only a new
        // version number makes the change visible.
        auto other = db().connect_another();
        ASSERT_EQ(other->execute(sql), 0) << other->sqlerrtext;
    }
};

TEST_P(ListCacheReads, AnswersARepeatedReadWhileTheVersionStands) {
    // With k=1 and version 5, the first read goes to the database (1 sent). After the hidden
    // rename, the same version still returns 'one' without sending. k=2 is a new key and sends
    // once. Version 6 sends once and sees 'uno'.
    versions(5);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u);
    change_behind("UPDATE KINDS SET NAME = 'uno' WHERE K = 1");
    versions(5);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 0u)
        << "kept: the version says nothing changed";
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(2), (std::vector<std::string>{"two"})); }), 1u)
        << "other arguments are another answer";
    versions(6);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"uno", "two"})); }), 1u)
        << "a new version reads again";
    // select_into with the same SQL and arguments as names(1) still goes to the database once,
    // because a first-row answer is kept apart from the full query's answer.
    std::vector<Value> first;
    const Param p[] = {Param("k", Value(1))};
    EXPECT_EQ(trans().select_into("SELECT KINDS.NAME FROM KINDS WHERE KINDS.K >= :k ORDER BY KINDS.K", p, first), 0);
    EXPECT_EQ(sent([&] {
                  std::vector<Value> again;
                  EXPECT_EQ(trans().select_into("SELECT KINDS.NAME FROM KINDS WHERE KINDS.K >= :k ORDER BY KINDS.K",
                                                p, again),
                            0);
                  EXPECT_EQ(again, first);
              }),
              0u)
        << "a first row is kept apart from the whole answer";
}

// The reads of one host call share a read transaction on SQLite; the kept
// answers serve them as they serve reads outside any transaction, while a
// transaction the caller began is still left to the database.
TEST_P(ListCacheReads, AnswersTheReadsOfOneCall) {
    versions(5);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u);
    {
        // Inside this scope the reads share one read transaction on SQLite. At least one statement
        // is expected because opening it may add to the read itself.
        const platform::OuterCall call;
        versions(5);
        // A read the cache does not hold opens the call's shared read first.
        EXPECT_GE(sent([&] { EXPECT_EQ(names(2), (std::vector<std::string>{"two"})); }), 1u);
        EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 0u)
            << "kept, inside the call's reads";
    }
    versions(5);
    // A transaction begun by the caller bypasses the answer already kept at version 5.
    ASSERT_EQ(trans().begin(), 0);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u)
        << "a transaction of the caller reads the database";
    ASSERT_EQ(trans().rollback(), 0);
}

TEST_P(ListCacheReads, LeavesToTheDatabaseWhatItCannotVouchFor) {
    // Primes the cache with names(1) at version 5, so each case below shows a read that would
    // otherwise have been answered.
    versions(5);
    (void)names(1);
    struct Case {
        const char* what;
        std::function<void()> setup;
    } cases[] = {
        {"no versions for this request", [&] { trans().set_table_versions(nullptr); }},
        {"inside a transaction", [&] {
             ASSERT_EQ(trans().begin(), 0);
             versions(5);
         }},
        {"after a write of this request's thread", [&] {
             versions(5);
             // OTHERS is empty, so the update changes no row and execute returns 100. It is still
             // a write of this thread after the versions were stamped, which turns the cache off
             // for them.
             ASSERT_EQ(trans().execute("UPDATE OTHERS SET K = K"), 100);
         }},
        {"a table without a version", [&] { trans().set_table_versions(std::make_shared<TableVersions>()); }},
    };
    for (const Case& c : cases) {
        versions(5);
        c.setup();
        EXPECT_EQ(sent([&] { (void)names(1); }), 1u) << c.what;
        // Only the transaction case leaves one open; rolling it back lets the next case start
        // outside any transaction.
        if (trans().in_transaction()) {
            ASSERT_EQ(trans().rollback(), 0);
        }
    }
    versions(5);
    // The versions were taken before the clear, so they carry the old epoch. That is why the
    // second read after the clear is sent again instead of being answered from the first one's
    // refill.
    const unsigned long long epoch_before = platform::db::list_cache_epoch();
    platform::db::clear_list_cache();
    EXPECT_NE(platform::db::list_cache_epoch(), epoch_before);
    EXPECT_EQ(sent([&] { (void)names(1); }), 1u) << "cleared";
    EXPECT_EQ(sent([&] { (void)names(1); }), 1u) << "versions from before the clear keep nothing";
}

// Another request's write, on its own thread, leaves this request's kept
// answers in use: the versions it read still say what it may be shown.
TEST_P(ListCacheReads, AnotherThreadsWriteKeepsTheCacheOn) {
    // The write count is per thread. The other thread's update leaves this thread's count where
    // versions(5) stamped it, and join makes sure the write is done before measuring.
    versions(5);
    (void)names(1);
    versions(5);
    std::thread([&] {
        auto other = db().connect_another();
        EXPECT_EQ(other->execute("UPDATE OTHERS SET K = K"), 100) << other->sqlerrtext;
    }).join();
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 0u);
    // The same update on this thread raises its own count, so the next read goes to the database.
    ASSERT_EQ(trans().execute("UPDATE OTHERS SET K = K"), 100);
    EXPECT_EQ(sent([&] { (void)names(1); }), 1u) << "its own write";
}

TEST_P(ListCacheReads, AReadStoppedEarlyIsNotKept) {
    versions(5);
    const Want w[] = {Want::String};
    // The callback returns false after the first row, so only part of the answer was read. Keeping
    // it would serve an incomplete list.
    EXPECT_EQ(trans().query("SELECT KINDS.NAME FROM KINDS WHERE KINDS.K >= :k ORDER BY KINDS.K",
                            std::vector<Param>{Param("k", Value(1))}, w,
                            [](const std::vector<Value>&) { return false; }),
              0);
    EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u);
}

// The store is bounded by the bytes it keeps, not only by its count: an
// answer that would take it past the bound starts it over, one over the
// bound alone is read each time, and a kept answer replaced by a newer
// version is not counted twice.
TEST_P(ListCacheReads, KeepsNoMoreBytesThanItsBound) {
    // set_list_cache_byte_bound returns the bound it replaces, which the destructor puts back so
    // later tests see the usual bound.
    struct BoundScope {
        size_t before;
        explicit BoundScope(size_t bytes) : before(platform::db::set_list_cache_byte_bound(bytes)) {}
        ~BoundScope() { (void)platform::db::set_list_cache_byte_bound(before); }
    };
    versions(5);
    EXPECT_EQ(platform::db::list_cache_bytes(), 0u);
    (void)names(1);
    // both is what the names(1) answer, two rows, costs in the store. two below is what the
    // names(2) answer adds.
    const size_t both = platform::db::list_cache_bytes();
    EXPECT_GT(both, 0u);
    versions(6);
    (void)names(1);
    EXPECT_EQ(platform::db::list_cache_bytes(), both) << "the newer answer replaces the older one";
    (void)names(2);
    const size_t two = platform::db::list_cache_bytes() - both;
    ASSERT_GT(two, 0u);
    ASSERT_LT(two, both) << "one name takes less than two";
    {
        // The bound holds either answer alone but not both. For example, with both=100 and two=60
        // the bound is 159: names(1) keeps 100, then names(2) would reach 160, so the store is
        // emptied and holds only the 60.
        const BoundScope bound(both + two - 1);
        platform::db::clear_list_cache();
        EXPECT_EQ(platform::db::list_cache_bytes(), 0u);
        versions(6);
        (void)names(1);
        EXPECT_EQ(sent([&] { EXPECT_EQ(names(2), (std::vector<std::string>{"two"})); }), 1u);
        EXPECT_EQ(platform::db::list_cache_entries(), 1u) << "past the bound: started over";
        EXPECT_EQ(platform::db::list_cache_bytes(), two);
        EXPECT_EQ(sent([&] { EXPECT_EQ(names(2), (std::vector<std::string>{"two"})); }), 0u);
        EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u)
            << "dropped when the store started over";
        EXPECT_LE(platform::db::list_cache_bytes(), both + two - 1);
    }
    {
        // The names(1) answer alone exceeds this bound, so it is read from the database on each
        // try and the store stays empty.
        const BoundScope bound(both - 1);
        platform::db::clear_list_cache();
        versions(6);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(sent([&] { EXPECT_EQ(names(1), (std::vector<std::string>{"one", "two"})); }), 1u)
                << "over the bound alone: never kept";
        EXPECT_EQ(platform::db::list_cache_bytes(), 0u);
        EXPECT_EQ(platform::db::list_cache_entries(), 0u);
    }
    platform::db::clear_list_cache();
    EXPECT_EQ(platform::db::list_cache_bytes(), 0u);
}

// A column whose changes move no version (a bookkeeping column) is read from
// the database every time, by any statement that may read it; the table's
// other columns stay kept.
TEST_P(ListCacheReads, AColumnWithoutVersionIsNeverKept) {
    // Pairs of table and column whose changes move no version. It is static because v->unversioned
    // keeps only a pointer to it.
    static const std::vector<std::pair<std::string, std::string>> unversioned = {{"KINDS", "NAME"}};
    // SEEN gives KINDS a second versioned column, so a read that avoids NAME can still be kept.
    db().exec("ALTER TABLE KINDS ADD SEEN INTEGER");
    auto versions_without = [&] {
        auto v = std::make_shared<TableVersions>(*platform::db::parse_table_versions("KINDS=5"));
        v->epoch = platform::db::list_cache_epoch();
        v->writes = platform::db::thread_writes();
        v->unversioned = &unversioned;
        trans().set_table_versions(v);
    };
    struct Case {
        const char* sql;
        bool kept;
    } cases[] = {
        {"SELECT KINDS.NAME FROM KINDS WHERE KINDS.K >= 1", false},
        {"SELECT k.name FROM KINDS k WHERE k.K >= 1", false},
        {"SELECT * FROM KINDS WHERE K >= 1", false},
        {"SELECT KINDS.* FROM KINDS WHERE K >= 1", false},
        {"SELECT KINDS.K FROM KINDS WHERE KINDS.NAME = 'one'", false},
        {"SELECT KINDS.K, KINDS.SEEN FROM KINDS WHERE KINDS.K >= 1", true},
        {"SELECT COUNT(*) FROM KINDS", true},
    };
    // A read touches NAME through the select list, an alias, *, KINDS.* or the WHERE clause, and
    // such reads are never kept. Reads of K, SEEN or COUNT(*) are kept.
    for (const Case& c : cases) {
        versions_without();
        const auto read = [&] {
            EXPECT_EQ(trans().query(c.sql, {}, {}, [](const std::vector<Value>&) { return true; }), 0)
                << c.sql << ": " << trans().sqlerrtext;
        };
        // The first read primes the cache, and fresh versions are handed over before the measured
        // second read.
        read();
        versions_without();
        EXPECT_EQ(sent(read), c.kept ? 0u : 1u) << c.sql;
    }
    // reads_column matches whole words regardless of case and quotes, so NAMES is not NAME but
    // "name" is.
    EXPECT_FALSE(platform::db::reads_column("SELECT KINDS.NAMES FROM KINDS", "NAME")) << "a word, not a part";
    EXPECT_TRUE(platform::db::reads_column("SELECT \"name\" FROM KINDS", "NAME")) << "quoted";
}

// Runs every ListCacheReads test on each database the test setup offers.
HD_INSTANTIATE_DB_TEST(ListCacheReads);

}  // namespace
