// Engine benchmark: DataStore retrieval against the bare transaction layer,
// a protect expression over many rows, and a save of 100 changed rows.
// Runs on SQLite always and on PostgreSQL when HD_TEST_PG names a server.
// Prints the DataStore/bare ratio per database after the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Want;

// The fixture inserts rows 1 to kRows, both retrievals expect exactly this many rows, and
// Update100 changes rows 10, 20, …, 1000, so it must stay at least 1000.
constexpr int kRows = 1000;
const char* const kSelect =
    "SELECT id, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19 "
    "FROM bench_wide ORDER BY id";

// Column types cycle by i % 4: c1 INTEGER, c2 DOUBLE PRECISION, c3 TIMESTAMP, c4 VARCHAR(40), then
// again. This must stay in step with column_want and column_value, and c4 must stay text for
// Update100.
std::string column_ddl(int i) {
    switch (i % 4) {
        case 0: return "VARCHAR(40)";
        case 1: return "INTEGER";
        case 2: return "DOUBLE PRECISION";
        default: return "TIMESTAMP";
    }
}

// INTEGER and DOUBLE PRECISION columns are both read as Number.
Want column_want(int i) {
    switch (i % 4) {
        case 0: return Want::String;
        case 1: return Want::Number;
        case 2: return Want::Number;
        default: return Want::DateTime;
    }
}

// For row 3, column 2 gives 3 + 2 / 8.0 = 3.25, and column 4 gives "text 3/4". Column 7 gives
// month 4 and day 4 of 2006, with hour 3 and minute 7.
Value column_value(int row, int i) {
    switch (i % 4) {
        case 0: return Value("text " + std::to_string(row) + "/" + std::to_string(i));
        case 1: return Value(row * 10 + i);
        case 2: return Value(row + i / 8.0);
        default: return Value(platform::DateTime{{2006, 1 + row % 12, 1 + row % 28}, {row % 24, i, 0, 0}});
    }
}

struct Fixture {
    std::unique_ptr<hdtest::TestDatabase> db;
    std::vector<Want> wants;
};

// Each kind is built once and cached in a static map. Later calls return the same database, so
// every benchmark of a kind shares one table, including the rows Update100 has changed. std::map
// never moves its nodes, so the returned references stay valid.
Fixture& fixture(const std::string& kind) {
    static std::map<std::string, Fixture> all;
    auto it = all.find(kind);
    if (it != all.end()) return it->second;
    Fixture f;
    f.db = std::make_unique<hdtest::TestDatabase>(kind);
    std::string ddl = "CREATE TABLE bench_wide (id INTEGER PRIMARY KEY";
    std::string ins = "INSERT INTO bench_wide VALUES (?";
    // The DDL and the INSERT grow in the same loop, so the table's 20 columns and the statement's
    // 20 placeholders always match.
    for (int i = 1; i < 20; ++i) {
        ddl += ", c" + std::to_string(i) + " " + column_ddl(i);
        ins += ", ?";
    }
    f.db->exec(ddl + ")");
    ins += ")";
    auto& t = f.db->trans();
    // A fixture that does not fill makes every benchmark skip with its error.
    (void)t.begin();
    // All kRows inserts run in one transaction between begin and commit.
    for (int r = 1; r <= kRows; ++r) {
        std::vector<Param> params;
        params.emplace_back(Value(r));
        for (int i = 1; i < 20; ++i) params.emplace_back(column_value(r, i));
        (void)t.execute(ins, params);
    }
    (void)t.commit();
    // There is one Want per selected column, in kSelect's order: the id as Number, then c1 to c19.
    f.wants.push_back(Want::Number);
    for (int i = 1; i < 20; ++i) f.wants.push_back(column_want(i));
    return all.emplace(kind, std::move(f)).first->second;
}

