// Building the call lists' filter statement.
#include "calls/lists/call_filter.h"

#include <optional>
#include <utility>

#include "calls/sets/call_set_ids.h"
#include "config/schema/schema_criterion_counts.h"
#include "config/schema/schema_kept_counts.h"
#include "platform/text.h"

namespace {

using platform::Value;
using platform::db::Param;

platform::DateTime midnight(const platform::Date& d) { return platform::DateTime{d, {0, 0, 0, 0}}; }

platform::Date day_after(const platform::Date& d) {
    return platform::civil_from_days(platform::days_from_civil(d) + 1);
}

}  // namespace

call_criteria call_criteria_from(const std::vector<std::string>& fields) {
    using call_args::field;
    using call_args::to_long;
    call_criteria c;
    const int32_t range = to_long(field(fields, 0));
    c.range_option = range >= INT16_MIN && range <= INT16_MAX ? static_cast<int16_t>(range) : 0;
    c.date_from = call_args::to_date(field(fields, 1));
    c.date_to = call_args::to_date(field(fields, 2));
    c.call_from = call_args::to_call_no(field(fields, 3));
    // An upper end left empty leaves the range open (the lower one reads 0).
    c.call_to = platform::text::blank(field(fields, 4)) ? call_sets::kLargestCallNo : call_args::to_call_no(field(fields, 4));
    c.logged_by = to_long(field(fields, 5));
    c.account_manager = to_long(field(fields, 6));
    c.customer = to_long(field(fields, 7));
    c.customer_group = to_long(field(fields, 8));
    c.product = to_long(field(fields, 9));
    c.assigned_to = to_long(field(fields, 10));
    c.call_status = to_long(field(fields, 11));
    return c;
}

call_filter make_call_filter(const call_criteria& c, bool open_calls) {
    call_filter f;
    std::string conditions;
    auto add = [&](const std::string& condition) {
        conditions += conditions.empty() ? condition : " AND (" + condition + ")";
    };
    if (c.range_option == 2) {
        add("(logged_calls.date_logged between :flt_date_from AND :flt_date_to)");
        f.params.emplace_back("flt_date_from", Value(midnight(c.date_from)));
        f.params.emplace_back("flt_date_to", Value(midnight(day_after(c.date_to))));
    } else if (c.range_option == 3) {
        // Typed as wide as any call number: PostgreSQL would take a bound
        // for the column's INTEGER and refuse one past 2^31 - 1.
        add("(logged_calls.call_no between CAST(:flt_call_from AS BIGINT) AND CAST(:flt_call_to AS BIGINT))");
        f.params.emplace_back("flt_call_from", Value(static_cast<long long>(c.call_from)));
        f.params.emplace_back("flt_call_to", Value(static_cast<long long>(c.call_to)));
    }
    const struct {
        int32_t value;
        const char* condition;
        const char* marker;
    } keys[] = {
        {c.customer, "logged_calls.cust_no = :flt_customer", "flt_customer"},
        {c.customer_group, "customers.group_no = :flt_customer_group", "flt_customer_group"},
        {c.logged_by, "logged_calls.logged_by = :flt_logged_by", "flt_logged_by"},
        {c.account_manager, "customers.account_manager = :flt_account_manager", "flt_account_manager"},
        {c.product, "logged_calls.Product_no = :flt_product", "flt_product"},
        {c.assigned_to, "logged_calls.assigned_to = :flt_assigned_to", "flt_assigned_to"},
        {c.call_status, "logged_calls.status_no = :flt_call_status", "flt_call_status"},
    };
    for (const auto& k : keys) {
        if (k.value <= 0) continue;
        add(k.condition);
        f.params.emplace_back(k.marker, Value(k.value));
    }
    if (!conditions.empty())
        f.where = " WHERE " + conditions + (open_calls ? " AND logged_calls.call_closed = 0 " : "");
    else if (open_calls)
        f.where = " WHERE logged_calls.call_closed = 0 ";
    return f;
}

std::string_view call_select_part(std::string_view statement) {
    const size_t at = statement.find("WHERE ");
    return at == std::string_view::npos ? statement : statement.substr(0, at);
}

