// The transaction object on both databases: connecting, status fields,
// binding, reading, transactions, locking, errors, the check-in procedure and
// the prepared-statement cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/checkin.h"
#include "platform/db/savepoint.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::db::connect_string_from_dbparm;
using platform::db::Dialect;
using platform::db::kSqlError;
using platform::db::kSqlNoRow;
using platform::db::kSqlOk;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

// ---- without a database ----------------------------------------------------------

TEST(TransactionConnect, ConnectStringFromDbparm) {
    // Each case pairs a dbparm text with the connect string expected from it. The ConnectString
    // key matches whatever its case and surrounding spaces, and a quoted value keeps its commas
    // and braces. An unquoted value stops at the next comma. A text with no ConnectString key is
    // used whole after trimming, and an unterminated quote yields the rest of the text.
    const struct {
        const char* dbparm;
        const char* expected;
    } cases[] = {
        {"ConnectString='DSN=HelpDesk;UID=dba;PWD=zuq'", "DSN=HelpDesk;UID=dba;PWD=zuq"},
        {"DisableBind=1,ConnectString='DRIVER={PostgreSQL Unicode};Server=a,b'", "DRIVER={PostgreSQL Unicode};Server=a,b"},
        {" connectstring = 'DSN=x' , Other=2", "DSN=x"},
        {"ConnectString=DSN=plain,Other=1", "DSN=plain"},
        {"DRIVER=SQLite3;Database=/tmp/x.db", "DRIVER=SQLite3;Database=/tmp/x.db"},
        {"  DSN=HelpDesk  ", "DSN=HelpDesk"},
        {"", ""},
        {"ConnectString='unterminated", "unterminated"},
    };
    // The dbparm is streamed with each failure so the failing case shows in the output.
    for (const auto& c : cases) EXPECT_EQ(connect_string_from_dbparm(c.dbparm), c.expected) << c.dbparm;
}

// Covers a missing data source, a missing driver, a file in a directory that does not exist and an
// empty dbparm; each must fail in the same way.
TEST(TransactionConnect, FailuresLeaveNoHandleAndSayWhy) {
    const char* bad[] = {
        "ConnectString='DSN=NoSuchDataSource_hd'",
        "ConnectString='DRIVER={No Such Driver};Database=x'",
        "ConnectString='DRIVER=SQLite3;Database=/nonexistent/dir/x.db;NoCreat=1'",
        "",
    };
    for (const char* dbparm : bad) {
        // A fresh Transaction for each case, so nothing from an earlier failure carries over into
        // the next check.
        Transaction t;
        t.dbparm = dbparm;
        EXPECT_EQ(t.connect(), kSqlError) << dbparm;
        EXPECT_EQ(t.sqlcode, kSqlError);
        // A failed connect must leave no handle, a nonempty message and the dialect still Unknown.
        EXPECT_EQ(t.dbhandle(), 0);
        EXPECT_FALSE(t.sqlerrtext.empty()) << dbparm;
        EXPECT_EQ(t.dialect(), Dialect::Unknown);
    }
}

// A Transaction that was never connected: every statement kind, commit, disconnect and even the
// check-in call must report kSqlError.
TEST(TransactionConnect, StatementsNeedAConnection) {
    Transaction t;
    // Pre-filled so the test can show that a failing select_into leaves the output vector as it
    // was.
    std::vector<Value> out{Value(7)};
    EXPECT_EQ(t.execute_immediate("SELECT 1"), kSqlError);
    EXPECT_NE(t.sqlerrtext.find("not connected"), std::string::npos);
    EXPECT_EQ(t.execute("DELETE FROM x"), kSqlError);
    EXPECT_EQ(t.select_into("SELECT 1", {}, out), kSqlError);
    EXPECT_EQ(out, std::vector<Value>{Value(7)});
    EXPECT_EQ(t.commit(), kSqlError);
    EXPECT_EQ(t.disconnect(), kSqlError);
    // The check-in call form also needs a connection, even though it is not plain SQL.
    EXPECT_EQ(t.execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlError);
    // Rendering needs no connection: the named placeholder :a is rewritten to the positional
    // marker.
    EXPECT_EQ(t.render("SELECT :a"), "SELECT ?");
}

// ---- on both databases -----------------------------------------------------------

class TransactionTest : public hdtest::DbTest {
protected:
    // Counts the rows of the table through the given connection, with the column wanted as a
    // Number. Returns -1 when no row came back, so a failed count cannot pass as zero.
    long count(Transaction& t, const std::string& table) {
        std::vector<Value> out;
        const Want want[] = {Want::Number};
        EXPECT_EQ(t.select_into("SELECT COUNT(*) FROM " + table, {}, out, want), 0) << t.sqlerrtext;
        return out.empty() ? -1 : static_cast<long>(out[0].num());
    }
    // The same count on the fixture's main connection.
    long count(const std::string& table) { return count(trans(), table); }

    // Shared table for most tests: an integer key, a short text and a two-decimal amount.
    void make_items() {
        db().exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(50), amount NUMERIC(10,2))");
    }
};

// Runs once per database parameter; the parameter name decides which dialect the connection must
// report.
TEST_P(TransactionTest, ConnectDetectsTheDialect) {
    EXPECT_NE(trans().dbhandle(), 0);
    EXPECT_EQ(trans().dialect(), GetParam() == "sqlite" ? Dialect::SQLite : Dialect::PostgreSQL);
    EXPECT_FALSE(trans().dbms_name().empty());
    // A second connect on an open Transaction is refused, and the existing handle survives.
    EXPECT_EQ(trans().connect(), kSqlError);  // already connected
    EXPECT_NE(trans().dbhandle(), 0);
}

