// The call lists' data work on a large database: what one list request costs
// the DataStore (the list definition, the filter statement of the search
// criteria, the paged retrieval's count and the page's rows, the generated
// HTML), for the pages a benchmark through the host cannot reach cheaply
// (page 500 and the last page need the context of the page before them).
// Each case is repeated and its p50 and p99 printed; before the timing, the
// page's call numbers are checked against the same statement read forwards
// with a plain LIMIT/OFFSET (the paged read turns the order round near the
// end of the list).
//
//   call_lists_bench  with HD_BENCH_SQLITE and/or HD_BENCH_PG holding ODBC
//   connection strings of installs with generated calls (hdadmin generate);
//   HD_BENCH_RUNS repetitions a case (default 200).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calls/common/call_visibility.h"
#include "calls/lists/call_filter.h"
#include "calls/lists/call_filter_sets.h"
#include "calls/sets/call_sets.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/modify_parser.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::dw::DataStore;

constexpr long kPageSize = 20;

std::unique_ptr<Transaction> open(const char* env) {
    const char* cs = std::getenv(env);
    if (!cs || !*cs) return nullptr;
    auto t = std::make_unique<Transaction>();
    t->dbparm = cs;
    if (t->connect() != platform::db::kSqlOk) {
        std::fprintf(stderr, "call_lists_bench: %s: %s\n", env, t->sqlerrtext.c_str());
        return nullptr;
    }
    return t;
}

long number(Transaction& t, const std::string& sql, std::vector<Param> params = {}) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into(sql, params, row, want) < 0 || row.empty() || row[0].kind() != platform::Kind::Number) return -1;
    return static_cast<long>(row[0].num());
}

platform::Date date_of(Transaction& t, const std::string& sql) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::DateTime};
    if (t.select_into(sql, {}, row, want) < 0 || row.empty() || row[0].kind() != platform::Kind::DateTime)
        return call_args::kNoDate;
    return row[0].datetime().date;
}

struct Case {
    std::string name;
    const char* definition;
    bool technician;
    bool open_calls;
    call_criteria criteria;
    long page;  // 1 the first, 0 the last
    // Reached as a user does, by Next from the first page (each a request
    // with the context of the one before), and timed as the last Next;
    // else shown directly (an offset or a read from the far end).
    bool by_next = false;
    // A customer: a web user of the firm with the most calls instead of
    // the demo's CUSTOMER.
    bool busy_firm = false;
    // A technician's search answered by the sets of calls where they can.
    bool sets = false;
};

// A customer list's values of the visibility rule, read from the user's row
// as the page reads them; nullopt when the read fails.
std::optional<std::vector<Param>> rule_params(Transaction& t, long user) {
    const auto values = customer_rule_values(&t, static_cast<int32_t>(user));
    if (!values) return std::nullopt;
    const char* names[] = {"al_cust_no", "ai_web_calls", "ai_user_calls", "as_contact_name"};
    std::vector<Param> out;
    for (size_t i = 0; i < values->size(); ++i) out.emplace_back(names[i], (*values)[i]);
    return out;
}