namespace {

constexpr std::string_view kCallCountSelect =
    "SELECT COUNT(*) FROM logged_calls INNER JOIN customers ON logged_calls.cust_no = customers.cust_no, sysparams";

// The kept counts of the customers that exist (the lists join the customer):
// the folded rows and the pending deltas, under the counts table's name.
std::string kept_count(bool open_calls) {
    return std::string("SELECT COALESCE(SUM(customer_call_counts.") + (open_calls ? "open_calls" : "all_calls") +
           "), 0) FROM " + config::kept_rows_sql(config::kept_table::customer_calls) +
           " customer_call_counts INNER JOIN customers ON customer_call_counts.cust_no = customers.cust_no, sysparams";
}

// Whether every criterion that applies is one of the customer's (customer,
// customer group, account manager): the kept counts answer those.
bool only_customer_criteria(const call_criteria& c) {
    if (c.range_option == 2 || c.range_option == 3) return false;
    for (int32_t v : {c.logged_by, c.product, c.assigned_to, c.call_status})
        if (v > 0) return false;
    return true;
}

// The kept counts' conditions for the customer's criteria, in the filter's
// order and with its markers, on the kept table given.
std::string kept_count_where(const call_criteria& c, const std::string& table) {
    std::string where;
    auto add = [&](int32_t value, const std::string& condition) {
        if (value > 0) where += (where.empty() ? " WHERE " : " AND ") + condition;
    };
    add(c.customer, table + ".cust_no = :flt_customer");
    add(c.customer_group, "customers.group_no = :flt_customer_group");
    add(c.account_manager, "customers.account_manager = :flt_account_manager");
    return where;
}

struct kept_criterion {
    config::call_criterion criterion;
    const char* marker;
};

// The one criterion the calls hold that applies when it is the only one
// besides the customer's (no range): the per-value kept counts answer
// those. Null otherwise.
std::optional<kept_criterion> single_call_criterion(const call_criteria& c) {
    if (c.range_option == 2 || c.range_option == 3) return std::nullopt;
    const std::pair<int32_t, kept_criterion> all[] = {
        {c.logged_by, {config::call_criterion::logged_by, "flt_logged_by"}},
        {c.product, {config::call_criterion::product, "flt_product"}},
        {c.assigned_to, {config::call_criterion::assigned_to, "flt_assigned_to"}},
        {c.call_status, {config::call_criterion::call_status, "flt_call_status"}},
    };
    std::optional<kept_criterion> found;
    for (const auto& [value, k] : all) {
        if (value <= 0) continue;
        if (found) return std::nullopt;
        found = k;
    }
    return found;
}

// The kept count of the calls with one criterion's value, of the customers
// that exist and match the customer's criteria.
std::string criterion_count(const call_criteria& c, const kept_criterion& k, bool open_calls) {
    const std::string table = "call_criterion_counts";
    std::string where = kept_count_where(c, table);
    where += (where.empty() ? " WHERE " : " AND ") + table +
             ".criterion = " + std::to_string(static_cast<int>(k.criterion)) + " AND " + table +
             ".criterion_no = :" + k.marker;
    return "SELECT COALESCE(SUM(" + table + (open_calls ? ".open_calls" : ".all_calls") + "), 0) FROM " +
           config::kept_rows_sql(config::kept_table::criterion_calls) + " " + table + " INNER JOIN customers ON " +
           table + ".cust_no = customers.cust_no, sysparams" + where;
}

}  // namespace

std::string call_count_select(const call_criteria& c, bool open_calls) {
    if (only_customer_criteria(c)) return kept_count(open_calls) + kept_count_where(c, "customer_call_counts");
    if (const auto k = single_call_criterion(c)) return criterion_count(c, *k, open_calls);
    return std::string(kCallCountSelect) + make_call_filter(c, open_calls).where;
}

std::string customer_count_select(std::string_view list_select, bool open_calls) {
    const size_t order = list_select.rfind("ORDER BY");
    const std::string_view rows = order == std::string_view::npos ? list_select : list_select.substr(0, order);
    return "SELECT CASE WHEN :ai_web_calls = 0 AND :ai_user_calls = 0 THEN (" + kept_count(open_calls) +
           " WHERE customer_call_counts.cust_no = :al_cust_no) ELSE (SELECT COUNT(*) FROM (" + std::string(rows) +
           ") hd_count) END";
}
