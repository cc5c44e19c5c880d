// The knowledge-base search's statements over a large call table, run bare
// through the transaction layer as the results page runs them: the search
// service's own reads (the kept counts; on SQLite whether the text index is
// there), the list's count and its first page (paged retrieval). One search
// a repetition, so that the repetitions' statistics give p50 and p99.
//
//   kb_search_bench  with HD_BENCH_SQLITE and/or HD_BENCH_PG holding ODBC
//   connection strings of empty databases (the schema and the calls are
//   made on the first run and kept), HD_BENCH_CALLS (default 1000000),
//   HD_BENCH_KB_TEXT (default two keywords: "printer driver"; "," for no
//   keyword), HD_BENCH_KB_OPTION (keyword option, default 1: any),
//   HD_BENCH_KB_USER (user type, default 1: staff; 2 a customer),
//   HD_BENCH_KB_PRODUCT (a product number; default 0: any product),
//   HD_BENCH_KB_SHOW (1: print each search's statements and values),
//   HD_BENCH_KB_VERIFY (default 1: once more without the indexes and kept
//   counts, which must find the same count and page; a full read of every
//   call), HD_CALL_SETS=at_once (the sets of calls answer; they are built
//   before the first repetition; their size as counted, the heap their
//   build left held and the build's time, its first search, are reported),
//   HD_BENCH_KB_PAGE (default 1: the first page; 2 a Next to the
//   second, which with HD_BENCH_KB_CARRY=1, the default, is built from the
//   counts of a first search done before the timing and reads no count, as
//   a Next whose context carries them; 0 counts again as a first page does;
//   -1 the last page), HD_BENCH_KB_CASES (a file of cases, one a line:
//   "words|option|user|product|page"; one process builds the sets once).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kb_search_run.h"
#include "calls/sets/call_sets.h"
#include "config/schema/schema.h"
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

std::string env_text(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// A word of the generated texts: three syllables of a fixed set, so that
// the texts read as words and a word is rare (about 27,000 of them).
std::string word(uint64_t n) {
    static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "zi", "pe", "sa",
                                             "do", "fu", "gi", "ha", "je", "bo", "ci", "xu", "yo", "we",
                                             "ra", "te", "po", "li", "mo", "su", "de", "ga", "ni", "vu"};
    return std::string(kSyllables[n % 30]) + kSyllables[(n / 30) % 30] + kSyllables[(n / 900) % 30];
}

// A text of twelve words; one in five hundred problems holds "printer", one
// in five hundred solutions "driver"; every other one "network".
std::string text(uint64_t seed, const char* rare, uint64_t every) {
    std::string out;
    uint64_t x = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int i = 0; i < 12; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        if (!out.empty()) out += ' ';
        out += word(x >> 33);
    }
    if (seed % every == 0) out += std::string(" ") + rare;
    if ((seed / 7) % 2 == 0) out += " network";
    return out;
}

// One connection per database for the whole run, as a host worker holds
// one: PostgreSQL's prepared statements then reach the executions after
// which the server may switch to a generic plan.
Transaction* open(const char* env) {
    static std::map<std::string, std::unique_ptr<Transaction>> held;
    const char* cs = std::getenv(env);
    if (!cs || !*cs) return nullptr;
    std::unique_ptr<Transaction>& t = held[env];
    if (t) return t.get();
    t = std::make_unique<Transaction>();
    t->dbparm = cs;
    if (t->connect() != platform::db::kSqlOk) t.reset();
    return t.get();
}

bool index_of_run() { return call_sets::settings().build != call_sets::Build::off; }

// glibc's chunks in use, in its heaps and mapped apart.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

long count_calls(Transaction& t) {
    std::vector<Value> row{Value()};
    if (t.select_into("SELECT COUNT(*) FROM LOGGED_CALLS", {}, row) < 0) return -1;
    return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
}

// The schema and the calls, made once per database.
bool prepare(Transaction& t, long calls, std::string& error) {
    long have = count_calls(t);
    if (have < 0) {
        if (!config::create_schema(t, &error) || !config::seed(t, &error)) return false;
        if (t.execute_immediate("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'Bench')") < 0)
            return error = t.sqlerrtext, false;
        have = 0;
    }
    // The four products the calls name.
    for (int p = 1; have == 0 && p <= 4; ++p)
        if (t.execute_immediate("INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) SELECT " + std::to_string(p) +
                                ", 'Bench', 0 WHERE NOT EXISTS (SELECT 1 FROM PRODUCTS WHERE PRODUCT_NO = " +
                                std::to_string(p) + ")") < 0)
            return error = t.sqlerrtext, false;
    constexpr long kRows = 250;
    for (long first = have + 1; first <= calls; first += kRows) {
        if (t.begin() < 0) return error = t.sqlerrtext, false;
        std::string sql = "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, SOLUTION, CALL_CLOSED, "
                          "PUBLISH_TO_WEB, PRODUCT_NO) VALUES ";
        std::vector<Param> values;
        const long last = std::min(calls, first + kRows - 1);
        for (long no = first; no <= last; ++no) {
            const std::string n = std::to_string(no - first);
            sql += (no == first ? "(" : ", (") + (":n" + n) + ", 1, :d" + n + ", :p" + n + ", :s" + n + ", " +
                   std::to_string(no % 3 == 0 ? 0 : 1) + ", " + std::to_string(no % 2) + ", " +
                   std::to_string(no % 4 + 1) + ")";
            values.emplace_back("n" + n, Value(no));
            const platform::Date day = platform::civil_from_days(19000 + no / 400);
            values.emplace_back("d" + n, Value(platform::DateTime{day, platform::Time{9, 0, 0, 0}}));
            values.emplace_back("p" + n, Value(text(no, "printer", 500)));
            values.emplace_back("s" + n, Value(text(no * 7 + 3, "driver", 500)));
        }
        if (t.execute(sql, values) < 0) return error = t.sqlerrtext, (void)t.rollback(), false;
        if (t.commit() < 0) return error = t.sqlerrtext, false;
    }
    return true;
}

