// Writers of the calls never wait on each other for the kept counts: a
// transaction that changed a call's text (and logged a call of the same
// customer) left open holds up no other connection's saves, and the counts
// stay what the calls say, before and after they are folded.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/schema/schema.h"
#include "config/schema/schema_call_lists.h"
#include "config/schema/schema_kept_counts.h"
#include "platform/db/savepoint.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Transaction;
using platform::db::Want;

// Every kept count: "table key..." to its counts, rows of zeros left out.
using Kept = std::map<std::string, std::vector<long>>;

struct Shape {
    config::kept_table table;
    const char* counts;
    const char* keys;
    const char* sums;
    size_t n_keys, n_sums;
};

const Shape kShapes[] = {
    {config::kept_table::customer_calls, "CUSTOMER_CALL_COUNTS", "CUST_NO", "ALL_CALLS, OPEN_CALLS", 1, 2},
    {config::kept_table::criterion_calls, "CALL_CRITERION_COUNTS", "CRITERION, CRITERION_NO, CUST_NO",
     "ALL_CALLS, OPEN_CALLS", 3, 2},
    {config::kept_table::kb_terms, "KB_TERM_COUNTS", "TERM",
     "PROBLEM_CALLS, SOLUTION_CALLS, TEXT_CALLS, PROBLEM_PUBLISHED, SOLUTION_PUBLISHED, TEXT_PUBLISHED", 1, 6},
};

std::string summed(const std::string& sums) {
    std::string out;
    size_t at = 0;
    while (at < sums.size()) {
        const size_t end = std::min(sums.find(", ", at), sums.size());
        out += (out.empty() ? "SUM(" : ", SUM(") + sums.substr(at, end - at) + ")";
        at = end + 2;
    }
    return out;
}

// The three tables' counts, read by sql_of(shape) (keys, then counts).
template <typename SqlOf>
Kept read(Transaction& t, SqlOf sql_of) {
    Kept out;
    for (const Shape& s : kShapes) {
        EXPECT_GE(t.query(sql_of(s), {}, {},
                          [&](const std::vector<Value>& row) {
                              std::string key = s.counts;
                              for (size_t i = 0; i < s.n_keys; ++i) key += " " + row[i].to_text();
                              std::vector<long> counts;
                              bool any = false;
                              for (size_t i = s.n_keys; i < row.size(); ++i) {
                                  counts.push_back(row[i].is_null() ? 0 : static_cast<long>(row[i].num()));
                                  any = any || counts.back() != 0;
                              }
                              if (any) out[key] = counts;
                              return true;
                          }),
                  0)
            << t.sqlerrtext;
    }
    return out;
}

// What the readers read on t: the folded rows and the pending deltas summed.
Kept kept(Transaction& t) {
    return read(t, [](const Shape& s) {
        return std::string("SELECT ") + s.keys + ", " + summed(s.sums) + " FROM " + config::kept_rows_sql(s.table) +
               " k GROUP BY " + s.keys;
    });
}

// The counts taken from the calls t sees, then taken back (a transaction
// rolled back, or a savepoint in t's own).
Kept recounted(Transaction& t) {
    const bool own = !t.in_transaction();
    if (own) EXPECT_EQ(t.begin(), 0) << t.sqlerrtext;
    Kept out;
    {
        platform::db::Savepoint back(t);
        std::string error;
        EXPECT_TRUE(config::recount_call_counts(t, &error)) << error;
        out = read(t, [](const Shape& s) {
            return std::string("SELECT ") + s.keys + ", " + s.sums + " FROM " + s.counts;
        });
    }
    if (own) EXPECT_EQ(t.rollback(), 0) << t.sqlerrtext;
    return out;
}

long pending(Transaction& t) {
    std::vector<Value> row;
    EXPECT_EQ(t.select_into("SELECT (SELECT COUNT(*) FROM CUSTOMER_CALL_COUNT_DELTAS) + (SELECT COUNT(*) FROM "
                            "CALL_CRITERION_COUNT_DELTAS) + (SELECT COUNT(*) FROM KB_TERM_COUNT_DELTAS)",
                            {}, row, std::vector<Want>{Want::Number}),
              0)
        << t.sqlerrtext;
    return row.empty() ? -1 : static_cast<long>(row[0].num());
}

