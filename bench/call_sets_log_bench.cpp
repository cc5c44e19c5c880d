// The sets of calls beside a transaction left open (docs/benchmarks-history.md,
// "Sets of calls beside a transaction left open"). One process holds an
// install's sets, built at once by its first search; a second connection
// holds a transaction open for the whole run (PostgreSQL: one with a
// transaction id, which holds every snapshot's xmin back; SQLite, whose
// writers are serialised: a reader's snapshot); a third changes calls in
// transactions of --batch calls, spread over the first half of the run,
// while the first searches the knowledge base every --pause-ms. Prints the
// searches of each half (p50, p99, max), the builds begun after the first
// and the log's rows read, checks that the calls changed are found as the
// statements find them, and puts their texts back.
//
//   call_sets_log_bench --connect STRING [--changes N] [--seconds S]
//                       [--pause-ms MS] [--batch N] [--words TEXT]
//     --changes   calls changed (default a tenth of the calls)
//     --seconds   how long the transaction stays open (default 600)
//     --pause-ms  between two searches (default 100)
//     --batch     calls a writing transaction changes (default 100)
//     --words     the search's keywords, any of them (default "printer driver")
//   HD_CALL_SETS_MB bounds the sets as in a host.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/kb_search_run.h"
#include "calls/sets/call_sets.h"
#include "platform/db/transaction.h"
#include "platform/dw/definition/registry.h"
#include "platform/value.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

// Appended to the problem of each call changed, and searched for at the end.
constexpr const char* kMark = " zqlogbench";

struct Options {
    std::string connect, words = "printer driver";
    long changes = -1, seconds = 600, pause_ms = 100, batch = 100;
};

bool parse(int argc, char** argv, Options& o) {
    std::map<std::string, long*> numbers = {{"--changes", &o.changes}, {"--seconds", &o.seconds},
                                            {"--pause-ms", &o.pause_ms}, {"--batch", &o.batch}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--connect") {
            o.connect = value;
        } else if (name == "--words") {
            o.words = value;
        } else if (numbers.count(name)) {
            char* end = nullptr;
            *numbers[name] = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || *numbers[name] < 0) return false;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.connect.empty() && o.batch > 0;
}

bool connect(Transaction& t, const std::string& connect_string) {
    t.dbparm = "ConnectString='" + connect_string + "'";
    // No search is cut short; the texts put back and the check by the
    // statements read every call.
    t.statement_timeout_seconds = 0;
    if (t.connect() == 0) return true;
    std::fprintf(stderr, "call_sets_log_bench: cannot connect: %s\n", t.sqlerrtext.c_str());
    return false;
}

long number(Transaction& t, const std::string& sql) {
    std::vector<Value> row;
    const Want one[] = {Want::Number};
    if (t.select_into(sql, {}, row, one) != 0 || row.empty() || row[0].kind() != platform::Kind::Number) return -1;
    return static_cast<long>(row[0].num());
}

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void print_times(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-34s none\n", what);
        return;
    }
    std::printf("%-34s %6zu searches, p50 %8.1f ms, p99 %8.1f ms, max %8.1f ms\n", what, ms.size(),
                kb_bench::percentile(ms, 0.5), kb_bench::percentile(ms, 0.99), kb_bench::percentile(ms, 1.0));
}

// The texts of calls changed by a run before (one stopped half way too).
bool put_back(Transaction& t) {
    const std::string mark = kMark;
    return t.execute("UPDATE LOGGED_CALLS SET PROBLEM = SUBSTR(PROBLEM, 1, LENGTH(PROBLEM) - " +
                     std::to_string(mark.size()) + ") WHERE PROBLEM LIKE '%" + mark + "'") >= 0;
}