// The baseline against which the DataStore retrieval is compared. Each fetched row is copied into
// a vector reserved for kRows rows. A nonzero return or a short row count marks the run as
// errored.
void BM_RetrieveBare(benchmark::State& state, std::string kind) {
    auto& f = fixture(kind);
    for (auto _ : state) {
        std::vector<std::vector<Value>> rows;
        rows.reserve(kRows);
        const long rc = f.db->trans().query(kSelect, {}, f.wants, [&](const std::vector<Value>& row) {
            rows.push_back(row);
            return true;
        });
        if (rc != 0 || rows.size() != kRows) state.SkipWithError("bare retrieval failed");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_RetrieveDataStore(benchmark::State& state, std::string kind) {
    auto& f = fixture(kind);
    platform::dw::DataStore ds;
    // The b_wide definition is bound once, outside the timing. Each iteration then retrieves the
    // whole table again.
    if (!ds.set_dataobject("b_wide") || ds.set_trans_object(&f.db->trans()) != 1) {
        state.SkipWithError("b_wide cannot be bound");
        return;
    }
    for (auto _ : state) {
        if (ds.retrieve() != kRows) state.SkipWithError("DataStore retrieval failed");
        benchmark::DoNotOptimize(ds.row_count());
    }
}

void BM_ProtectExpression(benchmark::State& state) {
    platform::dw::DataStore ds;
    bool ready = ds.set_dataobject("b_wide");
    // Here `ready` stops both loops at the first failure. Inserting at position 0 is expected to
    // return a positive row number.
    for (int r = 0; ready && r < 10000; ++r) ready = ds.insert_row(0) > 0;
    // Rows 1, 3, …, 9999 (5000 rows) get status NotModified. The c1 protect expression is expected
    // to give "1" on exactly those 5000.
    for (long r = 1; ready && r <= 10000; r += 2)
        ready = ds.set_item_status(r, 0, platform::dw::Buffer::Primary, platform::dw::RowStatus::NotModified) == 1;
    if (!ready) {
        state.SkipWithError("the rows cannot be made");
        return;
    }
    const auto* obj = ds.definition()->find_object("c1");
    for (auto _ : state) {
        long protected_rows = 0;
        for (long r = 1; r <= 10000; ++r) protected_rows += ds.property_value(*obj, "protect", r) == "1";
        if (protected_rows != 5000) state.SkipWithError("protect expression gave a wrong result");
    }
}

void BM_Update100(benchmark::State& state, std::string kind) {
    auto& f = fixture(kind);
    platform::dw::DataStore ds;
    // The table is retrieved once before the timing. Each round then only edits and saves.
    if (!ds.set_dataobject("b_wide") || ds.set_trans_object(&f.db->trans()) != 1 || ds.retrieve() != kRows) {
        state.SkipWithError("b_wide cannot be retrieved");
        return;
    }
    long round = 0;
    for (auto _ : state) {
        ++round;
        bool set = true;
        for (long r = 1; r <= 100; ++r) {
            // The round number is in the text, so each round writes values unlike the previous
            // round's.
            const Value text("round " + std::to_string(round) + " row " + std::to_string(r));
            // `set` is placed last in the condition so that set_item still runs on every row after
            // a failure.
            set = ds.set_item(r * 10, "c4", text) == 1 && set;
        }
        if (!set || ds.update() != 1) state.SkipWithError("update failed");
    }
}

// Collects mean real times so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the adjusted real time of each run that succeeded, keyed by the benchmark's name, then
    // prints the table as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The names looked up here must match those registered in main. For example, a bare time
        // of 8 ms and a DataStore time of 12 ms print 1.500. A database with either run missing,
        // or with a zero bare time, prints nothing.
        for (const char* kind : hdtest::kDatabases) {
            std::string k(kind);
            auto bare = times_.find("Retrieve/bare/" + k);
            auto ds = times_.find("Retrieve/datastore/" + k);
            if (bare != times_.end() && ds != times_.end() && bare->second > 0)
                std::printf("ratio DataStore/bare retrieval on %s: %.3f\n", kind, ds->second / bare->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> kinds = {"sqlite"};
    // PostgreSQL runs are added only when HD_TEST_PG is set and non-empty.
    if (const char* pg = std::getenv("HD_TEST_PG"); pg != nullptr && *pg != '\0') kinds.push_back("postgres");
    for (const auto& k : kinds) {
        benchmark::RegisterBenchmark(("Retrieve/bare/" + k).c_str(), BM_RetrieveBare, k)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Retrieve/datastore/" + k).c_str(), BM_RetrieveDataStore, k)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Update100/" + k).c_str(), BM_Update100, k)->Unit(benchmark::kMillisecond);
    }
    // The protect benchmark needs no database, so it is registered only once.
    benchmark::RegisterBenchmark("ProtectExpression/10000rows", BM_ProtectExpression)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The custom reporter must be passed here, so that its Finalize prints the ratios after the
    // table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
