// The knowledge base's kept term counts: the table, the triggers of each
// database that keep it, and the counts taken again from the calls. The
// triggers and kb_text_terms() cut the same terms: the tests hold them to
// each other and to the search's own LIKE tests.
#include "config/schema/schema_kb_terms.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/schema/progress.h"
#include "config/schema/schema_call_lists.h"
#include "config/schema/schema_kept_counts.h"
#include "config/schema/schema_rows.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS KB_TERM_COUNTS (\n"
    "    TERM VARCHAR(32) NOT NULL,\n"
    "    PROBLEM_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    SOLUTION_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    TEXT_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    PROBLEM_PUBLISHED INTEGER NOT NULL DEFAULT 0,\n"
    "    SOLUTION_PUBLISHED INTEGER NOT NULL DEFAULT 0,\n"
    "    TEXT_PUBLISHED INTEGER NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (TERM)\n"
    ")";

constexpr const char* kColumns =
    "TERM, PROBLEM_CALLS, SOLUTION_CALLS, TEXT_CALLS, PROBLEM_PUBLISHED, SOLUTION_PUBLISHED, TEXT_PUBLISHED";

// The six counts of a term, signed sums over the calls of one change.
constexpr const char* kSums =
    "SUM(SIGN * IN_P), SUM(SIGN * IN_S), SUM(SIGN), SUM(SIGN * IN_P * PUB), SUM(SIGN * IN_S * PUB), SUM(SIGN * PUB)";
constexpr const char* kChanged =
    "SUM(SIGN * IN_P) <> 0 OR SUM(SIGN * IN_S) <> 0 OR SUM(SIGN) <> 0 OR SUM(SIGN * PUB) <> 0 OR "
    "SUM(SIGN * IN_P * PUB) <> 0 OR SUM(SIGN * IN_S * PUB) <> 0";

// The SET list of the upserts; row names the table as the statement does.
std::string added(const std::string& row, const char* excluded) {
    std::string out;
    const char* cols[] = {"PROBLEM_CALLS",     "SOLUTION_CALLS",     "TEXT_CALLS",
                          "PROBLEM_PUBLISHED", "SOLUTION_PUBLISHED", "TEXT_PUBLISHED"};
    for (const char* c : cols) out += std::string(out.empty() ? "" : ", ") + c + " = " + row + c + " + " + excluded + "." + c;
    return out;
}

// "[1,2,...,32]": the prefix lengths, a table SQLite's trigger can join.
std::string lengths_json() {
    std::string out = "[";
    for (size_t n = 1; n <= kKbTermLength; ++n) out += (n > 1 ? "," : "") + std::to_string(n);
    return out + "]";
}

// 1 when the row (a name or an alias) counts among the published closed
// calls, else 0: the only thing the two columns mean to the counts, so a
// call closed or opened while unpublished changes none.
std::string published(const std::string& row) {
    return "(CASE WHEN " + row + ".PUBLISH_TO_WEB = 1 AND " + row + ".CALL_CLOSED = 1 THEN 1 ELSE 0 END)";
}