// Walks the status fields through an insert, updates and deletes that match nothing, selects with
// and without a row, syntax and missing-table errors, and immediate statements.
TEST_P(TransactionTest, StatusCodesAfterEachKindOfStatement) {
    make_items();
    const Param one[] = {Param("id", Value(1)), Param("name", Value("a"))};
    EXPECT_EQ(trans().execute("INSERT INTO items (id, name) VALUES (:id, :name)", one), kSqlOk);
    EXPECT_EQ(trans().sqlnrows, 1);

    // Id 99 is never inserted, so each statement bound with it matches no row.
    const Param missing[] = {Param("id", Value(99))};
    EXPECT_EQ(trans().execute("UPDATE items SET name = 'b' WHERE id = :id", missing), kSqlNoRow);
    EXPECT_EQ(trans().sqlnrows, 0);
    EXPECT_EQ(trans().execute("DELETE FROM items WHERE id = :id", missing), kSqlNoRow);

    // A select that finds no row must leave this earlier content untouched.
    std::vector<Value> out{Value("kept")};
    EXPECT_EQ(trans().select_into("SELECT name FROM items WHERE id = :id", missing, out), kSqlNoRow);
    EXPECT_EQ(out, std::vector<Value>{Value("kept")});
    EXPECT_EQ(trans().select_into("SELECT name FROM items WHERE id = :id", one, out), kSqlOk);
    EXPECT_EQ(out, std::vector<Value>{Value("a")});
    EXPECT_EQ(trans().last_columns(), std::vector<std::string>{"name"});

    // A misspelled keyword: the error sets sqlerrtext and a nonzero native code.
    EXPECT_EQ(trans().execute("SELEC nonsense"), kSqlError);
    EXPECT_FALSE(trans().sqlerrtext.empty());
    EXPECT_NE(trans().sqldbcode, 0);
    // a failure does not stick: the next statement reports its own status
    EXPECT_EQ(trans().execute("UPDATE items SET name = 'c' WHERE id = :id", one), kSqlOk);
    // After the successful update, the earlier error message has been cleared.
    EXPECT_EQ(trans().sqlerrtext, "");

    EXPECT_EQ(trans().execute("SELECT * FROM no_such_table"), kSqlError);
    EXPECT_NE(trans().sqlerrtext.find("no_such_table"), std::string::npos);

    // execute_immediate takes no bindings, so a statement with a named placeholder is rejected
    // with a message that mentions parameters.
    EXPECT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (:id)"), kSqlError);
    EXPECT_NE(trans().sqlerrtext.find("parameters"), std::string::npos);
    // No row has id 42, so nothing is deleted and the status is kSqlNoRow.
    EXPECT_EQ(trans().execute_immediate("DELETE FROM items WHERE id = 42"), kSqlNoRow);
    // Only id 1 is left in the table at this point, which is why exactly one row is reported.
    EXPECT_EQ(trans().execute_immediate("DELETE FROM items"), kSqlOk);
    EXPECT_EQ(trans().sqlnrows, 1);
}

// Inserts four rows covering every value kind, including empty strings, NULLs and leap-day dates.
// Each row is then read back twice, once with explicit Wants and once with the types the driver
// describes, and both reads must reproduce the inserted values.
TEST_P(TransactionTest, EveryValueKindRoundTrips) {
    db().exec(
        "CREATE TABLE kinds (id INTEGER PRIMARY KEY, s VARCHAR(100), n BIGINT, f DOUBLE PRECISION, "
        "d DATE, dt TIMESTAMP, t TIME)");
    // One inserted row; a default Value stands for NULL in that column.
    struct Case {
        Value s, n, f, d, dt, t;
    } cases[] = {
        {Value("plain"), Value(42), Value(2.5), Value(Date{2006, 8, 23}), Value(DateTime{{2006, 8, 23}, {14, 5, 9}}),
         Value(Time{7, 3, 0})},
        {Value("it's \"quoted\" ? :x"), Value(-7), Value(-0.125), Value(Date{1999, 12, 31}),
         Value(DateTime{{2000, 1, 1}, {0, 0, 0}}), Value(Time{23, 59, 59})},
        {Value(""), Value(9007199254740991.0), Value(1e-3), Value(), Value(), Value()},
        {Value(), Value(), Value(), Value(Date{2024, 2, 29}), Value(DateTime{{2024, 2, 29}, {12, 0, 0}}), Value()},
    };
    // Ids count from 1 in insertion order, so the read loop can find each case again.
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        // The string case holds quotes, a question mark and ":x", which must stay data and not be
        // taken as placeholders.
        const Param p[] = {Param("id", Value(id)), Param("s", c.s), Param("n", c.n), Param("f", c.f),
                           Param("d", c.d),        Param("dt", c.dt), Param("t", c.t)};
        ASSERT_EQ(trans().execute("INSERT INTO kinds VALUES (:id, :s, :n, :f, :d, :dt, :t)", p), kSqlOk)
            << trans().sqlerrtext;
    }
    // One Want per selected column, in the order s, n, f, d, dt, t.
    const Want wants[] = {Want::String, Want::Number, Want::Number, Want::Date, Want::DateTime, Want::Time};
    id = 0;
    for (const Case& c : cases) {
        ++id;
        std::vector<Value> out;
        const Param p[] = {Param("id", Value(id))};
        ASSERT_EQ(trans().select_into("SELECT s, n, f, d, dt, t FROM kinds WHERE id = :id", p, out, wants), kSqlOk)
            << trans().sqlerrtext;
        EXPECT_EQ(out, (std::vector<Value>{c.s, c.n, c.f, c.d, c.dt, c.t})) << "row " << id;
        // the driver's own description gives the same values
        ASSERT_EQ(trans().select_into("SELECT s, n, f, d, dt, t FROM kinds WHERE id = :id", p, out), kSqlOk);
        EXPECT_EQ(out, (std::vector<Value>{c.s, c.n, c.f, c.d, c.dt, c.t})) << "row " << id << " (auto)";
    }
    // Typed values compare as values, NULL binds match nothing.
    std::vector<Value> out;
    // Only row 1 matches all four typed values. The number is bound as 42.0 against the BIGINT 42,
    // so the comparison must be by value.
    const Param by_values[] = {Param("d", Value(Date{2006, 8, 23})), Param("dt", Value(DateTime{{2006, 8, 23}, {14, 5, 9}})),
                               Param("t", Value(Time{7, 3, 0})), Param("n", Value(42.0))};
    ASSERT_EQ(trans().select_into("SELECT id FROM kinds WHERE d = :d AND dt = :dt AND t = :t AND n = :n", by_values, out),
              kSqlOk)
        << trans().sqlerrtext;
    EXPECT_EQ(out, std::vector<Value>{Value(1)});
    // A NULL bind compares as unknown against every row, including row 4 whose s is NULL, so no
    // row is returned.
    const Param null_s[] = {Param("s", Value())};
    EXPECT_EQ(trans().select_into("SELECT id FROM kinds WHERE s = :s", null_s, out), kSqlNoRow);
    // Expressions get their type from the values too.
    const Want num[] = {Want::Number};
    // No Want is given, so the type comes from the value: four rows times two gives the integer 8.
    ASSERT_EQ(trans().select_into("SELECT COUNT(*) * 2 FROM kinds", {}, out), kSqlOk);
    EXPECT_EQ(out, std::vector<Value>{Value(8)});
    ASSERT_EQ(trans().select_into("SELECT SUM(f) FROM kinds", {}, out, num), kSqlOk);
    // SUM skips the NULL f of row 4, so the total is 2.5 - 0.125 + 0.001 from rows 1 to 3.
    EXPECT_DOUBLE_EQ(out.at(0).num(), 2.5 - 0.125 + 1e-3);
}