// One list request's DataStore work; the page's call numbers into shown.
// With a posted context (by_next) it pages on from it, and the new context
// goes back into ctx.
bool one_request(Transaction& t, const Case& c, long user, std::vector<long>* shown, long* total,
                 std::string* ctx = nullptr) {
    DataStore ds;
    if (!ds.set_dataobject(c.definition) || ds.set_trans_object(&t) != 1) return false;
    std::vector<Param> params{Param(Value(user)), Param(Value(0))};
    if (c.technician) {
        const call_filter_sets::Statement f = call_filter_sets::filter_statement(
            c.sets ? &t : nullptr, ds.describe("Datawindow.Table.Select"), c.criteria, c.open_calls);
        if (c.sets && !f.window) std::fprintf(stderr, "call_lists_bench: %s: not answered by the sets\n", c.name.c_str());
        if (!ds.modify("Datawindow.Table.Select='" + platform::dw::modify_quoted(f.select) + "'").empty()) return false;
        if (f.window) ds.set_window_rows(f.window);
        if (!ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(f.count) + "'").empty()) return false;
        params.insert(params.end(), f.params.begin(), f.params.end());
    } else {
        const auto rule = rule_params(t, user);
        if (!rule) return false;
        const std::string count = customer_count_select(ds.describe("Datawindow.Table.Select"), c.open_calls);
        if (!ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(count) + "'").empty()) return false;
        params.insert(params.end(), rule->begin(), rule->end());
    }
    const long rows = ds.retrieve(params);
    if (rows < 0) return false;
    const long pages = std::max(1L, (rows + kPageSize - 1) / kPageSize);
    long page = c.page == 0 ? pages : std::min(c.page, pages);
    if (ctx && !ctx->empty()) {
        if (ds.set_html_action("PageNext", *ctx) != 1) return false;
        page = (platform::dw::HtmlAccess::state(ds).first_row - 1) / kPageSize + 1;
    } else if (!ctx) {
        platform::dw::HtmlAccess::state(ds).first_row = (page - 1) * kPageSize + 1;
    } else {
        page = 1;
    }
    const std::string html = ds.generate_html();
    if (html.empty()) return false;
    if (ctx) {
        const std::string key = ",ctx:\"";
        const size_t at = html.find(key);
        if (at == std::string::npos) return false;
        *ctx = html.substr(at + key.size(), html.find('"', at + key.size()) - at - key.size());
    }
    if (total) *total = rows;
    if (shown) {
        shown->clear();
        for (long r = (page - 1) * kPageSize + 1; r <= std::min(rows, page * kPageSize); ++r) {
            auto v = ds.get_item(r, "call_no");
            shown->push_back(v && !v->is_null() ? static_cast<long>(v->num()) : -1);
        }
    }
    return true;
}

// The same page read forwards by the plain statement.
std::vector<long> forward_page(Transaction& t, const Case& c, long user, long total) {
    // A failure answers {-2}, which matches no page shown.
    DataStore ds;
    if (!ds.set_dataobject(c.definition)) return {-2};
    std::string sql = ds.describe("Datawindow.Table.Select");
    std::vector<Param> params{Param("al_user_id", Value(user)), Param("ai_timezoneoffset", Value(0))};
    if (c.technician) {
        const call_filter f = make_call_filter(c.criteria, c.open_calls);
        sql = std::string(call_select_part(sql)) + f.where + std::string(kCallOrderClause);
        params.insert(params.end(), f.params.begin(), f.params.end());
    } else {
        const auto rule = rule_params(t, user);
        if (!rule) return {-2};
        params.insert(params.end(), rule->begin(), rule->end());
    }
    const long pages = std::max(1L, (total + kPageSize - 1) / kPageSize);
    const long page = c.page == 0 ? pages : std::min(c.page, pages);
    sql += " LIMIT :lim OFFSET :off";
    params.emplace_back("lim", Value(kPageSize));
    params.emplace_back("off", Value((page - 1) * kPageSize));
    std::vector<long> out;
    const platform::db::Want want[] = {platform::db::Want::Number};
    const long rc = t.query(sql, params, want, [&](const std::vector<Value>& v) {
        out.push_back(v.empty() || v[0].is_null() ? -1 : static_cast<long>(v[0].num()));
        return true;
    });
    return rc < 0 ? std::vector<long>{-2} : out;
}

// The list's rows counted by its own statement, as an unindexed count would:
// what the kept counts must equal.
long plain_count(Transaction& t, const Case& c, long user) {
    DataStore ds;
    if (!ds.set_dataobject(c.definition)) return -2;
    std::string sql = ds.describe("Datawindow.Table.Select");
    std::vector<Param> params{Param("al_user_id", Value(user)), Param("ai_timezoneoffset", Value(0))};
    if (c.technician) {
        const call_filter f = make_call_filter(c.criteria, c.open_calls);
        sql = std::string(call_select_part(sql)) + f.where;
        params.insert(params.end(), f.params.begin(), f.params.end());
    } else {
        sql = sql.substr(0, sql.rfind("ORDER BY"));
        const auto rule = rule_params(t, user);
        if (!rule) return -2;
        params.insert(params.end(), rule->begin(), rule->end());
    }
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into("SELECT COUNT(*) FROM (" + sql + ") hd_plain", params, row, want) < 0 || row.empty()) return -1;
    return static_cast<long>(row[0].num());
}

// The most common value of column among the calls of where.
int32_t most_common(Transaction& t, const std::string& column, const std::string& where = "1 = 1") {
    return static_cast<int32_t>(number(t, "SELECT " + column + " FROM logged_calls WHERE " + column +
                                              " IS NOT NULL AND " + where + " GROUP BY " + column +
                                              " ORDER BY COUNT(*) DESC, " + column + " LIMIT 1"));
}

