// Rendering of the neutral SQL dialect: the text produced per database, the
// markers it reports, and each construct run on both databases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/db/dialect.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::render_sql;
using platform::db::Want;

// One neutral statement with the text each database should receive. The loop at the end of the
// test resolves the nullptr fallbacks: a missing sqlite text means the neutral text unchanged, and
// a missing postgres text means whatever SQLite gets.
struct RenderCase {
    const char* neutral;
    const char* sqlite;    // nullptr: unchanged
    const char* postgres;  // nullptr: same as sqlite
};

TEST(DialectRender, CataloguedConstructs) {
    // The time-zone shift is recognised only as a column or aggregate followed by plus or minus a
    // marker over a divisor of 86400. Other divisors, or further arithmetic after the division,
    // leave the text alone apart from the marker. A minus becomes (-(?)) inside SQLite's datetime
    // modifier, and a plus becomes ((?)). On PostgreSQL, ORDER BY gains NULLS LAST after DESC and
    // NULLS FIRST otherwise, and an explicit NULLS clause is left as written. Text inside quotes
    // is never rewritten.
    const RenderCase cases[] = {
        // time-zone shift, on a column and on aggregates
        {"SELECT logged_calls.date_logged - :ai_timezoneoffset/86400.0000000000000 as date_logged FROM logged_calls",
         "SELECT datetime(logged_calls.date_logged, (-(?)) || ' seconds') as date_logged FROM logged_calls",
         "SELECT (logged_calls.date_logged - CAST(? AS double precision) * INTERVAL '1 second') as date_logged "
         "FROM logged_calls"},
        {"SELECT MIN(a.d) - :off/86400.0000000000000, MAX ( a.d ) - :off / 86400 FROM a",
         "SELECT datetime(MIN(a.d), (-(?)) || ' seconds'), datetime(MAX ( a.d ), (-(?)) || ' seconds') FROM a",
         "SELECT (MIN(a.d) - CAST(? AS double precision) * INTERVAL '1 second'), (MAX ( a.d ) - CAST(? AS double "
         "precision) * INTERVAL '1 second') FROM a"},
        {"SELECT d + :off/86400.0 FROM a", "SELECT datetime(d, ((?)) || ' seconds') FROM a",
         "SELECT (d + CAST(? AS double precision) * INTERVAL '1 second') FROM a"},
        // not the shift: other divisors, or more arithmetic after it
        {"SELECT d - :off/3600.0, d - :off/86400.0 * 2 FROM a", "SELECT d - ?/3600.0, d - ?/86400.0 * 2 FROM a",
         nullptr},
        // text casts neither pad nor cut
        {"SELECT CAST(p.problem AS CHAR(32000)), CAST('' AS char(50)) AS msg, CAST(x AS VARCHAR ( 10 )) FROM p",
         "SELECT CAST(p.problem AS TEXT), CAST('' AS TEXT) AS msg, CAST(x AS TEXT) FROM p", nullptr},
        {"SELECT CAST(CAST(x AS CHAR(10)) AS CHAR(20)) FROM p", "SELECT CAST(CAST(x AS TEXT) AS TEXT) FROM p",
         nullptr},
        {"SELECT CAST(k.call_type AS NUMERIC(4)), CAST(k.n AS numeric(8,0)) FROM k",
         "SELECT CAST(k.call_type AS INTEGER), CAST(k.n AS INTEGER) FROM k", nullptr},
        {"SELECT CAST(k.v AS NUMERIC(10,2)), CAST(0 AS SMALLINT) FROM k", nullptr, nullptr},
        // escapes
        {"SELECT a.x FROM {oj a LEFT OUTER JOIN b ON a.id = b.id}",
         "SELECT a.x FROM a LEFT OUTER JOIN b ON a.id = b.id", nullptr},
        {"SELECT 1 FROM t WHERE {fn ucase(t.problem)} like :kw OR {fn LCASE(t.x)} = 'a'",
         "SELECT 1 FROM t WHERE UPPER(t.problem) like ? OR LOWER(t.x) = 'a'", nullptr},
        {"SELECT 1 FROM {oj a LEFT OUTER JOIN b ON {fn ucase(a.k)} = b.k}",
         "SELECT 1 FROM a LEFT OUTER JOIN b ON UPPER(a.k) = b.k", nullptr},
        {"SELECT {d '2006-08-01'}, {ts '2006-08-01 10:11:12'}, {t '10:11:12'}",
         "SELECT '2006-08-01 00:00:00', '2006-08-01 10:11:12', '10:11:12'",
         "SELECT TIMESTAMP '2006-08-01 00:00:00', TIMESTAMP '2006-08-01 10:11:12', TIME '10:11:12'"},
        // qualified SET targets; the right-hand sides keep their qualifiers
        {"update next_id SET next_id.next_id = next_id.next_id + 1 WHERE ( next_id.table_name = :as_tablename )",
         "update next_id SET next_id = next_id.next_id + 1 WHERE ( next_id.table_name = ? )", nullptr},
        {"UPDATE t SET t.a = f(t.x, 2), dbo.t.b = :b WHERE t.c = 2",
         "UPDATE t SET a = f(t.x, 2), b = ? WHERE t.c = 2", nullptr},
        // date literals become full timestamps
        {"WHERE (d between CAST('2006/08/01' AS DATE) AND CAST('2006/09/01' AS DATETIME))",
         "WHERE (d between '2006-08-01 00:00:00' AND '2006-09-01 00:00:00')",
         "WHERE (d between TIMESTAMP '2006-08-01 00:00:00' AND TIMESTAMP '2006-09-01 00:00:00')"},
        {"SELECT CAST('2006/08/01 10:30' AS DATETIME), CAST(x AS DATE), CAST(x AS DATETIME)",
         "SELECT '2006-08-01 10:30:00', datetime(date(x)), datetime(x)",
         "SELECT TIMESTAMP '2006-08-01 10:30:00', CAST(x AS DATE), CAST(x AS TIMESTAMP)"},
        // row locks: SQLite's writing transaction holds the whole database
        {"SELECT a FROM t WHERE k = :k FOR UPDATE", "SELECT a FROM t WHERE k = ? ",
         "SELECT a FROM t WHERE k = ? FOR UPDATE"},
        {"DELETE FROM t WHERE k IN (SELECT k FROM t ORDER BY k for Update) AND x = 'FOR UPDATE'",
         "DELETE FROM t WHERE k IN (SELECT k FROM t ORDER BY k ) AND x = 'FOR UPDATE'",
         "DELETE FROM t WHERE k IN (SELECT k FROM t ORDER BY k NULLS FIRST for Update) AND x = 'FOR UPDATE'"},
        // NULLs sort as the smallest value on both databases
        {"SELECT a FROM t ORDER BY t.d DESC,t.n DESC", nullptr,
         "SELECT a FROM t ORDER BY t.d DESC NULLS LAST,t.n DESC NULLS LAST"},
        {"SELECT a FROM t ORDER BY a, lower(b) ASC, c DESC NULLS FIRST LIMIT 5", nullptr,
         "SELECT a FROM t ORDER BY a NULLS FIRST, lower(b) ASC NULLS FIRST, c DESC NULLS FIRST LIMIT 5"},
        {"SELECT (SELECT MAX(x) FROM u ORDER BY x DESC) FROM t ORDER BY 1 -- last", nullptr,
         "SELECT (SELECT MAX(x) FROM u ORDER BY x DESC NULLS LAST) FROM t ORDER BY 1 NULLS FIRST -- last"},
        {"SELECT a FROM t ORDER BY a DESC; SELECT b FROM u", nullptr,
         "SELECT a FROM t ORDER BY a DESC NULLS LAST; SELECT b FROM u"},
        // schema prefixes
        {"SELECT dbo.CUSTOMERS.CUST_NO FROM dbo.CUSTOMERS", "SELECT CUSTOMERS.CUST_NO FROM CUSTOMERS", nullptr},
        // nothing to do
        {"SELECT 'a - :b/86400.0', \"CAST(x AS CHAR(1))\" FROM t", nullptr, nullptr},
    };
    for (const RenderCase& c : cases) {
        // Fallbacks chain, so a case with both pointers null must come back byte for byte on both
        // databases.
        const std::string sqlite = c.sqlite ? c.sqlite : c.neutral;
        const std::string postgres = c.postgres ? c.postgres : sqlite;
        EXPECT_EQ(render_sql(c.neutral, Dialect::SQLite).sql, sqlite) << c.neutral;
        EXPECT_EQ(render_sql(c.neutral, Dialect::PostgreSQL).sql, postgres) << c.neutral;
        // Only the SQLite rendering is checked for an error; the PostgreSQL one is checked only
        // through its text.
        EXPECT_TRUE(render_sql(c.neutral, Dialect::SQLite).error.empty()) << c.neutral;
    }
}