// Each text row is read back with a different Want. A text that cannot be read as the wanted kind
// comes back as NULL rather than as an error.
TEST_P(TransactionTest, WantsConvertOrGiveNull) {
    db().exec("CREATE TABLE texts (id INTEGER PRIMARY KEY, v VARCHAR(40))");
    const char* texts[] = {"12.5", "not a number", "2006-08-23 14:05:09", "23/08/2006", "August 23, 2006"};
    for (int i = 0; i < 5; ++i) {
        // Positional Params, bound in order to the two question marks.
        const Param p[] = {Param(Value(i)), Param(Value(texts[i]))};
        ASSERT_EQ(trans().execute("INSERT INTO texts VALUES (?, ?)", p), kSqlOk) << trans().sqlerrtext;
    }
    const Want wants[] = {Want::Number, Want::Number, Want::DateTime, Want::Date, Want::Time};
    std::vector<std::vector<Value>> got;
    for (int i = 0; i < 5; ++i) {
        std::vector<Value> out;
        const Param p[] = {Param(Value(i))};
        // A one-element Want array, so each row is read as its own kind.
        const Want w[] = {wants[i]};
        ASSERT_EQ(trans().select_into("SELECT v FROM texts WHERE id = ?", p, out, w), kSqlOk);
        got.push_back(out);
    }
    // "12.5" read as a Number gives 12.5, while "not a number" gives NULL.
    EXPECT_EQ(got[0][0], Value(12.5));
    EXPECT_TRUE(got[1][0].is_null());
    EXPECT_EQ(got[2][0], Value(DateTime{{2006, 8, 23}, {14, 5, 9}}));
    // The day-first text "23/08/2006" reads as the Date 2006-08-23.
    EXPECT_EQ(got[3][0], Value(Date{2006, 8, 23}));
    EXPECT_TRUE(got[4][0].is_null());  // no time in it
}

// One list parameter expands into the IN list, and :lo is used twice. The names :name and :Name
// both take the Param named NAME, so name lookup ignores case.
TEST_P(TransactionTest, ListsRepeatedNamesAndPositions) {
    make_items();
    for (int i = 1; i <= 5; ++i) {
        const Param p[] = {Param(Value(i)), Param(Value("n" + std::to_string(i)))};
        ASSERT_EQ(trans().execute("INSERT INTO items (id, name) VALUES (?, ?)", p), kSqlOk);
    }
    std::vector<Value> out;
    // Ids 1, 3 and 5 exist; 7 is not in the table.
    const Param p[] = {Param::of_list("ids", {Value(1), Value(3), Value(5), Value(7)}), Param("lo", Value(2)),
                       Param("NAME", Value("n5"))};
    ASSERT_EQ(trans().select_into("SELECT COUNT(*) FROM items WHERE id IN (:ids) AND (id > :lo OR :lo = 0) "
                                  "AND name <> :name AND name <> :Name",
                                  p, out),
              kSqlOk)
        << trans().sqlerrtext;
    // Trace: IN keeps 1, 3 and 5; id > 2 drops 1; name <> 'n5' drops 5; one row is left.
    EXPECT_EQ(out, std::vector<Value>{Value(1)});  // id 3
    // Only :lo is supplied, so :hi in the text has no binding.
    const Param missing[] = {Param("lo", Value(2))};
    EXPECT_EQ(trans().select_into("SELECT id FROM items WHERE id = :hi", missing, out), kSqlError);
    // The error names the placeholder that had no binding.
    EXPECT_NE(trans().sqlerrtext.find(":hi"), std::string::npos);
}

