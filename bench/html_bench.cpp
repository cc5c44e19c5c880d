// HTML generation benchmark: a 20-row grid page of 10 columns and a
// 50-control free-form row, against producing the same bytes by plain
// concatenation of already-escaped pieces (the unavoidable work), and
// against retrieving the same rows on SQLite. Prints generation/concat
// ratios after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"
#include "test_db.h"

namespace {

using platform::Value;

Value cell(int row, int col) {
    switch (col % 5) {
        case 0: return Value(row * 10 + col);
        case 2: return Value(row * 1000.5 + col);
        case 3: return Value(platform::DateTime{{2006, 1 + row % 12, 1 + row % 28}, {row % 24, col, 0, 0}});
        default: return Value("text <" + std::to_string(row) + "> & \"" + std::to_string(col) + "\"");
    }
}

std::string ddl_type(int col) {
    switch (col % 5) {
        case 0: return "INTEGER";
        case 2: return "DOUBLE PRECISION";
        case 3: return "TIMESTAMP";
        default: return "VARCHAR(40)";
    }
}

struct Case {
    const char* definition;
    const char* table;
    const char* prefix;
    int rows, cols;
};
const Case kGrid{"b_html_grid", "bench_html", "g", 20, 10};
const Case kForm{"b_html_form", "bench_form", "f", 1, 50};

// One database per case, filled once; a DataStore retrieved from it.
struct Loaded {
    std::unique_ptr<hdtest::TestDatabase> db;
    platform::dw::DataStore ds;
    std::vector<std::string> pieces;  // the generated page cut at value boundaries
    size_t bytes = 0;
};

Loaded& loaded(const Case& c) {
    static std::map<std::string, std::unique_ptr<Loaded>> all;
    auto& slot = all[c.definition];
    if (slot) return *slot;
    ::setenv("HD_SECRET_FILE", "/tmp/hd-html-bench.key", 0);
    slot = std::make_unique<Loaded>();
    slot->db = std::make_unique<hdtest::TestDatabase>("sqlite");
    std::string ddl = std::string("CREATE TABLE ") + c.table + " (";
    std::string insert = std::string("INSERT INTO ") + c.table + " VALUES (";
    for (int i = 0; i < c.cols; ++i) {
        ddl += (i ? ", " : "") + std::string(c.prefix) + std::to_string(i) + " " + ddl_type(i);
        insert += i ? ", ?" : "?";
    }
    slot->db->exec(ddl + ")");
    for (int r = 1; r <= c.rows; ++r) {
        std::vector<platform::db::Param> params;
        for (int i = 0; i < c.cols; ++i) params.emplace_back(cell(r, i));
        // A row that is not stored shows in the row count checked below.
        (void)slot->db->trans().execute(insert + ")", params);
    }
    if (!slot->ds.set_dataobject(c.definition) || slot->ds.set_trans_object(&slot->db->trans()) != 1 ||
        slot->ds.retrieve() != c.rows)
        std::abort();
    // The same bytes as pieces: markup runs and escaped values alternate,
    // two pieces per value as a hand-written generator would append them.
    const std::string html = slot->ds.generate_html();
    slot->bytes = html.size();
    const size_t n = static_cast<size_t>(c.rows * c.cols * 2);
    const size_t step = html.size() / n + 1;
    for (size_t at = 0; at < html.size(); at += step) slot->pieces.push_back(html.substr(at, step));
    return *slot;
}

void generate(benchmark::State& state, const Case& c) {
    Loaded& l = loaded(c);
    for (auto _ : state) benchmark::DoNotOptimize(l.ds.generate_html());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * l.bytes));
}

// The generator reserves its output up front, so the baseline does too: its
// time is the copying alone.
void concatenate(benchmark::State& state, const Case& c) {
    Loaded& l = loaded(c);
    for (auto _ : state) {
        std::string out;
        out.reserve(l.bytes);
        for (const std::string& p : l.pieces) out += p;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * l.bytes));
}

void retrieve(benchmark::State& state, const Case& c) {
    Loaded& l = loaded(c);
    for (auto _ : state) benchmark::DoNotOptimize(l.ds.retrieve());
}

BENCHMARK_CAPTURE(generate, grid_20x10, kGrid);
BENCHMARK_CAPTURE(concatenate, grid_20x10, kGrid);
BENCHMARK_CAPTURE(retrieve, grid_20x10, kGrid);
BENCHMARK_CAPTURE(generate, form_50_controls, kForm);
BENCHMARK_CAPTURE(concatenate, form_50_controls, kForm);
BENCHMARK_CAPTURE(retrieve, form_50_controls, kForm);

// The console table, then per page the ratios of generation to the other two
// runs (real time; the median when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (r.error_occurred || !(median || single)) continue;
            const std::string& name = r.run_name.function_name;  // "generate/grid_20x10"
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            times_[name.substr(slash + 1)][name.substr(0, slash)] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\n%-20s %22s %20s\n", "page", "generate/concatenate", "generate/retrieve");
        for (const auto& [page, per_step] : times_) {
            const auto& t = per_step;  // a lambda may not capture a structured binding before C++20's clang 16
            auto at = [&](const char* k) { auto it = t.find(k); return it == t.end() ? 0.0 : it->second; };
            const double gen = at("generate"), cat = at("concatenate"), ret = at("retrieve");
            if (gen <= 0) continue;
            std::printf("%-20s %22.1f %20.2f\n", page.c_str(), cat > 0 ? gen / cat : 0.0, ret > 0 ? gen / ret : 0.0);
        }
        std::printf("target: generate/concatenate at most 3\n");
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