TEST(DialectRender, MarkersOutsideLiteralsCommentsAndCasts) {
    // Markers are searched for everywhere except inside single-quoted literals, double-quoted
    // identifiers, :: casts, line and block comments, and $$ strings. Only :b, the bare ?, and :B
    // count.
    const std::string sql =
        "SELECT ':a', \"x:y\", a::text, :b -- :c ?\n/* :d ? */ FROM t WHERE x = ? AND y = :B AND z = $$ :e ? $$";
    // Unknown is included because marker handling does not depend on the dialect.
    for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::Unknown}) {
        const auto r = render_sql(sql, d);
        EXPECT_EQ(r.sql,
                  "SELECT ':a', \"x:y\", a::text, ? -- :c ?\n/* :d ? */ FROM t WHERE x = ? AND y = ? AND z = $$ :e ? $$");
        // A positional ? gets an empty name. Names keep their written case here, even though
        // binding matches them regardless of case.
        EXPECT_EQ(r.names, (std::vector<std::string>{"b", "", "B"}));
        ASSERT_EQ(r.offsets.size(), 3u);
        // Each offset must index the ? that replaced its marker in the rendered text.
        for (size_t off : r.offsets) EXPECT_EQ(r.sql[off], '?');
    }
}

TEST(DialectRender, UnknownDialectRendersMarkersOnly) {
    // With an unknown dialect the escape, the dbo prefix and the DESC sort all pass through
    // untouched; only :x changes.
    const auto r = render_sql("SELECT {fn ucase(a)} FROM dbo.t WHERE d = :x ORDER BY a DESC", Dialect::Unknown);
    EXPECT_EQ(r.sql, "SELECT {fn ucase(a)} FROM dbo.t WHERE d = ? ORDER BY a DESC");
}