// SQLite: the terms of one row (NEW or OLD), each once, with the texts that
// hold it, whether the call is published and closed, and the sign. The text
// becomes a JSON array of its words (json_quote escapes no character as a
// blank), which json_each reads back: triggers may not hold a recursive
// WITH.
std::string sqlite_row_terms(const std::string& row, int sign) {
    return "SELECT TERM, MAX(IN_P) AS IN_P, MAX(IN_S) AS IN_S, " + published(row) + " AS PUB, " + std::to_string(sign) +
           " AS SIGN FROM (SELECT substr(w.value, 1, n.value) AS TERM, w.IN_P, w.IN_S FROM (SELECT t.IN_P, t.IN_S, "
           "j.value FROM (SELECT upper(" + row + ".PROBLEM) AS U, 1 AS IN_P, 0 AS IN_S UNION ALL SELECT upper(" + row +
           ".SOLUTION), 0, 1) t, json_each('[' || replace(json_quote(t.U), ' ', '\",\"') || ']') j WHERE t.U IS NOT "
           "NULL) w, json_each('" + lengths_json() + "') n WHERE n.value <= length(w.value) UNION ALL SELECT '', "
           "CASE WHEN " + row + ".PROBLEM <> '' THEN 1 ELSE 0 END, CASE WHEN " + row + ".SOLUTION <> '' THEN 1 ELSE 0 "
           "END WHERE " + row + ".PROBLEM <> '' OR " + row + ".SOLUTION <> '' UNION ALL SELECT ' ', CASE WHEN " + row +
           ".PROBLEM IS NULL THEN 0 ELSE 1 END, CASE WHEN " + row + ".SOLUTION IS NULL THEN 0 ELSE 1 END WHERE " + row +
           ".PROBLEM IS NOT NULL OR " + row + ".SOLUTION IS NOT NULL) WHERE " + row + ".CUST_NO IS NOT NULL GROUP BY TERM";
}

std::string sqlite_upsert(const std::string& terms) {
    // A trigger's statements may not name the table otherwise. An upsert's
    // DO UPDATE holds whatever conflict clause the statement that fired
    // the trigger has (SQLite gives the trigger's statements that clause).
    return "INSERT INTO KB_TERM_COUNTS (" + std::string(kColumns) + ") SELECT TERM, " + kSums + " FROM (" + terms +
           ") WHERE 1 = 1 GROUP BY TERM HAVING " + kChanged + " ON CONFLICT (TERM) DO UPDATE SET " +
           added("", "excluded");
}

const std::vector<std::string>& sqlite_triggers() {
    static const std::vector<std::string> t = {
        "CREATE TRIGGER IF NOT EXISTS TR_KB_TERMS_INSERT AFTER INSERT ON LOGGED_CALLS WHEN NEW.CUST_NO IS NOT NULL "
        "BEGIN " + sqlite_upsert(sqlite_row_terms("NEW", 1)) + "; END",
        "CREATE TRIGGER IF NOT EXISTS TR_KB_TERMS_DELETE AFTER DELETE ON LOGGED_CALLS WHEN OLD.CUST_NO IS NOT NULL "
        "BEGIN " + sqlite_upsert(sqlite_row_terms("OLD", -1)) + "; END",
        "CREATE TRIGGER IF NOT EXISTS TR_KB_TERMS_UPDATE AFTER UPDATE OF CUST_NO, PROBLEM, SOLUTION, PUBLISH_TO_WEB, "
        "CALL_CLOSED ON LOGGED_CALLS WHEN OLD.CUST_NO IS NOT NEW.CUST_NO OR OLD.PROBLEM IS NOT NEW.PROBLEM OR "
        "OLD.SOLUTION IS NOT NEW.SOLUTION OR " + published("OLD") + " <> " + published("NEW") + " BEGIN " +
            sqlite_upsert(sqlite_row_terms("OLD", -1) + " UNION ALL " + sqlite_row_terms("NEW", 1)) + "; END"};
    return t;
}

