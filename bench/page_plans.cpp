// Running a page's statements bare, reading the ids they need and checking
// their query plans (bench/page_statements.h).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "bench/page_statements.h"
#include "config/web_session.h"
#include "platform/db/checkin.h"

namespace hdbench {

namespace {

using platform::Value;

// ASCII lower case. Each char goes through unsigned char before tolower, because a negative char
// is not a valid argument.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Skips leading whitespace and takes the letters that follow, lower-cased: "  SELECT x" gives
// "select". Text that starts with anything other than a letter gives "", which the callers'
// branches treat as a plain statement (run_steps) or as nothing to check (check_plan).
std::string first_word(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
    return lower(sql.substr(i, j - i));
}

// Statements sent through execute_immediate, without parameters.
bool is_control(const std::string& word) {
    return word == "execute" || word == "begin" || word == "commit" || word == "rollback";
}

// Reads one row of numbers; false when the statement fails or finds none.
bool read_row(platform::db::Transaction& t, const std::string& sql, std::vector<platform::db::Param> params,
              std::vector<Value>& row) {
    // Cleared first so a failed read leaves nothing stale. Success needs kSqlOk and at least one
    // column; a MAX over no rows still succeeds with one NULL.
    row.clear();
    return t.select_into(sql, params, row) == platform::db::kSqlOk && !row.empty();
}

// Anything that is not a number, NULL included, reads as 0, which resolve_ids treats as not found.
long number(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

// Identifiers and single punctuation characters of a statement, string
// literals left out, identifiers in lower case.
std::vector<std::string> tokens(std::string_view sql) {
    std::vector<std::string> out;
    for (size_t i = 0; i < sql.size();) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'') {
            // Skips to the closing quote. A doubled '' inside a literal ends it and opens another,
            // which is skipped the same way.
            for (++i; i < sql.size() && sql[i] != '\''; ++i) {
            }
            // Steps past the closing quote. For an unterminated literal this goes past the end,
            // and the outer loop stops.
            ++i;
        } else if (std::isalnum(c) || c == '_') {
            size_t j = i;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
            out.push_back(lower(sql.substr(i, j - i)));
            i = j;
        } else {
            out.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

// The call-sized table each name of a plan stands for: the tables by name
// and the aliases the statement gives them.
std::map<std::string, std::string> call_table_names(std::string_view sql) {
    // Words that can follow a table name without being its alias, as in "LOGGED_CALLS WHERE".
    static const std::set<std::string> keywords = {"where",  "on",    "left",   "right",   "inner", "outer",
                                                   "join",   "cross", "group",  "order",   "union", "set",
                                                   "values", "limit", "having", "natural", "using", "full"};
    std::map<std::string, std::string> names;
    for (const std::string& table : call_sized_tables()) names[lower(table)] = table;
    const std::vector<std::string> tok = tokens(sql);
    for (size_t i = 0; i + 1 < tok.size(); ++i) {
        const auto it = names.find(tok[i]);
        // A name followed by "." is a qualified column such as LOGGED_CALLS.CALL_NO, not a table
        // in a FROM list.
        if (it == names.end() || tok[i + 1] == ".") continue;
        size_t k = i + 1;
        // AS is skipped only when a word follows it.
        if (tok[k] == "as" && k + 1 < tok.size()) ++k;
        const std::string& alias = tok[k];
        // The alias must start with a letter, so the "," or ")" after a bare table name is not
        // taken as one.
        if (std::isalpha(static_cast<unsigned char>(alias[0])) && !keywords.count(alias)) names[alias] = it->second;
    }
    return names;
}

// Runs EXPLAIN QUERY PLAN with the statement's own parameters and reads each row's fourth column,
// the detail text. Every line goes into out.plan. A full SCAN of a call-sized table, or a SEARCH
// through an AUTOMATIC index built for the query, goes into out.scans.
void check_sqlite(platform::db::Transaction& t, const Step& step, PlanCheck& out) {
    const auto names = call_table_names(step.sql);
    // An index read in order under a LIMIT stops after the page's rows, as
    // PostgreSQL's Limit over an index scan does.
    const std::vector<std::string> tok = tokens(step.sql);
    // A LIMIT anywhere in the statement counts, subqueries included.
    const bool limited = std::find(tok.begin(), tok.end(), "limit") != tok.end();
    const long rc = t.query("EXPLAIN QUERY PLAN " + step.sql, step.params, {}, [&](const std::vector<Value>& row) {
        const std::string detail = row.size() >= 4 ? row[3].to_text() : "";
        out.plan += detail + "\n";
        // A "SCAN x USING ..." under a LIMIT reads an index in order and stops early, so it is not
        // flagged.
        const bool in_order = limited && detail.find(" USING ") != std::string::npos;
        const bool scan = detail.rfind("SCAN ", 0) == 0 && !in_order;
        const bool automatic = detail.rfind("SEARCH ", 0) == 0 && detail.find("AUTOMATIC") != std::string::npos;
        if (!scan && !automatic) return true;
        // The plan's table name is the word after the first space: "SCAN lc USING INDEX ..." gives
        // "lc". Names not in the map, such as small tables, are ignored.
        const size_t from = detail.find(' ') + 1;
        const std::string name = lower(detail.substr(from, detail.find(' ', from) - from));
        const auto it = names.find(name);
        if (it != names.end()) out.scans.push_back(it->second + ": " + detail);
        return true;
    });
    // On failure the driver's text is kept; any scans found so far stay in out.
    if (rc < 0) out.error = t.sqlerrtext;
}

// Walks a PostgreSQL JSON plan: one line per node, scans of call-sized
// tables without an index condition noted (a LIMIT above one stops it early).
void walk_pg(const nlohmann::json& node, int depth, bool limited, PlanCheck& out) {
    const std::string type = node.value("Node Type", "");
    const std::string relation = node.value("Relation Name", "");
    std::string line(static_cast<size_t>(depth * 2), ' ');
    line += type;
    if (!relation.empty()) line += " on " + relation;
    // The alias is shown only when it differs from the relation name.
    if (node.contains("Alias") && node["Alias"] != relation) line += " " + node.value("Alias", "");
    if (node.contains("Index Name")) line += " using " + node.value("Index Name", "");
    if (node.contains("Index Cond")) line += " (" + node.value("Index Cond", "") + ")";
    out.plan += line + "\n";
    if (!relation.empty()) {
        const std::string rel = lower(relation);
        // The comparison is case-insensitive against the canonical names.
        for (const std::string& table : call_sized_tables()) {
            if (lower(table) != rel) continue;
            const bool seq = type == "Seq Scan";
            const bool full_index = (type == "Index Scan" || type == "Index Only Scan") && !node.contains("Index Cond");
            if (seq || (full_index && !limited))
                out.scans.push_back(table + ": " + line.substr(static_cast<size_t>(depth * 2)));
        }
    }
    if (node.contains("Plans"))
        for (const nlohmann::json& child : node["Plans"]) walk_pg(child, depth + 1, limited || type == "Limit", out);
}

// On a few rows PostgreSQL would rather read a whole table or index and
// sort or hash it than look rows up one at a time; with those plans made
// dear, a small database shows the plan a large one gets.
constexpr const char* kLargePlan[] = {"enable_seqscan", "enable_mergejoin", "enable_hashjoin"};

// With small set, the three enable_ settings are switched off for the session around the EXPLAIN,
// then reset. The RESETs run even when the EXPLAIN failed, and the first error wins.
void check_pg(platform::db::Transaction& t, const Step& step, bool small, PlanCheck& out) {
    if (small)
        for (const char* setting : kLargePlan)
            if (t.execute_immediate(std::string("SET ") + setting + " = off") < 0) {
                out.error = t.sqlerrtext;
                return;
            }
    std::string text;
    // The JSON plan text is concatenated from the first column of every row returned.
    const long rc = t.query("EXPLAIN (FORMAT JSON) " + step.sql, step.params, {}, [&](const std::vector<Value>& row) {
        text += row.empty() ? "" : row[0].to_text();
        return true;
    });
    if (rc < 0) out.error = t.sqlerrtext;
    if (small)
        for (const char* setting : kLargePlan)
            if (t.execute_immediate(std::string("RESET ") + setting) < 0 && out.error.empty()) out.error = t.sqlerrtext;
    if (rc < 0 || !out.error.empty()) return;
    // Parsed without exceptions: bad text yields a discarded value, which the checks below reject.
    const nlohmann::json plan = nlohmann::json::parse(text, nullptr, false);
    if (!plan.is_array() || plan.empty() || !plan[0].contains("Plan")) {
        // Only the first 200 characters are quoted, to keep the message short.
        out.error = "unreadable plan: " + text.substr(0, 200);
        return;
    }
    // EXPLAIN's JSON is an array whose first object's "Plan" is the root node.
    walk_pg(plan[0]["Plan"], 0, false, out);
}

}  // namespace

// Reads the install's ids in order. Later reads depend on earlier ones: cust_no selects the
// customer's call, contact and product. It stops at the first thing missing, with a reason and the
// driver's text when there is one.
bool resolve_ids(platform::db::Transaction& t, Ids& ids, std::string* error) {
    // error may be null; failing then just returns false.
    auto fail = [&](const std::string& why) {
        if (error) *error = why + (t.sqlerrtext.empty() ? "" : ": " + t.sqlerrtext);
        return false;
    };
    std::vector<Value> row;
    const char* by_name = "SELECT USERS.USER_ID, USERS.CUST_NO FROM USERS WHERE USERS.USER_NAME = :name";
    if (!read_row(t, by_name, {{"name", Value(kTechnicianName)}}, row)) return fail("no user TECH");
    ids.tech_user = number(row[0]);
    if (!read_row(t, by_name, {{"name", Value(kCustomerName)}}, row)) return fail("no user CUSTOMER");
    ids.cust_user = number(row[0]);
    ids.cust_no = number(row[1]);
    // The newest open call, looked for among the last thousand calls first
    // (by key) so that a million calls are not read for it.
    const char* open_call =
        "SELECT MAX(LOGGED_CALLS.CALL_NO) FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_CLOSED = 0 AND "
        "LOGGED_CALLS.CALL_NO > :above";
    // An empty LOGGED_CALLS still reads one NULL row, so last becomes 0.
    if (!read_row(t, "SELECT MAX(LOGGED_CALLS.CALL_NO) FROM LOGGED_CALLS", {}, row)) return fail("no call");
    const long last = number(row[0]);
    // A call number 1000 past the newest at read time.
    ids.missing_call = last + 1000;
    // A first try above last − 1000 (newest 1,000,000 gives above 999,000); the second try, above
    // 0, covers the whole table and runs only while tech_call is still 0. No match gives MAX =
    // NULL, which read_row accepts and number() turns into 0.
    for (const long above : {last - 1000, 0L})
        if (ids.tech_call == 0 && read_row(t, open_call, {{"above", Value(static_cast<double>(above))}}, row))
            ids.tech_call = number(row[0]);
    if (ids.tech_call == 0) return fail("no open call");
    if (!read_row(t, "SELECT LOGGED_CALLS.CUST_NO, LOGGED_CALLS.PRODUCT_NO FROM LOGGED_CALLS WHERE "
                     "LOGGED_CALLS.CALL_NO = :call",
                  {{"call", Value(static_cast<double>(ids.tech_call))}}, row))
        return fail("no open call");
    ids.tech_call_cust = number(row[0]);
    // A NULL product becomes -1, distinct from a product number of 0.
    ids.tech_call_product = row[1].is_null() ? -1 : number(row[1]);
    // The assignment sits inside the test: a NULL MAX becomes 0 and counts as no open call.
    if (!read_row(t,
                  "SELECT MAX(LOGGED_CALLS.CALL_NO) FROM LOGGED_CALLS WHERE LOGGED_CALLS.CUST_NO = :cust AND "
                  "LOGGED_CALLS.CALL_CLOSED = 0",
                  {{"cust", Value(static_cast<double>(ids.cust_no))}}, row) ||
        (ids.cust_call = number(row[0])) == 0)
        return fail("no open call of the customer user's customer");
    // The newest further call of an open call, walked back by key.
    if (!read_row(t,
                  "SELECT ADDITIONAL_CALLS.CALL_NO, ADDITIONAL_CALLS.ADDITIONAL_CALL_NO FROM ADDITIONAL_CALLS, "
                  "LOGGED_CALLS WHERE ADDITIONAL_CALLS.CALL_NO = LOGGED_CALLS.CALL_NO AND LOGGED_CALLS.CALL_CLOSED = 0 "
                  "ORDER BY ADDITIONAL_CALLS.ADDITIONAL_CALL_NO DESC LIMIT 1",
                  {}, row))
        return fail("no further call of an open call");
    // The highest ADDITIONAL_CALL_NO among open calls, together with the call it belongs to.
    ids.entry_call = number(row[0]);
    ids.entry = number(row[1]);
    // An empty text counts as no contact.
    if (!read_row(t, "SELECT MIN(CONTACTS.CONTACT_NAME) FROM CONTACTS WHERE CONTACTS.CUST_NO = :cust",
                  {{"cust", Value(static_cast<double>(ids.cust_no))}}, row) ||
        (ids.contact = row[0].to_text()).empty())
        return fail("no contact of the customer user's customer");
    if (!read_row(t,
                  "SELECT CUSTOMER_PRODUCTS.PRODUCT_NO, CUSTOMER_PRODUCTS.SERIAL_NO FROM CUSTOMER_PRODUCTS WHERE "
                  "CUSTOMER_PRODUCTS.CUST_NO = :cust ORDER BY CUSTOMER_PRODUCTS.PRODUCT_NO, "
                  "CUSTOMER_PRODUCTS.SERIAL_NO LIMIT 1",
                  {{"cust", Value(static_cast<double>(ids.cust_no))}}, row))
        return fail("no product of the customer user's customer");
    // The first product by product number, then serial; the serial is empty when no second column
    // came back.
    ids.cust_product = number(row[0]);
    ids.cust_serial = row.size() < 2 ? std::string() : row[1].to_text();
    ids.today = platform::today_local();
    return true;
}

// Needs tech_conn and cust_conn set first. COALESCE turns a NULL token into ''. A connection with
// no row leaves its session as it was, and nothing is reported.
void resolve_sessions(platform::db::Transaction& t, Ids& ids) {
    std::vector<Value> row;
    const char* token = "SELECT COALESCE(SESSION_TOKEN, '') FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id";
    if (read_row(t, token, {{"id", Value(static_cast<double>(ids.tech_conn))}}, row)) ids.tech_session = row[0].to_text();
    if (read_row(t, token, {{"id", Value(static_cast<double>(ids.cust_conn))}}, row)) ids.cust_session = row[0].to_text();
}

// Dispatches each step on its first word and stops at the first failure, returning false. Steps
// already run are not undone here.
bool run_steps(platform::db::Transaction& t, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        const std::string word = first_word(step.sql);
        long rc = 0;
        // An EXECUTE with a session and a number goes to check_session. The connection id is the
        // number after the first '(': "EXECUTE x(42, ...)" gives 42, and no '(' gives 0. Only an
        // open session counts as success.
        if (word == "execute" && step.params.size() == 2 && step.params[0].name == "session") {
            const size_t open = step.sql.find('(');
            const long id = open == std::string::npos ? 0 : std::atol(step.sql.c_str() + open + 1);
            const config::session_check check =
                config::check_session(t, static_cast<int32_t>(id), static_cast<int32_t>(step.params[1].value.num()),
                                      step.params[0].value.to_text(), "");
            rc = check.state == config::session_state::open ? 0 : -1;
        } else if (word == "execute" && step.params.size() == 1 && step.params[0].name == "session") {
            const size_t open = step.sql.find('(');
            const long long id = open == std::string::npos ? 0 : std::atoll(step.sql.c_str() + open + 1);
            rc = platform::db::run_checkin(t, id, platform::now_local(), step.params[0].value.to_text());
        } else if (is_control(word)) {
            rc = t.execute_immediate(step.sql);
        } else if (word == "select") {
            // Every row is fetched and dropped, so the full result is read.
            rc = t.query(step.sql, step.params, {}, [](const std::vector<Value>&) { return true; });
        } else {
            rc = t.execute(step.sql, step.params);
        }
        if (rc < 0) return false;
    }
    return true;
}

// The tables whose reads must go through an index; built once, on the first call.
const std::vector<std::string>& call_sized_tables() {
    static const std::vector<std::string> tables = {"LOGGED_CALLS", "ADDITIONAL_CALLS", "CALL_ACTIVITY", "KB_SEARCH"};
    return tables;
}

// Only SELECT, INSERT, UPDATE and DELETE are explained; any other statement returns an empty
// PlanCheck, which callers skip. Any dialect other than SQLite takes the PostgreSQL path, and
// small matters only there.
PlanCheck check_plan(platform::db::Transaction& t, const Step& step, bool small) {
    PlanCheck out;
    const std::string word = first_word(step.sql);
    if (word != "select" && word != "insert" && word != "update" && word != "delete") return out;
    if (t.dialect() == platform::db::Dialect::SQLite)
        check_sqlite(t, step, out);
    else
        check_pg(t, step, small, out);
    return out;
}

}  // namespace hdbench