TEST(DialectRender, MarkerOffsetsSurviveInsertedText) {
    // The NULLS LAST inserted after DESC lies before :y, so :y's offset must be shifted by that
    // inserted text. A marker used as a sort item also gets NULLS FIRST.
    const auto r = render_sql("SELECT a FROM t WHERE b = :x ORDER BY a DESC, :y", Dialect::PostgreSQL);
    EXPECT_EQ(r.sql, "SELECT a FROM t WHERE b = ? ORDER BY a DESC NULLS LAST, ? NULLS FIRST");
    ASSERT_EQ(r.offsets.size(), 2u);
    for (size_t off : r.offsets) EXPECT_EQ(r.sql[off], '?');
}

TEST(DialectRender, BadTextNeverCrashesOrHangs) {
    // Deep nesting is refused with a readable error; moderate nesting works.
    const std::string deep = "SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')');
    // 5000 nested brackets must yield a non-empty error rather than exhaust the stack. At a depth
    // of 50 the text comes back unchanged.
    EXPECT_NE(render_sql(deep, Dialect::SQLite).error, "");
    const std::string fine = "SELECT " + std::string(50, '(') + "1" + std::string(50, ')');
    EXPECT_EQ(render_sql(fine, Dialect::PostgreSQL).sql, fine);

    // Truncated constructs must render without an error on PostgreSQL. The SQLite result is
    // discarded, so only its return is tested.
    for (const char* bad : {"SELECT 'open", "SELECT \"open", "/* open", "CAST(", "CAST(x AS", "{oj a", "{fn",
                            "{", "}", "ORDER BY", "UPDATE t SET", "x - :", "x - :a/", "$tag$ open", ":", "?::",
                            "SET a.b.c", "CAST(x AS DATE"}) {
        const auto r = render_sql(bad, Dialect::PostgreSQL);
        EXPECT_TRUE(r.error.empty()) << bad;
        (void)render_sql(bad, Dialect::SQLite);
    }
    // Long texts of the shapes that could make the work grow faster than the
    // text: unclosed brackets and casts, many ORDER BY items.
    std::string many_items = "SELECT a FROM t ORDER BY a";
    for (int k = 0; k < 20000; ++k) many_items += ", a DESC";
    const auto r = render_sql(many_items, Dialect::PostgreSQL);
    EXPECT_EQ(r.error, "");
    // Worked numbers: each of the 20000 ", a DESC" items gains " NULLS LAST" (11 characters), and
    // the first item "a" gains " NULLS FIRST" (12 characters).
    EXPECT_EQ(r.sql.size(), many_items.size() + 20000 * 11 + 12);
    // These results are discarded; these inputs only have to finish without crashing.
    for (const std::string& s : {std::string(100000, '{'), std::string(100000, '('), "SELECT " + std::string(30000, '$'),
                                 [] {
                                     // Builds 20000 unclosed "CAST(" openings.
                                     std::string c;
                                     for (int k = 0; k < 20000; ++k) c += "CAST(";
                                     return c;
                                 }()}) {
        (void)render_sql(s, Dialect::PostgreSQL);
        (void)render_sql(s, Dialect::SQLite);
    }

    // Random soups of the characters the renderer cares about.
    std::mt19937 rng(12345);
    // The alphabet holds quotes, brackets, marker characters and the letters of ORDER BY, CAST,
    // DESC, {oj}, {fn} and dbo, so random strings can form partial constructs.
    const std::string alphabet = "()'\"{}:?;,.-+/*$ \nASCDEOJFNUTBYWHRL0123456789_dbo";
    for (int n = 0; n < 2000; ++n) {
        std::string s;
        // Each random string is 0 to 59 characters long.
        const int len = static_cast<int>(rng() % 60);
        for (int k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            const auto rendered = render_sql(s, d);
            // Whatever the input, there is exactly one name per offset, and each offset points at
            // a ?.
            ASSERT_EQ(rendered.names.size(), rendered.offsets.size());
            for (size_t off : rendered.offsets) ASSERT_EQ(rendered.sql.at(off), '?') << s;
        }
    }
}