// PostgreSQL: statement triggers with transition tables; the terms of the
// rows that changed what the counts read, each once per call. An update
// that changes none of those columns writes nothing. Rows are written in
// the order of their terms, so that two transactions lock them alike.
std::string pg_row_terms(const std::string& rows, int sign) {
    return "SELECT c.call_no, w.term, MAX(w.in_p) AS in_p, MAX(w.in_s) AS in_s, CASE WHEN c.publish_to_web = 1 AND "
           "c.call_closed = 1 THEN 1 ELSE 0 END AS pub, " + std::to_string(sign) + " AS sign FROM " + rows +
           " c CROSS JOIN LATERAL (SELECT left(p.piece, g.n) AS term, p.in_p, p.in_s FROM (SELECT "
           "unnest(string_to_array(upper(c.problem), ' ')) AS piece, 1 AS in_p, 0 AS in_s UNION ALL SELECT "
           "unnest(string_to_array(upper(c.solution), ' ')), 0, 1) p CROSS JOIN LATERAL generate_series(1, "
           "least(char_length(p.piece), " + std::to_string(kKbTermLength) + ")) g(n) UNION ALL SELECT '', CASE WHEN "
           "c.problem <> '' THEN 1 ELSE 0 END, CASE WHEN c.solution <> '' THEN 1 ELSE 0 END WHERE c.problem <> '' OR "
           "c.solution <> '' UNION ALL SELECT ' ', CASE WHEN c.problem IS NULL THEN 0 ELSE 1 END, CASE WHEN c.solution "
           "IS NULL THEN 0 ELSE 1 END WHERE c.problem IS NOT NULL OR c.solution IS NOT NULL) w WHERE c.cust_no IS NOT NULL GROUP BY c.call_no, w.term, c.publish_to_web, "
           "c.call_closed";
}

// The signed counts of each term of a change, as the deltas take them.
std::string pg_term_deltas(const std::string& terms) {
    return "SELECT term, sign * in_p AS problem_calls, sign * in_s AS solution_calls, sign AS text_calls, sign * in_p "
           "* pub AS problem_published, sign * in_s * pub AS solution_published, sign * pub AS text_published FROM (" +
           terms + ") t";
}

// Rows of one transition table whose counted values differ from every row
// of the other with the same key (a changed key counts as a change).
std::string pg_changed(const char* rows, const char* other) {
    return std::string("(SELECT * FROM ") + rows + " r WHERE NOT EXISTS (SELECT 1 FROM " + other +
           " o WHERE o.call_no = r.call_no AND o.cust_no IS NOT DISTINCT FROM r.cust_no AND o.problem IS NOT "
           "DISTINCT FROM r.problem AND o.solution IS NOT DISTINCT FROM r.solution AND " + published("o") + " = " +
           published("r") + "))";
}

// The functions first: a standing install gets them alone.
std::vector<std::string> pg_triggers(const std::string& schema) {
    const auto add = [&](const std::string& terms) {
        return "        " + pg_add_deltas(kept_table::kb_terms, schema, pg_term_deltas(terms)) + ";\n";
    };
    const std::string function = schema + ".hd_kb_terms()";
    return {
        pg_trigger_function("hd_kb_terms", schema,
                            "    IF TG_OP = 'INSERT' THEN\n" + add(pg_row_terms("hd_new", 1)) +
                                "    ELSIF TG_OP = 'DELETE' THEN\n" + add(pg_row_terms("hd_old", -1)) +
                                "    ELSE\n" +
                                add(pg_row_terms(pg_changed("hd_old", "hd_new"), -1) + " UNION ALL " +
                                    pg_row_terms(pg_changed("hd_new", "hd_old"), 1)) +
                                "    END IF;\n"),
        // TRUNCATE fires no row or statement trigger of the other kinds: the
        // counts are emptied with the calls, in the same transaction.
        pg_trigger_function("hd_kb_terms_truncate", schema, pg_truncate_body(kept_table::kb_terms, schema)),
        "CREATE OR REPLACE TRIGGER tr_kb_terms_truncate AFTER TRUNCATE ON logged_calls "
        "FOR EACH STATEMENT EXECUTE FUNCTION " + schema + ".hd_kb_terms_truncate()",
        "CREATE OR REPLACE TRIGGER tr_kb_terms_insert AFTER INSERT ON logged_calls "
        "REFERENCING NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + function,
        "CREATE OR REPLACE TRIGGER tr_kb_terms_delete AFTER DELETE ON logged_calls "
        "REFERENCING OLD TABLE AS hd_old FOR EACH STATEMENT EXECUTE FUNCTION " + function,
        "CREATE OR REPLACE TRIGGER tr_kb_terms_update AFTER UPDATE ON logged_calls "
        "REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + function};
}

constexpr const char* kSqliteTriggerNames[] = {"TR_KB_TERMS_INSERT", "TR_KB_TERMS_DELETE", "TR_KB_TERMS_UPDATE"};

// How many of the three triggers stand and whether the table does; false
// when the catalogue cannot be read.
bool standing(platform::db::Transaction& t, long& triggers, bool& table) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    const char* sql =
        pg ? "SELECT (SELECT COUNT(*) FROM pg_trigger INNER JOIN pg_class ON pg_class.oid = pg_trigger.tgrelid "
             "WHERE pg_class.relname = 'logged_calls' AND pg_table_is_visible(pg_class.oid) AND pg_trigger.tgname IN "
             "('tr_kb_terms_insert', 'tr_kb_terms_delete', 'tr_kb_terms_update', 'tr_kb_terms_truncate')), "
             "(SELECT COUNT(*) FROM pg_class "
             "WHERE relname = 'kb_term_counts' AND relkind = 'r' AND pg_table_is_visible(oid))"
           : "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ('TR_KB_TERMS_INSERT', "
             "'TR_KB_TERMS_DELETE', 'TR_KB_TERMS_UPDATE')), (SELECT COUNT(*) FROM sqlite_master WHERE type = "
             "'table' AND name = 'KB_TERM_COUNTS')";
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number, platform::db::Want::Number};
    if (t.select_into(sql, {}, row, want) < 0 || row.size() != 2) return false;
    triggers = row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
    table = row[1].kind() == platform::Kind::Number && row[1].num() > 0;
    return true;
}

