// The knowledge-base search service: the statements it builds for a table
// of criteria, run on both databases over a small set of calls whose texts
// hold each case (word prefixes, quotes, wildcards, backslashes, keywords
// typed twice), checked for the calls found, their relevance counts and
// the list's count. Keywords reach SQL only as bound values; the search
// writes nothing. The text indexes and the kept counts must give exactly
// the calls, order and count that reading every call gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calls/kb/kb_carried.h"
#include "calls/kb/kb_prefilter.h"
#include "calls/kb/nv_knowledgebase.h"
#include "calls/sets/call_set_load.h"
#include "calls/sets/call_sets.h"
#include "component_test_util.h"
#include "html_test_util.h"
#include "config/schema/schema.h"
#include "config/schema/schema_call_sets.h"
#include "config/schema/schema_rows.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/registry.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/modify_parser.h"
#include "sql_events.h"
#include "sqlite_file_test_util.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;

constexpr int kConn = 7;

struct Call {
    int no;
    const char* problem;
    const char* solution;
    int product;
    int published;
    int closed;
};

// Problem and solution texts, one or two cases each.
const Call kCalls[] = {
    {1, "Printer driver crashes", "Reinstalled the driver", 1, 1, 1},
    {2, "PRINTERS offline", "", 2, 1, 1},
    {3, "The laserprinter jams", "cleaned", 1, 1, 1},
    {4, "network down", "restart the printer spooler", 2, 0, 1},
    {5, "it's broken", "Network cable replaced", 1, 1, 0},
    {6, "", "", 1, 1, 1},
    {7, "Disk 100% full", "C:\\TEMP cleared", 1, 1, 1},
    {8, "Quote \"ab\" test", "see tilde~x and 50!off", 1, 1, 1},
};

// The calls found and the keyword rows each one's text matches.
using Found = std::map<int64_t, int>;

// What a search found: the calls with their relevance, the calls in list
// order, and the list's count.
struct Result {
    Found found;
    std::vector<int64_t> order;
    long count = -1;
    bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
    *os << "count " << r.count << ", order";
    for (int64_t no : r.order) *os << " " << no << ":" << (r.found.count(no) ? r.found.at(no) : -1);
}

struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<int32_t> product;
    int32_t search_option;
    int32_t keyword_option;
    int16_t user_type;
    int keywords;
    Found found;
};

const Case kCases[] = {
    {"WordPrefix", "printer", {}, 1, 1, 1, 1, {{1, 1}, {2, 1}, {4, 1}}},
    {"TwoBlanksMakeNoEmptyKeyword", "printer  driver", {}, 1, 1, 1, 2, {{1, 2}, {2, 1}, {4, 1}}},
    {"AllKeywords", "printer,driver", {}, 1, 2, 1, 2, {{1, 2}}},
    {"AllKeywordsAcrossTexts", "NETWORK printer", {}, 1, 2, 1, 2, {{4, 2}}},
    {"AllKeywordsNullSolution", "printers,offline", {}, 2, 2, 1, 2, {}},
    {"AllKeywordsOneText", "printers,offline", {}, 3, 2, 1, 2, {{2, 2}}},
    {"ShortPiecesOnly", "a, b", {}, 1, 1, 1, 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {8, 1}}},
    {"NoCriteria", std::nullopt, {}, 0, 0, 1, 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {8, 1}}},
    {"ProductAlone", "", 2, 1, 1, 1, 0, {{2, 0}, {4, 0}}},
    {"KeywordAndProduct", "printer", 1, 1, 1, 1, 1, {{1, 1}}},
    {"NegativeProductIsAny", "printer", -4, 1, 1, 1, 1, {{1, 1}, {2, 1}, {4, 1}}},
    {"CustomerPublishedAndClosed", "printer", {}, 1, 1, 2, 1, {{1, 1}, {2, 1}}},
    {"CustomerNoCriteria", "", {}, 1, 1, 2, 0, {{1, 1}, {2, 1}, {3, 1}, {7, 1}, {8, 1}}},
    {"CustomerProductAlone", "", 2, 1, 1, 2, 0, {{2, 0}}},
    {"SolutionOnly", "driver", {}, 2, 1, 1, 1, {{1, 1}}},
    {"ProblemOnly", "driver", {}, 3, 1, 1, 1, {{1, 1}}},
    {"SolutionOnlyMissesProblem", "printers", {}, 2, 1, 1, 1, {}},
    {"Apostrophe", "it's", {}, 3, 1, 1, 1, {{5, 1}}},
    {"SingleApostropheIsAKeyword", "'", {}, 1, 1, 1, 1, {}},
    {"SingleDoubleQuoteIsAKeyword", "\"", {}, 3, 1, 1, 1, {{8, 1}}},
    {"DoubleQuotes", "\"ab\"", {}, 3, 1, 1, 1, {{8, 1}}},
    {"TypedTwiceCountsTwice", "printer printer", {}, 1, 1, 1, 2, {{1, 2}, {2, 2}, {4, 2}}},
    {"PercentStaysAWildcard", "100%", {}, 3, 1, 1, 1, {{7, 1}}},
    {"UnderscoreStaysAWildcard", "PRI_TER", {}, 3, 1, 1, 1, {{1, 1}, {2, 1}}},
    {"Backslash", "c:\\temp", {}, 2, 1, 1, 1, {{7, 1}}},
    {"EscapeCharacterIsPlain", "50!off", {}, 2, 1, 1, 1, {{8, 1}}},
    {"Tilde", "tilde~x", {}, 2, 1, 1, 1, {{8, 1}}},
    {"SqlFragment", "x' OR 1=1 --", {}, 1, 2, 1, 4, {}},
    {"ScriptTag", "<script>alert(1)</script>", {}, 1, 1, 1, 1, {}},
    {"UnknownOptionsSearchBothTexts", "driver", {}, 9, 0, 1, 1, {{1, 1}}},
    {"LowerCaseText", "Printer", {}, 3, 1, 1, 1, {{1, 1}, {2, 1}}},
};

class KbSearch : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::schema_and_seed(trans()));
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'Bakery')");
        db().exec("INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Laptop', 0)");
        db().exec("INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) VALUES (2, 'Printer', 0)");
        for (const Call& c : kCalls) add(c);
    }

    // Dates in no order of the call numbers, some equal: the list's order
    // by date and call number shows.
    void add(const Call& c) {
        // Call 2 has no solution at all.
        const std::vector<Param> p = {Param("n", Value(c.no)),
                                      Param("d", Value(platform::DateTime{{2026, 1, 1 + c.no * 7 % 5}, {10, 0, 0, 0}})),
                                      Param("p", Value(c.problem)),
                                      Param("s", c.no == 2 ? Value() : Value(c.solution)),
                                      Param("prod", Value(c.product)),
                                      Param("pub", Value(c.published)),
                                      Param("closed", Value(c.closed))};
        ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, SOLUTION, "
                                  "PRODUCT_NO, PUBLISH_TO_WEB, CALL_CLOSED) VALUES (:n, 1, :d, :p, :s, :prod, :pub, "
                                  ":closed)",
                                  p),
                  0)
            << trans().sqlerrtext;
    }

    // The calls the statement finds, in its order, with their relevance
    // counts, and what the count statement counts.
    Result run(const std::string& sql, const std::string& count, std::vector<Param> params,
               platform::db::Transaction* on = nullptr) {
        platform::db::Transaction& t = on ? *on : trans();
        params.emplace_back("ai_timezoneoffset", Value(0));
        // The whole list as one page of paged retrieval.
        params.emplace_back("hd_window_rows", Value(1000));
        params.emplace_back("hd_window_skip", Value(0));
        const std::string page = sql + " LIMIT :hd_window_rows OFFSET :hd_window_skip";
        Result r;
        // Numbers asked for: SQLite's driver may type the relevance count as
        // text when a parameter holds non-ASCII text.
        using platform::db::Want;
        std::vector<Want> wants(11, Want::Auto);
        wants[0] = wants[10] = Want::Number;
        (void)t.query(page, params, wants, [&](const std::vector<Value>& row) {  // sqlcode is checked below
            r.found[static_cast<int64_t>(row[0].num())] = static_cast<int>(row[10].num());
            r.order.push_back(static_cast<int64_t>(row[0].num()));
            return true;
        });
        EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext << "\n" << sql;
        std::vector<Value> total{Value()};
        EXPECT_GE(t.select_into(count, params, total, std::vector<Want>{Want::Number}), 0) << t.sqlerrtext << "\n" << count;
        r.count = total[0].kind() == platform::Kind::Number ? static_cast<long>(total[0].num()) : -1;
        return r;
    }

    // One search: the service's statements run.
    Result search(const std::optional<std::string>& text, std::optional<int32_t> product, int32_t search_option,
                  int32_t keyword_option, int16_t user, size_t max_bound = 16, bool index = true,
                  platform::db::Transaction* on = nullptr) {
        platform::db::Transaction& t = on ? *on : trans();
        std::vector<Param> params;
        std::string count;
        const std::string sql = nv_knowledgebase(&t, max_bound, index).of_getsqlstatement(
            list_select(), text, product, search_option, keyword_option, kConn, user, params, &count);
        last_sql_ = sql;
        return run(sql, count, params, on);
    }

    long keyword_rows() {
        std::vector<Value> row{Value()};
        EXPECT_GE(trans().select_into("SELECT COUNT(*) FROM KB_SEARCH", {}, row,
                                      std::vector<platform::db::Want>{platform::db::Want::Number}),
                  0)
            << trans().sqlerrtext;
        return static_cast<long>(row[0].num());
    }

    static std::string list_select() {
        const platform::dw::Definition* def = platform::dw::find_definition("d_list_webcalls_knowledge_base");
        return def ? def->select : "";
    }

    std::string last_sql_;
};