// The search panel's combinations (a technician's list of all calls), each
// by the statements and by the sets of calls, first and last page.
std::vector<Case> with_panel(Transaction& t, std::vector<Case> cases, const platform::Date& newest) {
    const int32_t product = most_common(t, "product_no");
    const std::string in_product = "product_no = " + std::to_string(product);
    call_criteria year{2};
    year.date_to = newest;
    year.date_from = platform::civil_from_days(platform::days_from_civil(newest) - 364);
    auto with = [](call_criteria k, int32_t call_criteria::*field, int32_t value) {
        k.*field = value;
        return k;
    };
    const call_criteria any{1};
    const call_criteria status5 = with(any, &call_criteria::call_status, 5);
    const call_criteria status1 = with(any, &call_criteria::call_status, 1);
    const call_criteria in_prod = with(any, &call_criteria::product, product);
    const struct {
        const char* name;
        call_criteria k;
    } panel[] = {
        {"status 5+assigned", with(status5, &call_criteria::assigned_to, most_common(t, "assigned_to", "status_no = 5"))},
        {"product+logged by", with(in_prod, &call_criteria::logged_by, most_common(t, "logged_by", in_product))},
        {"product+assigned", with(in_prod, &call_criteria::assigned_to, most_common(t, "assigned_to", in_product))},
        {"status 1+assigned", with(status1, &call_criteria::assigned_to, most_common(t, "assigned_to", "status_no = 1"))},
        {"a year", year},
        {"a year+status 5", with(year, &call_criteria::call_status, 5)},
        {"year+prod+st 5+assigned",
         with(with(with(year, &call_criteria::product, product), &call_criteria::call_status, 5),
              &call_criteria::assigned_to, most_common(t, "assigned_to", in_product + " AND status_no = 5"))},
    };
    for (const auto& p : panel)
        for (bool sets : {false, true})
            for (long page : {1L, 0L})
                cases.push_back({std::string(p.name) + (sets ? " sets" : " stmt") + (page ? " first" : " last"),
                                 "d_list_all_weblogged_calls_tech", true, false, p.k, page, false, false, sets});
    return cases;
}

