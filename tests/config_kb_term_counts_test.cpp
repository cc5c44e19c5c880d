// The knowledge base's kept term counts: after every kind of change to the
// calls each term counts what the search's own word tests find (a word of
// the text beginning with the term, in each text, for staff and for the
// published closed calls), and taking them again from the calls gives the
// same table.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/schema/schema.h"
#include "config/schema/schema_kb_terms.h"
#include "config/schema/schema_kept_counts.h"
#include "config/schema/schema_rows.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Want;
using Counts = std::array<long, 6>;
using Table = std::map<std::string, Counts>;

long num(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

// Texts of the cases: blanks in runs and at the ends, other white space
// inside words, quotes, LIKE's wildcards and escape, JSON's own characters,
// letters with and without case, a word longer than a term.
const char* const kTexts[] = {
    "Printer  driver crashes ",
    " PRINTERS offline",
    "tab\there new\nline and\r\nmore",
    "it's \"quoted\" back\\slash [x] {y} a,b: c",
    "Été STRAẞE straße ıi É",
    "100% 50!off a_b x%y",
    "abcdefghijklmnopqrstuvwxyz0123456789abcdef",
    "",
    "   ",
};

class KbTermCounts : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'One'), (2, 'Two')");
    }

    void add(int no, const Value& cust, const Value& problem, const Value& solution, int published, int closed) {
        const Param p[] = {{"n", Value(no)},        {"c", cust},
                           {"p", problem},          {"s", solution},
                           {"pub", Value(published)}, {"closed", Value(closed)}};
        ASSERT_GE(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, SOLUTION, PUBLISH_TO_WEB, "
                                  "CALL_CLOSED) VALUES (:n, :c, :p, :s, :pub, :closed)",
                                  p),
                  0)
            << trans().sqlerrtext;
    }

    void add_all() {
        int no = 1;
        for (const char* problem : kTexts)
            for (const char* solution : {kTexts[0], kTexts[2], kTexts[5], kTexts[7]}) {
                add(no, Value(no % 3 ? 1 : 2), Value(problem), no % 4 ? Value(solution) : Value(), no % 2, no % 3 ? 1 : 0);
                ++no;
            }
        add(no, Value(), Value("printer without a customer"), Value(), 1, 1);
        add(no + 1, Value(1), Value(), Value(), 1, 1);
    }

    Table kept() {
        Table out;
        const Want wants[] = {Want::String, Want::Number, Want::Number, Want::Number,
                              Want::Number, Want::Number, Want::Number};
        // As the readers read them: the folded rows and the pending deltas.
        EXPECT_GE(trans().query("SELECT TERM, SUM(PROBLEM_CALLS), SUM(SOLUTION_CALLS), SUM(TEXT_CALLS), "
                                "SUM(PROBLEM_PUBLISHED), SUM(SOLUTION_PUBLISHED), SUM(TEXT_PUBLISHED) FROM " +
                                    config::kept_rows_sql(config::kept_table::kb_terms) + " k GROUP BY TERM",
                                {}, wants,
                                [&](const std::vector<Value>& r) {
                                    Counts c;
                                    for (size_t i = 0; i < 6; ++i) c[i] = num(r[i + 1]);
                                    if (c != Counts{}) out[r[0].is_null() ? "" : r[0].to_text()] = c;
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext;
        return out;
    }

    // What the search's word tests find for term, read from the calls.
    Counts found(const std::string& term) {
        std::string escaped;
        for (char c : term) {
            if (c == '!' || c == '%' || c == '_') escaped += '!';
            escaped += c;
        }
        const Param p[] = {{"w", Value("% " + escaped + "%")}, {"s", Value(escaped + "%")}};
        auto test = [&](const char* column) {
            if (term.empty()) return std::string(column) + " <> ''";
            if (term == config::kKbAnyTextTerm) return std::string(column) + " IS NOT NULL";
            const std::string text = std::string("{fn ucase(") + column + ")}";
            return "(" + text + " LIKE :w ESCAPE '!' OR " + text + " LIKE :s ESCAPE '!')";
        };
        const std::string pub = "(CASE WHEN PUBLISH_TO_WEB = 1 AND CALL_CLOSED = 1 THEN 1 ELSE 0 END)";
        const std::string p_in = "(CASE WHEN " + test("PROBLEM") + " THEN 1 ELSE 0 END)";
        const std::string s_in = "(CASE WHEN " + test("SOLUTION") + " THEN 1 ELSE 0 END)";
        const std::string e_in = "(CASE WHEN " + test("PROBLEM") + " OR " + test("SOLUTION") + " THEN 1 ELSE 0 END)";
        std::vector<Value> row;
        const std::vector<Want> wants(6, Want::Number);
        EXPECT_GE(trans().select_into("SELECT SUM(" + p_in + "), SUM(" + s_in + "), SUM(" + e_in + "), SUM(" + p_in +
                                          " * " + pub + "), SUM(" + s_in + " * " + pub + "), SUM(" + e_in + " * " +
                                          pub + ") FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL",
                                      p, row, wants),
                  0)
            << trans().sqlerrtext;
        Counts c{};
        for (size_t i = 0; i < row.size() && i < 6; ++i) c[i] = num(row[i]);
        return c;
    }

    // Every kept term, and terms that must be there or must not, counts what
    // the word tests find; the table taken again from the calls is the same.
    void expect_right() {
        const Table table = kept();
        std::set<std::string> terms = {"PRINTER", "PRINTERS", "PRINTERSX", "OFFLINE", "TAB\tHERE", "NEW\nLINE",
                                       "AND\r\nMORE", "IT'S", "\"QUOTED\"", "'", "\"", "BACK\\SLASH", "[X]", "A,B:",
                                       "100%", "50!OFF", "A_B", "X%Y", "ÉTÉ", "STRASSE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
                                       "ÉT", "É", "", " "};
        for (const auto& [term, counts] : table) terms.insert(term);
        for (const std::string& term : terms) {
            SCOPED_TRACE("term [" + term + "]");
            const auto it = table.find(term);
            EXPECT_EQ(it == table.end() ? Counts{} : it->second, found(term));
        }
        EXPECT_FALSE(table.count("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456")) << "no term is longer than its limit";
        std::string error;
        ASSERT_TRUE(config::fold_all_kept_counts(trans(), &error)) << error;
        EXPECT_EQ(kept(), table) << "folded";
        ASSERT_TRUE(config::rows::in_transaction(
            trans(), &error, [&](std::string* e) { return config::rebuild_kb_term_counts(trans(), e); }))
            << error;
        EXPECT_EQ(kept(), table);
    }
};

TEST_P(KbTermCounts, FollowEveryChangeToTheCalls) {
    add_all();
    ASSERT_TRUE(kept().count("PRINTER"));
    expect_right();
    const char* const steps[] = {
        ("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, SOLUTION, PUBLISH_TO_WEB, CALL_CLOSED) VALUES "
         "(9001, 1, 'printer jam', 'new toner', 1, 1), (9002, 2, 'Printer', NULL, 0, 1), (9003, NULL, 'x', 'y', 1, 1)"),
        "UPDATE LOGGED_CALLS SET PROBLEM = 'scanner stalls' WHERE CALL_NO IN (1, 9001)",
        "UPDATE LOGGED_CALLS SET SOLUTION = NULL WHERE CALL_NO = 2",
        "UPDATE LOGGED_CALLS SET SOLUTION = 'printer driver' WHERE CALL_NO = 9002",
        "UPDATE LOGGED_CALLS SET PUBLISH_TO_WEB = 1 - PUBLISH_TO_WEB WHERE CALL_NO < 20",
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = NULL WHERE CALL_NO = 3",
        "UPDATE LOGGED_CALLS SET CUST_NO = NULL WHERE CALL_NO = 4",
        "UPDATE LOGGED_CALLS SET CUST_NO = 2 WHERE CALL_NO = 9003",
        "UPDATE LOGGED_CALLS SET CALL_DESCRIPTION = 'changed, counts not'",
        "UPDATE LOGGED_CALLS SET PROBLEM = PROBLEM, SOLUTION = SOLUTION, CUST_NO = CUST_NO",
        // Closed and opened again, published or not, some rows of one
        // statement counting among the published and some not.
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED WHERE CALL_NO BETWEEN 13 AND 30",
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED WHERE CALL_NO BETWEEN 13 AND 30",
        // Both flags change and the call stays out of (then into) the published ones.
        "UPDATE LOGGED_CALLS SET PUBLISH_TO_WEB = 1 - PUBLISH_TO_WEB, CALL_CLOSED = 0 WHERE CALL_NO BETWEEN 13 AND 16",
        "UPDATE LOGGED_CALLS SET PUBLISH_TO_WEB = 1, CALL_CLOSED = 1 WHERE CALL_NO BETWEEN 13 AND 16",
        "UPDATE LOGGED_CALLS SET PUBLISH_TO_WEB = NULL, CALL_CLOSED = 1 WHERE CALL_NO = 17",
        "UPDATE LOGGED_CALLS SET PROBLEM = 'one text changed', CALL_CLOSED = 0 WHERE CALL_NO = 18",
        "UPDATE LOGGED_CALLS SET CALL_NO = CALL_NO + 100000 WHERE CALL_NO = 9002",
        "UPDATE LOGGED_CALLS SET PROBLEM = SOLUTION, SOLUTION = PROBLEM WHERE CALL_NO BETWEEN 5 AND 12",
        "DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (6, 9003, 109002)",
        "DELETE FROM LOGGED_CALLS WHERE CUST_NO = 2",
    };
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        db().exec(sql);
        expect_right();
    }
}

TEST_P(KbTermCounts, AChangeRolledBackLeavesThemAsTheyWere) {
    add_all();
    const Table before = kept();
    ASSERT_GE(trans().begin(), 0);
    ASSERT_GE(trans().execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO < 10"), 0) << trans().sqlerrtext;
    ASSERT_GE(trans().execute("UPDATE LOGGED_CALLS SET PROBLEM = 'zzz'"), 0) << trans().sqlerrtext;
    ASSERT_NE(kept(), before);
    ASSERT_GE(trans().rollback(), 0);
    EXPECT_EQ(kept(), before);
}

// An install made before the counts (or one whose trigger was dropped) gets
// them from the calls when the schema is made again.
TEST_P(KbTermCounts, SchemaTakesThemFromTheCallsOfAnOlderInstall) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    for (const char* sql : {pg ? "DROP TRIGGER tr_kb_terms_update ON logged_calls" : "DROP TRIGGER TR_KB_TERMS_UPDATE",
                            pg ? "DROP TRIGGER tr_kb_terms_insert ON logged_calls" : "DROP TRIGGER TR_KB_TERMS_INSERT",
                            pg ? "DROP TRIGGER tr_kb_terms_delete ON logged_calls" : "DROP TRIGGER TR_KB_TERMS_DELETE",
                            "DROP TABLE KB_TERM_COUNTS"})
        db().exec(sql);
    add_all();
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    expect_right();
    if (pg) db().exec("DROP TRIGGER tr_kb_terms_update ON logged_calls");
    else db().exec("DROP TRIGGER TR_KB_TERMS_UPDATE");
    db().exec("UPDATE LOGGED_CALLS SET PROBLEM = 'unseen change'");
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    expect_right();
}

// An install whose triggers count the old way (here: not at all) gets
// today's bodies from the schema, and the counts they kept stay.
TEST_P(KbTermCounts, SchemaGivesStandingTriggersTodaysBodies) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    add_all();
    if (pg) {
        db().exec("CREATE OR REPLACE FUNCTION hd_kb_terms() RETURNS trigger LANGUAGE plpgsql AS "
                  "$body$ BEGIN RETURN NULL; END $body$");
    } else {
        db().exec("DROP TRIGGER TR_KB_TERMS_UPDATE");
        db().exec("CREATE TRIGGER TR_KB_TERMS_UPDATE AFTER UPDATE OF PROBLEM ON LOGGED_CALLS BEGIN SELECT 1; END");
    }
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    expect_right();
    db().exec("UPDATE LOGGED_CALLS SET PROBLEM = 'scanner after the install' WHERE CALL_NO < 6");
    db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED WHERE CALL_NO BETWEEN 6 AND 12");
    expect_right();
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    db().exec("DELETE FROM LOGGED_CALLS WHERE CALL_NO < 4");
    expect_right();
}

