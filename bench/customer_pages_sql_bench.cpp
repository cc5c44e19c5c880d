// The statements of one request of each customer page for a technician,
// run bare through the transaction layer: prepared, parameters bound, every
// row fetched, nothing generated (bench/customer_pages_bench.sh sets them
// against the host). The statements are those an ODBC trace of the host
// shows (HD_BENCH_TRACE=1 of the script), in the pages' order.
//
//   customer_pages_sql_bench  with HD_BENCH_SQLITE and/or HD_BENCH_PG holding
//   ODBC connection strings of demo installs, HD_BENCH_USER (technician user
//   id) and HD_BENCH_CONN (its web connection id).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/definition/registry.h"
#include "platform/value.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == '\0' ? n : fallback;
}

std::unique_ptr<Transaction> open(const char* env) {
    const char* cs = std::getenv(env);
    if (!cs || !*cs) return nullptr;
    auto t = std::make_unique<Transaction>();
    t->dbparm = cs;
    if (t->connect() != platform::db::kSqlOk) return nullptr;
    return t;
}

// One statement of the request: neutral SQL and its parameters by name.
struct Step {
    std::string sql;
    std::vector<Param> params;
};

// A definition's SELECT with its arguments bound by name, in declared order.
bool add_definition(std::vector<Step>& steps, const char* name, std::vector<Value> values) {
    const platform::dw::Definition* def = platform::dw::find_definition(name);
    if (!def || def->select.empty() || def->arguments.size() != values.size()) return false;
    Step step{def->select, {}};
    for (size_t i = 0; i < values.size(); ++i) step.params.emplace_back(def->arguments[i].name, std::move(values[i]));
    steps.push_back(std::move(step));
    return true;
}

// The check-in's count, the user type and the rights string: every page.
void request_start(std::vector<Step>& s, long user, long conn) {
    const Value u(static_cast<double>(user));
    s.push_back({"SELECT COUNT ( 1 ), SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 AND "
                 "SYS_CONNECTIONS.USER_NAME = ( SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) "
                 "THEN 1 ELSE 0 END ) FROM SYS_CONNECTIONS WHERE SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid",
                 {{"al_user_id", u}, {"al_connectionid", Value(static_cast<double>(conn))}}});
    s.push_back({"SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", u}}});
    s.push_back({"SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
                 "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
                 {{"al_user_id", u}}});
}

// The tab strip's custom-field test, the title's customer name and the chrome's title.
bool request_end(std::vector<Step>& s, bool customer_name) {
    const bool ok = add_definition(s, "d_mnt_web_custom_fields", {Value("C"), Value(-1.0)});
    if (customer_name)
        s.push_back({"SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_custno",
                     {{"al_custno", Value(1.0)}}});
    s.push_back({"SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS ", {}});
    return ok;
}

enum class Page { list, details, contacts, contact, notes };

// One page's statements after the check-in's first, for customer 1 and its
// contact "Carol Baker"; empty when a definition is missing.
std::vector<Step> page_statements(Page page, long user, long conn) {
    const Value cust(1.0);
    std::vector<Step> s;
    request_start(s, user, conn);
    bool ok = true;
    switch (page) {
        case Page::list:
            ok = add_definition(s, "d_list_customers_web", {});
            s.push_back({"SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS ", {}});
            break;
        case Page::details:
            ok = add_definition(s, "dddw_customer_status", {Value("(None)")}) &&
                 add_definition(s, "dddw_customer_group", {Value("(None)")}) &&
                 add_definition(s, "dddw_users_with_null", {Value("(Not Assigned)")}) &&
                 add_definition(s, "d_mnt_customer_detail_web", {cust}) &&
                 add_definition(s, "d_get_cust_ref_label", {}) &&
                 add_definition(s, "d_mnt_customer_mandatory_fields", {}) && request_end(s, true);
            break;
        case Page::contacts:
            ok = add_definition(s, "d_list_customer_contacts_web", {cust}) && request_end(s, true);
            break;
        case Page::contact:
            ok = add_definition(s, "d_mnt_customer_contacts_web", {cust, Value("Carol Baker")}) &&
                 add_definition(s, "d_mnt_customer_mandatory_fields", {}) && request_end(s, false);
            break;
        case Page::notes:
            ok = add_definition(s, "d_mnt_customer_notes", {cust}) && request_end(s, true);
            break;
    }
    if (!ok) s.clear();
    return s;
}

// Runs every statement and reads every row; a failed statement fails the run.
bool run_page(Transaction& t, long conn, const std::vector<Step>& steps) {
    const std::string checkin = "EXECUTE SP_CHECKIN(" + std::to_string(conn) + ")";
    if (t.execute_immediate(checkin) < 0) return false;
    for (const Step& step : steps) {
        long rows = 0;
        const long rc = t.query(step.sql, step.params, {}, [&](const std::vector<Value>& row) {
            benchmark::DoNotOptimize(row.data());
            ++rows;
            return true;
        });
        if (rc < 0) return false;
        benchmark::DoNotOptimize(rows);
    }
    return true;
}

void bench_page(benchmark::State& state, Page page, const char* env) {
    auto t = open(env);
    if (!t) {
        state.SkipWithError((std::string(env) + " is not set or does not connect").c_str());
        return;
    }
    const long conn = env_long("HD_BENCH_CONN", 1);
    const auto steps = page_statements(page, env_long("HD_BENCH_USER", 1), conn);
    if (steps.empty()) {
        state.SkipWithError("a definition of the page is missing");
        return;
    }
    for (auto _ : state) {
        if (!run_page(*t, conn, steps)) {
            state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
            break;
        }
    }
    state.counters["calls"] = static_cast<double>(steps.size() + 1);
}

#define HD_PAGE_BENCH(page)                                                                                 \
    BENCHMARK_CAPTURE(bench_page, page##_sqlite, Page::page, "HD_BENCH_SQLITE")                             \
        ->Name("bench_" #page "/sqlite")->Unit(benchmark::kMicrosecond)->UseRealTime();                     \
    BENCHMARK_CAPTURE(bench_page, page##_postgresql, Page::page, "HD_BENCH_PG")                             \
        ->Name("bench_" #page "/postgresql")->Unit(benchmark::kMicrosecond)->UseRealTime()

HD_PAGE_BENCH(list);
HD_PAGE_BENCH(details);
HD_PAGE_BENCH(contacts);
HD_PAGE_BENCH(contact);
HD_PAGE_BENCH(notes);

}  // namespace

BENCHMARK_MAIN();