TEST(DialectBind, NamesListsAndPositions) {
    using platform::db::bind_markers;
    // The params are a scalar, a three-item list, an empty list, and a name written with its
    // leading colon.
    const Param params[] = {Param("x", Value(1)), Param::of_list("ids", {Value(1), Value(2), Value(3)}),
                            Param::of_list("none", {}), Param(":kw", Value("a"))};
    // :X binds to x and :KW binds to ":kw", so lookup ignores case and a colon in the parameter's
    // name.
    auto b = bind_markers(render_sql("a = :x AND b = :X AND c IN (:ids) AND d IN (:none) AND e = :KW",
                                     Dialect::SQLite),
                          params);
    EXPECT_EQ(b.error, "");
    // A list expands to one ? per item. An empty list becomes NULL, so IN (NULL) matches no row.
    EXPECT_EQ(b.sql, "a = ? AND b = ? AND c IN (?, ?, ?) AND d IN (NULL) AND e = ?");
    std::vector<Value> values;
    // b.values holds pointers, dereferenced here into copies for comparison.
    for (const Value* v : b.values) values.push_back(*v);
    // Values follow marker order: x twice, the three list items, then "a".
    EXPECT_EQ(values, (std::vector<Value>{Value(1), Value(1), Value(1), Value(2), Value(3), Value("a")}));

    // On PostgreSQL fractions, dates and times say their type.
    const Param typed[] = {Param("n", Value(2)), Param("f", Value(2.5)), Param("d", Value(Date{2006, 1, 2})),
                           Param::of_list("l", {Value(1), Value(0.5)})};
    const auto sql = render_sql("SELECT :n, :f, :d, :l", Dialect::PostgreSQL);
    // On PostgreSQL, double and date values get a typed CAST around their marker and integers do
    // not. List items are typed one by one: 1 stays bare and 0.5 is cast.
    EXPECT_EQ(bind_markers(sql, typed, Dialect::PostgreSQL).sql,
              "SELECT ?, CAST(? AS DOUBLE PRECISION), CAST(? AS DATE), ?, CAST(? AS DOUBLE PRECISION)");
    EXPECT_EQ(bind_markers(sql, typed, Dialect::SQLite).sql, "SELECT ?, ?, ?, ?, ?");

    // Unnamed Params fill positional markers in order.
    const Param two[] = {Param(Value(1)), Param(Value("b"))};
    b = bind_markers(render_sql("a = ? AND b = ?", Dialect::SQLite), two);
    EXPECT_EQ(b.error, "");
    ASSERT_EQ(b.values.size(), 2u);
    EXPECT_EQ(*b.values[1], Value("b"));

    // needle is a substring the error text must contain.
    struct Bad {
        const char* sql;
        std::vector<Param> params;
        const char* needle;
    } bad[] = {
        {"a = :y", {Param("x", Value(1))}, ":y"},
        {"a = ? AND b = ?", {Param(Value(1))}, "Not enough"},
        {"a = ?", {Param(Value(1)), Param(Value(2))}, "More values"},
    };
    // The three failures are an unknown name, too few positional values, and too many.
    for (const Bad& c : bad) {
        b = bind_markers(render_sql(c.sql, Dialect::SQLite), c.params);
        EXPECT_NE(b.error.find(c.needle), std::string::npos) << c.sql << ": " << b.error;
    }
}

