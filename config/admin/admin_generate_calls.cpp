// The generator's calls: numbered in the order they were logged, more on
// weekdays and office hours and a little more each year; most are closed
// after hours or days, the rest stay open; some closed ones are published
// to the knowledge base with longer texts. Each call carries its further
// calls and activity.
#include <algorithm>
#include <cmath>

#include "config/admin/admin_bulk.h"
#include "config/admin/admin_generate_internal.h"
#include "config/schema/progress.h"

namespace config::gen {

namespace {

using platform::Value;

// Durations and timestamps here are whole seconds, the unit `from_seconds` converts from.
constexpr int64_t kMinute = 60, kHour = 3600, kDay = 86400;

const Value null;
Value at(int64_t seconds) { return Value(from_seconds(seconds)); }

// Sub-categories of each demo category (CATEGORY_SUB_CATEGORIES).
const std::vector<std::vector<long>> kSubCategories = {{1, 2, 3}, {4, 5, 6}, {7, 8}, {9}};

// The column lists give the order of the values `CallWriter::call` passes to each `add`, so a
// column added or moved here needs the same change there.
struct Tables {
    BulkInsert calls, further, activity;
    Tables(platform::db::Transaction& t, size_t values)
        : calls(t, "LOGGED_CALLS", {"CALL_NO",     "LOGGED_BY",      "DATE_LOGGED",          "CUST_NO",
                                    "PRODUCT_NO",  "SERIAL_NO",      "CALL_DESCRIPTION",     "CONTACT_NAME",
                                    "PROBLEM",     "SOLUTION",       "OUT_OF_HOURS",         "CALL_CLOSED",
                                    "CLOSED_BY",   "DATE_CLOSED",    "CALL_DURATION",        "TOTAL_DURATION",
                                    "CALL_TYPE",   "CALL_CATEGORY",  "SUB_CATEGORY_ID",      "STATUS_NO",
                                    "PRIORITY_NO", "ASSIGNED_TO",    "CUSTOMER_CONTRACT_NO", "DUE_DATE",
                                    "WEB_CALL",    "PUBLISH_TO_WEB", "DATE_MODIFIED",        "USER_MODIFIED"},
                values),
          further(t, "ADDITIONAL_CALLS",
                  {"ADDITIONAL_CALL_NO", "CALL_NO", "LOGGED_BY", "DATE_LOGGED", "CALL_DURATION", "COMMENTS",
                   "ASSIGNED_TO", "WEB_ADDITIONAL_CALL"},
                  values),
          activity(t, "CALL_ACTIVITY",
                   {"CALL_ACTIVITY_ID", "ACTIVITY_DATE", "CALL_NO", "USER_ID", "ACTIVITY_DURATION",
                    "ADDITIONAL_CALL_NO", "ACTIVITY_COMMENT"},
                   values) {}
};

// Calls per day: weekends are quiet and the volume grows by half over the
// span. Spread by rounding the running total, so the counts add up.
std::vector<long> calls_per_day(const World& w, long calls) {
    // Whole days only: a span under one day gives an empty vector and no calls, which also keeps
    // the zero `sum` out of the division below.
    const long days = static_cast<long>((w.end - w.start) / kDay);
    std::vector<double> weight(static_cast<size_t>(days));
    double sum = 0;
    for (long d = 0; d < days; ++d) {
        const int wd = weekday(w.start + d * kDay);
        // Days whose weekday is 5 or 6 weigh 0.06 and 0.03 of a weekday; the growth factor then
        // runs from 1.0 on the first day to just under 1.5 on the last.
        const double base = wd == 5 ? 0.06 : wd == 6 ? 0.03 : 1.0;
        sum += weight[static_cast<size_t>(d)] = base * (1.0 + 0.5 * static_cast<double>(d) / static_cast<double>(days));
    }
    std::vector<long> out(static_cast<size_t>(days));
    double running = 0;
    long given = 0;
    for (size_t d = 0; d < out.size(); ++d) {
        running += weight[d];
        // Rounding the running share, not each day's own share, makes the counts total `calls`
        // exactly. With three equal weights and 10 calls, the running totals round to 3, 7 and 10,
        // giving 3, 4 and 3 calls.
        const long upto = std::lround(running / sum * static_cast<double>(calls));
        out[d] = upto - given;
        given = upto;
    }
    return out;
}

// Times of a day's calls in order: mostly office hours.
std::vector<int64_t> times_of_day(Rng& r, int64_t day, long n) {
    std::vector<int64_t> out;
    out.reserve(static_cast<size_t>(n));
    // Nine calls in ten fall between 08:00 and 18:00, the rest anywhere in the day. Sorting makes
    // the call numbers, taken in this order, follow the logging times.
    for (long i = 0; i < n; ++i) out.push_back(day + (r.chance(0.9) ? 8 * kHour + r.below(10 * kHour) : r.below(kDay)));
    std::sort(out.begin(), out.end());
    return out;
}

// How long a call takes to close: most within a day, some weeks.
int64_t time_to_close(Rng& r) {
    // 50% close within about 8 hours (never under 10 minutes), 30% in 1 to 7 days, 15% in 7 to 30
    // days and 5% in 30 to 120 days.
    const double u = r.unit();
    if (u < 0.5) return 10 * kMinute + r.below(8 * kHour);
    if (u < 0.8) return kDay + r.below(6 * kDay);
    if (u < 0.95) return 7 * kDay + r.below(23 * kDay);
    return 30 * kDay + r.below(90 * kDay);
}

// Walks the cumulative weights: with {0.35, 0.3, ...} and u = 0.5, 0.35 is passed and 0.65 is not,
// so 1 is chosen. If the weights sum below 1 or rounding leaves u past the total, the last index
// is returned.
long pick(Rng& r, const std::vector<double>& weights) {
    double u = r.unit(), sum = 0;
    for (size_t i = 0; i < weights.size(); ++i)
        if (u < (sum += weights[i])) return static_cast<long>(i);
    return static_cast<long>(weights.size()) - 1;
}

// Half-open ranges: a call logged at the very second a contract ends falls outside it. The first
// contract that matches wins.
const Contract* contract_at(const Customer& c, int64_t when) {
    for (const Contract& k : c.contracts)
        if (k.from <= when && when < k.to) return &k;
    return nullptr;
}

// Holds references to the run's options, world, key counters, generator and counts, which must
// outlive it. Every call draws from the one `Rng` in a fixed order, so the same seed repeats the
// same rows.
class CallWriter {
public:
    CallWriter(platform::db::Transaction& t, const GenerateOptions& o, const World& w, Keys& k, Rng& r, const Texts& x,
               GenerateCounts& c)
        : tables_(t, o.values_per_statement), o_(o), w_(w), k_(k), r_(r), x_(x), c_(c) {}

