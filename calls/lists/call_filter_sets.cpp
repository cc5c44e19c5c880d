// The technician lists' search from the sets of calls.
#include "calls/lists/call_filter_sets.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "calls/sets/call_set_order.h"
#include "calls/sets/call_sets.h"
#include "calls/sets/call_sets_panel.h"

namespace call_filter_sets {

namespace {

using platform::Value;
using platform::db::Param;

constexpr std::string_view kTotal = "flt_total";
constexpr std::string_view kWindow = "flt_window";

// Microseconds since 1970 of a day's midnight; nullopt for a year the
// statements would not compare as the instants compare (SQLite compares
// the bound text: four digits).
std::optional<int64_t> midnight_micros(const platform::Date& d) {
    if (d.year < 1 || d.year > 9999) return std::nullopt;
    return static_cast<int64_t>(platform::days_from_civil(d)) * 86400 * 1000000;
}

// The customers that exist and match the customer's criteria, as the
// list's join and conditions on CUSTOMERS select them; nullopt when they
// cannot be read or a number is beyond what the sets hold.
std::optional<std::vector<int32_t>> customers(platform::db::Transaction& t, const call_criteria& c) {
    std::string where;
    std::vector<Param> params;
    const struct {
        int32_t value;
        const char* column;
        const char* marker;
    } keys[] = {{c.customer, "cust_no", "flt_customer"},
                {c.customer_group, "group_no", "flt_customer_group"},
                {c.account_manager, "account_manager", "flt_account_manager"}};
    for (const auto& k : keys) {
        if (k.value <= 0) continue;
        where += std::string(where.empty() ? " WHERE " : " AND ") + "customers." + k.column + " = :" + k.marker;
        params.emplace_back(k.marker, Value(k.value));
    }
    std::vector<int32_t> out;
    bool held = true;
    const platform::db::Want number[] = {platform::db::Want::Number};
    if (before_customers_statement) before_customers_statement();
    const long rc = t.query("SELECT customers.cust_no FROM customers" + where, params, number,
                            [&](const std::vector<Value>& row) {
                                const double n = row[0].kind() == platform::Kind::Number ? row[0].num() : 0.5;
                                // The sets hold a customer's number only when a whole 32-bit one.
                                held = n > INT32_MIN && n <= INT32_MAX && n == std::floor(n);
                                if (held) out.push_back(static_cast<int32_t>(n));
                                return held;
                            });
    if (rc != 0 || !held) return std::nullopt;
    return out;
}

// Whether the statements answer c as fast: no criterion, or one that has
// its kept counts and its own index in the lists' order (customer, logged
// by, product, assigned to, status) without a range. The sets would walk
// every call of the list for its page (12 ms at a million calls against
// the index's 0.6 ms for the whole list).
bool statements_suffice(const call_criteria& c) {
    if (c.range_option == 2 || c.range_option == 3 || c.customer_group > 0 || c.account_manager > 0) return false;
    int applied = 0;
    for (int32_t v : {c.customer, c.logged_by, c.product, c.assigned_to, c.call_status}) applied += v > 0;
    return applied <= 1;
}

// The sets' query for c, or nullopt when they cannot answer it exactly or
// the statements answer it as fast.
std::optional<call_sets::PanelQuery> panel_query(const call_criteria& c, bool open_calls) {
    if (statements_suffice(c)) return std::nullopt;
    call_sets::PanelQuery q;
    if (c.range_option == 2) {
        const std::optional<int64_t> from = midnight_micros(c.date_from);
        const std::optional<int64_t> to =
            midnight_micros(platform::civil_from_days(platform::days_from_civil(c.date_to) + 1));
        if (!from || !to) return std::nullopt;
        q.date_range = {*from, *to};
    } else if (c.range_option == 3) {
        q.call_range = {c.call_from, c.call_to};
    }
    q.every_customer = c.customer <= 0 && c.customer_group <= 0 && c.account_manager <= 0;
    q.logged_by = c.logged_by;
    q.product = c.product;
    q.assigned_to = c.assigned_to;
    q.status = c.call_status;
    q.open_only = open_calls;
    return q;
}

std::string carried_key(const call_criteria& c, bool open_calls) {
    const call_filter f = make_call_filter(c, open_calls);
    std::string key = "call panel" + f.where;
    for (const Param& p : f.params) key += "\n" + p.name + "=" + p.value.to_text();
    return key;
}

}  // namespace

Statement filter_statement(platform::db::Transaction* t, std::string_view list_select, const call_criteria& c,
                           bool open_calls) {
    Statement s;
    const std::string select(call_select_part(list_select));
    std::optional<call_sets::PanelQuery> q = t ? panel_query(c, open_calls) : std::nullopt;
    // The customers first: a view is never held across a statement (every
    // search with changes to apply would wait for it). Read in vain only
    // while the sets cannot answer, when the statements cost far more.
    std::optional<std::vector<int32_t>> theirs = q && call_sets::enabled(*t) ? customers(*t, c) : std::nullopt;
    std::optional<call_sets::View> view = theirs ? call_sets::current(*t) : std::nullopt;
    // A date text in another form on SQLite: neither a date range nor the
    // lists' order (texts compared as texts) is what the keys say.
    if (!view || !call_sets::dates_exact(view->index())) {
        const call_filter f = make_call_filter(c, open_calls);
        s.select = select + f.where + std::string(kCallOrderClause);
        s.count = call_count_select(c, open_calls);
        s.params = f.params;
        return s;
    }
    q->customers = std::move(*theirs);
    auto found = std::make_shared<const call_sets::Set>(call_sets::panel_find(view->index(), *q));
    const kb_tests::Texts tests{t->dialect() == platform::db::Dialect::PostgreSQL};
    s.total = static_cast<long>(found->cardinality());
    s.select = select + " WHERE " + kb_sets::among_window(tests, "logged_calls.call_no", std::string(kWindow)) +
               std::string(kCallOrderClause);
    s.count = "SELECT CAST(:" + std::string(kTotal) + " AS INTEGER) FROM sysparams";
    s.params = {Param(std::string(kTotal), Value(s.total)), Param(std::string(kWindow), Value("[]"))};
    s.window = [again = view->again(), found](long first, long last) {
        const call_sets::View v = again.open();
        const std::vector<int64_t> calls =
            call_sets::in_list_order(v.index(), *found, static_cast<uint64_t>(std::max(first, 1L) - 1),
                                     static_cast<uint64_t>(std::max(last, 0L)));
        return std::vector<Param>{Param(std::string(kWindow), Value(kb_sets::json_numbers(calls)))};
    };
    s.carried_key = carried_key(c, open_calls);
    return s;
}

void take_carried(const platform::dw::DataStore& ds, Statement& s) {
    if (!s.window) return;
    const std::optional<std::string> note = ds.offered_paged_note(s.carried_key);
    long total = 0;
    if (!note || std::from_chars(note->data(), note->data() + note->size(), total).ec != std::errc{} || total < 0)
        return;
    s.total = total;
    s.params.front() = Param(std::string(kTotal), Value(total));
}

void carry(platform::dw::DataStore& ds, const Statement& s) {
    if (s.window) ds.set_paged_note(s.carried_key, std::to_string(s.total));
}

}  // namespace call_filter_sets