// Changes `changes` calls, batch a transaction, evenly over `span`; answers
// the calls changed.
long change_calls(const std::string& connect_string, long changes, long batch, Clock::duration span) {
    Transaction t;
    if (!connect(t, connect_string)) return -1;
    const long last = number(t, "SELECT MAX(CALL_NO) FROM LOGGED_CALLS");
    const long batches = std::max(1L, (changes + batch - 1) / batch);
    const Clock::time_point began = Clock::now();
    long changed = 0;
    for (long after = number(t, "SELECT MIN(CALL_NO) FROM LOGGED_CALLS") - 1, n = 0; changed < changes && after < last;
         after += batch, ++n) {
        std::this_thread::sleep_until(began + span * n / batches);
        const Param p[] = {Param("a", Value(static_cast<double>(after))),
                           Param("b", Value(static_cast<double>(after + std::min(batch, changes - changed))))};
        if (t.execute("UPDATE LOGGED_CALLS SET PROBLEM = PROBLEM || '" + std::string(kMark) +
                          "' WHERE CALL_NO > :a AND CALL_NO <= :b AND PROBLEM IS NOT NULL",
                      p) < 0) {
            std::fprintf(stderr, "call_sets_log_bench: a change failed: %s\n", t.sqlerrtext.c_str());
            return -1;
        }
        changed += std::max(0L, t.sqlnrows);
    }
    (void)t.disconnect();
    return changed;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: call_sets_log_bench --connect STRING [--changes N] [--seconds S] "
                             "[--pause-ms MS] [--batch N] [--words TEXT]\n");
        return 2;
    }
    const platform::dw::Definition* def = platform::dw::find_definition("d_list_webcalls_knowledge_base");
    Transaction searcher, holder;
    if (!def || !connect(searcher, o.connect) || !connect(holder, o.connect)) return 1;
    const bool pg = searcher.dialect() == platform::db::Dialect::PostgreSQL;
    if (!put_back(searcher)) {
        std::fprintf(stderr, "call_sets_log_bench: putting texts back failed: %s\n", searcher.sqlerrtext.c_str());
        return 1;
    }
    const long calls = number(searcher, "SELECT COUNT(*) FROM LOGGED_CALLS");
    if (o.changes < 0) o.changes = calls / 10;
    call_sets::Settings s = call_sets::settings_from_environment();
    s.build = call_sets::Build::at_once;
    call_sets::configure(s);
    const kb_bench::Case search{o.words, 1, 1, 0, 1};

    Clock::time_point at = Clock::now();
    if (kb_bench::search(searcher, def->select, search, true).count < 0) {
        std::fprintf(stderr, "call_sets_log_bench: the first search failed: %s\n", searcher.sqlerrtext.c_str());
        return 1;
    }
    const call_sets::Held built = call_sets::held(searcher);
    std::printf("%s, %ld calls: built by the first search in %.1f s, the index %.1f MiB\n", pg ? "PostgreSQL" : "SQLite",
                calls, ms_since(at) / 1000, static_cast<double>(built.bytes) / (1 << 20));
    if (built.calls == 0) {
        std::fprintf(stderr, "call_sets_log_bench: no sets were built: %s\n", built.why_not.c_str());
        return 1;
    }

    // The transaction left open: a transaction id (PostgreSQL), a reader's
    // snapshot (SQLite: an implicit, deferred transaction).
    if (pg ? holder.begin() < 0 || number(holder, "SELECT CAST(CAST(pg_current_xact_id() AS text) AS bigint)") < 0
           : (holder.autocommit = false, number(holder, "SELECT COUNT(*) FROM LOGGED_CALLS") < 0)) {
        std::fprintf(stderr, "call_sets_log_bench: the transaction left open failed: %s\n", holder.sqlerrtext.c_str());
        return 1;
    }
    const Clock::time_point opened = Clock::now();
    const Clock::duration run = std::chrono::seconds(o.seconds);
    std::atomic<long> changed{-2};  // -2 while the changes run
    std::thread writer([&] { changed = change_calls(o.connect, o.changes, o.batch, run / 2); });
    std::vector<double> during, after;
    long failed = 0;
    while (Clock::now() - opened < run) {
        const bool done = changed.load() != -2;
        at = Clock::now();
        if (kb_bench::search(searcher, def->select, search, true).count < 0) ++failed;
        (done ? after : during).push_back(ms_since(at));
        std::this_thread::sleep_for(std::chrono::milliseconds(o.pause_ms));
    }
    writer.join();
    (void)holder.rollback();
    const call_sets::Held held = call_sets::held(searcher);
    std::printf("the transaction open %ld s, %ld calls changed in transactions of %ld over the first half, a search "
                "every %ld ms:\n",
                o.seconds, changed.load(), o.batch, o.pause_ms);
    print_times("  searches while the calls change", during);
    print_times("  searches after, still open", after);
    std::printf("  builds after the first %llu, log rows read %llu, searches failed %ld\n",
                static_cast<unsigned long long>(held.builds - built.builds),
                static_cast<unsigned long long>(held.changes_read - built.changes_read), failed);

    // The read of the log when nothing changed: what every search pays.
    std::vector<double> reads;
    for (int i = 0; i < 200; ++i) {
        at = Clock::now();
        if (!call_sets::current(searcher)) ++failed;
        reads.push_back(ms_since(at));
    }
    print_times("  the log read, nothing new", reads);
    // The calls changed, found by the sets as by the statements.
    const kb_bench::Case marked{std::string(kMark).substr(1), 1, 1, 0, 1};
    const long by_sets = kb_bench::search(searcher, def->select, marked, true).count;
    const long by_statements = kb_bench::search(searcher, def->select, marked, false).count;
    std::printf("  the calls changed found: %ld by the sets, %ld by the statements\n", by_sets, by_statements);
    const bool ok = changed.load() >= 0 && by_sets == by_statements && failed == 0;
    if (!put_back(searcher))
        std::fprintf(stderr, "call_sets_log_bench: putting texts back failed: %s\n", searcher.sqlerrtext.c_str());
    (void)searcher.disconnect();
    (void)holder.disconnect();
    return ok ? 0 : 1;
}