// Each case in three forms: keywords tested with values of their own,
// against one list of them (the form of texts with many keywords), and
// reading every call. The count is the list's; nothing is written.
TEST_P(KbSearch, CasesFindTheirCallsWithRelevance) {
    ASSERT_FALSE(list_select().empty());
    for (const auto& [max_bound, index] : {std::pair{size_t{16}, true}, {size_t{0}, true}, {size_t{16}, false}})
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (max_bound ? "" : " (by list)") + (index ? "" : " (plain)"));
        const Result r = search(c.text, c.product, c.search_option, c.keyword_option, c.user_type, max_bound, index);
        EXPECT_EQ(nv_knowledgebase::of_keywords(c.text.value_or("")).size(), static_cast<size_t>(c.keywords));
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.count, static_cast<long>(c.found.size()));
        // Nothing typed reaches the statement's text.
        if (c.text && c.text->size() > 2) {
            EXPECT_EQ(last_sql_.find(*c.text), std::string::npos) << last_sql_;
        }
    }
    EXPECT_EQ(keyword_rows(), 0);
}

// Search texts of any length: thousands of keywords nest a few brackets
// deep and bind as values; the list comes back, empty or not.
TEST_P(KbSearch, LongTextsGiveAList) {
    std::string distinct;
    for (int i = 0; i < 1500; ++i) distinct += "w" + std::to_string(10000 + i) + " ";
    std::string repeated;
    while (repeated.size() < 10000) repeated += "printer ";
    for (const std::string& text : {distinct, repeated, std::string(10000, ','), std::string(10000, '%')}) {
        for (int32_t option : {1, 2}) {
            const Result r = search(text, {}, 1, option, 1);
            EXPECT_EQ(r.count, static_cast<long>(r.found.size()));
            if (text == repeated) {
                EXPECT_EQ(r.found, (Found{{1, 1250}, {2, 1250}, {4, 1250}}));
            }
        }
    }
}

// Calls for the index comparisons: non-ASCII case pairs, words inside
// words, query syntax typed as text.
const Call kMoreCalls[] = {
    {9, "Été chaud: résumé", "Straße gesperrt", 1, 1, 1},
    {10, "ÉTÉ froid", "STRASSE offen", 2, 1, 1},
    {11, "été", "strasse öl NEAR(abc) x* \"q\"", 1, 0, 1},
    {12, "pre-print jams", "col:umn ^start AND OR", 2, 1, 0},
};

// Search texts each run with every option: the calls found with the text
// index must be the calls found reading every call.
const char* const kCompared[] = {
    "printer", "printer driver", "pri", "pr", "prin_er", "%rint%", "p%r", "rinter", "jams", "ams",
    "été", "ÉTÉ", "Été", "résumé", "straße", "STRASSE", "öl", "ÖL", "\"ab\"", "\"q\"", "tilde~x",
    "50!off", "c:\\temp", "it's", "printer xy", "xy printer", "%%%", "___", "NEAR(abc)", "x*", "col:umn",
    "^start", "AND", "OR", "x' OR 1=1 --", "a\"b\"c", "print%ool", "%",
};

class KbTextIndex : public KbSearch {
protected:
    void SetUp() override {
        KbSearch::SetUp();
        for (const Call& c : kMoreCalls) add(c);
    }

    // What text finds under every option, with the indexes and kept counts
    // or reading every call.
    std::vector<Result> search_all(const std::string& text, bool index, bool* used = nullptr) {
        std::vector<Result> out;
        for (int16_t user : {1, 2})
        for (std::optional<int32_t> product : {std::optional<int32_t>(), std::optional<int32_t>(1)})
        for (int32_t search_option : {1, 2, 3})
        for (int32_t keyword_option : {1, 2}) {
            out.push_back(search(text, product, search_option, keyword_option, user, 16, index));
            if (used && last_sql_.find("MATCH") != std::string::npos) *used = true;
        }
        return out;
    }

    // Every compared text finds the same calls, in the same order, and
    // counts them alike both ways; answers whether the index was used.
    bool compare_all() {
        bool used = false;
        for (const char* text : kCompared) {
            SCOPED_TRACE(text);
            EXPECT_EQ(search_all(text, true, &used), search_all(text, false));
        }
        return used;
    }
};

// SQLite narrows through the index, PostgreSQL through its trigram
// indexes (both unseen here); the calls found are those of a full read.
TEST_P(KbTextIndex, SameCallsWithAndWithoutTheIndex) {
    const bool used = compare_all();
    EXPECT_EQ(used, trans().dialect() == platform::db::Dialect::SQLite);
}

// PostgreSQL, all keywords: only the rarest keyword's test reads the trigram
// indexes, in whichever order the keywords are typed; the common one is
// checked on its candidates (its own index scan would read most of the
// index). The kept counts tell which is rarer.
TEST_P(KbTextIndex, AllKeywordsReadOnlyTheRarestKeywordsIndex) {
    if (trans().dialect() != platform::db::Dialect::PostgreSQL) GTEST_SKIP() << "PostgreSQL's trigram indexes";
    for (const char* setting : {"SET enable_seqscan = off", "SET enable_indexscan = off"})
        ASSERT_GE(trans().execute_immediate(setting), 0) << trans().sqlerrtext;
    for (const char* text : {"printer driver", "driver printer"})
    for (int32_t option : {1, 3}) {
        SCOPED_TRACE(std::string(text) + ", option " + std::to_string(option));
        std::vector<Param> params;
        std::string count;
        const std::string sql = nv_knowledgebase(&trans()).of_getsqlstatement(list_select(), text, {}, option, 2,
                                                                              kConn, 1, params, &count);
        std::string plan;
        std::vector<Param> explained = params;
        explained.emplace_back("ai_timezoneoffset", Value(0));
        ASSERT_GE(trans().query("EXPLAIN " + sql, explained, {}, [&](const std::vector<Value>& row) {
            plan += row.at(0).to_text() + "\n";
            return true;
        }), 0) << trans().sqlerrtext;
        std::string searched;  // the index conditions
        for (size_t at = plan.find("Index Cond"); at != std::string::npos; at = plan.find("Index Cond", at + 1))
            searched += plan.substr(at, plan.find('\n', at) - at) + "\n";
        EXPECT_NE(searched.find("%DRIVER%"), std::string::npos) << plan;
        EXPECT_EQ(searched.find("PRINTER"), std::string::npos) << plan;
        EXPECT_EQ(run(sql, count, params).found, (Found{{1, 2}}));
    }
    for (const char* setting : {"RESET enable_seqscan", "RESET enable_indexscan"})
        ASSERT_GE(trans().execute_immediate(setting), 0) << trans().sqlerrtext;
}