bool create_triggers(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::PostgreSQL) return rows::run_all(t, sqlite_triggers(), error);
    std::string schema;
    return pg_counts_schema(t, schema, error) && rows::run_all(t, pg_triggers(schema), error);
}

bool drop_triggers(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() == Dialect::PostgreSQL)
        return rows::run_all(t,
                       {"DROP TRIGGER IF EXISTS tr_kb_terms_insert ON logged_calls",
                        "DROP TRIGGER IF EXISTS tr_kb_terms_delete ON logged_calls",
                        "DROP TRIGGER IF EXISTS tr_kb_terms_update ON logged_calls",
                        "DROP TRIGGER IF EXISTS tr_kb_terms_truncate ON logged_calls"},
                       error);
    std::vector<std::string> drops;
    for (const char* name : kSqliteTriggerNames) drops.push_back(std::string("DROP TRIGGER IF EXISTS ") + name);
    return rows::run_all(t, drops, error);
}

// The stored text of SQLite's update trigger, "" when it cannot be read.
std::string sqlite_update_trigger(platform::db::Transaction& t) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::String};
    if (t.select_into("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'TR_KB_TERMS_UPDATE'", {}, row,
                      want) < 0 ||
        row.empty() || row[0].is_null())
        return "";
    return row[0].to_text();
}

// Standing triggers of an older install get today's bodies; the counts
// they kept stay (both count alike; those kept in place are today's folded
// counts). PostgreSQL replaces the functions in place; SQLite, whose stored
// trigger text drops "IF NOT EXISTS", has its three triggers made again in
// one write transaction when the update trigger's text differs.
bool refresh_triggers(platform::db::Transaction& t, std::string* error) {
    if (!rows::run_all(t, {deltas_table_sql(kept_table::kb_terms)}, error)) return false;
    if (t.dialect() == Dialect::PostgreSQL) {
        std::string schema;
        if (!pg_counts_schema(t, schema, error)) return false;
        const std::vector<std::string> all = pg_triggers(schema);
        return rows::in_transaction(t, error,
                                    [&](std::string* err) { return rows::run_all(t, {all[0], all[1]}, err); });
    }
    std::string wanted = sqlite_triggers()[2];
    constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
    if (const size_t at = wanted.find(kIfNotExists); at != std::string::npos) wanted.erase(at, kIfNotExists.size());
    if (sqlite_update_trigger(t) == wanted) return true;
    return rows::in_transaction(t, error,
                                [&](std::string* err) { return drop_triggers(t, err) && create_triggers(t, err); });
}

