// Filling and updating an index of calls as sets.
#include "calls/sets/call_set_load.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string_view>

#include "config/schema/schema_call_sets.h"

namespace call_sets {

namespace {

using platform::Kind;
using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

// The columns of a call, as each database's tests see its texts: the
// number, then customer, date, the date text's length, problem, solution,
// product, published, closed, status, assigned to, logged by, and on SQLite
// the date's text.
std::string call_columns(bool pg) {
    return pg ? "lc.call_no, lc.cust_no, lc.date_logged, 0, UPPER(lc.problem), UPPER(lc.solution), lc.product_no, "
                "lc.publish_to_web, lc.call_closed, lc.status_no, lc.assigned_to, lc.logged_by, CAST(NULL AS text)"
              : "lc.call_no, lc.cust_no, lc.date_logged, LENGTH(lc.date_logged), lc.problem, lc.solution, "
                "lc.product_no, lc.publish_to_web, lc.call_closed, lc.status_no, lc.assigned_to, lc.logged_by, "
                "CAST(lc.date_logged AS TEXT)";
}
constexpr size_t kCallColumns = 13;

std::vector<Want> call_wants(std::vector<Want> w) {
    const Want call[] = {Want::Number, Want::Number, Want::DateTime, Want::Number, Want::String, Want::String,
                         Want::Number, Want::Number, Want::Number, Want::Number, Want::Number, Want::Number,
                         Want::String};
    w.insert(w.end(), std::begin(call), std::end(call));
    return w;
}

// A whole number read exactly (numbers are read as doubles); nullopt for
// null, a fraction, text, or one past kLargestCallNo.
std::optional<int64_t> number(const Value& v) {
    if (v.kind() != Kind::Number) return std::nullopt;
    const double d = v.num();
    if (!(std::fabs(d) <= static_cast<double>(kLargestCallNo)) || d != std::floor(d)) return std::nullopt;
    return static_cast<int64_t>(d);
}

// A whole number read from its text (epochs, places in the log and
// transaction ids may pass 2^53, where a double would round them).
std::optional<int64_t> whole(std::string_view text) {
    int64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> out;
    for (size_t at = 0;; ) {
        const size_t end = text.find(by, at);
        out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

// A criterion's value: null, or anything no whole number equals (a
// fraction, text), is in no set; a whole number past 32 bits cannot be
// held (false).
bool value_of(const Value& v, int32_t& out) {
    out = kNull;
    if (v.kind() != Kind::Number) return true;
    const double d = v.num();
    if (d != std::floor(d)) return true;
    if (d <= std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(d);
    return true;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::optional<int64_t> micros(const Value& v) {
    if (v.kind() != Kind::DateTime && v.kind() != Kind::Date) return std::nullopt;
    const platform::DateTime dt =
        v.kind() == Kind::DateTime ? v.datetime() : platform::DateTime{v.date(), platform::Time{}};
    const int64_t days = days_from_civil(dt.date.year, static_cast<unsigned>(dt.date.month),
                                         static_cast<unsigned>(dt.date.day));
    const int64_t seconds = days * 86400 + dt.time.hour * 3600 + dt.time.minute * 60 + dt.time.second;
    // Far years (PostgreSQL's reach 294276) would overflow: any instant past
    // the keyed ones is as good as another (order_keyed()).
    constexpr int64_t kFar = kKeyedMicros / 1000000 + 1;
    if (seconds > kFar || seconds < -kFar) return seconds > 0 ? kKeyedMicros : -kKeyedMicros;
    return seconds * 1000000 + dt.time.microsecond;
}

// Whether SQLite's date text is other than the text the statements bind for
// its instant (platform/db/param_binding.cpp): only in that one form, with a
// year of four digits, does comparing texts compare instants.
bool odd_date(const Value& date, const Value& text) {
    if (text.kind() != Kind::String) return false;
    if (date.kind() != Kind::DateTime) return true;
    const platform::DateTime& dt = date.datetime();
    return dt.date.year < 0 || dt.date.year > 9999 || platform::format_datetime_iso(dt) != text.str();
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The call of row's columns from first on; a value the sets cannot hold
// gives why, and the call is not made.
std::optional<std::string> call_row(const std::vector<Value>& row, size_t first, bool pg, CallRow& out) {
    const Value* c = &row[first];
    const std::optional<int64_t> no = number(c[0]);
    if (!no) return "a call number (" + c[0].to_text() + ") is not a whole number within 2^53";
    out = CallRow{};
    out.call_no = *no;
    const std::optional<int64_t> when = micros(c[2]);
    out.order = order_key(when, static_cast<int>(number(c[3]).value_or(0)));
    for (size_t t = 0; t < kTexts; ++t)
        if (c[4 + t].kind() == Kind::String) out.texts[t] = pg ? c[4 + t].str() : upper_ascii(c[4 + t].str());
    const struct {
        Criterion criterion;
        size_t column;
        const char* name;
    } criteria[] = {{Criterion::customer, 1, "CUST_NO"},
                    {Criterion::product, 6, "PRODUCT_NO"},
                    {Criterion::status, 9, "STATUS_NO"},
                    {Criterion::assigned_to, 10, "ASSIGNED_TO"},
                    {Criterion::logged_by, 11, "LOGGED_BY"}};
    for (const auto& k : criteria)
        if (!value_of(c[k.column], out.values[static_cast<size_t>(k.criterion)]))
            return "call " + std::to_string(*no) + " has a " + k.name + " (" + c[k.column].to_text() +
                   ") past 32 bits";
    out.published = number(c[7]) == 1;
    out.closed = number(c[8]) == 1;
    out.open = number(c[8]) == 0;
    out.odd_date = !order_keyed(when) || (!pg && odd_date(c[2], c[12]));
    return std::nullopt;
}

// The log's state and its position now, as the statement's snapshot sees
// it (s: CALL_SETS_STATE), as texts: the epoch, the cut of the last prune,
// the position (PostgreSQL: the snapshot, "xmin:xmax:running,..."; SQLite:
// "counter:change:call" of the log's counter and its newest row, or
// "counter:" when it has none) and the triggers (checked: null unless as
// the schema makes them; unchecked, a read compares them with the build's).
std::string state_columns(platform::db::Dialect d, bool checked) {
    const std::string position =
        d == Dialect::PostgreSQL
            ? "CAST(pg_current_snapshot() AS text)"
            : "CAST(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'CALL_CHANGES'), 0) AS TEXT) || ':' || "
              "COALESCE((SELECT CAST(change_no AS TEXT) || ':' || CAST(call_no AS TEXT) FROM call_changes ORDER BY "
              "change_no DESC LIMIT 1), '')";
    return "CAST(s.epoch AS TEXT), CAST(s.pruned_below AS TEXT), " + position + ", " +
           config::call_changes_triggers_sql(d, checked);
}
constexpr size_t kStateColumns = 4;

// The position of the state columns from first on; nullopt when they do
// not read as such.
std::optional<Position> position_of(const std::vector<Value>& row, size_t first, bool pg) {
    const Value* c = &row[first];
    const std::optional<int64_t> epoch = whole(c[0].to_text());
    const std::string position = c[2].to_text();
    const std::vector<std::string_view> at = split(position, ':');
    if (!epoch || at.size() < 2) return std::nullopt;
    Position out;
    out.epoch = *epoch;
    out.triggers = c[3].kind() == Kind::String ? c[3].str() : std::string();
    const std::optional<int64_t> counter = whole(at[0]), second = whole(at[1]);
    if (!counter) return std::nullopt;
    out.at = *counter;
    if (pg) {
        if (at.size() != 3 || !second) return std::nullopt;
        out.through = *second;
        for (std::string_view id : at[2].empty() ? std::vector<std::string_view>{} : split(at[2], ',')) {
            const std::optional<int64_t> running = whole(id);
            if (!running) return std::nullopt;
            out.running.push_back(*running);
        }
    } else if (at.size() == 3) {
        const std::optional<int64_t> call = whole(at[2]);
        if (!second || !call) return std::nullopt;
        out.newest = Position::Row{*second, *call};
    }
    return out;
}

constexpr const char* kNoLog = "The change log of the calls is not there (run hdadmin schema): ";
constexpr const char* kNoState = "The change log's state row (CALL_SETS_STATE) is missing: run hdadmin recount.";
constexpr const char* kTriggers =
    "The change log's triggers are not those the schema makes (one is missing, replaced, not firing always, or "
    "another trigger sits on the log): run hdadmin recount.";
constexpr const char* kOverBound = "The sets of calls would pass their bound (HD_CALL_SETS_MB).";

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// A connection's setting changed for a build and given back after it.
template <class T>
class Setting {
public:
    Setting(T& field, T value) : field_(field), kept_(field) { field = value; }
    ~Setting() { field_ = kept_; }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    T& field_;
    T kept_;
};

}  // namespace

// Reads columns (the call number first) of every call, in slices of slice
// calls by number: a driver that holds a whole answer in memory (psqlODBC
// does) then holds one slice, not every call's texts. take answers false to
// stop. The statement's result: 0 when read through or stopped.
long each_call(Transaction& t, const std::string& columns, const std::vector<Want>& wants, long slice,
               const std::function<bool(const std::vector<Value>&)>& take) {
    slice = std::max(1L, slice);
    const std::string select = "SELECT " + columns + " FROM logged_calls lc";
    // NULLS LAST (a call number is never null) is the key index's own order
    // on PostgreSQL; the default there would sort every slice's remainder.
    const std::string order = " ORDER BY lc.call_no NULLS LAST LIMIT " + std::to_string(slice);
    int64_t last = 0;
    bool stopped = false;
    for (long in_slice = slice, first = 1; !stopped && in_slice == slice; first = 0) {
        in_slice = 0;
        const Param after[] = {Param("cs_after", Value(static_cast<double>(last)))};
        const long rc = t.query(first ? select + order : select + " WHERE lc.call_no > :cs_after" + order,
                                first ? std::span<const Param>() : std::span<const Param>(after), wants,
                                [&](const std::vector<Value>& row) {
                                    ++in_slice;
                                    last = number(row[0]).value_or(last);
                                    return !(stopped = !take(row));
                                });
        if (rc != 0) return rc;
    }
    return 0;
}

bool build(Transaction& t, Index& index, Position& at, size_t max_bytes, std::string* error, long slice) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    // No time limit for a read of every call.
    const Setting<long> unlimited(t.statement_timeout_seconds, 0);
    // One snapshot for the position and the calls. On SQLite an implicit,
    // deferred transaction (begin() takes the write lock, which a build at
    // size would keep from every save for its whole read).
    const Setting<bool> deferred(t.autocommit, pg && t.autocommit);
    if (pg && t.begin() < 0) return fail(error, t.sqlerrtext);
    auto failed = [&](const std::string& text) {
        (void)t.rollback();
        return fail(error, text);
    };
    if (pg && t.execute_immediate("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ") < 0)
        return failed(t.sqlerrtext);
    std::vector<Value> state;
    const Want wants[] = {Want::String, Want::String, Want::String, Want::String};
    const long found = t.select_into("SELECT " + state_columns(t.dialect(), true) + " FROM call_sets_state s WHERE s.id = 1",
                                     {}, state, wants);
    if (found < 0) return failed(kNoLog + t.sqlerrtext);
    if (found == 100) return failed(kNoState);
    if (state.size() != kStateColumns) return failed("The change log's state reads otherwise than expected.");
    if (state[3].kind() != Kind::String) return failed(kTriggers);
    const std::optional<Position> position = position_of(state, 0, pg);
    if (!position) return failed("The change log's position reads otherwise than expected.");
    at = *position;
    std::optional<std::string> odd;
    // First every call's number and date, so that the ids run in the lists'
    // order; then the calls, put into the places that gives them.
    std::vector<std::pair<int64_t, int64_t>> places;
    const std::vector<Want> place_wants = {Want::Number, Want::DateTime, Want::Number};
    const char* place_columns = pg ? "lc.call_no, lc.date_logged, 0" : "lc.call_no, lc.date_logged, LENGTH(lc.date_logged)";
    if (each_call(t, place_columns, place_wants, slice, [&](const std::vector<Value>& row) {
            const std::optional<int64_t> no = number(row[0]);
            if (!no) odd = "a call number (" + row[0].to_text() + ") is not a whole number within 2^53";
            else places.emplace_back(order_key(micros(row[1]), static_cast<int>(number(row[2]).value_or(0))), *no);
            return no.has_value();
        }) != 0)
        return failed(t.sqlerrtext);
    if (!odd && !index.expect(std::move(places))) odd = "a call number repeats, or there are more than 32-bit ids";
    bool fits = !odd && index.within(max_bytes);
    if (fits && each_call(t, call_columns(pg), call_wants({}), slice, [&](const std::vector<Value>& row) {
            CallRow call;
            odd = call_row(row, 0, pg, call);
            if (!odd && !index.put(call)) odd = "more calls than 32-bit ids";
            return !odd && (fits = index.within(max_bytes));
        }) != 0)
        return failed(t.sqlerrtext);
    if (odd) return failed("The sets cannot hold the calls: " + *odd + ".");
    if (!fits) return failed(kOverBound);
    if (t.commit() < 0) return fail(error, t.sqlerrtext);
    index.optimize();
    index.refresh();
    // The short pieces' sets are made by refresh().
    if (!index.within(max_bytes)) return fail(error, kOverBound);
    return true;
}

std::optional<Changes> read_changes(Transaction& t, const Position& from, size_t max_rows, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    // SQLite: the newest row of the last read still there, or given way to
    // a newer one of its call, or cut by a prune (a log without rows then
    // has none at or below that read's counter): else the file was put back
    // to an older copy and written past the host's place since.
    const std::string kept =
        pg ? "1"
           : "CASE WHEN CAST(:cs_newest_change AS BIGINT) = 0 THEN NOT EXISTS (SELECT 1 FROM call_changes k WHERE "
             "k.change_no <= CAST(:cs_from AS BIGINT) AND k.change_no >= s.pruned_below) WHEN CAST(:cs_newest_change "
             "AS BIGINT) < s.pruned_below OR EXISTS (SELECT 1 FROM call_changes k WHERE k.call_no = "
             "CAST(:cs_newest_call AS BIGINT) AND k.change_no >= CAST(:cs_newest_change AS BIGINT)) THEN 1 ELSE 0 END";
    // PostgreSQL: the rows of the transactions the last read's snapshot did
    // not see ended (its index on CHANGE_NO serves both).
    const std::string unread = pg ? "(c.change_no >= CAST(:cs_through AS BIGINT) OR c.change_no = "
                                    "ANY(CAST(:cs_running AS BIGINT[])))"
                                  : "c.change_no > CAST(:cs_from AS BIGINT)";
    const std::string sql = "SELECT " + state_columns(t.dialect(), false) + ", " + kept + ", c.call_no, " +
                            call_columns(pg) +
                            " FROM call_sets_state s LEFT JOIN (call_changes c LEFT JOIN logged_calls lc ON "
                            "lc.call_no = c.call_no) ON " + unread + " WHERE s.id = 1";
    std::string running;
    for (int64_t id : from.running) running += (running.empty() ? "" : ",") + std::to_string(id);
    const Param params[] = {
        Param("cs_from", Value(std::to_string(from.at))), Param("cs_through", Value(std::to_string(from.through))),
        Param("cs_running", Value("{" + running + "}")),
        Param("cs_newest_change", Value(std::to_string(from.newest ? from.newest->change_no : 0))),
        Param("cs_newest_call", Value(std::to_string(from.newest ? from.newest->call_no : 0)))};
    Changes out;
    bool first = true, whole_rows = true;
    constexpr size_t kCall = kStateColumns + 2;  // the call's columns, after the log's call number
    const std::vector<Want> wants =
        call_wants({Want::String, Want::String, Want::String, Want::String, Want::Number, Want::Number});
    const long rc = t.query(sql, params, wants, [&](const std::vector<Value>& row) {
        if (row.size() != kCall + kCallColumns) return whole_rows = false;
        if (first) {
            first = false;
            const std::optional<Position> next = position_of(row, 0, pg);
            const std::optional<int64_t> pruned = whole(row[1].to_text());
            if (!next || !pruned) return whole_rows = false;
            out.next = *next;
            // Triggers turned off, dropped or replaced since the build: what
            // changed meanwhile may be missing from the log.
            out.rebuild = out.next.epoch != from.epoch || out.next.at < from.at ||
                          *pruned > (pg ? from.at : from.at + 1) || out.next.triggers != from.triggers ||
                          number(row[kStateColumns]) != 1;
            if (out.rebuild) return false;
        }
        const Value& logged = row[kCall - 1];
        if (logged.is_null()) return true;  // no change since the position
        const std::optional<int64_t> changed = number(logged);
        if (!changed) {
            out.unholdable = "The sets cannot hold the calls: a changed call's number (" + logged.to_text() +
                             ") is not a whole number within 2^53.";
            return false;
        }
        if (out.rows.size() + out.gone.size() >= max_rows) {
            out.rebuild = true;
            return false;
        }
        CallRow call;
        if (row[kCall].is_null()) {
            out.gone.push_back(*changed);
        } else if (std::optional<std::string> odd = call_row(row, kCall, pg, call)) {
            out.unholdable = "The sets cannot hold the calls: " + *odd + ".";
            return false;
        } else {
            out.rows.push_back(std::move(call));
        }
        return true;
    });
    if (rc != 0 || !whole_rows) {
        if (error) *error = rc != 0 ? t.sqlerrtext : "The change log's columns are not those expected.";
        return std::nullopt;
    }
    // No state row: the build says so, and what mends it.
    out.rebuild = out.rebuild || first;
    return out;
}

bool apply(Index& index, const Changes& changes, size_t max_bytes, std::string* error) {
    for (int64_t no : changes.gone) index.remove(no);
    for (const CallRow& row : changes.rows) {
        if (!index.put(row)) return fail(error, "The sets cannot hold the calls: more calls than 32-bit ids.");
        if (!index.within(max_bytes)) return fail(error, kOverBound);
    }
    index.refresh();
    return index.within(max_bytes) || fail(error, kOverBound);
}

std::optional<std::string> log_mark(Transaction& t) {
    std::vector<Value> row;
    const Want wants[] = {Want::String, Want::String};
    const long rc = t.select_into("SELECT CAST(s.epoch AS TEXT), " + config::call_changes_triggers_sql(t.dialect(), false) +
                                      " FROM call_sets_state s WHERE s.id = 1",
                                  {}, row, wants);
    if (rc == 100) return std::string();
    if (rc != 0 || row.size() != 2) return std::nullopt;
    return row[0].to_text() + "/" + row[1].to_text();
}

bool prune(Transaction& t, long keep, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    if (t.begin() < 0) return fail(error, t.sqlerrtext);
    auto failed = [&] {
        const std::string text = t.sqlerrtext;
        (void)t.rollback();
        return fail(error, text);
    };
    // The searching connection prunes: on PostgreSQL it never waits. A
    // table lock taken by a schema change fails the prune at once, the
    // state row held by another prune or a reset leaves it to that one, and
    // a row a writer holds stays (it is either rewritten past the cut or
    // left below it, where no host reads any more).
    if (pg && t.execute_immediate("SET LOCAL lock_timeout = 1") < 0) return failed();
    std::vector<Value> row;
    const Param k[] = {Param("cs_keep", Value(static_cast<double>(keep)))};
    // PostgreSQL: never at or past a transaction that may still commit.
    const std::string sql = "SELECT (SELECT CAST(change_no AS TEXT) FROM call_changes ORDER BY change_no DESC LIMIT 1 "
                            "OFFSET :cs_keep), " +
                            std::string(pg ? "CAST(pg_snapshot_xmin(pg_current_snapshot()) AS text)" : "NULL") +
                            " FROM call_sets_state WHERE id = 1" + (pg ? " FOR UPDATE SKIP LOCKED" : "");
    const Want two[] = {Want::String, Want::String};
    if (t.select_into(sql, k, row, two) < 0) return failed();
    std::optional<int64_t> cut = row.size() == 2 ? whole(row[0].to_text()) : std::nullopt;
    if (cut && pg) cut = std::min(*cut, whole(row[1].to_text()).value_or(0));
    if (cut) {
        const Param p[] = {Param("cs_below", Value(std::to_string(*cut)))};
        const char* remove = pg ? "DELETE FROM call_changes WHERE call_no IN (SELECT call_no FROM call_changes WHERE "
                                  "change_no < CAST(:cs_below AS BIGINT) FOR UPDATE SKIP LOCKED)"
                                : "DELETE FROM call_changes WHERE change_no < CAST(:cs_below AS BIGINT)";
        // The cut recorded first: the log's delete trigger takes rows below
        // it for a prune's, not for changes lost.
        if (t.execute("UPDATE call_sets_state SET pruned_below = CAST(:cs_below AS BIGINT) WHERE id = 1 AND "
                      "pruned_below < CAST(:cs_below AS BIGINT)",
                      p) < 0 ||
            t.execute(remove, p) < 0)
            return failed();
    }
    if (t.commit() < 0) return fail(error, t.sqlerrtext);
    return true;
}

std::optional<std::string> upper(Transaction& t, const std::string& ascii_upper) {
    if (t.dialect() != Dialect::PostgreSQL) return ascii_upper;
    bool ascii = true;
    for (unsigned char c : ascii_upper) ascii = ascii && c < 0x80;
    if (ascii) return ascii_upper;
    std::vector<Value> row;
    const Want wants[] = {Want::String};
    const Param p[] = {Param("cs_text", Value(ascii_upper))};
    if (t.select_into("SELECT UPPER(CAST(:cs_text AS text))", p, row, wants) != 0 || row.empty() ||
        row[0].kind() != Kind::String)
        return std::nullopt;
    return row[0].str();
}

}  // namespace call_sets
