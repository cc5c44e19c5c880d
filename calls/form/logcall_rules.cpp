// The call form's submit rules on the server: mandatory fields, the
// logged-date and the closing rules, with the script's texts.
#include "calls/form/logcall_rules.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "calls/form/logged_calls_script.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "engine/empty_entry.h"
#include "engine/nv_datastore.h"

namespace {

namespace dw = platform::dw;
using platform::DateTime;
using platform::Kind;
using platform::Value;

// A browser's clock may run ahead of the server's: a time it filled in as
// "now" is not "after now" within this many seconds (the margin the forms
// give a context's date, docs/forms.md).
constexpr long kClockMargin = 300;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

// The script's test of a mandatory field: no entry (null, a text of
// blanks) or, by its loose comparison with "", 0.
bool missing(const Value& v) { return engine::empty_entry(v) || (v.kind() == Kind::Number && v.num() == 0); }

// Number() of the script: null and what is no number count as 0.
double number_of(const Value& v) { return v.kind() == Kind::Number ? v.num() : 0; }

std::optional<DateTime> date_of(const Value& v) {
    if (v.kind() == Kind::DateTime) return v.datetime();
    return std::nullopt;
}

// The script compares days, and times to the minute.
auto minute_of(const DateTime& at) { return std::tuple(at.date, at.time.hour, at.time.minute); }

// Whether a date lies after now, as the rules compare dates.
bool after(const DateTime& at, const DateTime& now) { return minute_of(at) > minute_of(now); }

// Whether the form shows the input a check focuses ("<column>_0").
bool shows(nv_datastore& ds, std::string_view element) {
    const std::string column(element.substr(0, element.size() - 2));
    return ds.describe(column + ".visible") == "1";
}

// The call's further calls as stored; none for a new call, or when the
// read failed (the script then writes no rule either).
logged_calls_script::additional_call_range further_calls(const nv_datastore& ds) {
    const Value call = item(ds, "call_no", true);
    if (call.kind() != Kind::Number || call.num() < 1 || call.num() > INT32_MAX) return {};
    return logged_calls_script::read_additional_call_range(ds.transaction(), static_cast<int32_t>(call.num()));
}

// The rules of a typed date logged, in the script's order: "" or the first
// broken. latest is now with the clock margin.
std::string logged_refusal(const DateTime& logged, const logged_calls_script_context& ctx, const DateTime& latest,
                           const std::optional<DateTime>& first) {
    auto text = [&](std::string_view key) { return logged_calls_script::date_rule_text(ctx, key); };
    if (logged.date > latest.date) return text("message01");
    if (logged.date == latest.date && minute_of(logged) > minute_of(latest)) return text("message02");
    if (first) {
        if (logged.date > first->date) return text("message03");
        if (logged.date == first->date && !(minute_of(*first) > minute_of(logged))) return text("message04");
    }
    return "";
}

// The rules of a closed call, in the script's order: "" or the first
// broken. logged and last are the dates the closing is held against: the
// date logged and the last further call's, each unless left out.
std::string closing_refusal(const nv_datastore& ds, const logged_calls_script_context& ctx, const DateTime& latest,
                            const std::optional<DateTime>& logged, const std::optional<DateTime>& last) {
    auto text = [&](std::string_view key) { return logged_calls_script::date_rule_text(ctx, key); };
    if (number_of(item(ds, "total_duration")) < number_of(item(ds, "call_duration"))) return text("message11");
    const std::optional<DateTime> closed = date_of(item(ds, "date_closed"));
    if (!closed) return "";
    if (closed->date > latest.date) return text("message05");
    if (closed->date == latest.date && minute_of(*closed) > minute_of(latest)) return text("message06");
    if (logged) {
        if (closed->date < logged->date) return text("message07");
        if (minute_of(*closed) < minute_of(*logged)) return text("message08");
    }
    if (last) {
        if (closed->date < last->date) return text("message09");
        if (closed->date == last->date && !(minute_of(*last) < minute_of(*closed))) return text("message10");
    }
    return "";
}

}  // namespace

std::string logcall_rule_refusal(nv_datastore& ds, bool technician, const DateTime& now, bool check_logged) {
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
    const std::optional<DateTime> logged = date_of(item(ds, "date_logged"));
    const bool typed = technician && check_logged && logged;
    if (!typed && !closed) return "";
    const DateTime latest = nv_datetime::of_relativedatetime(now, kClockMargin).value_or(now);
    const logged_calls_script::additional_call_range further = further_calls(ds);
    if (typed)
        if (std::string why = logged_refusal(*logged, ctx, latest, further.first); !why.empty()) return why;
    if (!closed) return "";
    // A stored date still to come (a clock put back, an import) holds no
    // closing back: none could be both after it and not after now.
    auto come = [&](const std::optional<DateTime>& at) { return at && after(*at, now) ? std::nullopt : at; };
    return closing_refusal(ds, ctx, latest, typed ? logged : come(logged), come(further.last));
}