// A character as SQLite steps over one: a byte below 0xC0 alone, a lead
// byte with the continuation bytes that follow it.
size_t next_char(std::string_view s, size_t at) {
    if (static_cast<unsigned char>(s[at++]) >= 0xC0)
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

using Counts = std::array<long long, 6>;

struct TermHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Totals = std::unordered_map<std::string, Counts, TermHash, std::equal_to<>>;

// The terms of a text as views into it, each with flag; repeats allowed.
void add_terms(std::vector<std::pair<std::string_view, int>>& out, std::string_view text, int flag) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        size_t at = 0;
        for (size_t n = 0; n < kKbTermLength && at < word.size(); ++n) {
            at = next_char(word, at);
            out.emplace_back(word.substr(0, at), flag);
        }
        start = end + 1;
    }
    if (!text.empty()) out.emplace_back(std::string_view(), flag);  // the row of calls with a text
}

// Adds one call's terms to the totals: each term once, with the texts that
// hold it (1 the problem, 2 the solution).
void count_call(Totals& totals, std::vector<std::pair<std::string_view, int>>& terms, const Value& problem,
                const Value& solution, bool published) {
    terms.clear();
    const std::string p = problem.is_null() ? std::string() : problem.to_text();
    const std::string s = solution.is_null() ? std::string() : solution.to_text();
    add_terms(terms, p, 1);
    add_terms(terms, s, 2);
    if (!problem.is_null()) terms.emplace_back(kKbAnyTextTerm, 1);
    if (!solution.is_null()) terms.emplace_back(kKbAnyTextTerm, 2);
    std::sort(terms.begin(), terms.end());
    for (size_t i = 0; i < terms.size();) {
        int in = 0;
        const std::string_view term = terms[i].first;
        for (; i < terms.size() && terms[i].first == term; ++i) in |= terms[i].second;
        auto it = totals.find(term);
        if (it == totals.end()) it = totals.emplace(std::string(term), Counts{}).first;
        Counts& c = it->second;
        const long long in_p = in & 1, in_s = (in >> 1) & 1, pub = published;
        c[0] += in_p, c[1] += in_s, c[2] += 1, c[3] += in_p * pub, c[4] += in_s * pub, c[5] += pub;
    }
}

bool write_totals(platform::db::Transaction& t, const Totals& totals, std::string* error) {
    constexpr size_t kRowsPerStatement = 100;
    auto it = totals.begin();
    progress::begin("Writing the knowledge-base counts", static_cast<long>(totals.size()));
    long written = 0;
    while (it != totals.end()) {
        progress::advance(written);
        std::string sql = "INSERT INTO KB_TERM_COUNTS (" + std::string(kColumns) + ") VALUES ";
        std::vector<platform::db::Param> values;
        for (size_t n = 0; n < kRowsPerStatement && it != totals.end(); ++n, ++it) {
            sql += n ? ", (?" : "(?";
            values.emplace_back(Value(it->first));
            for (long long c : it->second) {
                sql += ", ?";
                values.emplace_back(Value(c));
            }
            sql += ")";
            ++written;
        }
        if (t.execute(sql, values) < 0) return rows::fail(error, "Writing the term counts failed: " + t.sqlerrtext);
    }
    progress::end();
    return true;
}

}  // namespace

std::string kb_term_column(int option, bool published) {
    const char* text = option == 2 ? "SOLUTION" : option == 3 ? "PROBLEM" : "TEXT";
    return std::string(text) + (published ? "_PUBLISHED" : "_CALLS");
}

