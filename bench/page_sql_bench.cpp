// The statements of each page (bench/page_statements.cpp), run bare on one
// held connection: prepared, parameters bound, every row fetched, nothing
// generated. The host's figure for a page divided by this one is what the
// page machinery (engine, HTML, chrome, host) costs on top of the database.
//
//   page_sql_bench [benchmark options]   one benchmark "page/<name>" per page
//   page_sql_bench --list                the pages: name, user, method, address, body, expected text
//   page_sql_bench --statements          each page's statements
//   page_sql_bench --plans [--small]     each statement's plan; exit 1 when one reads a call-sized
//                                        table except through an index (--small: as the plan test)
//   page_sql_bench --times [N]           each statement's mean time over N runs (default 20) and
//                                        rows: which statements a page's floor is made of
//   page_sql_bench --repeat PAGE N       the page's set N times and nothing else, for an
//                                        instruction count (callgrind): the bench script runs
//                                        it twice and takes the difference, so start-up cancels
//
// Each set runs as one outer call, as a request does: on SQLite its reads
// share one read transaction, as the page's do. The heap is kept as the
// host keeps it (no trimming), so the floor does not pay for the heap
// growing and shrinking around every set.
// Environment: HD_BENCH_DB (an ODBC connection string of an install with the
// demo users), HD_BENCH_TECH_CONN and HD_BENCH_CUST_CONN (the web connection
// ids of TECH's and CUSTOMER's sessions, so that the check-in finds its row),
// HD_BENCH_CAPTURED (a folder of <page>.cap files: the statements one request
// of the page sent, captured by a host of a benchmark build run with
// HD_BENCH_CAPTURE, platform/db/statement_capture.h). A page with a capture
// is replayed from it, text, values and all; the others run the table's
// statements. The counter "captured" says which.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <malloc.h>

#include "bench/page_statements.h"
#include "platform/call_scope.h"
#include "platform/db/statement_capture.h"

namespace {

using hdbench::Ids;
using hdbench::PageCase;

long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == '\0' ? n : fallback;
}

std::unique_ptr<platform::db::Transaction> open() {
    const char* cs = std::getenv("HD_BENCH_DB");
    if (!cs || !*cs) return nullptr;
    auto t = std::make_unique<platform::db::Transaction>();
    t->dbparm = cs;
    if (t->connect() != platform::db::kSqlOk) return nullptr;
    return t;
}

// The ids of the install HD_BENCH_DB names; exits when they cannot be read.
Ids ids_of(platform::db::Transaction& t) {
    Ids ids;
    std::string error;
    if (!hdbench::resolve_ids(t, ids, &error)) {
        std::cerr << "page_sql_bench: " << error << "\n";
        std::exit(1);
    }
    ids.tech_conn = env_long("HD_BENCH_TECH_CONN", 1);
    ids.cust_conn = env_long("HD_BENCH_CUST_CONN", 2);
    hdbench::resolve_sessions(t, ids);
    return ids;
}

const char* who_name(hdbench::Who w) {
    return w == hdbench::Who::technician ? "technician" : w == hdbench::Who::customer ? "customer" : "nobody";
}

int list(const Ids& ids) {
    for (const PageCase& c : hdbench::page_cases())
        std::cout << c.name << '\t' << who_name(c.who) << '\t' << c.method << '\t' << hdbench::page_address(c, ids)
                  << '\t' << (c.body.empty() ? "-" : c.body) << '\t' << (c.expect.empty() ? "-" : c.expect) << '\n';
    return 0;
}

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

int statements(const Ids& ids) {
    for (const PageCase& c : hdbench::page_cases()) {
        const auto steps = c.statements(ids);
        std::cout << c.name << " (" << steps.size() << " statements)\n";
        for (size_t i = 0; i < steps.size(); ++i)
            std::cout << "  " << i + 1 << ". " << one_line(steps[i].sql).substr(0, 160) << "\n";
    }
    return 0;
}

int plans(platform::db::Transaction& t, const Ids& ids, bool small) {
    int bad = 0;
    for (const PageCase& c : hdbench::page_cases()) {
        if (c.captured_only) continue;
        const auto steps = c.statements(ids);
        if (steps.empty()) {
            std::cout << c.name << ": a definition is missing\n";
            ++bad;
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            const hdbench::PlanCheck p = hdbench::check_plan(t, steps[i], small);
            if (p.plan.empty() && p.error.empty()) continue;
            std::cout << c.name << " #" << i + 1 << ": " << one_line(steps[i].sql).substr(0, 100) << "\n" << p.plan;
            if (!p.error.empty()) std::cout << "  EXPLAIN failed: " << p.error << "\n";
            for (const std::string& s : p.scans) std::cout << "  SCAN OF A CALL-SIZED TABLE: " << s << "\n";
            bad += !p.error.empty() || !p.scans.empty();
        }
    }
    std::cout << (bad ? std::to_string(bad) + " statement(s) read a call-sized table without an index\n"
                      : "every statement reads call-sized tables through an index\n");
    return bad ? 1 : 0;
}

