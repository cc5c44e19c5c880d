// The sets of calls after a year of running (docs/benchmarks-history.md,
// "Sets of calls after a year of running"). One process holds an install's sets as a
// host does (built in the background, changes read before each search).
//
// Strays (the default): knowledge-base and search-panel pages timed on the
// fresh build (p50, p99 of --runs each); then another connection makes
// --strays calls out of the lists' order while the searches go on (half
// calls moved to another logged date, half new calls logged with an earlier
// date, --batch a transaction), the host's merges running as their settings
// say; then the same pages again, and the window picked from the index
// alone at the start, middle and end of every call. The calls are put back
// at the end.
//
// Bulk (--bulk N): N calls changed in one transaction while --searchers
// connections search without pause for --seconds: how long a search waited
// for the index (call_sets::current) and the page, and whether the sets or
// the statements answered. --old applies every change on the search's
// path and waits for it, as before background applies.
//
//   call_sets_strays_bench --connect STRING [--strays N] [--batch N] [--runs N]
//                          [--merge-strays N] [--merge-pause-s S]
//                          [--bulk N --searchers N --seconds S [--old 1]]
//   HD_CALL_SETS_MB bounds the sets as in a host.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/kb_search_run.h"
#include "calls/lists/call_filter.h"
#include "calls/lists/call_filter_sets.h"
#include "calls/sets/call_set_order.h"
#include "calls/sets/call_sets.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/registry.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/modify_parser.h"
#include "platform/value.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

constexpr long kPageSize = 20;
// The bulk change adds this to the calls' status.
constexpr int32_t kBulkStatus = 100000;

struct Options {
    std::string connect;
    long strays = 20000, batch = 100, runs = 30, merge_strays = -1, merge_pause_s = -1;
    long bulk = 0, searchers = 4, seconds = 20, old = 0;
};

bool parse(int argc, char** argv, Options& o) {
    std::map<std::string, long*> numbers = {
        {"--strays", &o.strays},       {"--batch", &o.batch},         {"--runs", &o.runs},
        {"--merge-strays", &o.merge_strays}, {"--merge-pause-s", &o.merge_pause_s}, {"--bulk", &o.bulk},
        {"--searchers", &o.searchers}, {"--seconds", &o.seconds},     {"--old", &o.old}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--connect") {
            o.connect = value;
        } else if (numbers.count(name)) {
            char* end = nullptr;
            *numbers[name] = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || *numbers[name] < 0) return false;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.connect.empty() && o.batch > 0 && o.runs > 0 && o.searchers > 0;
}

bool connect(Transaction& t, const std::string& connect_string) {
    t.dbparm = "ConnectString='" + connect_string + "'";
    t.statement_timeout_seconds = 0;
    if (t.connect() == 0) return true;
    std::fprintf(stderr, "call_sets_strays_bench: cannot connect: %s\n", t.sqlerrtext.c_str());
    return false;
}

double number(Transaction& t, const std::string& sql) {
    std::vector<Value> row;
    const Want one[] = {Want::Number};
    if (t.select_into(sql, {}, row, one) != 0 || row.empty() || row[0].kind() != platform::Kind::Number) return -1;
    return row[0].num();
}

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string load() {
    double l[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &l[0], &l[1], &l[2]) != 3) l[0] = -1;
        std::fclose(f);
    }
    char out[64];
    std::snprintf(out, sizeof out, "load %.1f %.1f %.1f", l[0], l[1], l[2]);
    return out;
}

// One page as a user asks for it: a knowledge-base search, or the panel's
// list of all calls (page 0: the last).
struct Page {
    std::string name;
    bool panel = false;
    kb_bench::Case kb;
    call_criteria criteria;
    long page = 1;
};

