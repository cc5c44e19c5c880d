// The per-connection memory of rendered statements: it must give exactly what
// rendering afresh gives, and a statement run again with other values must
// behave as the first run did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/render_cache.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::render_sql;
using platform::db::RenderCache;
using platform::db::Rendered;
using platform::db::Want;

void expect_same(const Rendered& got, const Rendered& want, const std::string& sql) {
    EXPECT_EQ(got.sql, want.sql) << sql;
    EXPECT_EQ(got.names, want.names) << sql;
    EXPECT_EQ(got.offsets, want.offsets) << sql;
    EXPECT_EQ(got.error, want.error) << sql;
}

const char* const kStatements[] = {
    "SELECT a FROM t WHERE b = :b AND c IN (:list) ORDER BY a DESC, b",
    "UPDATE t SET t.c = ? WHERE d > x - :off/86400.0000000000000",
    "SELECT CAST(k AS NUMERIC(10)), {fn ucase(n)} FROM dbo.t {oj LEFT JOIN u ON u.k = t.k}",
    "SELECT ':not_a_marker', \"q?\" FROM t -- :comment ?\n WHERE x = ?",
    "SELECT CAST('2006/08/01' AS DATE)",
    "",
};

TEST(RenderCache, GivesWhatRenderingAfreshGives) {
    RenderCache cache;
    // Interleaved, repeated and across dialects: each answer matches its own
    // fresh rendering, never an earlier statement's or dialect's.
    for (int round = 0; round < 3; ++round)
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SQLite, Dialect::Unknown})
            for (const char* sql : kStatements) expect_same(cache.get(sql, d), render_sql(sql, d), sql);
}

TEST(RenderCache, TextsThatCannotBeRenderedStayErrors) {
    RenderCache cache;
    const std::string deep = "SELECT " + std::string(300, '(') + "1" + std::string(300, ')');
    for (int k = 0; k < 2; ++k) {
        const size_t kept = cache.size();
        const Rendered& r = cache.get(deep, Dialect::SQLite);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(cache.size(), kept);
        // a good statement after the bad one is unaffected
        expect_same(cache.get(kStatements[0], Dialect::SQLite), render_sql(kStatements[0], Dialect::SQLite),
                    kStatements[0]);
    }
}

TEST(RenderCache, StaysBoundedAndCorrectPastItsCapacity) {
    RenderCache cache(4);
    for (int k = 0; k < 20; ++k) {
        const std::string sql = "SELECT c" + std::to_string(k % 7) + " FROM t WHERE k = :k ORDER BY a DESC";
        expect_same(cache.get(sql, Dialect::PostgreSQL), render_sql(sql, Dialect::PostgreSQL), sql);
        EXPECT_LE(cache.size(), 4u);
    }
}

// ---- on both databases -----------------------------------------------------------

class RenderCacheOnDatabase : public hdtest::DbTest {};

TEST_P(RenderCacheOnDatabase, RepeatedStatementsTakeEachRunsOwnValues) {
    db().exec("CREATE TABLE items (id INTEGER PRIMARY KEY, amount NUMERIC(10,2), due TIMESTAMP)");
    const char* insert = "INSERT INTO items (id, amount, due) VALUES (:id, :amount, :due)";
    for (int i = 1; i <= 6; ++i) {
        // the same text with an integer, then a fraction, then a date: the
        // marker text differs per value kind on some databases
        const Value amount = i % 3 == 0 ? Value(i * 1.5) : Value(i);
        const Value due = i % 2 == 0 ? Value(Date{2024, 1, i}) : Value();
        const Param p[] = {Param("id", Value(i)), Param("amount", amount), Param("due", due)};
        ASSERT_EQ(trans().execute(insert, p), 0) << trans().sqlerrtext;
    }
    struct Case {
        std::vector<Value> ids;
        long count;
    };
    const Case cases[] = {
        {{Value(1)}, 1},
        {{Value(1), Value(2), Value(3)}, 3},
        {{}, 0},
        {{Value(2), Value(4), Value(6), Value(8)}, 3},
        {{Value(5)}, 1},
    };
    const Want want[] = {Want::Number};
    for (const Case& c : cases) {
        std::vector<Value> out;
        const Param p[] = {Param::of_list("ids", c.ids), Param("min", Value(0.5))};
        ASSERT_EQ(trans().select_into("SELECT COUNT(*) FROM items WHERE id IN (:ids) AND amount > :min", p, out, want),
                  0)
            << trans().sqlerrtext;
        EXPECT_EQ(out, std::vector<Value>{Value(static_cast<double>(c.count))}) << c.ids.size() << " ids";
    }
    // a missing value is reported on every run, not only the first
    for (int k = 0; k < 2; ++k) {
        std::vector<Value> out;
        EXPECT_EQ(trans().select_into("SELECT id FROM items WHERE id = :absent", {}, out), -1);
        EXPECT_NE(trans().sqlerrtext.find(":absent"), std::string::npos);
    }
}

HD_INSTANTIATE_DB_TEST(RenderCacheOnDatabase);

// One transaction object reconnected from one database to the other renders
// for the database it is on now: ORDER BY ... DESC needs its NULLS LAST on
// PostgreSQL only.
TEST(RenderCacheAcrossDatabases, ReconnectingToTheOtherDatabaseRendersForIt) {
    hdtest::TestDatabase sqlite("sqlite"), postgres("postgres");
    for (hdtest::TestDatabase* db : {&sqlite, &postgres}) {
        db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20))");
        db->exec("INSERT INTO items (id, name) VALUES (1, NULL)");
        db->exec("INSERT INTO items (id, name) VALUES (2, 'b')");
    }
    platform::db::Transaction t;
    const char* sql = "SELECT id FROM items ORDER BY name DESC";
    for (const hdtest::TestDatabase* db : {&sqlite, &postgres, &sqlite}) {
        t.dbparm = db->dbparm();
        ASSERT_EQ(t.connect(), 0) << t.sqlerrtext;
        std::vector<Value> out;
        ASSERT_EQ(t.select_into(sql, {}, out), 0) << t.sqlerrtext;
        EXPECT_EQ(out, std::vector<Value>{Value(2)});  // NULL sorts as the smallest on both
        ASSERT_EQ(t.disconnect(), 0);
    }
}

}  // namespace