class KeptCountWriters : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'One'), (2, 'Two')");
        db().exec("INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION) VALUES (1, 'Printer'), (2, 'Scanner')");
        db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, SOLUTION, CALL_CLOSED, STATUS_NO, LOGGED_BY, "
                  "PRODUCT_NO, ASSIGNED_TO, PUBLISH_TO_WEB) VALUES "
                  "(1, 1, 'printer driver crashes', NULL, 0, 1, 1, 1, 1, 1), "
                  "(2, 1, 'paper jam in the printer', 'cleared', 0, 1, 1, 1, 2, 1), "
                  "(3, 1, 'printer offline', 'restarted the spooler', 1, 5, 2, 1, 2, 1), "
                  "(4, 1, 'scanner stalls', NULL, 0, 2, 2, 2, 1, 0), "
                  "(5, 2, 'printer toner low', NULL, 0, 1, 1, 1, 1, 0)");
    }

    bool pg() { return trans().dialect() == Dialect::PostgreSQL; }

    // Another connection whose wait for any lock is cut short: a save that
    // would wait fails at once instead of hanging the test.
    std::unique_ptr<Transaction> writer() {
        auto t = std::make_unique<Transaction>();
        t->dbparm = db().dbparm_with_lock_wait(2000);
        EXPECT_EQ(t->connect(), 0) << t->sqlerrtext;
        return t;
    }

    void fold(Transaction& t) {
        std::string error;
        ASSERT_TRUE(config::fold_all_kept_counts(t, &error)) << error;
    }

    // What every connection reads equals the calls it sees, before and after
    // a fold on t.
    void expect_exact(Transaction& t, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(kept(t), recounted(t));
        fold(t);
        EXPECT_EQ(kept(t), recounted(t)) << "folded";
    }
};

// The texts share their words with the open transaction's: every one-letter
// prefix, the '' and ' ' rows, the customer's and the criteria's rows. The
// holder ends once by commit, once by rollback.
TEST_P(KeptCountWriters, NoSaveWaitsOnATextChangeLeftOpen) {
    int next = 10;
    for (const bool holder_commits : {true, false}) {
        SCOPED_TRACE(holder_commits ? "the holder commits" : "the holder rolls back");
        const std::string held = std::to_string(next++), logged = std::to_string(next++),
                          dropped = std::to_string(next++);
        auto holder = writer();
        ASSERT_EQ(holder->begin(), 0);
        ASSERT_GE(holder->execute("UPDATE LOGGED_CALLS SET PROBLEM = PROBLEM || ' printer zebra' WHERE CALL_NO = 1"),
                  0)
            << holder->sqlerrtext;
        ASSERT_GE(holder->execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, STATUS_NO, "
                                  "LOGGED_BY, PRODUCT_NO, ASSIGNED_TO) VALUES (" + held +
                                  ", 1, 'printer zebra', 0, 1, 1, 1, 1)"),
                  0)
            << holder->sqlerrtext;
        // SQLite has one writer at a time: there the holder ends before the others write.
        if (!pg()) ASSERT_EQ(holder_commits ? holder->commit() : holder->rollback(), 0);
        const struct {
            const char* what;
            std::string sql;
            bool commit;
        } saves[] = {
            {"log",
             "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, STATUS_NO, LOGGED_BY, PRODUCT_NO, "
             "ASSIGNED_TO) VALUES (" + logged + ", 1, 'printer zebra stripes', 0, 1, 1, 1, 1)",
             true},
            {"edit", "UPDATE LOGGED_CALLS SET PROBLEM = 'printer paper zebra', ASSIGNED_TO = 3 - ASSIGNED_TO WHERE "
                     "CALL_NO = 2", true},
            {"close", "UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED, STATUS_NO = 5, SOLUTION = 'new "
                      "printer driver' WHERE CALL_NO = 4", true},
            {"many rows", "UPDATE LOGGED_CALLS SET SOLUTION = 'zebra printer ' || PROBLEM, PUBLISH_TO_WEB = 1 WHERE "
                          "CALL_NO IN (3, 5) OR CALL_NO > 10 AND CALL_NO < " + held, true},
            {"rolled back", "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, STATUS_NO) VALUES (" +
                                dropped + ", 1, 'printer rolled back', 0, 1)", false},
        };
        // On PostgreSQL each save's transaction stays open until all have written.
        std::vector<std::unique_ptr<Transaction>> open;
        for (const auto& s : saves) {
            SCOPED_TRACE(s.what);
            open.push_back(writer());
            Transaction& t = *open.back();
            ASSERT_EQ(t.begin(), 0);
            ASSERT_GE(t.execute(s.sql), 0) << t.sqlerrtext;
            if (!pg()) ASSERT_EQ(s.commit ? t.commit() : t.rollback(), 0) << t.sqlerrtext;
        }
        for (size_t i = 0; i < open.size(); ++i)
            EXPECT_EQ(saves[i].commit ? open[i]->commit() : open[i]->rollback(), 0)
                << saves[i].what << ": " << open[i]->sqlerrtext;
        if (pg()) {
            // The holder's own changes: in its reads, nowhere else; its
            // deltas wait for its end.
            expect_exact(*open[0], "the holder still open");
            EXPECT_EQ(kept(*holder), recounted(*holder)) << "read by the holder";
            EXPECT_GT(pending(*holder), 0);
            ASSERT_EQ(holder_commits ? holder->commit() : holder->rollback(), 0) << holder->sqlerrtext;
        }
        expect_exact(*open[0], "every writer ended");
        EXPECT_EQ(pending(*open[0]), 0);
    }
}