// The panel's list page: its statement from the sets, the count and the
// window shown, and the page's HTML. False when a step failed.
bool panel_page(Transaction& t, const Page& p, long user) {
    platform::dw::DataStore ds;
    if (!ds.set_dataobject("d_list_all_weblogged_calls_tech") || ds.set_trans_object(&t) != 1) return false;
    const call_filter_sets::Statement f =
        call_filter_sets::filter_statement(&t, ds.describe("Datawindow.Table.Select"), p.criteria, false);
    if (!ds.modify("Datawindow.Table.Select='" + platform::dw::modify_quoted(f.select) + "'").empty()) return false;
    if (f.window) ds.set_window_rows(f.window);
    if (!ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(f.count) + "'").empty()) return false;
    std::vector<Param> params{Param(Value(user)), Param(Value(0))};
    params.insert(params.end(), f.params.begin(), f.params.end());
    const long rows = ds.retrieve(params);
    if (rows < 0) return false;
    const long pages = std::max(1L, (rows + kPageSize - 1) / kPageSize);
    platform::dw::HtmlAccess::state(ds).first_row = ((p.page == 0 ? pages : std::min(p.page, pages)) - 1) * kPageSize + 1;
    return !ds.generate_html().empty();
}

bool show(Transaction& t, const std::string& kb_select, const Page& p, long user, std::map<std::string, long>& lasts) {
    if (p.panel) return panel_page(t, p, user);
    long page = p.page;
    if (page == 0) {
        long& last = lasts[p.kb.words + std::to_string(p.kb.option) + std::to_string(p.kb.user)];
        if (last == 0) {
            const long count = kb_bench::search(t, kb_select, p.kb, true).count;
            if (count < 0) return false;
            last = std::max(1L, (count + kPageSize - 1) / kPageSize);
        }
        page = last;
    }
    return kb_bench::search(t, kb_select, p.kb, true, page).count >= 0;
}

struct Times {
    std::vector<double> ms;
    double p(double q) const { return kb_bench::percentile(ms, q); }
};

// Each page runs times, in turn (so that every page meets the same moments
// of the machine).
std::vector<Times> time_pages(Transaction& t, const std::string& kb_select, const std::vector<Page>& pages, long user,
                              long runs, long* failed) {
    std::vector<Times> out(pages.size());
    std::map<std::string, long> lasts;
    for (long r = 0; r < runs; ++r)
        for (size_t i = 0; i < pages.size(); ++i) {
            const Clock::time_point at = Clock::now();
            if (!show(t, kb_select, pages[i], user, lasts)) ++*failed;
            out[i].ms.push_back(ms_since(at));
        }
    return out;
}

// The window of 20 picked from the index alone (no statement) at the start,
// the middle and the end of every call, in µs.
std::vector<Times> time_windows(Transaction& t, long runs) {
    std::vector<Times> out(3);
    const std::optional<call_sets::View> v = call_sets::current(t);
    if (!v) return out;
    const call_sets::Set& all = v->index().listed();
    const uint64_t n = all.cardinality();
    const uint64_t from[] = {0, n / 2, n > 20 ? n - 20 : 0};
    for (long r = 0; r < runs; ++r)
        for (size_t i = 0; i < 3; ++i) {
            const Clock::time_point at = Clock::now();
            (void)call_sets::in_list_order(v->index(), all, from[i], from[i] + 20);
            out[i].ms.push_back(ms_since(at) * 1000);
        }
    return out;
}

// The calls moved and logged by the strays, to be put back.
struct Made {
    std::vector<std::pair<double, Value>> moved;  // number, its date before
    std::vector<double> logged;
};

