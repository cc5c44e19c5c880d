// The statements of one edit-call page request for a technician, run bare
// through the transaction layer: prepared, parameters bound, every row
// fetched, nothing generated. The host's figure for the same page divided by
// this one is what the page machinery (engine, HTML, chrome, host) costs on
// top of the database round trips.
//
//   call_page_sql_bench  with HD_BENCH_SQLITE and/or HD_BENCH_PG holding ODBC
//   connection strings of demo installs, HD_BENCH_USER (technician user id),
//   HD_BENCH_CONN (its web connection id) and HD_BENCH_CALL (an open call).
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

// The request's statements after the check-in, in the order the page runs
// them; empty when a definition is missing.
std::vector<Step> page_statements(long user, long conn, long call) {
    const Value u(static_cast<double>(user));
    const Value c(static_cast<double>(call));
    const Value today(platform::today_local());
    const Value none("(None)");
    std::vector<Step> s;
    s.push_back({"SELECT COUNT ( 1 ), SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 AND "
                 "SYS_CONNECTIONS.USER_NAME = ( SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) "
                 "THEN 1 ELSE 0 END ) FROM SYS_CONNECTIONS WHERE SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid",
                 {{"al_user_id", u}, {"al_connectionid", Value(static_cast<double>(conn))}}});
    s.push_back({"SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", u}}});
    s.push_back({"SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
                 "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
                 {{"al_user_id", u}}});
    const std::pair<const char*, const char*> lists[] = {
        {"dddw_call_types", "(None)"},        {"dddw_call_categories", "(None)"},
        {"dddw_sub_categories", "(None)"},    {"dddw_all_products", "(None)"},
        {"dddw_call_status", "(None)"},       {"dddw_users_with_null", "(Not Assigned)"},
        {"dddw_serial_nos", "(None)"},        {"dddw_call_priority", "(None)"},
        {"dddw_customer", "(Please Select)"}, {"dddw_customer_contracts", "(None)"},
    };
    bool ok = true;
    for (const auto& [name, text] : lists) ok = add_definition(s, name, {Value(text)}) && ok;
    ok = add_definition(s, "d_mnt_weblogged_call_tech", {c, Value(0.0)}) && ok;
    ok = add_definition(s, "d_get_all_sub_categories", {}) && ok;
    ok = add_definition(s, "d_get_all_serials", {}) && ok;
    ok = add_definition(s, "d_get_all_current_cust_contracts", {today}) && ok;
    ok = add_definition(s, "d_get_all_current_contract_products", {}) && ok;
    ok = add_definition(s, "d_get_customers_with_warning", {today}) && ok;
    s.push_back({"SELECT MIN(ADDITIONAL_CALLS.DATE_LOGGED), MAX(ADDITIONAL_CALLS.DATE_LOGGED) FROM ADDITIONAL_CALLS "
                 "WHERE ADDITIONAL_CALLS.CALL_NO = :call_no",
                 {{"call_no", c}}});
    ok = add_definition(s, "d_mnt_mandatory_fields", {}) && ok;
    ok = add_definition(s, "d_mnt_web_custom_fields", {Value("L"), Value(-1.0)}) && ok;
    s.push_back({"SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS ", {}});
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

// with_connect: a connection per page as well, opened before and closed
// after the statements, as a page component that connects per call does.
void bench_page_sql(benchmark::State& state, const char* env, bool with_connect) {
    auto t = open(env);
    if (!t) {
        state.SkipWithError((std::string(env) + " is not set or does not connect").c_str());
        return;
    }
    const long user = env_long("HD_BENCH_USER", 1);
    const long conn = env_long("HD_BENCH_CONN", 1);
    const auto steps = page_statements(user, conn, env_long("HD_BENCH_CALL", 20));
    if (steps.empty()) {
        state.SkipWithError("a definition of the page is missing");
        return;
    }
    if (!run_page(*t, conn, steps)) {
        state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
        return;
    }
    for (auto _ : state) {
        if (with_connect) {
            (void)t->disconnect();  // a read-only run: nothing is pending
            t = open(env);
            if (!t) {
                state.SkipWithError("the connection failed");
                break;
            }
        }
        if (!run_page(*t, conn, steps)) {
            state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
            break;
        }
    }
    state.counters["calls"] = static_cast<double>(steps.size() + 1);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(bench_page_sql, sqlite, "HD_BENCH_SQLITE", false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_page_sql, postgresql, "HD_BENCH_PG", false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_page_sql, sqlite_connect, "HD_BENCH_SQLITE", true)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(bench_page_sql, postgresql_connect, "HD_BENCH_PG", true)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