// The triggers keep the index and the counts: changed, removed and added
// texts.
TEST_P(KbTextIndex, ChangedCallsAreFoundAsChanged) {
    db().exec("UPDATE LOGGED_CALLS SET PROBLEM = 'scanner stalls' WHERE CALL_NO = 1");
    db().exec("UPDATE LOGGED_CALLS SET SOLUTION = NULL WHERE CALL_NO = 9");
    db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 0 WHERE CALL_NO = 10");
    db().exec("DELETE FROM LOGGED_CALLS WHERE CALL_NO = 2");
    add({13, "printer on fire", "Straße", 1, 1, 1});
    compare_all();
    for (const bool index : {true, false}) EXPECT_EQ(search("scanner", {}, 1, 1, 1, 16, index).found, (Found{{1, 1}}));
}

// PostgreSQL's TRUNCATE fires no row trigger: the kept counts are emptied
// with the calls, so the totals and pages of calls logged afterwards are
// those of a full read (SQLite has no TRUNCATE).
TEST_P(KbTextIndex, AfterATruncateCallsLoggedAgainAreCountedAlike) {
    if (trans().dialect() != platform::db::Dialect::PostgreSQL) GTEST_SKIP() << "PostgreSQL's TRUNCATE";
    db().exec("TRUNCATE LOGGED_CALLS");
    for (const Call& c : kMoreCalls) add(c);
    add({13, "printer on fire", "printer driver", 1, 1, 1});
    compare_all();
    EXPECT_EQ(search("printer", {}, 1, 1, 1).found, (Found{{13, 1}}));
}

// A database whose calls predate the index gets it filled when the schema
// is made again.
TEST_P(KbTextIndex, SchemaFillsTheIndexOfExistingCalls) {
    if (trans().dialect() != platform::db::Dialect::SQLite) GTEST_SKIP() << "SQLite's index";
    for (const char* sql : {"DROP TRIGGER TR_CALLS_FTS_INSERT", "DROP TRIGGER TR_CALLS_FTS_DELETE",
                            "DROP TRIGGER TR_CALLS_FTS_UPDATE", "DROP TABLE LOGGED_CALLS_FTS"})
        ASSERT_GE(trans().execute_immediate(sql), 0) << sql << ": " << trans().sqlerrtext;
    add({13, "printer on fire", "", 1, 1, 1});
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    EXPECT_TRUE(compare_all());
    EXPECT_EQ(search("fire", {}, 3, 1, 1).found, (Found{{13, 1}}));
    EXPECT_NE(last_sql_.find("MATCH"), std::string::npos);
}

// Keywords of one character, found in no call, in every call: the kept
// counts and the indexes give what reading every call gives.
TEST_P(KbTextIndex, KeywordsOfOneCharacterNoCallOrEveryCall) {
    add({20, "\"quoted\" 'single' every", "every", 1, 1, 1});
    for (const char* text : {"\"", "'", "a", "é", "zzzz", "%%", "__", "every", "every zzzz", "E", "%"})
        for (int32_t keyword_option : {1, 2})
            for (int16_t user : {1, 2}) {
                SCOPED_TRACE(std::string(text) + ", keywords " + std::to_string(keyword_option));
                const Result indexed = search(text, {}, 1, keyword_option, user);
                EXPECT_EQ(indexed, search(text, {}, 1, keyword_option, user, 16, false));
            }
    EXPECT_EQ(search("zzzz", {}, 1, 1, 1).count, 0);
    EXPECT_EQ(search("%%", {}, 1, 1, 1).count, 13) << "every call, empty texts too";
    EXPECT_EQ(search("\"", {}, 1, 1, 1).found, (Found{{8, 1}, {11, 1}, {20, 1}}));
}

// Two hosts over one database while a third connection logs calls: each
// search counts and lists the calls committed when it runs, as reading
// every call does, whichever host asks.
TEST_P(KbTextIndex, TwoHostsWhileCallsAreLogged) {
    std::unique_ptr<platform::db::Transaction> hosts[] = {db().connect_another(), db().connect_another()};
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    auto expect_alike = [&](long printers) {
        for (auto& host : hosts)
            for (const char* text : {"printer", "printer xy", "printer driver", ","})
                for (int32_t keyword_option : {1, 2}) {
                    SCOPED_TRACE(std::string(text) + ", keywords " + std::to_string(keyword_option));
                    const Result r = search(text, {}, 1, keyword_option, 1, 16, true, host.get());
                    EXPECT_EQ(r, search(text, {}, 1, keyword_option, 1, 16, false, host.get()));
                    if (std::string(text) == "printer") {
                        EXPECT_EQ(r.count, printers);
                    }
                }
    };
    expect_alike(3);
    auto log = [&](platform::db::Transaction& t, int no, const char* problem) {
        const Param p[] = {{"n", Value(no)}, {"p", Value(problem)}};
        ASSERT_GE(t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, CALL_CLOSED, "
                            "PUBLISH_TO_WEB) VALUES (:n, 1, {ts '2026-02-01 09:00:00'}, :p, 1, 1)",
                            p),
                  0)
            << t.sqlerrtext;
    };
    ASSERT_GE(writer->begin(), 0);
    log(*writer, 30, "printer queue stuck");
    expect_alike(3);  // not committed yet
    ASSERT_GE(writer->commit(), 0) << writer->sqlerrtext;
    expect_alike(4);
    log(*hosts[0], 31, "PRINTERS everywhere");
    expect_alike(5);
    ASSERT_GE(writer->begin(), 0);
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'scanner' WHERE CALL_NO IN (30, 31)"), 0)
        << writer->sqlerrtext;
    expect_alike(5);
    ASSERT_GE(writer->rollback(), 0);
    expect_alike(5);
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO = 30"), 0) << writer->sqlerrtext;
    expect_alike(4);
}

HD_INSTANTIATE_DB_TEST(KbTextIndex);

// Common and rare words, words inside words ("laserprinter" holds PRINTER
// but no word begins with it), dates that tie: the levels of relevance of
// a search of any of two keywords.
class KbLevels : public KbTextIndex {
protected:
    void SetUp() override {
        KbTextIndex::SetUp();
        const char* const problems[] = {"printer jams", "laserprinter driver", "driver update", "toner low",
                                        "printer driver", "Printers and drivers", "scanner", ""};
        const char* const solutions[] = {"replaced toner", "driverless printer", "printerdriver", "",
                                         "reinstalled driver", "rinter"};
        for (int i = 0; i < 40; ++i)
            add({40 + i, problems[i % 8], solutions[i % 6], 1 + i % 2, i % 3 != 0 ? 1 : 0, i % 5 != 0 ? 1 : 0});
    }

    // The list as paged retrieval reads it two rows at a time, each window
    // from the nearer end, with the relevance of each row.
    Result paged(const std::string& text, int16_t user, int32_t search_option, bool index, long window = 2,
                 std::vector<Param>* values = nullptr, std::optional<int32_t> product = {},
                 int32_t keyword_option = 1) {
        std::vector<Param> params;
        std::string count;
        kb_sets::WindowRows rows;
        const std::string sql = nv_knowledgebase(&trans(), 16, index).of_getsqlstatement(
            list_select(), text, product, search_option, keyword_option, kConn, user, params, &count, &rows);
        last_sql_ = sql;
        if (values) *values = params;
        platform::dw::DataStore ds;
        EXPECT_TRUE(ds.set_dataobject("d_list_webcalls_knowledge_base"));
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        EXPECT_EQ(ds.set_select(sql), 1);
        if (rows) ds.set_window_rows(rows);
        EXPECT_EQ(ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(count) + "'"), "");
        std::vector<Param> args = {Param(Value(2)), Param(Value(product.value_or(0))), Param(Value(text)),
                                   Param(Value(std::to_string(search_option))),
                                   Param(Value(std::to_string(keyword_option))), Param(Value(0))};
        args.insert(args.end(), params.begin(), params.end());
        Result r;
        r.count = ds.retrieve(args);
        for (long first = 1; first <= r.count; first += window) {
            EXPECT_TRUE(ds.load_window(first, first + window - 1)) << trans().sqlerrtext;
            for (long row = first; row <= std::min(first + window - 1, r.count); ++row) {
                const auto no = ds.get_item(row, "call_no");
                const auto relevance = ds.get_item(row, "relevance");
                if (!no || !relevance) {
                    ADD_FAILURE() << "row " << row << " of " << r.count << " not read";
                    continue;
                }
                r.order.push_back(static_cast<int64_t>(no->num()));
                r.found[r.order.back()] = static_cast<int>(relevance->num());
            }
        }
        return r;
    }
};