// A bulk load runs without the triggers and ends with the counts right.
TEST_P(KbTermCounts, ALoadWithoutTheTriggersEndsWithTheCountsRight) {
    std::string error;
    ASSERT_TRUE(config::rows::in_transaction(trans(), &error, [&](std::string* e) {
        return config::load_without_kb_term_triggers(
            trans(), [&](std::string*) { add_all(); return !HasFatalFailure(); }, e);
    })) << error;
    expect_right();
    add(500, Value(1), Value("after the load"), Value(), 1, 1);
    expect_right();
}

// TRUNCATE fires no row trigger: the counts are emptied with the calls, in
// the same transaction (PostgreSQL; SQLite has no TRUNCATE, and its
// DELETE without WHERE runs the row triggers). Counts a restore brought in
// wrong are taken again by the repair.
TEST_P(KbTermCounts, EmptiedByTruncateAndRepairedOnRequest) {
    add_all();
    if (trans().dialect() == platform::db::Dialect::PostgreSQL) {
        ASSERT_GE(trans().begin(), 0);
        ASSERT_GE(trans().execute("TRUNCATE LOGGED_CALLS"), 0) << trans().sqlerrtext;
        EXPECT_EQ(kept(), Table{});
        ASSERT_GE(trans().rollback(), 0);
        EXPECT_TRUE(kept().count("PRINTER")) << "a truncate rolled back leaves the counts";
        db().exec("TRUNCATE LOGGED_CALLS");
        EXPECT_EQ(kept(), Table{});
        add(900, Value(1), Value("printer after the truncate"), Value("driver"), 1, 1);
        expect_right();
        add_all();
    }
    const Table right = kept();
    std::string error;
    ASSERT_TRUE(config::fold_all_kept_counts(trans(), &error)) << error;
    db().exec("UPDATE KB_TERM_COUNTS SET TEXT_CALLS = TEXT_CALLS + 7 WHERE TERM IN ('', 'PRINTER')");
    db().exec("DELETE FROM KB_TERM_COUNTS WHERE TERM = 'DRIVER'");
    ASSERT_NE(kept(), right);
    ASSERT_TRUE(config::repair_kept_counts(trans(), &error)) << error;
    EXPECT_EQ(kept(), right);
}