// Makes strays calls out of the lists' order, batch a transaction: every
// other one a call moved to a date drawn between the oldest and the newest,
// every other one a new call (a copy of another's columns) with such a date.
bool make_strays(const std::string& connect_string, long strays, long batch, Made& made) {
    Transaction t;
    if (!connect(t, connect_string)) return false;
    const double first = number(t, "SELECT MIN(CALL_NO) FROM LOGGED_CALLS");
    const double last = number(t, "SELECT MAX(CALL_NO) FROM LOGGED_CALLS");
    std::vector<Value> span;
    const Want dates[] = {Want::DateTime, Want::DateTime};
    if (t.select_into("SELECT MIN(DATE_LOGGED), MAX(DATE_LOGGED) FROM LOGGED_CALLS", {}, span, dates) != 0 ||
        span.size() != 2 || span[0].kind() != platform::Kind::DateTime)
        return false;
    const int64_t day0 = platform::days_from_civil(span[0].datetime().date);
    const int64_t days = std::max<int64_t>(1, platform::days_from_civil(span[1].datetime().date) - day0);
    std::mt19937_64 rng(53);
    auto draw = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const char* columns = "CUST_NO, LOGGED_BY, PRODUCT_NO, PROBLEM, SOLUTION, CALL_CLOSED, STATUS_NO, ASSIGNED_TO, "
                          "PUBLISH_TO_WEB, CALL_DESCRIPTION";
    double next = last;
    for (long done = 0; done < strays;) {
        if (t.begin() < 0) return false;
        for (long i = 0; i < batch && done < strays; ++i, ++done) {
            const platform::DateTime when{
                platform::civil_from_days(day0 + draw(0, days - 1)),
                {static_cast<int>(draw(0, 23)), static_cast<int>(draw(0, 59)), static_cast<int>(draw(0, 59)), 0}};
            const double no = static_cast<double>(draw(static_cast<int64_t>(first), static_cast<int64_t>(last)));
            const Param p[] = {Param("n", Value(no)), Param("d", Value(when)), Param("m", Value(next + 1))};
            if (done % 2 == 0) {
                std::vector<Value> before;
                const Want one[] = {Want::DateTime};
                if (t.select_into("SELECT DATE_LOGGED FROM LOGGED_CALLS WHERE CALL_NO = :n", p, before, one) != 0)
                    continue;  // a gap in the numbers: drawn again
                if (t.execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = :d WHERE CALL_NO = :n", p) < 0) return false;
                made.moved.emplace_back(no, before[0]);
            } else {
                if (t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, " + std::string(columns) +
                                  ") SELECT :m, :d, " + columns + " FROM LOGGED_CALLS WHERE CALL_NO = :n",
                              p) < 0)
                    return false;
                if (t.sqlnrows != 1) continue;
                made.logged.push_back(++next);
            }
        }
        if (t.commit() < 0) return false;
    }
    (void)t.disconnect();
    return true;
}