// ---- the constructs on both databases ------------------------------------------

class DialectOnDatabase : public hdtest::DbTest {
protected:
    // Rows 2 and 3 sit one second apart on either side of 2006-09-01 midnight. Row 4 has a NULL
    // date. Row 2's call_type has no match in call_types.
    void SetUp() override {
        DbTest::SetUp();
        db().exec("CREATE TABLE call_types (call_type INTEGER PRIMARY KEY, description VARCHAR(50))");
        db().exec(
            "CREATE TABLE logged_calls (call_no INTEGER PRIMARY KEY, date_logged TIMESTAMP, "
            "problem TEXT, call_type INTEGER)");
        db().exec("INSERT INTO call_types VALUES (1, 'Hardware')");
        const struct {
            int no;
            Value logged;
            const char* problem;
            int type;
        } rows[] = {
            {1, Value(DateTime{{2006, 8, 1}, {0, 0, 0}}), "printer is broken and nobody knows why", 1},
            {2, Value(DateTime{{2006, 9, 1}, {0, 0, 0}}), "Abc", 123456},
            {3, Value(DateTime{{2006, 9, 1}, {0, 0, 1}}), "", 1},
            {4, Value(), "no date", 1},
        };
        for (const auto& r : rows) {
            // Inserted through positional markers, so the NULL date in row 4 reaches the column as
            // a bound value.
            const Param p[] = {Param(Value(r.no)), Param(r.logged), Param(Value(r.problem)), Param(Value(r.type))};
            ASSERT_EQ(trans().execute("INSERT INTO logged_calls VALUES (?, ?, ?, ?)", p), 0) << trans().sqlerrtext;
        }
    }