// PostgreSQL: a session's temporary tables named like the counts and their
// deltas come first in its search path; its changes of the calls still
// reach the install's tables. SQLite: a trigger's statements name the
// tables of its own schema.
TEST_P(KeptCountWriters, ATemporaryTableNamedLikeTheCountsTakesNoRows) {
    auto session = writer();
    for (const char* table : {"CUSTOMER_CALL_COUNTS", "CUSTOMER_CALL_COUNT_DELTAS", "CALL_CRITERION_COUNTS",
                              "CALL_CRITERION_COUNT_DELTAS", "KB_TERM_COUNTS", "KB_TERM_COUNT_DELTAS"})
        ASSERT_GE(session->execute_immediate(std::string("CREATE TEMP TABLE ") + table + " AS SELECT * FROM " + table +
                                             " WHERE 1 = 0"),
                  0)
            << session->sqlerrtext;
    for (const char* sql : {"UPDATE LOGGED_CALLS SET PROBLEM = 'zebra crossing', CUST_NO = 2, CALL_CLOSED = 1 WHERE "
                            "CALL_NO = 1",
                            "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, STATUS_NO) VALUES "
                            "(20, 1, 'quagga', 0, 1)",
                            "DELETE FROM LOGGED_CALLS WHERE CALL_NO = 5"})
        ASSERT_GE(session->execute(sql), 0) << sql << "\n" << session->sqlerrtext;
    std::vector<Value> row;
    ASSERT_EQ(session->select_into("SELECT (SELECT COUNT(*) FROM KB_TERM_COUNT_DELTAS) + (SELECT COUNT(*) FROM "
                                   "KB_TERM_COUNTS) + (SELECT COUNT(*) FROM CUSTOMER_CALL_COUNT_DELTAS)",
                                   {}, row),
              0)
        << session->sqlerrtext;
    EXPECT_EQ(row.at(0).to_text(), "0") << "the temporary tables took rows";
    expect_exact(trans(), "seen from another connection");
}

HD_INSTANTIATE_DB_TEST(KeptCountWriters);

}  // namespace