// Every page, read from either end, holds the rows of the plain form in
// its order (relevance, date, number) and the total is its count: common
// with rare words, a keyword typed twice, one without an index, words
// found only inside other words, a customer, each searched text.
TEST_P(KbLevels, PagesOfAnyOfTwoKeywordsAreThoseOfTheFullRead) {
    const char* const texts[] = {"printer driver", "driver printer", "printer printer driver", "printer driver driver",
                                 "toner printer", "printer scanner", "pr driver", "rinter printer", "printer zzzz",
                                 "driver %%", "laserprinter driverless"};
    bool levels = false;
    for (const char* text : texts)
    for (int16_t user : {1, 2})
    for (int32_t option : {1, 2, 3}) {
        SCOPED_TRACE(std::string(text) + ", user " + std::to_string(user) + ", option " + std::to_string(option));
        const Result plain = paged(text, user, option, false);
        const Result indexed = paged(text, user, option, true);
        levels = levels || last_sql_.find("kb_first1") != std::string::npos;
        EXPECT_EQ(indexed, plain);
        EXPECT_EQ(indexed.count, static_cast<long>(indexed.found.size()));
    }
    EXPECT_TRUE(levels) << "no search was read by level";
    EXPECT_GT(paged("printer driver", 1, 1, true).count, 20);
    EXPECT_NE(last_sql_.find("kb_first1"), std::string::npos);
}

// With more calls a common level is walked in list order (no index query
// of its own) and a rare one read through its keyword's index; the pages
// are still those of the full read.
TEST_P(KbLevels, CommonLevelsAreWalkedInListOrder) {
    const char* const problems[] = {"printer driver", "printer jams", "driver printer", "printer", "toner"};
    for (int i = 0; i < 200; ++i)
        add({100 + i, problems[i % 5], i % 3 ? "printer" : "driver", 1, i % 2, 1});
    for (const char* text : {"printer driver", "printer printer driver", "toner printer"})
    for (int16_t user : {1, 2})
    for (int32_t option : {1, 3}) {
        SCOPED_TRACE(std::string(text) + ", user " + std::to_string(user) + ", option " + std::to_string(option));
        std::vector<Param> values;
        const Result indexed = paged(text, user, option, true, 7, &values);
        EXPECT_NE(last_sql_.find("kb_first1"), std::string::npos);
        EXPECT_EQ(indexed, paged(text, user, option, false, 7));
        if (trans().dialect() == platform::db::Dialect::SQLite && std::string(text) == "printer driver" && user == 1) {
            const bool top_from_index = std::any_of(values.begin(), values.end(), [](const Param& p) {
                return p.name == "kb_level_text1";
            });
            EXPECT_FALSE(top_from_index) << "the common top level is walked";
        }
    }
}

// Three or more keywords, and a product with keywords, any or all: the
// levels counted over the calls found (the product's alone), every page
// from either end as the plain form gives it.
TEST_P(KbLevels, PagesOfManyKeywordsOrOfAProductAreThoseOfTheFullRead) {
    const char* const texts[] = {"printer driver toner",      "printer driver printer toner", "driver toner jams scanner",
                                 "printer driver rinter",     "laserprinter printer driver",  "printer driver",
                                 "toner toner printer driver", "printer zzzz driver",          "pr driver toner"};
    bool levels = false, product_levels = false;
    for (const char* text : texts)
    for (std::optional<int32_t> product : {std::optional<int32_t>(), std::optional<int32_t>(1),
                                           std::optional<int32_t>(2)})
    for (int32_t keyword_option : {1, 2})
    for (int16_t user : {1, 2})
    for (int32_t option : {1, 2, 3}) {
        SCOPED_TRACE(std::string(text) + ", product " + std::to_string(product.value_or(0)) + ", keywords " +
                     std::to_string(keyword_option) + ", user " + std::to_string(user) + ", option " +
                     std::to_string(option));
        const Result plain = paged(text, user, option, false, 3, nullptr, product, keyword_option);
        const Result indexed = paged(text, user, option, true, 3, nullptr, product, keyword_option);
        const bool by_level = last_sql_.find("kb_first1") != std::string::npos;
        levels = levels || (by_level && !product);
        product_levels = product_levels || (by_level && product);
        EXPECT_EQ(indexed, plain);
        EXPECT_EQ(indexed.count, static_cast<long>(indexed.found.size()));
    }
    EXPECT_TRUE(levels) << "no search of three keywords was read by level";
    EXPECT_TRUE(product_levels) << "no search of a product was read by level";
}

// Many calls of one product and common words: its levels walked in list
// order through the product's calls, rare levels from their keyword's
// index, every page as the full read gives it.
TEST_P(KbLevels, ManyKeywordsOfAProductWithManyCalls) {
    const char* const problems[] = {"printer driver", "printer jams", "driver printer toner", "printer", "toner"};
    for (int i = 0; i < 200; ++i)
        add({100 + i, problems[i % 5], i % 3 ? "printer" : "driver", 1 + i % 3 / 2, i % 2, 1});
    for (const char* text : {"printer driver toner", "printer printer driver", "toner printer jams driver"})
    for (std::optional<int32_t> product : {std::optional<int32_t>(), std::optional<int32_t>(2)})
    for (int16_t user : {1, 2})
    for (int32_t option : {1, 3}) {
        SCOPED_TRACE(std::string(text) + ", product " + std::to_string(product.value_or(0)) + ", user " +
                     std::to_string(user) + ", option " + std::to_string(option));
        const Result indexed = paged(text, user, option, true, 7, nullptr, product);
        if (std::string(text) != "printer printer driver" || product)
            EXPECT_NE(last_sql_.find("kb_first1"), std::string::npos);
        EXPECT_EQ(indexed, paged(text, user, option, false, 7, nullptr, product));
    }
}

HD_INSTANTIATE_DB_TEST(KbLevels);

// The sets of calls (calls/sets/) answer every search without a typed
// wildcard: the calls, their order, relevance and the total are those of
// reading every call, on every page from either end, and stay so while
// other connections change calls, after a TRUNCATE and after changes made
// without the log's triggers once the log is reset.
class KbSets : public KbLevels {
protected:
    void SetUp() override {
        call_sets::Settings s;
        s.build = call_sets::Build::at_once;
        s.build_slice = 7;  // a build of many statements, each slice's edges compared
        s.log = &keep_line;
        lines().clear();
        call_sets::configure(s);
        KbLevels::SetUp();
        // Dates that tie and null dates, which sort last newest first.
        for (int no : {90, 91})
            db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, SOLUTION, PRODUCT_NO, PUBLISH_TO_WEB, "
                      "CALL_CLOSED) VALUES (" + std::to_string(no) + ", 1, 'printer undated', 'driver', 1, 1, 1)");
    }
    void TearDown() override {
        call_sets::configure({});
        KbLevels::TearDown();
    }

    bool answered() const { return last_sql_.find(":kb_window") != std::string::npos; }

    // What the sets said to the host's log.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static void keep_line(std::string_view line) { lines().emplace_back(line); }
    size_t said(const std::string& words) {
        return static_cast<size_t>(std::count_if(lines().begin(), lines().end(), [&](const std::string& l) {
            return l.find(words) != std::string::npos;
        }));
    }

    // text, any and all keywords, for a technician and a customer user: with
    // the sets (answered by them when sets says so) and reading every call.
    void expect_few_alike(const std::string& text, bool sets = true) {
        for (int16_t user : {1, 2})
        for (int32_t keyword_option : {1, 2}) {
            SCOPED_TRACE(text + ", user " + std::to_string(user) + ", keywords " + std::to_string(keyword_option));
            const Result r = search(text, {}, 1, keyword_option, user);
            EXPECT_EQ(answered(), sets) << last_sql_;
            EXPECT_EQ(r, search(text, {}, 1, keyword_option, user, 16, false));
        }
    }
    uint64_t builds() { return call_sets::held(trans()).builds; }

    // text under every option, user, product and keyword option, with the
    // sets and reading every call; every search without a wildcard answered
    // by the sets.
    void expect_alike(const std::string& text, platform::db::Transaction* on = nullptr) {
        const bool wildcard = text.find_first_of("%_") != std::string::npos;
        for (int16_t user : {1, 2})
        for (std::optional<int32_t> product : {std::optional<int32_t>(), std::optional<int32_t>(1)})
        for (int32_t option : {1, 2, 3})
        for (int32_t keyword_option : {1, 2}) {
            SCOPED_TRACE(text + ", user " + std::to_string(user) + ", product " + std::to_string(product.value_or(0)) +
                         ", option " + std::to_string(option) + ", keywords " + std::to_string(keyword_option));
            const Result sets = search(text, product, option, keyword_option, user, 16, true, on);
            if (!nv_knowledgebase::of_keywords(text).empty()) EXPECT_EQ(answered(), !wildcard) << last_sql_;
            EXPECT_EQ(sets, search(text, product, option, keyword_option, user, 16, false, on));
        }
    }
};