// Integer and fractional arguments must compare numerically against integer and NUMERIC columns. A
// bound DateTime alone in the select list must come back unchanged.
TEST_P(TransactionTest, NumbersAndDatesCompareByValue) {
    make_items();
    for (int i = 1; i <= 5; ++i) {
        // The amounts become 1.25, 2.25, 3.25, 4.25 and 5.25.
        const Param p[] = {Param(Value(i)), Param(Value(i + 0.25))};
        ASSERT_EQ(trans().execute("INSERT INTO items (id, amount) VALUES (?, ?)", p), kSqlOk);
    }
    // Traces: id < 2.5 and id < 3 both keep ids 1 and 2; amount > 4.25 keeps only 5.25; amount > 4
    // keeps 4.25 and 5.25. The ids sum to 15, and 15 times 0.5 is 7.5.
    const struct {
        const char* sql;
        Value arg;
        Value expected;
    } cases[] = {
        {"SELECT COUNT(*) FROM items WHERE id < :x", Value(2.5), Value(2)},
        {"SELECT COUNT(*) FROM items WHERE id < :x", Value(3), Value(2)},
        {"SELECT COUNT(*) FROM items WHERE amount > :x", Value(4.25), Value(1)},
        {"SELECT COUNT(*) FROM items WHERE amount > :x", Value(4), Value(2)},
        {"SELECT SUM(id) * :x FROM items", Value(0.5), Value(7.5)},
    };
    for (const auto& c : cases) {
        std::vector<Value> out;
        const Param p[] = {Param("x", c.arg)};
        const Want num[] = {Want::Number};
        ASSERT_EQ(trans().select_into(c.sql, p, out, num), kSqlOk) << c.sql << ": " << trans().sqlerrtext;
        EXPECT_EQ(out, std::vector<Value>{c.expected}) << c.sql << " with " << c.arg.to_text();
    }
    // a date alone in the select list comes back as a date
    std::vector<Value> out;
    // Bound with no column around it, so the parameter's own kind must carry through.
    const Param d[] = {Param("d", Value(DateTime{{2006, 8, 1}, {10, 0, 0}}))};
    const Want dt[] = {Want::DateTime};
    ASSERT_EQ(trans().select_into("SELECT :d", d, out, dt), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(out, std::vector<Value>{Value(DateTime{{2006, 8, 1}, {10, 0, 0}})});
}

// Sends about 100000 bytes of mixed-width UTF-8 and a short string, then reads both back and
// compares them inside SQL.
TEST_P(TransactionTest, LongTextAndUtf8RoundTrip) {
    db().exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    // Mixed widths, so that chunk borders fall inside characters; a character
    // outside the basic plane needs a surrogate pair on the way.
    std::string big;
    while (big.size() < 100000) big += "é€漢字 plain text \xF0\x9F\x98\x80 ";
    // Four characters but more bytes than that, which the LENGTH check below relies on.
    const std::string small = "é€漢字";
    // Two rows in one INSERT, bound positionally: id 1 gets the long text and id 2 the short one.
    const Param p[] = {Param(Value(1)), Param(Value(big)), Param(Value(2)), Param(Value(small))};
    ASSERT_EQ(trans().execute("INSERT INTO notes VALUES (?, ?), (?, ?)", p), kSqlOk) << trans().sqlerrtext;
    std::vector<Value> out;
    const Param one[] = {Param(Value(1))}, two[] = {Param(Value(2))};
    ASSERT_EQ(trans().select_into("SELECT body FROM notes WHERE id = ?", one, out), kSqlOk);
    ASSERT_EQ(out.size(), 1u);
    // Byte length is checked first, so a truncation shows clearly before the full comparison.
    EXPECT_EQ(out[0].str().size(), big.size());
    EXPECT_TRUE(out[0] == Value(big));
    // Concatenation in SQL must join the UTF-8 texts without damaging either part.
    ASSERT_EQ(trans().select_into("SELECT body, 'ü' || body FROM notes WHERE id = ?", two, out), kSqlOk);
    EXPECT_EQ(out, (std::vector<Value>{Value(small), Value("ü" + small)}));
    // the text also compares as text in the database
    const Param match[] = {Param(Value(small))};
    ASSERT_EQ(trans().select_into("SELECT id, LENGTH(body) FROM notes WHERE body = ?", match, out), kSqlOk);
    // LENGTH counts the four characters of the short text, not its bytes.
    EXPECT_EQ(out, (std::vector<Value>{Value(2), Value(4)}));
}

// Inserts ten rows, then streams them through query with a callback whose return value decides
// whether more rows are wanted.
TEST_P(TransactionTest, QueryStreamsAndStopsEarly) {
    make_items();
    for (int i = 1; i <= 10; ++i) {
        const Param p[] = {Param(Value(i)), Param(Value(i * 1.5))};
        ASSERT_EQ(trans().execute("INSERT INTO items (id, amount) VALUES (?, ?)", p), kSqlOk);
    }
    std::vector<long> seen;
    ASSERT_EQ(trans().query("SELECT id, amount FROM items ORDER BY id", {}, {},
                            [&](const std::vector<Value>& r) {
                                seen.push_back(static_cast<long>(r.at(0).num()));
                                // Returns false once three ids are seen, so the third call stops
                                // the stream; sqlnrows then counts the three rows delivered.
                                return seen.size() < 3;
                            }),
              kSqlOk);
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(trans().sqlnrows, 3);
    EXPECT_EQ(trans().last_columns(), (std::vector<std::string>{"id", "amount"}));

    // a statement run from a row callback, on the same and on another text
    long sum = 0;
    // The callback runs further statements on the same Transaction while the outer query is still
    // open. One uses the same text as the outer query and one uses another text.
    ASSERT_EQ(trans().query("SELECT id FROM items WHERE id <= 3 ORDER BY id", {}, {},
                            [&](const std::vector<Value>& r) {
                                std::vector<Value> inner;
                                const Param p[] = {Param(r.at(0))};
                                // The same text as the outer query that is still being read, so
                                // that open statement must not be reused or reset under it.
                                EXPECT_EQ(trans().select_into("SELECT id FROM items WHERE id <= 3 ORDER BY id", {}, inner),
                                          kSqlOk);
                                EXPECT_EQ(trans().select_into("SELECT amount FROM items WHERE id = ?", p, inner), kSqlOk);
                                // The amounts for ids 1 to 3 are 1.5, 3.0 and 4.5; doubled, they
                                // give 3, 6 and 9.
                                sum += static_cast<long>(inner.at(0).num() * 2);
                                return true;
                            }),
              kSqlOk)
        << trans().sqlerrtext;
    EXPECT_EQ(sum, 3 + 6 + 9);
    // After the nested selects, sqlnrows still reports the outer query's three rows.
    EXPECT_EQ(trans().sqlnrows, 3);

    // A query that matches nothing still succeeds, with zero rows.
    EXPECT_EQ(trans().query("SELECT id FROM items WHERE id > 100", {}, {}, [](const auto&) { return true; }), kSqlOk);
    EXPECT_EQ(trans().sqlnrows, 0);
}

// A second connection is the witness: it counts only rows the main connection has committed.
TEST_P(TransactionTest, AutocommitOffKeepsWorkUntilCommitOrRollback) {
    make_items();
    auto other = db().connect_another();
    ASSERT_EQ(other->sqlcode, 0) << other->sqlerrtext;
    EXPECT_TRUE(trans().autocommit);

    trans().autocommit = false;
    // With autocommit off, the first statement opens a transaction that stays open.
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (1)"), kSqlOk);
    EXPECT_TRUE(trans().in_transaction());
    EXPECT_EQ(count(*other, "items"), 0);  // not committed yet
    ASSERT_EQ(trans().rollback(), kSqlOk);
    EXPECT_FALSE(trans().in_transaction());
    EXPECT_EQ(count("items"), 0);

    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (2)"), kSqlOk);
    // A COMMIT statement passed through execute_immediate also ends the open transaction.
    ASSERT_EQ(trans().execute_immediate("COMMIT"), kSqlOk);
    EXPECT_EQ(count(*other, "items"), 1);

    // Back to autocommit: work left open is committed before the next statement.
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (3)"), kSqlOk);
    trans().autocommit = true;
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (4)"), kSqlOk);
    EXPECT_FALSE(trans().in_transaction());
    // Ids 2, 3 and 4 are visible, because 3 was committed before id 4 was inserted.
    EXPECT_EQ(count(*other, "items"), 3);
}

// begin, commit and rollback by hand. Nesting is refused, and a commit with nothing open succeeds.
// With autocommit off, an implicit transaction is taken over by begin.
TEST_P(TransactionTest, ExplicitTransactions) {
    make_items();
    auto other = db().connect_another();
    ASSERT_EQ(trans().begin(), kSqlOk);
    EXPECT_TRUE(trans().in_transaction());
    // A second begin while one is open fails and leaves the first one open, so the rollback below
    // still undoes both inserts.
    EXPECT_EQ(trans().begin(), kSqlError);  // no nesting
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (1)"), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (2)"), kSqlOk);
    EXPECT_EQ(trans().rollback(), kSqlOk);
    EXPECT_EQ(count("items"), 0);

    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (1)"), kSqlOk);
    ASSERT_EQ(trans().commit(), kSqlOk);
    EXPECT_EQ(count(*other, "items"), 1);
    EXPECT_EQ(trans().commit(), kSqlOk);  // nothing open: a no-op

    // begin() also when autocommit is off; an implicit one becomes explicit
    trans().autocommit = false;
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (2)"), kSqlOk);
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (3)"), kSqlOk);
    // This rollback undoes id 2 as well as id 3, because begin took over the transaction that id 2
    // opened; only id 1 remains.
    ASSERT_EQ(trans().rollback(), kSqlOk);
    trans().autocommit = true;
    EXPECT_EQ(count("items"), 1);
}