std::vector<std::string> kb_text_terms(std::string_view upper_text) {
    std::vector<std::pair<std::string_view, int>> terms;
    add_terms(terms, upper_text, 1);
    std::set<std::string> out;
    for (const auto& term : terms)
        if (!term.first.empty()) out.emplace(term.first);
    return {out.begin(), out.end()};
}

bool rebuild_kb_term_counts(platform::db::Transaction& t, std::string* error) {
    if (!clear_count_deltas(t, kept_table::kb_terms, error) || !rows::run(t, "DELETE FROM KB_TERM_COUNTS", {}, error))
        return false;
    Totals totals;
    std::vector<std::pair<std::string_view, int>> terms;
    const platform::db::Want wants[] = {platform::db::Want::String, platform::db::Want::String,
                                        platform::db::Want::Number};
    long calls = 0, read = 0;
    if (progress::shown()) {
        std::vector<Value> row;
        if (t.select_into("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL", {}, row) >= 0 &&
            !row.empty() && row[0].kind() == platform::Kind::Number)
            calls = static_cast<long>(row[0].num());
    }
    progress::begin("Taking the knowledge-base counts from the calls", calls);
    const long rc = t.query(
        "SELECT {fn ucase(PROBLEM)}, {fn ucase(SOLUTION)}, CASE WHEN PUBLISH_TO_WEB = 1 AND CALL_CLOSED = 1 THEN 1 "
        "ELSE 0 END FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL",
        {}, wants, [&](const std::vector<Value>& row) {
            count_call(totals, terms, row[0], row[1], row[2].kind() == platform::Kind::Number && row[2].num() == 1);
            if (++read % 1000 == 0) progress::advance(read);
            return true;
        });
    progress::end();
    if (rc < 0) return rows::fail(error, "Reading the call texts failed: " + t.sqlerrtext);
    return write_totals(t, totals, error);
}

bool create_kb_term_counts(platform::db::Transaction& t, std::string* error) {
    const Dialect d = t.dialect();
    if (d != Dialect::SQLite && d != Dialect::PostgreSQL) return true;
    long triggers = 0;
    bool table = false;
    if (!standing(t, triggers, table)) return rows::fail(error, "Reading the term count triggers failed: " + t.sqlerrtext);
    if (table && triggers == (d == Dialect::PostgreSQL ? 4 : 3)) return refresh_triggers(t, error);
    return rows::in_transaction(t, error, [&](std::string* err) {
        // No call may change between the counting and the triggers.
        if (d == Dialect::PostgreSQL && t.execute_immediate("LOCK TABLE LOGGED_CALLS IN SHARE ROW EXCLUSIVE MODE") < 0)
            return rows::fail(err, "Locking LOGGED_CALLS failed: " + t.sqlerrtext);
        return rows::run_all(t, {kCreateTable, deltas_table_sql(kept_table::kb_terms)}, err) &&
               create_triggers(t, err) && rebuild_kb_term_counts(t, err);
    });
}

bool repair_kept_counts(platform::db::Transaction& t, std::string* error) {
    const Dialect d = t.dialect();
    if (d != Dialect::SQLite && d != Dialect::PostgreSQL) return true;
    return rows::in_transaction(t, error, [&](std::string* err) {
        if (d == Dialect::PostgreSQL && t.execute_immediate("LOCK TABLE LOGGED_CALLS IN SHARE ROW EXCLUSIVE MODE") < 0)
            return rows::fail(err, "Locking LOGGED_CALLS failed: " + t.sqlerrtext);
        return recount_call_counts(t, err);
    });
}

bool load_without_kb_term_triggers(platform::db::Transaction& t, const std::function<bool(std::string*)>& load,
                                   std::string* error) {
    return drop_triggers(t, error) && load(error) && create_triggers(t, error) && rebuild_kb_term_counts(t, error);
}

}  // namespace config