// Hosts logging and changing calls at once, each on its own connection and
// in transactions of two statements over shared and new words: no writer
// fails and the counts end as the calls say.
TEST_P(KbTermCounts, WritersOnTheirOwnConnectionsKeepThemRight) {
    add_all();
    constexpr int kWriters = 4;
    constexpr int kCallsEach = 25;
    const char* const words[] = {"printer", "driver", "toner", "scanner", "jam", "Printers", "paper"};
    std::vector<std::unique_ptr<platform::db::Transaction>> conns;
    for (int i = 0; i < kWriters; ++i) {
        conns.push_back(db().connect_another());
        ASSERT_NE(conns.back()->dbhandle(), 0) << conns.back()->sqlerrtext;
    }
    std::vector<std::string> errors(kWriters);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            platform::db::Transaction& t = *conns[static_cast<size_t>(w)];
            auto fail = [&](const char* what) {
                errors[static_cast<size_t>(w)] = std::string(what) + ": " + t.sqlerrtext;
                (void)t.rollback();
            };
            for (int k = 0; k < kCallsEach; ++k) {
                const int no = 10000 + w * 1000 + k;
                const std::string fresh = "new" + std::to_string(k % 5);  // a term several writers make at once
                const Param p[] = {{"n", Value(no)},
                                   {"p", Value(std::string(words[(w + k) % 7]) + " " + fresh)},
                                   {"s", Value(std::string(words[k % 7]) + " " + words[(k + 3) % 7])},
                                   {"pub", Value(k % 2)}};
                if (t.begin() < 0) return fail("begin");
                if (t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, SOLUTION, PUBLISH_TO_WEB, "
                              "CALL_CLOSED) VALUES (:n, 1, :p, :s, :pub, 1)",
                              p) < 0)
                    return fail("insert");
                // The writer's previous call changes text in the same transaction.
                const Param q[] = {{"n", Value(no - 1)}, {"p", Value(std::string(words[k % 7]) + " edited")}};
                if (k > 0 && t.execute("UPDATE LOGGED_CALLS SET PROBLEM = :p WHERE CALL_NO = :n", q) < 0)
                    return fail("update");
                if (t.commit() < 0) return fail("commit");
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(errors[static_cast<size_t>(w)], "") << "writer " << w;
    expect_right();
}

TEST(KbTextTerms, PrefixesOfEveryWordUpToTheLimit) {
    using V = std::vector<std::string>;
    EXPECT_EQ(config::kb_text_terms("AB  C"), (V{"A", "AB", "C"}));
    EXPECT_EQ(config::kb_text_terms(""), V{});
    EXPECT_EQ(config::kb_text_terms("ÉT"), (V{"É", "ÉT"}));
    EXPECT_EQ(config::kb_text_terms(std::string(40, 'X')).size(), config::kKbTermLength);
    EXPECT_EQ(config::kb_term_column(1, false), "TEXT_CALLS");
    EXPECT_EQ(config::kb_term_column(2, true), "SOLUTION_PUBLISHED");
    EXPECT_EQ(config::kb_term_column(3, false), "PROBLEM_CALLS");
}

HD_INSTANTIATE_DB_TEST(KbTermCounts);

}  // namespace