// The reader counts before, during and after the writer's transaction, and each count must match
// what was committed at that moment.
TEST_P(TransactionTest, ConnectionsSeeCommittedDataOnly) {
    make_items();
    auto other = db().connect_another();
    // the reader's prepared statement must not hold on to an old snapshot
    EXPECT_EQ(count(*other, "items"), 0);
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (1)"), kSqlOk);
    EXPECT_EQ(count(*other, "items"), 0);
    ASSERT_EQ(trans().commit(), kSqlOk);
    EXPECT_EQ(count(*other, "items"), 1);
    // The other connection can write too, and the main one sees its delete.
    ASSERT_EQ(other->execute_immediate("DELETE FROM items"), kSqlOk);
    EXPECT_EQ(count("items"), 0);
}

// An update on a row locked by another connection's open transaction must wait until that
// transaction commits, then overwrite its change.
TEST_P(TransactionTest, SecondWriterWaitsForTheFirst) {
    make_items();
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id, name) VALUES (1, 'a')"), kSqlOk);
    auto other = db().connect_another();
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("UPDATE items SET name = 'first' WHERE id = 1"), kSqlOk);

    // The second writer can only finish after the first one commits. On
    // PostgreSQL the first commits once the second is seen waiting for its
    // lock; SQLite's wait cannot be seen from outside, so there the first
    // commits at once, and the second either waits or comes after.
    std::vector<Value> pid;
    // The backend id of the second connection lets the committer see that connection's lock wait
    // in pg_locks.
    if (GetParam() == "postgres") {
        ASSERT_EQ(other->select_into("SELECT pg_backend_pid()", {}, pid), kSqlOk) << other->sqlerrtext;
    }
    std::atomic<bool> committed{false};
    // The committer sets the flag before committing. If the main thread's update returns while the
    // flag is still false, that update finished while the lock was held.
    std::thread committer([&] {
        if (!pid.empty()) {
            auto watcher = db().connect_another();
            // A Value converts to a positional Param here.
            const Param p[] = {pid[0]};
            // Polls until the second connection has a lock that is not granted, or until the query
            // fails. A failure also ends the loop, so the thread cannot wait forever.
            for (std::vector<Value> waiting;;) {
                waiting.clear();
                if (watcher->select_into("SELECT count(*) FROM pg_locks WHERE pid = ? AND NOT granted", p,
                                         waiting) != kSqlOk ||
                    (!waiting.empty() && waiting[0] != Value(0)))
                    break;
                std::this_thread::yield();
            }
        }
        committed = true;
        (void)trans().commit();  // its result is checked through sqlcode below
    });
    const long rc = other->execute_immediate("UPDATE items SET name = 'second' WHERE id = 1");
    // Read right after the blocked update returns and before join, so it captures whether the
    // commit had begun.
    const bool after_commit = committed;
    committer.join();
    EXPECT_EQ(rc, kSqlOk) << other->sqlerrtext;
    // The commit ran on the other thread, so its status is read from sqlcode after join.
    EXPECT_EQ(trans().sqlcode, kSqlOk) << trans().sqlerrtext;
    EXPECT_TRUE(after_commit) << "the second writer finished while the first held its lock";
    std::vector<Value> out;
    ASSERT_EQ(trans().select_into("SELECT name FROM items WHERE id = 1", {}, out), kSqlOk);
    // The second writer ran last, so its value is the one kept.
    EXPECT_EQ(out, std::vector<Value>{Value("second")});
}

// Each case breaks at most one constraint. A failure must set sqlcode, the native code and the
// message, and the return value must equal sqlcode.
TEST_P(TransactionTest, ConstraintViolationCodes) {
    db().exec("CREATE TABLE parents (id INTEGER PRIMARY KEY, code VARCHAR(10) UNIQUE)");
    db().exec("CREATE TABLE children (id INTEGER PRIMARY KEY, parent INTEGER NOT NULL REFERENCES parents (id))");
    db().exec("INSERT INTO parents VALUES (1, 'a')");
    // PostgreSQL and SQLite report different native codes, so each expected code is picked by
    // dialect.
    const bool pg = GetParam() == "postgres";
    // Cases: a duplicate primary key, a duplicate unique code, a child pointing to a missing
    // parent, a child without its NOT NULL parent, and a delete that breaks nothing.
    const struct {
        const char* sql;
        long code;
    } cases[] = {
        {"INSERT INTO parents VALUES (1, 'b')", pg ? 23505L : 2067L},
        {"INSERT INTO parents VALUES (2, 'a')", pg ? 23505L : 2067L},
        {"INSERT INTO children VALUES (1, 99)", pg ? 23503L : 787L},
        {"INSERT INTO children (id) VALUES (2)", pg ? 23502L : 1299L},
        {"DELETE FROM parents WHERE id = 1", 0},  // allowed: no children yet
    };
    for (const auto& c : cases) {
        const long rc = trans().execute(c.sql);
        EXPECT_EQ(rc, trans().sqlcode) << c.sql;
        if (c.code == 0) {
            EXPECT_EQ(trans().sqlcode, kSqlOk) << c.sql << ": " << trans().sqlerrtext;
        } else {
            EXPECT_EQ(trans().sqlcode, kSqlError) << c.sql;
            EXPECT_EQ(trans().sqldbcode, c.code) << c.sql << ": " << trans().sqlerrtext;
            EXPECT_FALSE(trans().sqlerrtext.empty());
        }
    }
    // the same inside an explicit transaction, which a savepoint keeps usable
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute("INSERT INTO parents VALUES (5, 'x')"), kSqlOk);
    {
        // The Savepoint lives only in this block, so the failed duplicate insert inside it leaves
        // the outer transaction usable for the next insert.
        platform::db::Savepoint keep(trans());
        EXPECT_EQ(trans().execute("INSERT INTO parents VALUES (5, 'y')"), kSqlError);
    }
    // The native code of the failed insert can still be read after the savepoint block ends.
    EXPECT_EQ(trans().sqldbcode, pg ? 23505L : 2067L);
    ASSERT_EQ(trans().execute("INSERT INTO children VALUES (1, 5)"), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(trans().commit(), kSqlOk);
    // Parent 5 'x' was committed together with this child.
    EXPECT_EQ(count("children"), 1);
}

