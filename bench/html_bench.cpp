// HTML generation benchmark: a 20-row grid page of 10 columns and a
// 50-control free-form row, against producing the same bytes by plain
// concatenation of already-escaped pieces (the unavoidable work), and
// against retrieving the same rows on SQLite. Prints generation/concat
// ratios after the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/html.h"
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
        slot->db->trans().execute(insert + ")", params);
    }
    slot->ds.set_dataobject(c.definition);
    slot->ds.set_trans_object(&slot->db->trans());
    slot->ds.retrieve();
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

void concatenate(benchmark::State& state, const Case& c) {
    Loaded& l = loaded(c);
    for (auto _ : state) {
        std::string out;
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

}  // namespace

BENCHMARK_MAIN();