bool put_back(Transaction& t, const Made& made) {
    if (t.begin() < 0) return false;
    for (auto it = made.moved.rbegin(); it != made.moved.rend(); ++it) {
        const Param p[] = {Param("n", Value(it->first)), Param("d", it->second)};
        if (t.execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = :d WHERE CALL_NO = :n", p) < 0) return false;
    }
    for (double no : made.logged) {
        const Param p[] = {Param("n", Value(no))};
        if (t.execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO = :n", p) < 0) return false;
    }
    return t.commit() >= 0;
}

// The index held, its strays and merges, and its view taken.
void print_held(Transaction& t, const char* when) {
    const call_sets::Held h = call_sets::held(t);
    std::printf("%s: %llu calls, %llu strays, %llu merges, the index %.1f MiB%s%s\n", when,
                static_cast<unsigned long long>(h.calls), static_cast<unsigned long long>(h.strays),
                static_cast<unsigned long long>(h.merges), static_cast<double>(h.bytes) / (1 << 20),
                h.why_not.empty() ? "" : ", not used: ", h.why_not.c_str());
}

// Searches until the sets answer again with every change applied.
void caught_up(Transaction& t) {
    for (int i = 0; i < 100000; ++i) {
        if (call_sets::current(t)) break;
        call_sets::await_build(t);
    }
    call_sets::await_build(t);
}

int strays_run(const Options& o, Transaction& searcher, const std::string& kb_select) {
    const long tech = static_cast<long>(number(searcher, "SELECT user_id FROM users WHERE user_name = 'TECH'"));
    const auto most = [&](const char* column, const std::string& where) {
        return static_cast<int32_t>(number(searcher, std::string("SELECT ") + column + " FROM logged_calls WHERE " +
                                                         column + " IS NOT NULL AND " + where + " GROUP BY " + column +
                                                         " ORDER BY COUNT(*) DESC, " + column + " LIMIT 1"));
    };
    call_criteria busy{1};
    busy.call_status = 5;
    busy.assigned_to = most("assigned_to", "status_no = 5");
    call_criteria product{1};
    product.product = most("product_no", "1 = 1");
    product.logged_by = most("logged_by", "product_no = " + std::to_string(product.product));
    const std::vector<Page> pages = {
        {"kb \"error update\" any, first", false, {"error update", 1, 1, 0, 1}, {}, 1},
        {"kb \"error update\" any, page 500", false, {"error update", 1, 1, 0, 1}, {}, 500},
        {"kb \"error update\" any, last", false, {"error update", 1, 1, 0, 1}, {}, 0},
        {"kb \"printer driver\" all, first", false, {"printer driver", 2, 1, 0, 1}, {}, 1},
        {"kb customer, four words, last", false, {"user error network server", 1, 2, 0, 1}, {}, 0},
        {"panel status 5+assigned, first", true, {}, busy, 1},
        {"panel status 5+assigned, page 500", true, {}, busy, 500},
        {"panel status 5+assigned, last", true, {}, busy, 0},
        {"panel product+logged by, first", true, {}, product, 1},
        {"panel product+logged by, last", true, {}, product, 0},
    };
    long failed = 0;
    print_held(searcher, "built");
    std::printf("fresh build, %ld runs a page, %s\n", o.runs, load().c_str());
    const std::vector<Times> fresh = time_pages(searcher, kb_select, pages, tech, o.runs, &failed);
    const std::vector<Times> fresh_windows = time_windows(searcher, o.runs * 10);

    Made made;
    std::atomic<int> writing{1};
    const Clock::time_point began = Clock::now();
    std::thread writer([&] { writing = make_strays(o.connect, o.strays, o.batch, made) ? 0 : -1; });
    std::vector<double> during;
    std::map<std::string, long> lasts;
    for (size_t i = 0; writing.load() == 1; ++i) {
        const Clock::time_point at = Clock::now();
        if (!show(searcher, kb_select, pages[i % pages.size()], tech, lasts)) ++failed;
        during.push_back(ms_since(at));
    }
    writer.join();
    if (writing.load() != 0) {
        std::fprintf(stderr, "call_sets_strays_bench: making strays failed\n");
        (void)put_back(searcher, made);
        return 1;
    }
    std::printf("%zu moved and %zu logged in %.0f s (%s); %zu pages meanwhile, p50 %.1f, p99 %.1f, max %.1f ms\n",
                made.moved.size(), made.logged.size(), ms_since(began) / 1000, load().c_str(), during.size(),
                kb_bench::percentile(during, 0.5), kb_bench::percentile(during, 0.99),
                kb_bench::percentile(during, 1.0));
    // The merges a host would have run since: searches go on while the
    // strays are past the line (a merge waits out its pause).
    const call_sets::Settings settings = call_sets::settings();
    const Clock::time_point settling = Clock::now();
    const double limit = std::chrono::duration<double, std::milli>(settings.merge_pause).count() + 300000;
    for (size_t i = 0; settings.merge_strays > 0 && call_sets::held(searcher).strays >= settings.merge_strays &&
                       ms_since(settling) < limit;
         ++i)
        if (!show(searcher, kb_select, pages[i % pages.size()], tech, lasts)) ++failed;
    caught_up(searcher);
    print_held(searcher, "after the strays");
    std::printf("after the strays, %ld runs a page, %s\n", o.runs, load().c_str());
    const std::vector<Times> after = time_pages(searcher, kb_select, pages, tech, o.runs, &failed);
    const std::vector<Times> after_windows = time_windows(searcher, o.runs * 10);

    std::printf("\n%-38s %18s %18s %8s\n", "page (ms)", "fresh p50 / p99", "strays p50 / p99", "p99 x");
    double worst = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const double ratio = after[i].p(0.99) / std::max(fresh[i].p(0.99), 1e-9);
        worst = std::max(worst, ratio);
        std::printf("%-38s %8.2f / %7.2f %8.2f / %7.2f %8.2f\n", pages[i].name.c_str(), fresh[i].p(0.5),
                    fresh[i].p(0.99), after[i].p(0.5), after[i].p(0.99), ratio);
    }
    const char* where[] = {"index alone: window at the start (us)", "index alone: window in the middle (us)",
                           "index alone: window at the end (us)"};
    for (size_t i = 0; i < 3; ++i)
        std::printf("%-38s %8.1f / %7.1f %8.1f / %7.1f\n", where[i], fresh_windows[i].p(0.5), fresh_windows[i].p(0.99),
                    after_windows[i].p(0.5), after_windows[i].p(0.99));
    std::printf("worst page p99 ratio %.2f, pages failed %ld\n", worst, failed);
    if (!put_back(searcher, made)) {
        std::fprintf(stderr, "call_sets_strays_bench: putting the calls back failed: %s\n", searcher.sqlerrtext.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

// The calls of the sets whose status is the bulk change's (past kBulkStatus),
// by the index; -1 when it is not used now.
long bulk_in_sets(Transaction& t) {
    const std::optional<call_sets::View> v = call_sets::current(t);
    if (!v) return -1;
    long n = 0;
    for (int32_t status : v->index().values(call_sets::Criterion::status))
        if (status >= kBulkStatus) n += static_cast<long>(v->index().criterion(call_sets::Criterion::status, status).cardinality());
    return n;
}

int bulk_run(const Options& o, Transaction& writer, const std::string& kb_select) {
    const double first = number(writer, "SELECT MIN(CALL_NO) FROM LOGGED_CALLS");
    const Param range[] = {Param("a", Value(first)), Param("b", Value(first + static_cast<double>(o.bulk) - 1))};
    const std::string status = std::to_string(kBulkStatus);
    const std::string undo = "UPDATE LOGGED_CALLS SET STATUS_NO = STATUS_NO - " + status + " WHERE STATUS_NO >= " + status;
    if (writer.execute(undo) < 0) return 1;
    caught_up(writer);
    std::vector<std::unique_ptr<Transaction>> searchers;
    for (long i = 0; i < o.searchers; ++i) {
        searchers.push_back(std::make_unique<Transaction>());
        if (!connect(*searchers.back(), o.connect)) return 1;
        caught_up(*searchers.back());
    }
    // A column the sets hold and no text: the change costs the database
    // little, the sets what any change of a call costs.
    const Clock::time_point at = Clock::now();
    if (writer.execute("UPDATE LOGGED_CALLS SET STATUS_NO = STATUS_NO + " + status +
                           " WHERE CALL_NO BETWEEN :a AND :b AND STATUS_NO IS NOT NULL",
                       range) < 0) {
        std::fprintf(stderr, "call_sets_strays_bench: the bulk change failed: %s\n", writer.sqlerrtext.c_str());
        return 1;
    }
    const long changed = writer.sqlnrows;
    std::printf("%ld calls changed in one transaction in %.1f s (%s)\n", changed, ms_since(at) / 1000, load().c_str());
    struct Seen {
        std::vector<double> waits, searches;
        long by_statements = 0;
        double last_statements = 0;  // s after the commit
    };
    std::vector<Seen> seen(searchers.size());
    const Clock::time_point committed = Clock::now();
    std::vector<std::thread> threads;
    const kb_bench::Case search{"error update", 1, 1, 0, 1};
    for (size_t i = 0; i < searchers.size(); ++i)
        threads.emplace_back([&, i] {
            Transaction& t = *searchers[i];
            // A search as a page makes it, timed whole; the wait for the
            // index (its first step) timed apart.
            while (ms_since(committed) < static_cast<double>(o.seconds) * 1000) {
                const Clock::time_point began = Clock::now();
                const bool sets = call_sets::current(t).has_value();
                seen[i].waits.push_back(ms_since(began));
                if (!sets) {
                    ++seen[i].by_statements;
                    seen[i].last_statements = ms_since(committed) / 1000;
                }
                (void)kb_bench::search(t, kb_select, search, sets);
                seen[i].searches.push_back(ms_since(began));
            }
        });
    for (std::thread& t : threads) t.join();
    Times waits, pages;
    long by_statements = 0;
    double last_statements = 0;
    for (const Seen& s : seen) {
        waits.ms.insert(waits.ms.end(), s.waits.begin(), s.waits.end());
        pages.ms.insert(pages.ms.end(), s.searches.begin(), s.searches.end());
        by_statements += s.by_statements;
        last_statements = std::max(last_statements, s.last_statements);
    }
    std::printf("%ld searchers for %ld s (%s): %zu searches; the wait for the index p50 %.2f, p99 %.1f, max %.1f ms; "
                "the search whole p50 %.1f, p99 %.1f, max %.1f ms; %ld answered by the statements, the last %.1f s "
                "after the commit\n",
                o.searchers, o.seconds, load().c_str(), waits.ms.size(), waits.p(0.5), waits.p(0.99), waits.p(1.0),
                pages.p(0.5), pages.p(0.99), pages.p(1.0), by_statements, last_statements);
    caught_up(writer);
    const long by_sets = bulk_in_sets(writer);
    std::printf("the calls changed found: %ld by the sets, %ld by the statements\n", by_sets, changed);
    if (writer.execute(undo) < 0) return 1;
    return by_sets == changed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: call_sets_strays_bench --connect STRING [--strays N] [--batch N] [--runs N] "
                             "[--merge-strays N] [--merge-pause-s S] [--bulk N --searchers N --seconds S --old 1]\n");
        return 2;
    }
    const platform::dw::Definition* def = platform::dw::find_definition("d_list_webcalls_knowledge_base");
    Transaction searcher;
    if (!def || !connect(searcher, o.connect)) return 1;
    call_sets::Settings s = call_sets::settings_from_environment();
    s.build = call_sets::Build::background;
    if (o.merge_strays >= 0) s.merge_strays = static_cast<size_t>(o.merge_strays);
    if (o.merge_pause_s >= 0) s.merge_pause = std::chrono::seconds(o.merge_pause_s);
    if (o.old) {
        s.apply_at_once = static_cast<size_t>(-1);
        s.apply_wait = std::chrono::hours(1);
    }
    call_sets::configure(s);
    const bool pg = searcher.dialect() == platform::db::Dialect::PostgreSQL;
    const Clock::time_point at = Clock::now();
    caught_up(searcher);
    std::printf("%s, %.0f calls: built in %.1f s (%s)\n", pg ? "PostgreSQL" : "SQLite",
                number(searcher, "SELECT COUNT(*) FROM LOGGED_CALLS"), ms_since(at) / 1000, load().c_str());
    if (call_sets::held(searcher).calls == 0) {
        std::fprintf(stderr, "call_sets_strays_bench: no sets: %s\n", call_sets::held(searcher).why_not.c_str());
        return 1;
    }
    const int rc = o.bulk > 0 ? bulk_run(o, searcher, def->select) : strays_run(o, searcher, def->select);
    (void)searcher.disconnect();
    return rc;
}