    // Gathers every row the callback receives. wants gives each column's expected type. A failure
    // prints the neutral text, its rendering for this database, and the error.
    std::vector<std::vector<Value>> rows(const std::string& sql, std::vector<Param> params = {},
                                         std::vector<Want> wants = {}) {
        std::vector<std::vector<Value>> out;
        (void)trans().query(sql, params, wants, [&](const std::vector<Value>& r) {  // sqlcode is checked below
            out.push_back(r);
            return true;
        });
        EXPECT_EQ(trans().sqlcode, 0) << sql << "\n" << trans().render(sql) << "\n" << trans().sqlerrtext;
        return out;
    }
};

TEST_P(DialectOnDatabase, TimeZoneShiftBySecondsKeepsNull) {
    const std::string sql =
        "SELECT logged_calls.call_no, logged_calls.date_logged - :ai_timezoneoffset/86400.0000000000000 as "
        "date_logged FROM logged_calls ORDER BY logged_calls.call_no";
    // Worked number: 3600 seconds taken from 2006-08-01 00:00:00 gives 2006-07-31 23:00:00.
    auto r = rows(sql, {Param("ai_timezoneoffset", Value(3600))}, {Want::Number, Want::DateTime});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][1], Value(DateTime{{2006, 7, 31}, {23, 0, 0}}));
    EXPECT_EQ(r[2][1], Value(DateTime{{2006, 8, 31}, {23, 0, 1}}));
    // A NULL date stays NULL after the shift on both databases.
    EXPECT_TRUE(r[3][1].is_null());

    // A negative offset moves forward: -5400 seconds turns midnight into 01:30:00.
    r = rows(sql, {Param("ai_timezoneoffset", Value(-5400))}, {Want::Number, Want::DateTime});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][1], Value(DateTime{{2006, 8, 1}, {1, 30, 0}}));

    std::vector<Value> out;
    const Param p[] = {Param("off", Value(60)), Param("n", Value(3))};
    // Only rows 1 and 2 satisfy call_no < 3. MIN and MAX each lose 60 seconds, giving 23:59:00 on
    // the day before each date.
    ASSERT_EQ(trans().select_into("SELECT MIN(logged_calls.date_logged) - :off/86400.0000000000000, "
                                  "MAX(logged_calls.date_logged) - :off/86400.0000000000000 FROM logged_calls "
                                  "WHERE logged_calls.call_no < :n",
                                  p, out, std::vector<Want>{Want::DateTime, Want::DateTime}),
              0)
        << trans().sqlerrtext;
    EXPECT_EQ(out, (std::vector<Value>{Value(DateTime{{2006, 7, 31}, {23, 59, 0}}),
                                       Value(DateTime{{2006, 8, 31}, {23, 59, 0}})}));
}

TEST_P(DialectOnDatabase, CharCastsNeitherPadNorTruncate) {
    // CHAR(5) must return all 38 characters of row 1's problem. NUMERIC(4) must return row 2's
    // 123456 intact.
    auto r = rows(
        "SELECT CAST(logged_calls.problem AS CHAR(5)), CAST('' AS CHAR(50)) AS error_message, "
        "CAST(logged_calls.call_type AS NUMERIC(4)) FROM logged_calls WHERE logged_calls.call_no <= 2 "
        "ORDER BY logged_calls.call_no",
        {}, {Want::String, Want::String, Want::Number});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], Value("printer is broken and nobody knows why"));
    EXPECT_EQ(r[0][1], Value(""));
    EXPECT_EQ(r[1][2], Value(123456));
}