// Runs 60 inserts, updates and selects, plus 60 distinct select texts, twice over. Each round ends
// with a disconnect and a reconnect, and statuses and row counts must stay correct throughout.
TEST_P(TransactionTest, PreparedStatementsAreReusedAcrossReconnects) {
    make_items();
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 60; ++i) {
            // Round 0 uses ids 1 to 60 and round 1 uses ids 101 to 160, so the rounds never
            // collide and together give 120 rows.
            const Param p[] = {Param("id", Value(round * 100 + i)), Param("name", Value("x" + std::to_string(i)))};
            ASSERT_EQ(trans().execute("INSERT INTO items (id, name) VALUES (:id, :name)", p), kSqlOk)
                << trans().sqlerrtext;
            EXPECT_EQ(trans().sqlnrows, 1);
            ASSERT_EQ(trans().execute("UPDATE items SET amount = 1 WHERE id = :id", p), kSqlOk);
            EXPECT_EQ(trans().sqlnrows, 1);
            // Negative ids never exist, so this update matches nothing.
            const Param none[] = {Param("id", Value(-i))};
            EXPECT_EQ(trans().execute("UPDATE items SET amount = 1 WHERE id = :id", none), kSqlNoRow);
            EXPECT_EQ(trans().sqlnrows, 0);
            std::vector<Value> out;
            ASSERT_EQ(trans().select_into("SELECT name FROM items WHERE id = :id", p, out), kSqlOk);
            EXPECT_EQ(out, std::vector<Value>{Value("x" + std::to_string(i))});
            // more distinct texts than the cache holds
            ASSERT_EQ(trans().select_into("SELECT " + std::to_string(i) + " FROM items WHERE id = :id", p, out),
                      kSqlOk);
        }
        // Disconnecting drops the handle, and the next round must still work after a fresh
        // connect.
        ASSERT_EQ(trans().disconnect(), kSqlOk);
        EXPECT_EQ(trans().dbhandle(), 0);
        ASSERT_EQ(trans().connect(), kSqlOk) << trans().sqlerrtext;
    }
    EXPECT_EQ(count("items"), 120);

    // A table changed under a prepared statement: it is prepared again.
    std::vector<Value> out;
    // Three columns before the ALTER.
    ASSERT_EQ(trans().select_into("SELECT * FROM items WHERE id = 1", {}, out), kSqlOk);
    EXPECT_EQ(out.size(), 3u);
    // The column is added through the fixture's helper, so the main connection's earlier SELECT *
    // no longer matches the table.
    db().exec("ALTER TABLE items ADD COLUMN extra INTEGER");
    ASSERT_EQ(trans().select_into("SELECT * FROM items WHERE id = 1", {}, out), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(out.size(), 4u);
}

// With autocommit off, an open insert is committed by disconnect, as the count after reconnecting
// shows. A second disconnect, with no connection left, is an error.
TEST_P(TransactionTest, DisconnectCommitsPendingWork) {
    make_items();
    trans().autocommit = false;
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (1)"), kSqlOk);
    ASSERT_EQ(trans().disconnect(), kSqlOk);
    EXPECT_EQ(trans().dbhandle(), 0);
    EXPECT_EQ(trans().disconnect(), kSqlError);
    trans().autocommit = true;
    ASSERT_EQ(trans().connect(), kSqlOk);
    EXPECT_EQ(count("items"), 1);
}

// ---- the check-in procedure --------------------------------------------------------

class CheckinTest : public TransactionTest {
protected:
    // Builds the session table and installs the check-in procedure before each test. An ASSERT
    // failure here returns from SetUp only.
    void SetUp() override {
        TransactionTest::SetUp();
        db().exec(
            "CREATE TABLE SYS_CONNECTIONS (CONNECTION_ID INTEGER PRIMARY KEY, USER_NAME VARCHAR(50), "
            "USER_TYPE INTEGER, COMPUTER_NAME VARCHAR(50), LOGIN_DATE TIMESTAMP, LAST_CHECKIN TIMESTAMP, "
            "WEB_CONNECTION INTEGER)");
        ASSERT_EQ(platform::db::install_checkin_procedure(trans()), kSqlOk) << trans().sqlerrtext;
    }

    // Adds a session logged in now, whose last check-in lies minutes_ago in the past; web marks a
    // web session.
    void add(int id, int minutes_ago, int web) {
        const Param p[] = {Param("id", Value(id)), Param("at", Value(platform::now_local())), Param("web", Value(web)),
                           Param("ago", Value(minutes_ago * 60))};
        // :ago is in seconds, and dividing it by 86400 with a decimal divisor turns it into a
        // fraction of a day, which is subtracted from the timestamp.
        ASSERT_EQ(trans().execute("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, "
                                  "LOGIN_DATE, LAST_CHECKIN, WEB_CONNECTION) VALUES (:id, 'u', 2, ' ', :at, "
                                  ":at - :ago/86400.0000000000000, :web)",
                                  p),
                  kSqlOk)
            << trans().sqlerrtext;
    }