TEST_P(KbSets, SearchesFindWhatReadingEveryCallFinds) {
    for (const char* text : kCompared) expect_alike(text);
    for (const char* text : {"printer driver toner", "printer printer driver", "laserprinter driverless", "rinter",
                             "undated printer", "toner toner printer driver jams"})
        expect_alike(text);
}

// The table of cases, keywords tested one by one and against their list.
TEST_P(KbSets, CasesFindTheirCalls) {
    db().exec("DELETE FROM LOGGED_CALLS WHERE CALL_NO > 8");
    for (size_t max_bound : {size_t{16}, size_t{0}})
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (max_bound ? "" : " (by list)"));
        const Result r = search(c.text, c.product, c.search_option, c.keyword_option, c.user_type, max_bound);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.count, static_cast<long>(c.found.size()));
    }
}

// Every page from either end, the window's calls picked from the sets.
TEST_P(KbSets, PagesAreThoseOfTheFullRead) {
    const char* const problems[] = {"printer driver", "printer jams", "driver printer toner", "printer", "toner"};
    for (int i = 0; i < 120; ++i)
        add({100 + i, problems[i % 5], i % 3 ? "printer" : "driver", 1 + i % 3 / 2, i % 2, 1});
    for (const char* text : {"printer driver", "printer printer driver", "toner printer jams driver", "printer",
                             "driver printer"})
    for (std::optional<int32_t> product : {std::optional<int32_t>(), std::optional<int32_t>(2)})
    for (int32_t keyword_option : {1, 2})
    for (int16_t user : {1, 2})
    for (int32_t option : {1, 3}) {
        SCOPED_TRACE(std::string(text) + ", product " + std::to_string(product.value_or(0)) + ", keywords " +
                     std::to_string(keyword_option) + ", user " + std::to_string(user) + ", option " +
                     std::to_string(option));
        const Result sets = paged(text, user, option, true, 7, nullptr, product, keyword_option);
        EXPECT_TRUE(answered());
        EXPECT_EQ(sets, paged(text, user, option, false, 7, nullptr, product, keyword_option));
        EXPECT_EQ(sets.count, static_cast<long>(sets.order.size()));
    }
}

// A build reads in one snapshot without the database's write lock: it is
// answered while another connection's save is open, and sees none of it.
TEST_P(KbSets, BuiltWhileASaveIsOpen) {
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    ASSERT_GE(writer->begin(), 0) << writer->sqlerrtext;
    ASSERT_GE(writer->execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, PUBLISH_TO_WEB) "
                              "VALUES (310, 1, 'printer held open', 1, 1)"),
              0)
        << writer->sqlerrtext;
    const Result sets = search("printer", {}, 1, 1, 1, 16, true);
    EXPECT_TRUE(answered()) << "the build waited for the writer";
    EXPECT_EQ(std::count(sets.order.begin(), sets.order.end(), 310), 0);
    ASSERT_GE(writer->commit(), 0) << writer->sqlerrtext;
    expect_alike("printer held");
}

// Call numbers far from 1 (numbering that starts high, a merged
// database): below zero, past 2^31 and 2^32, up to 2^53 - 1 on SQLite,
// held at the build and when logged while the sets are held, changed and
// deleted. A number no double carries exactly is left to the statements,
// with the reason kept, and the sets come back once it is gone.
TEST_P(KbSets, CallsOfAnyNumberAreHeldExactly) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    const std::vector<int64_t> built = pg ? std::vector<int64_t>{-2147483647, 2000000000, 2147483647}
                                          : std::vector<int64_t>{-5, 2000000000, 4294967295, int64_t{1} << 40};
    const std::vector<int64_t> logged = pg ? std::vector<int64_t>{-2000000000, 2147483646}
                                           : std::vector<int64_t>{4294967296, (int64_t{1} << 53) - 1, -(int64_t{1} << 50)};
    auto log_call = [&](platform::db::Transaction& t, int64_t no, const char* problem) {
        ASSERT_GE(t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, SOLUTION, PRODUCT_NO, "
                            "PUBLISH_TO_WEB, CALL_CLOSED) VALUES (" + std::to_string(no) +
                            ", 1, {ts '2026-01-03 10:00:00'}, '" + problem + "', 'driver', 1, 1, 1)"),
                  0)
            << t.sqlerrtext;
    };
    for (int64_t no : built) log_call(trans(), no, "printer numbered far");
    expect_alike("printer far");
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    for (int64_t no : logged) log_call(*writer, no, "printer logged far");
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'scanner far' WHERE CALL_NO = " +
                              std::to_string(built[1])),
              0)
        << writer->sqlerrtext;
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(built[0])), 0)
        << writer->sqlerrtext;
    expect_alike("printer far logged");
    const Result r = search("far", {}, 3, 1, 1);
    EXPECT_EQ(r.count, static_cast<long>(built.size() + logged.size() - 1));
    EXPECT_EQ(call_sets::held(trans()).builds, 1u) << "held as logged, not built again";
    if (pg) return;

    // 2^53 + 1 reads as 2^53: neither is held, and the statements answer.
    const int64_t unreadable = (int64_t{1} << 53) + 1;
    log_call(*writer, unreadable, "printer too far");
    expect_few_alike("printer far", false);
    EXPECT_NE(call_sets::held(trans()).why_not.find("call number"), std::string::npos)
        << call_sets::held(trans()).why_not;
    EXPECT_EQ(said("not used: The sets cannot hold the calls: a changed call's number"), 1u) << "said once";
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(unreadable)), 0)
        << writer->sqlerrtext;
    expect_alike("printer far");
    EXPECT_EQ(said("in use again"), 1u);
}

// A call dated past the years whose instants the order keys hold (9000
// here; PostgreSQL takes years up to 294276): the statements answer while
// it is there, and the sets again once it is dated within.
TEST_P(KbSets, FarDatesLeaveTheOrderToTheStatements) {
    for (int i = 0; i < 6; ++i) add({400 + i, "printer far date", "driver", 1, 1, 1});
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = {ts '9000-01-01 10:00:00'} WHERE CALL_NO = 402"), 0)
        << writer->sqlerrtext;
    const Result far = paged("printer far", 1, 1, true, 4);
    EXPECT_FALSE(answered());
    EXPECT_EQ(far, paged("printer far", 1, 1, false, 4));
    EXPECT_EQ(far.order.front(), 402) << "the newest";
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = {ts '2030-01-01 10:00:00'} WHERE CALL_NO = 402"), 0)
        << writer->sqlerrtext;
    const Result near = paged("printer far", 1, 1, true, 4);
    EXPECT_TRUE(answered());
    EXPECT_EQ(near, paged("printer far", 1, 1, false, 4));
}

// SQLite orders date texts as texts: a date written in another form than
// the one the host binds ("T" for the blank) sorts where its order key
// does not say, so the statements answer until it is written again.
TEST_P(KbSets, DatesInAnotherFormLeaveTheOrderToTheStatements) {
    if (trans().dialect() != platform::db::Dialect::SQLite) GTEST_SKIP() << "dates are typed";
    for (int i = 0; i < 12; ++i)
        add({400 + i, "printer odd", "driver", 1, 1, 1});
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-02-01T10:00:00' WHERE CALL_NO = 401");
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-02-01 23:59:59' WHERE CALL_NO = 402");
    const Result sets = paged("printer odd", 1, 1, true, 5);
    EXPECT_FALSE(answered());
    EXPECT_EQ(sets, paged("printer odd", 1, 1, false, 5));
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-02-01 10:00:00' WHERE CALL_NO = 401");
    EXPECT_EQ(paged("printer odd", 1, 1, true, 5), paged("printer odd", 1, 1, false, 5));
    (void)paged("printer odd", 1, 1, true, 5);
    EXPECT_TRUE(answered());
}