TEST_P(DialectOnDatabase, EscapesAndSchemaPrefixes) {
    // UPPER of the problem LIKE '%B%' matches row 1 ("broken") and row 2 ("Abc"). Row 3 is empty
    // and row 4 has no b. The outer join keeps row 2 with a NULL description.
    auto r = rows(
        "SELECT dbo.logged_calls.call_no, call_types.description FROM {oj dbo.logged_calls LEFT OUTER JOIN "
        "call_types ON logged_calls.call_type = call_types.call_type} WHERE {fn ucase(logged_calls.problem)} "
        "LIKE :kw ORDER BY 1",
        {Param("kw", Value("%B%"))}, {Want::Number, Want::String});
    ASSERT_EQ(r.size(), 2u);  // "printer is broken ...", "Abc"
    EXPECT_EQ(r[0], (std::vector<Value>{Value(1), Value("Hardware")}));
    EXPECT_EQ(r[1], (std::vector<Value>{Value(2), Value()}));
}

TEST_P(DialectOnDatabase, QualifiedSetTarget) {
    const Param p[] = {Param("n", Value(2))};
    // The qualified target must be accepted, and row 2's 123456 becomes 123457.
    ASSERT_EQ(trans().execute("UPDATE logged_calls SET logged_calls.call_type = logged_calls.call_type + 1 "
                              "WHERE ( logged_calls.call_no = :n )",
                              p),
              0)
        << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 1);
    auto r = rows("SELECT call_type FROM logged_calls WHERE call_no = 2", {}, {Want::Number});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0], Value(123457));
}

TEST_P(DialectOnDatabase, DateLiteralsIncludeMidnightOfTheUpperBound) {
    // Both bounds become midnight timestamps. Row 2 at exactly midnight is inside, row 3 one
    // second later is outside, and row 4's NULL never matches.
    auto r = rows(
        "SELECT logged_calls.call_no FROM logged_calls WHERE (logged_calls.date_logged between "
        "CAST('2006/08/01' AS DATE) AND CAST('2006/09/01' AS DATETIME)) ORDER BY logged_calls.call_no",
        {}, {Want::Number});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], Value(1));
    EXPECT_EQ(r[1][0], Value(2));
}

TEST_P(DialectOnDatabase, DateArgumentAgainstDateTimeColumn) {
    // A date argument means its midnight, as PostgreSQL casts it.
    auto r = rows("SELECT call_no FROM logged_calls WHERE date_logged <= :d AND date_logged >= :d",
                  {Param("d", Value(Date{2006, 9, 1}))}, {Want::Number});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0], Value(2));
}

TEST_P(DialectOnDatabase, NullsSortAsSmallest) {
    // Sorted descending, row 3 is latest and comes first, and the NULL of row 4 comes last. Sorted
    // ascending, the NULL comes first.
    auto r = rows("SELECT call_no FROM logged_calls ORDER BY logged_calls.date_logged DESC,logged_calls.call_no DESC",
                  {}, {Want::Number});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][0], Value(3));
    EXPECT_EQ(r[3][0], Value(4));
    r = rows("SELECT call_no FROM logged_calls ORDER BY date_logged", {}, {Want::Number});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][0], Value(4));
    EXPECT_EQ(r[3][0], Value(3));
}

TEST_P(DialectOnDatabase, EmptyListMatchesNothing) {
    // An empty list renders as IN (NULL), which matches no row.
    auto r = rows("SELECT call_no FROM logged_calls WHERE call_no IN (:nos)", {Param::of_list("nos", {})});
    EXPECT_TRUE(r.empty());
    // The order of list items does not affect the result; ORDER BY puts 2 before 4.
    r = rows("SELECT call_no FROM logged_calls WHERE call_no IN (:nos) ORDER BY call_no",
             {Param::of_list("nos", {Value(4), Value(2)})}, {Want::Number});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], Value(2));
}

// TEST_P tests run only for instantiated parameters, and this line is what gives DialectOnDatabase
// its instances.
HD_INSTANTIATE_DB_TEST(DialectOnDatabase);

}  // namespace