    // Returns the remaining session ids in ascending order.
    std::vector<long> ids() {
        std::vector<long> out;
        EXPECT_EQ(trans().query("SELECT CONNECTION_ID FROM SYS_CONNECTIONS ORDER BY CONNECTION_ID", {}, {},
                                [&](const std::vector<Value>& r) {
                                    out.push_back(static_cast<long>(r.at(0).num()));
                                    return true;
                                }),
                  kSqlOk)
            << trans().sqlerrtext;
        return out;
    }
};

// Sessions of various ages and kinds, followed by check-in calls with the default, a longer, a
// zero, a negative and the maximum timeout. Only web sessions older than the timeout are ended.
TEST_P(CheckinTest, EndsStaleWebSessionsAndStampsTheCaller) {
    // Under the timeout in force here, a session 40 minutes old is stale while 5 and 29 minutes
    // are not. Session 3 stays because it is not a web session.
    add(1, 40, 1);   // stale web session: ended
    add(2, 5, 1);    // fresh web session: kept
    add(3, 600, 0);  // desktop session: never ended here
    add(4, 29, 1);   // the caller, nearly stale
    auto other = db().connect_another();

    const DateTime before = platform::now_local();
    // Lower case, extra spaces and a trailing semicolon are accepted. An sqlnrows of 1 reports
    // that session 4 was found.
    ASSERT_EQ(trans().execute_immediate("  execute sp_checkin ( 4 ) ;"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 1);
    EXPECT_EQ(ids(), (std::vector<long>{2, 3, 4}));
    // The other connection already sees the deletion, so the call has committed.
    EXPECT_EQ(count(*other, "SYS_CONNECTIONS"), 3);  // committed at once

    std::vector<Value> out;
    const Want want[] = {Want::DateTime};
    ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS WHERE CONNECTION_ID = 4", {}, out, want),
              kSqlOk);
    ASSERT_EQ(out.at(0).kind(), platform::Kind::DateTime);
    // The stamp is compared with the time before the call at whole seconds, since the stored value
    // may carry no fraction.
    EXPECT_GE(out[0].datetime(), (DateTime{before.date, {before.time.hour, before.time.minute, before.time.second}}));

    // id 0 stamps nothing and still ends stale sessions
    add(5, 31, 1);
    // Session 5, at 31 minutes, is ended by this call. sqlnrows is 0 because no caller session was
    // stamped.
    ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(0)"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 0);
    EXPECT_EQ(ids(), (std::vector<long>{2, 3, 4}));

    // a longer timeout keeps older sessions
    trans().checkin_timeout_minutes = 120;
    // With a 120-minute timeout, session 6 at 60 minutes is kept.
    add(6, 60, 1);
    ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(6)"), kSqlOk);
    EXPECT_EQ(ids(), (std::vector<long>{2, 3, 4, 6}));

    // no timeout, or an absurd one, ends nothing
    std::vector<long> expected = {2, 3, 4, 6};
    int id = 7;
    // The maximum long, zero and a negative timeout must each leave a session aged 100000 minutes
    // in place.
    for (long timeout : {std::numeric_limits<long>::max(), 0L, -5L}) {
        add(id, 100000, 1);
        // Each loop adds one more session that must survive.
        expected.push_back(id++);
        trans().checkin_timeout_minutes = timeout;
        ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(0)"), kSqlOk) << timeout << trans().sqlerrtext;
        EXPECT_EQ(ids(), expected) << timeout;
    }
}

// A stamp inside the freshness window is left as it is, so that most check-ins
// write nothing; an older, missing or future stamp is renewed.
TEST_P(CheckinTest, RenewsOnlyStampsOutsideTheFreshnessWindow) {
    // Each case sets how old the stamp is and what the timeout is, and says whether a check-in
    // must rewrite the stamp.
    const struct {
        int seconds_ago;  // INT_MIN: no stamp at all
        long timeout;
        bool renewed;
    } cases[] = {
        {10, 30, false},  {45, 30, true},    // window 30 s
        {3, 5, false},    {10, 5, true},     // a sixtieth of a 5 minute timeout
        {10, 0, false},   {45, -1, true},    // no timeout: 30 s
        {-120, 30, true},                    // dated ahead: the clock went back
        {std::numeric_limits<int>::min(), 30, true},
    };
    const Want want[] = {Want::DateTime};
    // The window is a sixtieth of the timeout. A 30-minute timeout gives 30 s, so a 10 s stamp
    // stays and a 45 s one is renewed. A 5-minute timeout gives 5 s, so 3 s stays and 10 s is
    // renewed. With 0 or -1 the window is 30 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds_ago) + " s ago, timeout " + std::to_string(c.timeout));
        // The table may already be empty, so the status is only required to be at least kSqlOk.
        ASSERT_GE(trans().execute("DELETE FROM SYS_CONNECTIONS"), kSqlOk) << trans().sqlerrtext;
        // A session stamped now; the stamp is then moved to the age the case gives.
        add(1, 0, 1);
        if (c.seconds_ago == std::numeric_limits<int>::min())
            ASSERT_EQ(trans().execute("UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = NULL"), kSqlOk);
        else
            ASSERT_EQ(trans().execute("UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = :at - :ago/86400.0000000000000",
                                      std::vector<Param>{Param("at", Value(platform::now_local())),
                                                         Param("ago", Value(c.seconds_ago))}),
                      kSqlOk)
                << trans().sqlerrtext;
        std::vector<Value> before, after;
        // Read before the call, so any rewrite shows as a changed value.
        ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS", {}, before, want), kSqlOk);
        trans().checkin_timeout_minutes = c.timeout;
        ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlOk) << trans().sqlerrtext;
        // sqlnrows is 1 whether or not the stamp was written.
        EXPECT_EQ(trans().sqlnrows, 1);  // the session is there either way
        ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS", {}, after, want), kSqlOk);
        EXPECT_EQ(after != before, c.renewed);
        // The call leaves no transaction open, even when it wrote nothing.
        EXPECT_FALSE(trans().in_transaction());
    }
    // Restores the timeout for the checks that follow.
    trans().checkin_timeout_minutes = 30;
    // Trace: a 30-minute timeout gives a 30 s window, and 30 s before 2024-03-01 00:00:10 crosses
    // midnight into the leap day, 2024-02-29 23:59:40.
    EXPECT_EQ(platform::db::checkin_fresh_since(DateTime{{2024, 3, 1}, {0, 0, 10, 0}}, 30),
              (DateTime{{2024, 2, 29}, {23, 59, 40, 0}}));
}

