// The statements of one request of the further-call page (a technician
// opening a stored further call) and of the call activity page (a
// technician opening a new record on a call), run bare through the
// transaction layer: prepared, parameters bound, every row fetched, nothing
// generated. bench/further_calls_bench.sh sets the host's figures for the
// same pages beside these.
//
//   further_calls_sql_bench  with HD_BENCH_SQLITE and/or HD_BENCH_PG holding
//   ODBC connection strings of demo installs, HD_BENCH_USER (technician user
//   id), HD_BENCH_CONN (its web connection id), HD_BENCH_CALL (an open call)
//   HD_BENCH_ENTRY (a further call of it) and HD_BENCH_SESSION (the
//   session's token, which the check-in compares).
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

struct Step {
    std::string sql;
    std::vector<Param> params;
};

bool add_definition(std::vector<Step>& steps, const char* name, std::vector<Value> values) {
    const platform::dw::Definition* def = platform::dw::find_definition(name);
    if (!def || def->select.empty() || def->arguments.size() != values.size()) return false;
    Step step{def->select, {}};
    for (size_t i = 0; i < values.size(); ++i) step.params.emplace_back(def->arguments[i].name, std::move(values[i]));
    steps.push_back(std::move(step));
    return true;
}

// What both pages run first: the check-in's SELECT, the user type and the
// call's facts.
void common_head(std::vector<Step>& s, const Value& user, long conn, const Value& call, const Value& session) {
    s.push_back({"SELECT COUNT ( 1 ), "
                 "SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 "
                 "AND COALESCE ( SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session "
                 "AND SYS_CONNECTIONS.USER_NAME = ( SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) "
                 "THEN 1 ELSE 0 END ), "
                 "SUM ( CASE WHEN COALESCE ( SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session "
                 "AND ( SELECT USERS.OUT_OF_USE FROM USERS WHERE USERS.USER_ID = :al_user_id ) = 1 "
                 "THEN 1 ELSE 0 END ) "
                 "FROM SYS_CONNECTIONS WHERE SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid",
                 {{"al_connectionid", Value(static_cast<double>(conn))}, {"al_user_id", user}, {"as_session", session}}});
    s.push_back({"SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", user}}});
    s.push_back({"SELECT LOGGED_CALLS.CALL_CLOSED, LOGGED_CALLS.PUBLISH_TO_WEB, LOGGED_CALLS.DATE_LOGGED "
                 "FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :call_no",
                 {{"call_no", call}}});
}

// What both pages run last: the call custom-field tab and the web title.
bool common_tail(std::vector<Step>& s) {
    const bool ok = add_definition(s, "d_mnt_web_custom_fields", {Value("L"), Value(-1.0)});
    s.push_back({"SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS ", {}});
    return ok;
}

// The stored further call for a technician, in the order the page runs them.
std::vector<Step> further_call_statements(long user, long conn, const std::string& session, long call, long entry) {
    const Value u(static_cast<double>(user)), c(static_cast<double>(call)), e(static_cast<double>(entry));
    std::vector<Step> s;
    common_head(s, u, conn, c, Value(session));
    s.push_back({"SELECT ADDITIONAL_CALLS.CALL_NO FROM ADDITIONAL_CALLS "
                 "WHERE ADDITIONAL_CALLS.ADDITIONAL_CALL_NO = :additional_call_no",
                 {{"additional_call_no", e}}});
    s.push_back({"SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
                 "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
                 {{"al_user_id", u}}});
    bool ok = add_definition(s, "dddw_users_with_null", {Value("(Not Assigned)")});
    ok = add_definition(s, "d_mnt_webadditional_call_tech", {e, Value(0.0)}) && ok;
    ok = common_tail(s) && ok;
    if (!ok) s.clear();
    return s;
}

// A new activity record on the call for a technician.
std::vector<Step> activity_statements(long user, long conn, const std::string& session, long call) {
    const Value u(static_cast<double>(user)), c(static_cast<double>(call));
    std::vector<Step> s;
    common_head(s, u, conn, c, Value(session));
    bool ok = add_definition(s, "d_mnt_call_activity", {Value(0.0), Value(0.0)});
    s.push_back({"SELECT SYSPARAMS.SYSTEM_DATEFORMAT, SYSPARAMS.SYSTEM_DURATIONFORMAT FROM SYSPARAMS", {}});
    s.push_back({"SELECT USERS.USER_NAME, USERS.USER_FULLNAME FROM USERS WHERE USERS.USER_ID = :il_user_id",
                 {{"il_user_id", u}}});
    ok = common_tail(s) && ok;
    if (!ok) s.clear();
    return s;
}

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

void bench_page(benchmark::State& state, const char* env, bool activity) {
    auto t = open(env);
    if (!t) {
        state.SkipWithError((std::string(env) + " is not set or does not connect").c_str());
        return;
    }
    const long user = env_long("HD_BENCH_USER", 1), conn = env_long("HD_BENCH_CONN", 1);
    const long call = env_long("HD_BENCH_CALL", 20), entry = env_long("HD_BENCH_ENTRY", 1);
    const char* token = std::getenv("HD_BENCH_SESSION");
    const std::string session = token ? token : "";
    const auto steps = activity ? activity_statements(user, conn, session, call)
                                : further_call_statements(user, conn, session, call, entry);
    if (steps.empty()) {
        state.SkipWithError("a definition of the page is missing");
        return;
    }
    if (!run_page(*t, conn, steps)) {
        state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
        return;
    }
    for (auto _ : state) {
        if (!run_page(*t, conn, steps)) {
            state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
            break;
        }
    }
    state.counters["statements"] = static_cast<double>(steps.size() + 1);
}

BENCHMARK_CAPTURE(bench_page, further_sqlite, "HD_BENCH_SQLITE", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_page, further_postgresql, "HD_BENCH_PG", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_page, activity_sqlite, "HD_BENCH_SQLITE", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_page, activity_postgresql, "HD_BENCH_PG", true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