void run(const char* db, Transaction& t, int runs) {
    const long tech = number(t, "SELECT user_id FROM users WHERE user_name = 'TECH'");
    const long cust = number(t, "SELECT user_id FROM users WHERE user_name = 'CUSTOMER'");
    const long busy = number(t, "SELECT cust_no FROM logged_calls WHERE call_no = (SELECT MAX(call_no) FROM logged_calls)");
    const platform::Date newest = date_of(t, "SELECT MAX(date_logged) FROM logged_calls");
    const long busy_user = number(t,
                                  "SELECT users.user_id FROM users INNER JOIN customer_call_counts k ON k.cust_no = "
                                  "users.cust_no WHERE users.user_type = 2 ORDER BY k.all_calls DESC, users.user_id "
                                  "LIMIT 1");
    call_criteria month;
    month.range_option = 2;
    month.date_to = newest;
    month.date_from = platform::civil_from_days(platform::days_from_civil(newest) - 30);
    call_criteria customer;
    customer.range_option = 1;
    customer.customer = static_cast<int32_t>(busy);
    const call_criteria none{1};
    const std::vector<Case> cases = {
        {"tech all, first page", "d_list_all_weblogged_calls_tech", true, false, none, 1},
        {"tech all, page 500 offset", "d_list_all_weblogged_calls_tech", true, false, none, 500},
        {"tech all, page 500 Next", "d_list_all_weblogged_calls_tech", true, false, none, 500, true},
        {"tech all, last page", "d_list_all_weblogged_calls_tech", true, false, none, 0},
        {"tech all, 31 days", "d_list_all_weblogged_calls_tech", true, false, month, 1},
        {"tech all, customer", "d_list_all_weblogged_calls_tech", true, false, customer, 1},
        {"tech open, first page", "d_list_all_open_weblogged_calls_tech", true, true, none, 1},
        {"tech open, page 500 offset", "d_list_all_open_weblogged_calls_tech", true, true, none, 500},
        {"tech open, page 500 Next", "d_list_all_open_weblogged_calls_tech", true, true, none, 500, true},
        {"tech open, 31 days p50", "d_list_all_open_weblogged_calls_tech", true, true, month, 50, true},
        {"tech open, last page", "d_list_all_open_weblogged_calls_tech", true, true, none, 0},
        {"tech open, 31 days", "d_list_all_open_weblogged_calls_tech", true, true, month, 1},
        {"tech open, customer", "d_list_all_open_weblogged_calls_tech", true, true, customer, 1},
        {"cust all, first page", "d_list_all_weblogged_calls", false, false, none, 1},
        {"cust all, page 500 offset", "d_list_all_weblogged_calls", false, false, none, 500},
        {"cust all, page 500 Next", "d_list_all_weblogged_calls", false, false, none, 500, true},
        {"tech all, customer p50", "d_list_all_weblogged_calls_tech", true, false, customer, 50, true},
        {"tech all, 31 days p50", "d_list_all_weblogged_calls_tech", true, false, month, 50, true},
        {"cust all, last page", "d_list_all_weblogged_calls", false, false, none, 0},
        {"cust open, first page", "d_list_all_open_weblogged_calls", false, true, none, 1},
        {"cust open, last page", "d_list_all_open_weblogged_calls", false, true, none, 0},
        {"cust open, page 50 Next", "d_list_all_open_weblogged_calls", false, true, none, 50, true},
        {"firm all, first page", "d_list_all_weblogged_calls", false, false, none, 1, false, true},
        {"firm all, page 500 offset", "d_list_all_weblogged_calls", false, false, none, 500, false, true},
        {"firm all, page 500 Next", "d_list_all_weblogged_calls", false, false, none, 500, true, true},
        {"firm all, last page", "d_list_all_weblogged_calls", false, false, none, 0, false, true},
        {"firm open, first page", "d_list_all_open_weblogged_calls", false, true, none, 1, false, true},
        {"firm open, page 50 Next", "d_list_all_open_weblogged_calls", false, true, none, 50, true, true},
        {"firm open, last page", "d_list_all_open_weblogged_calls", false, true, none, 0, false, true},
    };
    for (const Case& c : with_panel(t, cases, newest)) {
        const long user = c.technician ? tech : c.busy_firm ? busy_user : cust;
        std::vector<long> shown;
        long total = 0;
        // by_next: the context of the page before the one timed.
        std::string before;
        bool ok = true;
        if (c.by_next) {
            std::string ctx;
            for (long p = 1; ok && p < c.page; ++p) {
                before = ctx;
                ok = one_request(t, c, user, nullptr, nullptr, &ctx);
            }
            before = ctx;
            std::string last = before;
            ok = ok && one_request(t, c, user, &shown, &total, &last);
        } else {
            ok = one_request(t, c, user, &shown, &total);
        }
        if (!ok) {
            std::printf("%-9s %-27s failed: %s\n", db, c.name.c_str(), t.sqlerrtext.c_str());
            continue;
        }
        const bool same = shown == forward_page(t, c, user, total) && total == plain_count(t, c, user);
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(runs));
        for (int i = 0; i < runs; ++i) {
            std::string ctx = before;
            const auto start = std::chrono::steady_clock::now();
            (void)one_request(t, c, user, nullptr, nullptr, c.by_next ? &ctx : nullptr);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
        std::printf("%-9s %-34s rows %8ld  p50 %7.2f ms  p99 %7.2f ms  %s\n", db, c.name.c_str(), total, at(0.5),
                    at(0.99), same ? "same rows" : "ROWS DIFFER");
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    // The sets are built by the first search that asks for them.
    call_sets::Settings sets;
    sets.build = call_sets::Build::at_once;
    call_sets::configure(sets);
    const char* r = std::getenv("HD_BENCH_RUNS");
    const int runs = r && *r ? std::max(1, std::atoi(r)) : 200;
    bool any = false;
    for (const auto& [env, name] : {std::pair{"HD_BENCH_SQLITE", "sqlite"}, std::pair{"HD_BENCH_PG", "postgres"}}) {
        std::unique_ptr<Transaction> t = open(env);
        if (!t) continue;
        any = true;
        run(name, *t, runs);
    }
    if (!any) {
        std::fprintf(stderr, "call_lists_bench: set HD_BENCH_SQLITE and/or HD_BENCH_PG\n");
        return 2;
    }
    return 0;
}
