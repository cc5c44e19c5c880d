// Page-base benchmark: one onetripex request on a small list page (20 rows
// from SQLite), through the automation stand-in (create by programmatic
// name, call, release) against the same work on the page class directly
// (inside an InstanceScope). A component kept alive on the thread holds the
// runtime instance and its connection, as on a web server's script thread.
// A third line times the stand-in alone (an empty member). Prints the
// stand-in's share (of the medians) after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/pagebase_bench_page.h"
#include "platform/automation/client.h"

namespace {

namespace pa = platform::automation;

const char* const kArgs[] = {"dwClient", "1", "Mozilla/5.0", "qvList.asp", "", "", ""};

// A SQLite file with the page's rows, named by HD_BENCH_DBPARM.
struct Database {
    std::string file;
    Database() {
        file =
            (std::filesystem::temp_directory_path() / ("hd_pb_bench_" + std::to_string(::getpid()) + ".db"))
                .string();
        std::string dbparm = "ConnectString='DRIVER=SQLite3;Database=" + file + "'";
        ::setenv("HD_BENCH_DBPARM", dbparm.c_str(), 1);
        ::setenv("HD_SECRET_FILE", "/tmp/hd-pagebase-bench.key", 0);
        platform::db::Transaction t;
        t.dbparm = dbparm;
        // A database that is not filled makes the pages' checks fail.
        (void)t.connect();
        (void)t.execute_immediate(
            "CREATE TABLE b_calls (call_no INTEGER PRIMARY KEY, problem VARCHAR(80), logged TIMESTAMP)");
        for (int i = 1; i <= 20; ++i) {
            std::vector<platform::db::Param> p{
                platform::Value(i), platform::Value("problem <" + std::to_string(i) + ">"),
                platform::Value(platform::DateTime{{2006, 8, 1 + i}, {9, i, 0, 0}})};
            (void)t.execute("INSERT INTO b_calls (call_no, problem, logged) VALUES (?, ?, ?)", p);
        }
        (void)t.disconnect();
    }
    ~Database() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

Database& database() {
    static Database db;
    return db;
}

// A registration file of the benchmark's own, removed at exit.
struct Registry {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("hd_pb_bench_" + std::to_string(::getpid()) + ".tsv"))
                           .string();
    ~Registry() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        std::filesystem::remove(file + ".lock", ec);
    }
};

pa::Client& client() {
    static Registry registry;
    static pa::Client* c = [] {
        auto* cl = new pa::Client(registry.file);
        if (cl->register_library(HD_BENCH_LIB_PAGEBASE) != 0)
            std::fprintf(stderr, "%s\n", cl->last_error().c_str());
        return cl;
    }();
    return *c;
}

std::vector<pa::Variant> request() {
    std::vector<pa::Variant> args;
    for (const char* a : kArgs) args.emplace_back(a);
    return args;
}

double g_stand_in_ns = 0, g_direct_ns = 0;

void BM_OnetripexThroughStandIn(benchmark::State& state) {
    database();
    pa::Component keeper;
    if (client().create("Pelto.b_pb_page", keeper) != 0) {
        state.SkipWithError(client().last_error().c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        pa::Component page;
        client().create("Pelto.b_pb_page", page);
        auto args = request();
        pa::Variant html;
        page.call("onetripex", args, &html);
        bytes = html.text() ? html.text()->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes < 1000) state.SkipWithError("the page was not generated");
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OnetripexDirect(benchmark::State& state) {
    database();
    pa::Instance instance("hdcalls");
    pa::InstanceScope scope(&instance);
    size_t bytes = 0;
    for (auto _ : state) {
        auto page = std::make_unique<b_pb_page>();
        std::string html =
            page->onetripex(kArgs[0], kArgs[1], kArgs[2], kArgs[3], kArgs[4], kArgs[5], kArgs[6]);
        bytes = html.size();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes < 1000) state.SkipWithError("the page was not generated");
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The stand-in's own share: create, call a member that does nothing, release.
void BM_EmptyCallThroughStandIn(benchmark::State& state) {
    pa::Component keeper;
    if (client().create("Pelto.b_pb_page", keeper) != 0) {
        state.SkipWithError(client().last_error().c_str());
        return;
    }
    for (auto _ : state) {
        pa::Component page;
        client().create("Pelto.b_pb_page", page);
        pa::Variant result;
        page.call("of_translate", {}, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_EmptyCallThroughStandIn)->Unit(benchmark::kMicrosecond);

// Medians of several runs: other work on the machine skews single runs.
BENCHMARK(BM_OnetripexThroughStandIn)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OnetripexDirect)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the per-iteration times to print the comparison at the end.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred || r.aggregate_name != "median") continue;
            double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1000.0 : 1.0);
            if (r.benchmark_name().find("StandIn") != std::string::npos) g_stand_in_ns = ns;
            if (r.benchmark_name().find("Direct") != std::string::npos) g_direct_ns = ns;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_stand_in_ns > 0 && g_direct_ns > 0)
        std::printf("stand-in adds %.1f %% to onetripex (%.1f us through the stand-in, %.1f us direct)\n",
                    100.0 * (g_stand_in_ns - g_direct_ns) / g_direct_ns, g_stand_in_ns / 1000.0,
                    g_direct_ns / 1000.0);
    benchmark::Shutdown();
    return 0;
}