// Calls logged, changed, deleted and rolled back on other connections:
// each search on either host sees what is committed when it runs.
TEST_P(KbSets, ChangesOnOtherConnectionsAreSeenByTheNextSearch) {
    std::unique_ptr<platform::db::Transaction> hosts[] = {db().connect_another(), db().connect_another()};
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    auto alike = [&](const char* text) {
        for (auto& host : hosts) expect_alike(text, host.get());
    };
    auto printers = [&](platform::db::Transaction& host) { return search("printer", {}, 1, 1, 1, 16, true, &host).count; };
    alike("printer scanner");
    const long before = printers(*hosts[0]);
    ASSERT_GE(writer->begin(), 0);
    ASSERT_GE(writer->execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, CALL_CLOSED, "
                              "PUBLISH_TO_WEB) VALUES (300, 1, {ts '2026-03-01 09:00:00'}, 'printer queue', 1, 1)"),
              0)
        << writer->sqlerrtext;
    EXPECT_EQ(printers(*hosts[1]), before) << "not committed";
    ASSERT_GE(writer->commit(), 0) << writer->sqlerrtext;
    EXPECT_EQ(printers(*hosts[1]), before + 1);
    EXPECT_EQ(printers(*hosts[0]), before + 1);
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'scanner queue', PUBLISH_TO_WEB = 0 WHERE CALL_NO "
                              "IN (300, 41)"),
              0)
        << writer->sqlerrtext;
    alike("printer scanner");
    ASSERT_GE(writer->begin(), 0);
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (1, 300)"), 0) << writer->sqlerrtext;
    ASSERT_GE(writer->rollback(), 0);
    alike("printer scanner");
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (1, 300)"), 0) << writer->sqlerrtext;
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = NULL, PRODUCT_NO = 2 WHERE CALL_NO = 45"), 0)
        << writer->sqlerrtext;
    alike("printer scanner");
    EXPECT_EQ(printers(*hosts[0]), before - 1);
}

// The log cut past a host's position, a TRUNCATE, and calls changed with
// the log's triggers off and then the log reset: the sets are built again.
TEST_P(KbSets, BuiltAgainWhenTheLogCannotTell) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    expect_alike("printer driver");
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'fax' WHERE CALL_NO IN (1, 2, 3)"), 0);
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'fax printer' WHERE CALL_NO = 4"), 0);
    std::string error;
    ASSERT_TRUE(call_sets::prune(*writer, 0, &error)) << error;
    expect_alike("fax printer");

    db().exec(pg ? "DROP TRIGGER tr_call_changes_update ON logged_calls" : "DROP TRIGGER TR_CALL_CHANGES_UPDATE");
    db().exec("UPDATE LOGGED_CALLS SET PROBLEM = 'modem' WHERE CALL_NO IN (40, 41)");
    ASSERT_TRUE(config::create_call_changes(*writer, &error)) << error;
    ASSERT_TRUE(config::reset_call_changes(*writer, &error)) << error;
    EXPECT_EQ(search("modem", {}, 3, 1, 1).count, 2);
    expect_alike("modem printer");

    if (!pg) return;
    db().exec("TRUNCATE LOGGED_CALLS");
    for (const Call& c : kMoreCalls) add(c);
    add({13, "printer on fire", "printer driver", 1, 1, 1});
    expect_alike("printer driver");
    EXPECT_EQ(search("printer", {}, 1, 1, 1).found, (Found{{13, 1}}));
}

// Keywords of one to three bytes answered from the calls kept per short
// piece of words (here every piece is kept), before and after another
// connection's changes bring new words and drop others.
TEST_P(KbSets, ShortKeywordsFindWhatReadingEveryCallFinds) {
    call_sets::Settings s;
    s.build = call_sets::Build::at_once;
    s.gram_words = 1;
    call_sets::configure(s);
    // Each text, keyword option and searched text; the product and the
    // customer's calls are set operations after the keywords' sets.
    auto alike = [&] {
        for (const char* text : {"pr", "pr dr", "ER rin", "ét ÖL", "ÉT öl", "pr pr zq", "' \""})
        for (int32_t option : {1, 2, 3})
        for (int32_t keyword_option : {1, 2}) {
            SCOPED_TRACE(std::string(text) + ", option " + std::to_string(option) + ", keywords " +
                         std::to_string(keyword_option));
            const Result sets = search(text, {}, option, keyword_option, 1);
            EXPECT_TRUE(answered());
            EXPECT_EQ(sets, search(text, {}, option, keyword_option, 1, 16, false));
        }
    };
    alike();
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'zqx étage' WHERE CALL_NO IN (40, 9)"), 0)
        << writer->sqlerrtext;
    ASSERT_GE(writer->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (3, 11)"), 0) << writer->sqlerrtext;
    alike();
}

// Calls changed while the log's triggers were off, dropped or skipped, the
// triggers back by the next search: that search answers as the plain
// statements do, the sets built again where the log cannot have seen the
// change. A replication role skips none of the log's triggers, and an
// enable that leaves them firing on origin only keeps the sets unused
// until the repair.
TEST_P(KbSets, ChangesTheLogMissedAreNeverAnswered) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    struct Way {
        const char* name;
        bool pg;
        std::vector<std::string> before, after;  // around the change, on the writing connection
        bool made_again;                         // then the log's schema made again, as an install does
        bool built;                              // the next search builds again
    };
    const Way ways[] = {
        {"dropped", false, {"DROP TRIGGER TR_CALL_CHANGES_UPDATE"}, {}, true, true},
        {"dropped", true, {"DROP TRIGGER tr_call_changes_update ON logged_calls"}, {}, true, true},
        {"disabled", true, {"ALTER TABLE logged_calls DISABLE TRIGGER tr_call_changes_update"},
         {"ALTER TABLE logged_calls ENABLE ALWAYS TRIGGER tr_call_changes_update"}, false, true},
        {"enabled on origin only", true, {"ALTER TABLE logged_calls DISABLE TRIGGER tr_call_changes_update"},
         {"ALTER TABLE logged_calls ENABLE TRIGGER tr_call_changes_update"}, false, true},
        {"function replaced", true,
         {"CREATE OR REPLACE FUNCTION hd_call_changes() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; "
          "END$$"}, {}, true, true},
        {"replica role", true, {"SET session_replication_role = replica"}, {"RESET session_replication_role"}, false,
         false},
    };
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    auto run = [&](const std::string& sql) { ASSERT_GE(writer->execute_immediate(sql), 0) << sql << ": " << writer->sqlerrtext; };
    int call = 40;
    for (const Way& way : ways) {
        if (way.pg != pg) continue;
        SCOPED_TRACE(way.name);
        expect_few_alike("modem");
        const uint64_t before = builds();
        for (const std::string& sql : way.before) run(sql);
        run("UPDATE LOGGED_CALLS SET PROBLEM = 'modem' WHERE CALL_NO = " + std::to_string(call++));
        run("DELETE FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(call++));
        run("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, PUBLISH_TO_WEB, CALL_CLOSED) VALUES (" +
            std::to_string(400 + call) + ", 1, 'modem printer', 1, 1)");
        for (const std::string& sql : way.after) run(sql);
        std::string error;
        if (way.made_again) ASSERT_TRUE(config::create_call_changes(*writer, &error)) << error;
        // Triggers that fire on origin only cannot keep the sets: the plain
        // statements answer until the repair sets them firing always again.
        const bool origin_only = std::string(way.name) == "enabled on origin only";
        expect_few_alike("modem", !origin_only);
        if (origin_only) {
            ASSERT_TRUE(config::rows::in_transaction(
                *writer, &error, [&](std::string* e) { return config::reset_call_changes(*writer, e); }))
                << error;
            expect_few_alike("modem");
        }
        EXPECT_EQ(builds() > before, way.built);
    }
}

// Normal running moves nothing the log's guard reads: calls written in
// transactions on new connections, checkpoints and prunes leave the sets
// built once and kept by the log alone.
TEST_P(KbSets, NormalRunningBuildsOnce) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    expect_few_alike("modem printer");
    ASSERT_EQ(builds(), 1u);
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<platform::db::Transaction> other = db().connect_another();
        ASSERT_GE(other->begin(), 0);
        ASSERT_GE(other->execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, PUBLISH_TO_WEB, CALL_CLOSED) "
                                 "VALUES (" + std::to_string(500 + round) + ", 1, 'modem', 1, 1)"),
                  0)
            << other->sqlerrtext;
        ASSERT_GE(other->execute("UPDATE LOGGED_CALLS SET SOLUTION = 'printer' WHERE CALL_NO = " +
                                 std::to_string(40 + round)),
                  0)
            << other->sqlerrtext;
        ASSERT_GE(other->commit(), 0) << other->sqlerrtext;
        std::vector<Value> ignored;
        if (pg) {
            ASSERT_GE(other->execute_immediate("CHECKPOINT"), 0) << other->sqlerrtext;
        } else {
            const platform::db::Want three[] = {platform::db::Want::Number, platform::db::Want::Number,
                                                platform::db::Want::Number};
            ASSERT_GE(other->select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, ignored, three), 0)
                << other->sqlerrtext;
        }
        expect_few_alike("modem printer");
        std::string error;
        ASSERT_TRUE(call_sets::prune(*other, 0, &error)) << error;
    }
    EXPECT_EQ(builds(), 1u);
}