// One statement's mean time over `runs` runs, in ms, and the rows a run
// reads; -1 ms when it fails.
std::pair<double, long> time_step(platform::db::Transaction& t, const hdbench::Step& step, int runs) {
    const std::vector<hdbench::Step> one = {step};
    long rows = 0;
    if (step.sql.compare(0, 6, "SELECT") == 0 || step.sql.compare(0, 6, "select") == 0)
        if (t.query(step.sql, step.params, {}, [&rows](const std::vector<platform::Value>&) { return ++rows, true; }) < 0)
            return {-1, rows};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        if (!hdbench::run_steps(t, one)) return {-1, rows};
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return {spent.count() / runs, rows};
}

int times(platform::db::Transaction& t, const Ids& ids, int runs) {
    for (const PageCase& c : hdbench::page_cases()) {
        const auto steps = c.statements(ids);
        double total = 0;
        std::cout << c.name << "\n";
        for (size_t i = 0; i < steps.size(); ++i) {
            const auto [ms, rows] = time_step(t, steps[i], runs);
            total += ms > 0 ? ms : 0;
            char line[64];
            std::snprintf(line, sizeof line, "  %2zu. %8.3f ms %7ld rows  ", i + 1, ms, rows);
            std::cout << line << one_line(steps[i].sql).substr(0, 100) << "\n";
        }
        std::cout << "  total " << total << " ms\n";
    }
    return 0;
}

// The statements HD_BENCH_CAPTURED holds for a page; nullopt when none.
std::optional<std::vector<platform::db::CapturedStatement>> captured(const std::string& page) {
    const char* dir = std::getenv("HD_BENCH_CAPTURED");
    if (!dir || !*dir) return std::nullopt;
    std::ifstream in(std::string(dir) + "/" + page + ".cap", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto out = platform::db::read_captured(text.str());
    if (out.empty()) return std::nullopt;
    return out;
}

// Sends the statements as the page sent them: the same entry of the
// database layer, the same text and values, every row read.
bool replay(platform::db::Transaction& t, const std::vector<platform::db::CapturedStatement>& statements) {
    using platform::db::CaptureKind;
    for (const auto& s : statements) {
        long rc = 0;
        if (s.kind == CaptureKind::immediate)
            rc = t.execute_immediate(s.sql);
        else if (s.kind == CaptureKind::read)
            rc = t.query(s.sql, s.params, {}, [](const std::vector<platform::Value>&) { return true; });
        else
            rc = t.execute(s.sql, s.params);
        if (rc < 0) return false;
    }
    return true;
}

void bench_page(benchmark::State& state, const PageCase* page) {
    auto t = open();
    if (!t) {
        state.SkipWithError("HD_BENCH_DB is not set or does not connect");
        return;
    }
    const auto capture = captured(page->name);
    const auto steps = capture ? std::vector<hdbench::Step>{} : page->statements(ids_of(*t));
    if (!capture && steps.empty()) {
        state.SkipWithError(page->captured_only ? "no capture of the page (HD_BENCH_CAPTURED)"
                                                : "a definition of the page is missing");
        return;
    }
    auto run = [&] {
        const platform::OuterCall request;
        return capture ? replay(*t, *capture) : hdbench::run_steps(*t, steps);
    };
    if (!run()) {
        state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
        return;
    }
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError(("a statement failed: " + t->sqlerrtext).c_str());
            break;
        }
    }
    state.counters["statements"] = static_cast<double>(capture ? capture->size() : steps.size());
    state.counters["captured"] = capture ? 1 : 0;
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The page's set n times, as bench_page runs it; 1 when it cannot run.
int repeat(const std::string& name, long n) {
    auto t = open();
    const auto page = std::find_if(hdbench::page_cases().begin(), hdbench::page_cases().end(),
                                   [&](const PageCase& c) { return c.name == name; });
    if (!t || page == hdbench::page_cases().end()) {
        std::cerr << "page_sql_bench: no connection (HD_BENCH_DB) or no page " << name << "\n";
        return 1;
    }
    const auto capture = captured(page->name);
    const auto steps = capture ? std::vector<hdbench::Step>{} : page->statements(ids_of(*t));
    for (long i = 0; i < n; ++i) {
        const platform::OuterCall request;
        if (!(capture ? replay(*t, *capture) : hdbench::run_steps(*t, steps))) {
            std::cerr << "page_sql_bench: a statement failed: " << t->sqlerrtext << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the host sets them (host/main.cpp): the heap neither trimmed nor
    // mapped afresh for a large block on every set.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    if (argc == 4 && std::strcmp(argv[1], "--repeat") == 0) return repeat(argv[2], std::max(1L, std::atol(argv[3])));
    const bool want_list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    const bool want_statements = argc > 1 && std::strcmp(argv[1], "--statements") == 0;
    const bool want_plans = argc > 1 && std::strcmp(argv[1], "--plans") == 0;
    const bool want_times = argc > 1 && std::strcmp(argv[1], "--times") == 0;
    if (want_list || want_statements || want_plans || want_times) {
        auto t = open();
        if (!t) {
            std::cerr << "page_sql_bench: HD_BENCH_DB is not set or does not connect\n";
            return 1;
        }
        const Ids ids = ids_of(*t);
        if (want_list) return list(ids);
        if (want_statements) return statements(ids);
        if (want_times) return times(*t, ids, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
        return plans(*t, ids, argc > 2 && std::strcmp(argv[2], "--small") == 0);
    }
    for (const PageCase& c : hdbench::page_cases())
        benchmark::RegisterBenchmark(("page/" + c.name).c_str(), bench_page, &c)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
