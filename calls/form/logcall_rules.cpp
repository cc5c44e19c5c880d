// The call form's submit rules on the server: mandatory fields and the
// closing rules, with the script's texts.
#include "calls/form/logcall_rules.h"

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "calls/form/logged_calls_script.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "engine/nv_datastore.h"
#include "platform/db/transaction.h"

namespace {

namespace dw = platform::dw;
using platform::DateTime;
using platform::Kind;
using platform::Value;

// A browser's clock may run ahead of the server's: a closing time it filled
// in as "now" is not "after now" within this many seconds (the margin the
// forms give a context's date, docs/forms.md).
constexpr long kClockMargin = 300;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

// The script's loose test against "": null, the empty text and 0 are none.
bool missing(const Value& v) {
    return v.is_null() || (v.kind() == Kind::String && v.str().empty()) || (v.kind() == Kind::Number && v.num() == 0);
}

// Number() of the script: null and what is no number count as 0.
double number_of(const Value& v) { return v.kind() == Kind::Number ? v.num() : 0; }

std::optional<DateTime> date_of(const Value& v) {
    if (v.kind() == Kind::DateTime) return v.datetime();
    return std::nullopt;
}

// The script compares days, and times to the minute.
auto minute_of(const DateTime& at) { return std::tuple(at.date, at.time.hour, at.time.minute); }

// Whether the form shows the input a check focuses ("<column>_0").
bool shows(nv_datastore& ds, std::string_view element) {
    const std::string column(element.substr(0, element.size() - 2));
    return ds.describe(column + ".visible") == "1";
}

// The latest logged time of the call's further calls, in stored time;
// nullopt when it has none or the read failed (the script then writes no
// rule either).
std::optional<DateTime> last_further_call(const nv_datastore& ds) {
    platform::db::Transaction* trans = ds.transaction();
    const Value call = item(ds, "call_no", true);
    if (!trans || call.kind() != Kind::Number) return std::nullopt;
    static constexpr const char* kSql =
        "SELECT MAX(ADDITIONAL_CALLS.DATE_LOGGED) FROM ADDITIONAL_CALLS WHERE ADDITIONAL_CALLS.CALL_NO = :call_no";
    const platform::db::Param params[] = {{"call_no", call}};
    const platform::db::Want wants[] = {platform::db::Want::DateTime};
    std::vector<Value> row;
    if (trans->select_into(kSql, params, row, wants) != platform::db::kSqlOk || row.size() != 1) return std::nullopt;
    return date_of(row[0]);
}

// The rules of a closed call, in the script's order: "" or the first broken.
std::string closing_refusal(const nv_datastore& ds, const logged_calls_script_context& ctx, const DateTime& now) {
    auto text = [&](std::string_view key) { return logged_calls_script::date_rule_text(ctx, key); };
    if (number_of(item(ds, "total_duration")) < number_of(item(ds, "call_duration"))) return text("message11");
    const std::optional<DateTime> closed = date_of(item(ds, "date_closed"));
    if (!closed) return "";
    const DateTime latest = nv_datetime::of_relativedatetime(now, kClockMargin).value_or(now);
    if (closed->date > latest.date) return text("message05");
    if (closed->date == latest.date && minute_of(*closed) > minute_of(latest)) return text("message06");
    if (const std::optional<DateTime> logged = date_of(item(ds, "date_logged"))) {
        if (closed->date < logged->date) return text("message07");
        if (minute_of(*closed) < minute_of(*logged)) return text("message08");
    }
    if (const std::optional<DateTime> last = last_further_call(ds)) {
        if (closed->date < last->date) return text("message09");
        if (closed->date == last->date && !(minute_of(*last) < minute_of(*closed))) return text("message10");
    }
    return "";
}

}  // namespace

std::string logcall_rule_refusal(nv_datastore& ds, bool technician, const DateTime& now) {
    logged_calls_script_context ctx;
    ctx.user_type = technician ? 1 : 2;
    ctx.ini = nv_inifile::of_getlanguageinifilepath();
    ctx.trans = ds.transaction();
    const Value format = item(ds, "system_durationformat");
    if (format.kind() == Kind::String) ctx.durationformat = format.str();
    const std::vector<logged_calls_script::submit_check> checks = logged_calls_script::submit_checks(ctx);
    if (ctx.mandatory_unread) return "The mandatory fields of a call could not be read.";
    const bool closed = item(ds, "call_closed").kind() == Kind::Number && item(ds, "call_closed").num() == 1;
    for (const logged_calls_script::submit_check& check : checks) {
        // Negative durations are refused by the save whatever the format.
        if (check.negative || ds.column_number(check.column) < 1) continue;
        if (!technician && !shows(ds, check.element)) continue;
        if ((check.level == 2 || (check.level == 1 && closed)) && missing(item(ds, check.column)))
            return check.message;
    }
    return closed ? closing_refusal(ds, ctx, now) : "";
}