    bool call(int64_t logged, std::string* e);
    // Rows still held by the three tables are written only here, so it must run after the last
    // `call`.
    bool finish(std::string* e) {
        return tables_.calls.flush(e) && tables_.further.flush(e) && tables_.activity.flush(e);
    }

private:
    // Needs at least one active technician; `generate_rows` checks this before writing calls.
    long technician() {
        return w_.technicians[static_cast<size_t>(r_.below(static_cast<long>(w_.technicians.size())))];
    }
    Value text(size_t lo, size_t hi) { return Value(x_.sentences(r_, static_cast<size_t>(r_.between(lo, hi)))); }

    Tables tables_;
    const GenerateOptions& o_;
    const World& w_;
    Keys& k_;
    Rng& r_;
    const Texts& x_;
    GenerateCounts& c_;
};

// A customer with `user` 0 has no web login, so such calls are never logged by the customer.
bool CallWriter::call(int64_t logged, std::string* e) {
    const long no = ++k_.call;
    const Customer& cust = w_.customers[w_.customer_share.pick(r_)];
    const bool by_customer = cust.user && r_.chance(0.25);
    const long assigned = r_.chance(0.9) ? technician() : 0;
    const long logged_by = by_customer ? cust.user : assigned ? assigned : technician();
    const int64_t to_close = time_to_close(r_);
    // A call that would close at or after the end of the data stays open: logged 2 hours before
    // the end with 3 hours to close, it is open.
    const bool open = r_.chance(o_.open_percent / 100.0) || logged + to_close >= w_.end;
    const int64_t closed = open ? 0 : logged + to_close;
    // For open calls the rows below are dated up to the last second of the data.
    const int64_t last = open ? w_.end - 1 : closed;  // later rows fall before this
    const bool published = !open && r_.chance(0.12);

    // Further calls and activity first: the call's total duration sums them.
    const long call_duration = 60 + 30 * r_.below(120);
    long total = call_duration;
    std::vector<int64_t> further_at;
    // Zero to five further calls, at times spread evenly between logging and `last`.
    for (long n = pick(r_, {0.35, 0.3, 0.2, 0.1, 0.03, 0.02}); n > 0; --n)
        further_at.push_back(logged + static_cast<int64_t>(r_.unit() * static_cast<double>(last - logged)));
    // Sorted so their keys rise with time and `back()` is the latest, which an open call's
    // modification date uses.
    std::sort(further_at.begin(), further_at.end());
    std::vector<long> further_keys;
    for (int64_t when : further_at) {
        const bool from_customer = cust.user && r_.chance(0.2);
        // Further calls from the customer carry no duration and no assignee.
        const long duration = from_customer ? 0 : 60 + 30 * r_.below(60);
        total += duration;
        further_keys.push_back(++k_.additional_call);
        const long tech = assigned ? assigned : technician();
        if (!tables_.further.add(
                {Value(further_keys.back()), Value(no), Value(from_customer ? cust.user : tech), at(when),
                 Value(duration), text(30, 200), from_customer ? null : Value(tech), Value(from_customer ? 1L : 0L)},
                e))
            return false;
        ++c_.additional_calls;
    }
    for (long n = pick(r_, {0.35, 0.35, 0.2, 0.1}); n > 0; --n) {
        const long duration = 300 + 60 * r_.below(90);
        total += duration;
        // An activity can point at one of this call's further calls only when there is one.
        const bool on_further = !further_keys.empty() && r_.chance(0.4);
        if (!tables_.activity.add(
                {Value(++k_.activity),
                 at(logged + static_cast<int64_t>(r_.unit() * static_cast<double>(last - logged))), Value(no),
                 Value(assigned ? assigned : technician()), Value(duration),
                 on_further ? Value(further_keys[static_cast<size_t>(r_.below(static_cast<long>(further_keys.size())))])
                            : null,
                 text(30, 150)},
                e))
            return false;
        ++c_.activities;
    }

    // Three calls in four of a customer with holdings name a held product and its serial; the rest
    // draw a product by the Zipf share.
    const bool held = !cust.holdings.empty() && r_.chance(0.75);
    const Holding* h =
        held ? &cust.holdings[static_cast<size_t>(r_.below(static_cast<long>(cust.holdings.size())))] : nullptr;
    const long product = h ? h->product : w_.products[w_.product_share.pick(r_)];
    // Index 0 to 3 is stored as `CALL_CATEGORY` 1 to 4 and also selects that category's
    // sub-categories.
    const long category = pick(r_, {0.35, 0.35, 0.2, 0.1});
    const std::vector<long>& subs = kSubCategories[static_cast<size_t>(category)];
    const Contract* contract = contract_at(cust, logged);
    const int wd = weekday(logged);
    // The hour is taken from the seconds into the day; weekday 5 or 6, or before 08:00 or from
    // 18:00, marks the call out of hours.
    const int64_t hour = (logged % kDay) / kHour;
    // Open calls were last changed at their latest further call, or when logged if there is none.
    const int64_t modified = open ? (further_at.empty() ? logged : further_at.back()) : closed;
    std::string title = x_.title(r_);
    // The title is cut at 100 bytes.
    if (title.size() > 100) title.resize(100);
    const long closer = assigned ? assigned : technician();
    // Closed calls take status 5, open ones 1 to 4. Published calls get problem and solution texts
    // of 250 to 600 where others get shorter ones, and open calls have no solution, closer or
    // close date.
    if (!tables_.calls.add(
            {Value(no),
             Value(logged_by),
             at(logged),
             Value(cust.no),
             Value(product),
             h && !h->serial.empty() ? Value(h->serial) : null,
             Value(title),
             cust.contacts.empty()
                 ? null
                 : Value(cust.contacts[static_cast<size_t>(r_.below(static_cast<long>(cust.contacts.size())))]),
             published ? text(250, 600) : text(60, 300),
             open        ? null
             : published ? text(250, 600)
                         : text(40, 250),
             Value(wd >= 5 || hour < 8 || hour >= 18 ? 1L : 0L),
             Value(open ? 0L : 1L),
             open ? null : Value(closer),
             open ? null : at(closed),
             Value(call_duration),
             Value(total),
             Value(1 + pick(r_, {0.5, 0.25, 0.15, 0.1})),
             Value(category + 1),
             Value(subs[static_cast<size_t>(r_.below(static_cast<long>(subs.size())))]),
             Value(open ? 1 + pick(r_, {0.4, 0.35, 0.2, 0.05}) : 5L),
             Value(1 + pick(r_, {0.2, 0.5, 0.2, 0.1})),
             assigned ? Value(assigned) : null,
             contract && r_.chance(0.95) ? Value(contract->no) : null,
             open && r_.chance(0.3) ? at(logged + kDay * r_.between(1, 14)) : null,
             Value(by_customer ? 1L : 0L),
             Value(published ? 1L : 0L),
             at(modified),
             Value(open ? logged_by : closer)},
            e))
        return false;
    // Counts grow only once the call row has been accepted, after its further calls and activity.
    ++c_.calls;
    if (open) ++c_.open;
    if (published) ++c_.published;
    return true;
}

}  // namespace

// Needs `w.customers` and `w.technicians` non-empty and the Zipf shares set, as the earlier steps
// of `generate_rows` leave them.
bool write_calls(platform::db::Transaction& t, const GenerateOptions& o, const World& w, Keys& k, Rng& r,
                 const Texts& x, GenerateCounts& c, std::string* e) {
    CallWriter writer(t, o, w, k, r, x, c);
    const std::vector<long> per_day = calls_per_day(w, o.calls);
    progress::begin("Generating calls", o.calls);
    long written = 0;
    for (size_t d = 0; d < per_day.size(); ++d) {
        // Days are taken in order and each day's times are sorted, so call numbers rise with
        // `DATE_LOGGED` across the whole load.
        for (int64_t when : times_of_day(r, w.start + static_cast<int64_t>(d) * kDay, per_day[d]))
            if (!writer.call(when, e)) return false;
        // Progress is reported once a day, counted in calls.
        written += per_day[d];
        progress::advance(written);
    }
    const bool ok = writer.finish(e);
    progress::end();
    return ok;
}

}  // namespace config::gen