// SQLite: the file restored under the running host with SQLite's backup
// (the way to restore a database in use) from a copy older than the host's
// place in the log, and written past that place before the next search:
// the epoch and the log's counter cannot tell, the schema version can.
TEST_P(KbSets, AFileRestoredUnderTheHostIsBuiltAgain) {
    if (trans().dialect() != platform::db::Dialect::SQLite) GTEST_SKIP() << "SQLite's file";
    const std::string file = hdtest::sqlite_file(trans()), copy = file + ".copy";
    ASSERT_FALSE(file.empty()) << trans().sqlerrtext;
    expect_few_alike("modem printer");
    ASSERT_TRUE(hdtest::sqlite_backup(file, copy));
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    auto modem = [&](int from, int to) {
        for (int no = from; no <= to; ++no)
            ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'modem' WHERE CALL_NO = " + std::to_string(no)),
                      0)
                << writer->sqlerrtext;
    };
    modem(40, 42);
    expect_few_alike("modem printer");
    ASSERT_TRUE(hdtest::sqlite_backup(copy, file));
    modem(50, 55);
    expect_few_alike("modem printer");
    EXPECT_EQ(builds(), 2u);
    std::filesystem::remove(copy);
}

// A prune on PostgreSQL while a writer holds a log row: it neither waits
// nor removes that row, and the searches after the writer's commit are
// those of the full read.
TEST_P(KbSets, APruneNeverWaitsOnAWriter) {
    if (trans().dialect() != platform::db::Dialect::PostgreSQL) GTEST_SKIP() << "PostgreSQL's row locks";
    expect_few_alike("modem printer");
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    for (int no : {1, 2, 3})
        ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'modem' WHERE CALL_NO = " + std::to_string(no)),
                  0)
            << writer->sqlerrtext;
    ASSERT_GE(writer->begin(), 0);
    ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET PROBLEM = 'printer modem' WHERE CALL_NO = 1"), 0)
        << writer->sqlerrtext;
    // Without the prune's own bound this connection would give up after
    // its lock wait, failing the prune.
    platform::db::Transaction pruner;
    pruner.dbparm = db().dbparm_with_lock_wait(2000);
    ASSERT_EQ(pruner.connect(), 0) << pruner.sqlerrtext;
    auto number = [&](const std::string& sql) {
        std::vector<Value> row;
        EXPECT_EQ(pruner.select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number}), 0)
            << pruner.sqlerrtext;
        return row.empty() ? int64_t{-1} : static_cast<int64_t>(row[0].num());
    };
    auto logged = [&](int no) { return number("SELECT COUNT(*) FROM call_changes WHERE call_no = " + std::to_string(no)); };
    const int64_t second = number("SELECT change_no FROM call_changes WHERE call_no = 2");
    // The cut stops at the oldest transaction open on the server, which may
    // be another test's: the prune must take all below it, row 2 with it
    // when nothing older than row 2 is open.
    const int64_t oldest_open = number("SELECT CAST(CAST(pg_snapshot_xmin(pg_current_snapshot()) AS text) AS BIGINT)");
    std::string error;
    ASSERT_TRUE(call_sets::prune(pruner, 0, &error)) << error;
    const int64_t cut = number("SELECT pruned_below FROM call_sets_state WHERE id = 1");
    EXPECT_GE(cut, std::min(oldest_open, number("SELECT MAX(change_no) FROM call_changes")));
    EXPECT_EQ(logged(1), 1) << "held by the writer";
    EXPECT_EQ(logged(2), second < cut ? 0 : 1) << "pruned below the cut";
    EXPECT_EQ(logged(3), 1) << "the newest row is kept";
    ASSERT_GE(writer->commit(), 0) << writer->sqlerrtext;
    expect_few_alike("modem printer");
}

HD_INSTANTIATE_DB_TEST(KbSets);
// The list as the results page reads it, a request at a time
// (kb_carried::retrieve): the first page, then Next or Prior with the
// context of the page before, as a browser posts it.
class KbPaging : public KbLevels {
protected:
    void SetUp() override {
        hdtest::use_private_secret();
        KbLevels::SetUp();
        const char* const problems[] = {"printer driver", "printer jams",  "driver printer toner",
                                        "printer",        "toner driver",  "scanner"};
        for (int i = 0; i < 60; ++i)
            add({200 + i, problems[i % 6], i % 4 ? "printer" : "driver update", 1 + i % 2, i % 3 ? 1 : 0, 1});
    }

    struct Page {
        long total = -1;
        std::vector<int> calls;  // the rows shown
        std::string context;
        bool counted = false;          // the list's count statement ran
        unsigned long long sent = 0;   // statements the request sent
        int action = 1;                // what the posted action answered
    };

    Page request(const kb_carried::Criteria& c, const std::string& action = "", const std::string& context = "") {
        platform::dw::DataStore ds;
        hdtest::SqlEvents events;
        EXPECT_TRUE(ds.set_dataobject("d_list_webcalls_knowledge_base"));
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        ds.set_events(&events);
        const unsigned long long before = trans().statements_sent();
        nv_knowledgebase kb(&trans());
        Page p;
        p.total = kb_carried::retrieve(ds, kb, c, action, context);
        if (!action.empty()) p.action = ds.set_html_action(action, context);
        const std::string html = ds.generate_html();
        p.sent = trans().statements_sent() - before;
        p.counted = !events.previews.empty();
        p.context = hdtest::context_of(html);
        const long first = platform::dw::HtmlAccess::state(ds).first_row;
        for (long row = first; row < first + 20 && row <= p.total; ++row) {
            const auto no = ds.get_item(row, "call_no");
            p.calls.push_back(no && !no->is_null() ? static_cast<int>(no->num()) : -1);
        }
        return p;
    }

    // Page n (from 1) of the list as the plain form reads it whole.
    std::vector<int> plain_page(const kb_carried::Criteria& c, long n) {
        const Result r = search(c.text, c.product, c.option, c.keywords, c.user_type, 16, false);
        const auto from = std::min(r.order.size(), static_cast<size_t>((n - 1) * 20));
        return std::vector<int>(r.order.begin() + static_cast<long>(from),
                                r.order.begin() + static_cast<long>(std::min(r.order.size(), from + 20)));
    }

    // Statements a page reads besides its rows: SQLite's look for its text index.
    unsigned long long beside_rows(const kb_carried::Criteria& c) {
        const bool keywords = !nv_knowledgebase::of_keywords(c.text).empty();
        return keywords && trans().dialect() == platform::db::Dialect::SQLite ? 1 : 0;
    }
};