// A check-in with nothing to write must not wait for another writer.
TEST_P(CheckinTest, NeedsNoWriteLockWhenNothingIsDue) {
    // Both sessions are stamped now, inside the freshness window, so a check-in has nothing to
    // write.
    add(1, 0, 1);
    add(2, 0, 1);
    auto other = db().connect_another();
    ASSERT_EQ(other->begin(), kSqlOk) << other->sqlerrtext;
    // The other connection holds this uncommitted write until the rollback at the end of the test.
    ASSERT_EQ(other->execute("UPDATE SYS_CONNECTIONS SET USER_NAME = 'busy' WHERE CONNECTION_ID = 2"), kSqlOk);
    EXPECT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 1);
    // There is no session 9, so nothing is stamped and sqlnrows is 0.
    EXPECT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(9)"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 0);
    ASSERT_EQ(other->rollback(), kSqlOk);
}

// The stamp is bookkeeping: when another writer holds the session's row (or
// SQLite's whole database) longer than the check-in may wait, the check-in
// still passes as the session stands, and a later one stamps it.
TEST_P(CheckinTest, AStampThatMeetsAHeldLockWaitsForALaterCheckIn) {
    // A stamp five minutes old is outside the window, so the first check-in has a stamp due.
    add(1, 5, 1);
    Transaction t;
    // A separate connection whose dbparm sets a short lock wait, so the check-in soon gives up on
    // the held lock.
    t.dbparm = db().dbparm_with_lock_wait(50);
    ASSERT_EQ(t.connect(), kSqlOk) << t.sqlerrtext;
    const Want want[] = {Want::DateTime};
    std::vector<Value> before, after;
    ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS", {}, before, want), kSqlOk);
    auto holder = db().connect_another();
    ASSERT_EQ(holder->begin(), kSqlOk);
    ASSERT_EQ(holder->execute("UPDATE SYS_CONNECTIONS SET USER_NAME = 'held' WHERE CONNECTION_ID = 1"), kSqlOk);
    EXPECT_EQ(t.execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlOk) << t.sqlerrtext;
    EXPECT_EQ(t.sqlnrows, 1);
    // busy_count records the one write that met the held lock.
    EXPECT_EQ(t.busy_count(), 1u);
    EXPECT_FALSE(t.in_transaction());
    ASSERT_EQ(holder->rollback(), kSqlOk);
    ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS", {}, after, want), kSqlOk);
    EXPECT_EQ(after, before) << "not stamped while held";
    EXPECT_EQ(t.execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlOk) << t.sqlerrtext;
    ASSERT_EQ(trans().select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS", {}, after, want), kSqlOk);
    // After the holder rolls back, the same call writes the stamp.
    EXPECT_NE(after, before) << "stamped once free";
}

// An uncommitted update made with autocommit off is committed by the check-in call, so the other
// connection reads the changed name.
TEST_P(CheckinTest, CommitsPendingWorkEvenWithAutocommitOff) {
    add(1, 1, 1);
    auto other = db().connect_another();
    trans().autocommit = false;
    ASSERT_EQ(trans().execute_immediate("UPDATE SYS_CONNECTIONS SET USER_NAME = 'changed'"), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(1)"), kSqlOk) << trans().sqlerrtext;
    EXPECT_FALSE(trans().in_transaction());
    std::vector<Value> out;
    ASSERT_EQ(other->select_into("SELECT USER_NAME FROM SYS_CONNECTIONS", {}, out), kSqlOk);
    EXPECT_EQ(out, std::vector<Value>{Value("changed")});
    trans().autocommit = true;
}

TEST_P(CheckinTest, BadCallsAreErrors) {
    // A non-numeric id, an empty argument list, no parentheses, trailing text and an id beyond the
    // integer range are all refused with a message naming SP_CHECKIN.
    for (const char* sql : {"EXECUTE SP_CHECKIN(abc)", "EXECUTE SP_CHECKIN()", "EXECUTE SP_CHECKIN 5",
                            "EXECUTE SP_CHECKIN(1) junk", "EXECUTE SP_CHECKIN(99999999999999999999)"}) {
        EXPECT_EQ(trans().execute_immediate(sql), kSqlError) << sql;
        EXPECT_NE(trans().sqlerrtext.find("SP_CHECKIN"), std::string::npos) << sql;
    }
    // other names are ordinary statements for the database
    EXPECT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN_OTHER(1)"), kSqlError);
}

// parse_checkin_call returns no value for text that is not a check-in call, and a value carrying
// an error for a call whose argument is bad.
TEST(CheckinParse, Forms) {
    using platform::db::parse_checkin_call;
    // Keywords in any case, signs, tabs and newlines between words, and a trailing semicolon all
    // still form a call. A decimal argument gives a call with an error. A longer procedure name, a
    // missing space after EXECUTE, other SQL and empty text are not calls.
    const struct {
        const char* sql;
        bool is_call;
        long long id;
        bool ok;
    } cases[] = {
        {"EXECUTE SP_CHECKIN(12)", true, 12, true},
        {"execute sp_checkin( -3 );", true, -3, true},
        {"\tEXECUTE\nSP_CHECKIN (+7)  ", true, 7, true},
        {"EXECUTE SP_CHECKIN(1.5)", true, 0, false},
        {"EXECUTE SP_CHECKINX(1)", false, 0, false},
        {"EXECUTESP_CHECKIN(1)", false, 0, false},
        {"SELECT 1", false, 0, false},
        {"", false, 0, false},
    };
    for (const auto& c : cases) {
        const auto call = parse_checkin_call(c.sql);
        ASSERT_EQ(call.has_value(), c.is_call) << c.sql;
        if (!call) continue;
        // An empty error means the id was parsed.
        EXPECT_EQ(call->error.empty(), c.ok) << c.sql;
        if (c.ok) {
            EXPECT_EQ(call->id, c.id) << c.sql;
        }
    }
}

// Runs each fixture's tests once for every database parameter; GetParam() gives the names compared
// above with "sqlite" and "postgres".
HD_INSTANTIATE_DB_TEST(TransactionTest);
HD_INSTANTIATE_DB_TEST(CheckinTest);

}  // namespace