using kb_bench::Carried;
using kb_bench::Case;
using kb_bench::Found;
using kb_bench::percentile;

void bench_kb_search(benchmark::State& state, const char* env, Case* c) {
    Transaction* t = open(env);
    if (!t) {
        state.SkipWithError((std::string(env) + " is not set or does not connect").c_str());
        return;
    }
    std::string error;
    if (!prepare(*t, env_long("HD_BENCH_CALLS", 1000000), error)) {
        state.SkipWithError(("preparing the calls failed: " + error).c_str());
        return;
    }
    const platform::dw::Definition* def = platform::dw::find_definition("d_list_webcalls_knowledge_base");
    if (!def) {
        state.SkipWithError("d_list_webcalls_knowledge_base is missing");
        return;
    }
    // Page -1: the last page, found by a search before the timing.
    if (c->page < 0) {
        const Found all = kb_bench::search(*t, def->select, *c, true);
        c->page = std::max(1L, (all.count + 19) / 20);
    }
    const long page = c->page;
    // A Next carries the counts of the search's first page, made once here.
    Carried first;
    Carried* carried = page > 1 && env_long("HD_BENCH_KB_CARRY", 1) != 0 ? &first : nullptr;
    // The sets of calls (HD_CALL_SETS=at_once) are built before the first
    // repetition, as a host builds them before it uses them; the first run
    // of a database times the build (its first search).
    static double build_seconds[2] = {-1, -1}, build_heap[2] = {-1, -1};
    const int db = t->dialect() == platform::db::Dialect::PostgreSQL ? 1 : 0;
    double& built = build_seconds[db];
    const size_t heap_before = built < 0 ? heap_in_use() : 0;
    const auto started = std::chrono::steady_clock::now();
    if (carried) (void)kb_bench::search(*t, def->select, *c, true, 1, carried);
    Found found;
    if (index_of_run()) {
        (void)kb_bench::search(*t, def->select, *c, true);
        if (built < 0) {
            built = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            build_heap[db] = (static_cast<double>(heap_in_use()) - static_cast<double>(heap_before)) / (1 << 20);
        }
    }
    for (auto _ : state) {
        found = kb_bench::search(*t, def->select, *c, true, page, carried);
        if (found.count < 0) {
            state.SkipWithError(("the search failed: " + t->sqlerrtext).c_str());
            break;
        }
    }
    // The same search without the indexes and the kept counts (PostgreSQL:
    // no bitmap scans either) must find the same rows, once a run.
    bool& done = c->verified;
    if (!done && env_long("HD_BENCH_KB_VERIFY", 1) != 0 && found.count >= 0) {
        done = true;
        const bool pg = t->dialect() == platform::db::Dialect::PostgreSQL;
        if (!pg || t->execute_immediate("SET enable_bitmapscan = off") >= 0) {
            const Found unindexed = kb_bench::search(*t, def->select, *c, false, page);
            if (pg) (void)t->execute_immediate("RESET enable_bitmapscan");
            if (!(unindexed == found)) state.SkipWithError("the unindexed search found other rows");
        }
    }
    state.counters["rows"] = static_cast<double>(found.count);
    const call_sets::Held held = call_sets::held(*t);
    state.counters["sets_MiB"] = static_cast<double>(held.bytes) / (1 << 20);
    state.counters["sets_heap_MiB"] = build_heap[db];
    state.counters["sets_calls"] = static_cast<double>(held.calls);
    state.counters["sets_build_s"] = built;
    state.counters["calls"] = static_cast<double>(count_calls(*t));
}

// One search a repetition: the repetitions' p50 and p99.
void with_percentiles(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(static_cast<int>(env_long("HD_BENCH_KB_REPETITIONS", 200)))
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); });
}

// The cases of HD_BENCH_KB_CASES, a file of "words|option|user|product|page"
// lines (one process, so the sets are built once for them all), or the one
// the HD_BENCH_KB_* settings describe.
std::vector<Case> cases() {
    std::vector<Case> out;
    const std::string file = env_text("HD_BENCH_KB_CASES", "");
    if (file.empty()) {
        out.push_back({env_text("HD_BENCH_KB_TEXT", "printer driver"),
                       static_cast<int32_t>(env_long("HD_BENCH_KB_OPTION", 1)),
                       static_cast<int16_t>(env_long("HD_BENCH_KB_USER", 1)),
                       static_cast<int32_t>(env_long("HD_BENCH_KB_PRODUCT", 0)), env_long("HD_BENCH_KB_PAGE", 1)});
        return out;
    }
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
        if (f.size() != 5 || f[0].empty() || f[0][0] == '#') continue;
        out.push_back({f[0], std::stoi(f[1]), static_cast<int16_t>(std::stoi(f[2])), std::stoi(f[3]), std::stol(f[4])});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<Case> all = cases();
    for (const char* db : {"sqlite", "postgresql"}) {
        const char* env = std::string(db) == "sqlite" ? "HD_BENCH_SQLITE" : "HD_BENCH_PG";
        for (Case& c : all) {
            const std::string name = std::string(db) + "/" + c.words + "|" + std::to_string(c.option) + "|" +
                                     std::to_string(c.user) + "|" + std::to_string(c.product) + "|" +
                                     std::to_string(c.page);
            benchmark::RegisterBenchmark(name.c_str(), bench_kb_search, env, &c)->Apply(with_percentiles);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