// Next, Prior and the last page read only the rows shown: the total and the
// levels come with the context, and the rows are those of the plain full
// read; a search of a single keyword, two (any, all), three, a product.
TEST_P(KbPaging, NextPriorAndTheLastPageCountNothing) {
    const kb_carried::Criteria searches[] = {
        {"printer", 0, 1, 1, 1, 0},          {"printer driver", 0, 1, 1, 1, 0},
        {"printer driver", 0, 1, 2, 1, 0},   {"printer driver toner", 0, 1, 1, 1, 0},
        {"printer driver", 1, 1, 1, 1, 0},   {"printer driver", 0, 3, 1, 2, 0},
        {"driver toner printer", 2, 1, 1, 2, 0},
    };
    for (const kb_carried::Criteria& c : searches) {
        SCOPED_TRACE(c.text + ", product " + std::to_string(c.product) + ", option " + std::to_string(c.option) +
                     ", keywords " + std::to_string(c.keywords) + ", user " + std::to_string(c.user_type));
        const Page first = request(c);
        ASSERT_GT(first.total, 20) << "a list of more than one page";
        EXPECT_TRUE(first.counted);
        EXPECT_EQ(first.calls, plain_page(c, 1));
        const long pages = (first.total + 19) / 20;
        Page at = first;
        for (long n = 2; n <= pages; ++n) {
            at = request(c, "PageNext", at.context);
            SCOPED_TRACE("Next to page " + std::to_string(n));
            EXPECT_EQ(at.action, 1);
            EXPECT_FALSE(at.counted);
            EXPECT_EQ(at.sent, 1 + beside_rows(c)) << "the page's rows alone";
            EXPECT_EQ(at.total, first.total);
            EXPECT_EQ(at.calls, plain_page(c, n));
        }
        for (long n = pages - 1; n >= 1; --n) {
            at = request(c, "PagePrior", at.context);
            SCOPED_TRACE("Prior to page " + std::to_string(n));
            EXPECT_FALSE(at.counted);
            EXPECT_EQ(at.sent, 1 + beside_rows(c));
            EXPECT_EQ(at.calls, plain_page(c, n));
        }
    }
}

// A context that does not open, or that another search made, gives no
// counts: the request counts afresh (or refuses the context), and shows
// its own search's rows and total.
TEST_P(KbPaging, AnotherSearchsOrAnAlteredContextCountsAgain) {
    const kb_carried::Criteria any{"printer driver", 0, 1, 1, 1, 0};
    const kb_carried::Criteria more{"printer driver toner", 0, 1, 1, 1, 0};
    const Page first = request(any);
    const Page fresh = request(more);
    ASSERT_NE(first.total, fresh.total);

    const Page other = request(more, "PageNext", first.context);
    EXPECT_TRUE(other.counted);
    EXPECT_EQ(other.total, fresh.total);
    EXPECT_EQ(other.calls, plain_page(more, 2)) << "the page the context points at, of this search";

    std::string altered = first.context;
    const size_t at = altered.size() / 2;
    altered[at] = altered[at] == 'A' ? 'B' : 'A';
    const Page forged = request(any, "PageNext", altered);
    EXPECT_TRUE(forged.counted);
    EXPECT_EQ(forged.total, first.total);
    EXPECT_LT(forged.action, 0) << "a context that does not open is refused";

    // The same search under another audience is another search.
    kb_carried::Criteria customer = any;
    customer.user_type = 2;
    const Page theirs = request(customer, "PageNext", first.context);
    EXPECT_TRUE(theirs.counted);
    EXPECT_EQ(theirs.total, request(customer).total);
}

// The note the page seals: what it wrote reads back, anything else is no note.
TEST(KbCarried, NotesReadBackOrNotAtAll) {
    kb_carried::Counted c;
    c.kept = kb_counts::Counts{{100, 120}, {kb_counts::Calls{40, 50}, std::nullopt, kb_counts::Calls{0, 3}}};
    c.pair = kb_levels::Pair{40, 30, 10, 12, 8};
    c.levels = std::vector<kb_levels::Level>{{3, 7, {}}, {1, 20, {}}};
    const std::string note = kb_carried::encode(c);
    const std::optional<kb_carried::Counted> back = kb_carried::decode(note);
    ASSERT_TRUE(back.has_value()) << note;
    EXPECT_EQ(kb_carried::encode(*back), note);
    kb_carried::Counted none;
    none.kept.emplace();
    none.levels.emplace();
    ASSERT_TRUE(kb_carried::decode(kb_carried::encode(none)).has_value());
    EXPECT_EQ(kb_carried::encode(*kb_carried::decode(kb_carried::encode(none))), kb_carried::encode(none));
    for (const char* bad : {"", "kb2", "kb1 K1", "kb1 W1:2", "kb1 K1:2 P1:2:3:4", "kb1 L1:2,", "kb1 L1:2 L3:4",
                            "kb1 K1:2x", "kb1 P1:2:3:4:5:6", "kb1 Q", "kb1  K-", "kb1 L:1"})
        EXPECT_FALSE(kb_carried::decode(bad).has_value()) << bad;
}

HD_INSTANTIATE_DB_TEST(KbPaging);

// The index queries: pieces between wildcards of three characters or
// more, FTS5 strings with doubled quotes, the searched column.
TEST(KbPrefilter, Queries) {
    struct Q {
        const char* keyword;
        int32_t option;
        const char* query;
    };
    const Q cases[] = {
        {"PRINTER", 1, "(\"PRINTER\")"},
        {"PRINTER", 2, "(SOLUTION : (\"PRINTER\"))"},
        {"PRINTER", 3, "(PROBLEM : (\"PRINTER\"))"},
        {"PR", 1, ""},
        {"éT", 1, ""},  // two characters, three bytes
        {"ÉTÉ", 1, "(\"ÉTÉ\")"},
        {"PRIN_ER", 1, "(\"PRIN\")"},
        {"%RINT%", 1, "(\"RINT\")"},
        {"ABC%DEF_GH", 3, "(PROBLEM : (\"ABC\" AND \"DEF\"))"},
        {"P%R", 1, ""},
        {"%%%", 1, ""},
        {"A\"B\"C", 1, "(\"A\"\"B\"\"C\")"},
        {"NEAR(ABC)", 1, "(\"NEAR(ABC)\")"},
        {"X' OR 1=1", 1, "(\"X' OR 1=1\")"},
    };
    for (const Q& q : cases) EXPECT_EQ(kb_prefilter::keyword_query(q.keyword, q.option), q.query) << q.keyword;

    using V = std::vector<std::string>;
    EXPECT_EQ(kb_prefilter::search_query(V{"PRINTER", "DRIVER"}, 1, true), "(\"PRINTER\") OR (\"DRIVER\")");
    EXPECT_EQ(kb_prefilter::search_query(V{"PRINTER", "DRIVER"}, 1, false), "(\"PRINTER\") AND (\"DRIVER\")");
    EXPECT_EQ(kb_prefilter::search_query(V{"PRINTER", "XY"}, 1, true), "");
    EXPECT_EQ(kb_prefilter::search_query(V{"PRINTER", "XY"}, 1, false), "(\"PRINTER\")");
    EXPECT_EQ(kb_prefilter::search_query(V{"XY", "P%R"}, 1, false), "");
    EXPECT_EQ(kb_prefilter::search_query(V{"PRINTER", "PRINTER"}, 1, true), "(\"PRINTER\")");
}

TEST(KbKeywords, SplitAndLengthRule) {
    using V = std::vector<std::string>;
    EXPECT_EQ(nv_knowledgebase::of_keywords("printer  driver"), (V{"PRINTER", "DRIVER"}));
    EXPECT_EQ(nv_knowledgebase::of_keywords("a, b"), V{});
    EXPECT_EQ(nv_knowledgebase::of_keywords("'"), V{"'"});
    EXPECT_EQ(nv_knowledgebase::of_keywords("\""), V{"\""});
    EXPECT_EQ(nv_knowledgebase::of_keywords("é"), V{});  // one character, two bytes
    EXPECT_EQ(nv_knowledgebase::of_keywords("ab,,ab"), (V{"AB", "AB"}));
    EXPECT_EQ(nv_knowledgebase::of_keywords(""), V{});
    EXPECT_EQ(nv_knowledgebase::of_pattern("A!B"), "%A!!B%");
}

HD_INSTANTIATE_DB_TEST(KbSearch);

}  // namespace
