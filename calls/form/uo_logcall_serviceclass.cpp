// The call form's save: numbering, stamps, closing fields and the
// technician forms' time-zone shift.
#include "calls/form/uo_logcall_serviceclass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "calls/form/logcall_rules.h"
#include "calls/form/logged_calls_script.h"
#include "config/language.h"
#include "config/n_cst_next_id.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "config/nv_string.h"
#include "engine/dropdown_codes.h"
#include "engine/nv_datastore.h"
#include "platform/text.h"
#include "platform/value.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// The dropdown's "no serial number" entry: shown, never stored.
constexpr std::string_view serial_none = "(None)";
constexpr std::string_view serial_placeholder = "-1";

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

bool is_number(const Value& v, double n) { return v.kind() == Kind::Number && v.num() == n; }

// Sets an item of the posted row: "", or why the save is refused when the
// column does not take the value (what the browser sent must not be stored
// in its place).
std::string put(nv_datastore& ds, std::string_view column, const Value& v) {
    return ds.set_item(1, column, v) == 1 ? "" : "The value of " + std::string(column) + " could not be stored.";
}

bool changed(const nv_datastore& ds, std::string_view column) {
    int col = ds.column_number(column);
    return col > 0 && ds.get_item_status(1, col, dw::Buffer::Primary) == dw::RowStatus::DataModified;
}

bool technician_form(const nv_datastore& ds) {
    const std::string& name = ds.dataobject();
    return platform::text::iequals(name, "d_mnt_weblogged_call_tech") ||
           platform::text::iequals(name, "d_mnt_weblogged_call_tech_ms");
}

// The save's "now": the host's clock as the request's session header gives
// it, so stamps and rules read one clock per request; the server's own
// without a header (a caller other than the host).
platform::DateTime save_clock(const nv_datastore& ds) {
    const std::int64_t at = ds.html_session_now();
    return at > 0 ? platform::local_datetime(at) : platform::now_local();
}

// Refuses the save with a text the page shows instead of the form.
long refuse(nv_datastore& ds, const std::string& text) {
    ds.raise_dberror(-1, text, "", dw::Buffer::Primary, 1);
    return 1;
}

// The posted form must hold the one call the page was asked for: a sealed
// context of another call (or of another request's new call) is refused
// rather than written over the requested one.
std::string foreign_context(const nv_datastore& ds, dw::RowStatus status) {
    if (ds.row_count() != 1 || ds.deleted_count() != 0 || ds.filtered_count() != 0)
        return "The call form must hold exactly one call.";
    const bool is_new = status == dw::RowStatus::New || status == dw::RowStatus::NewModified;
    std::optional<Value> requested = ds.argument("alCallno");
    if (!requested) {
        if (!is_new) return "The posted form belongs to another call.";
        return "";
    }
    Value stored = item(ds, "call_no", true);
    if (is_new || requested->kind() != Kind::Number || stored.kind() != Kind::Number ||
        stored.num() != requested->num())
        return "The posted form belongs to another call.";
    return "";
}

// Moves a browser-local date of the technician form back to stored time.
std::string shift_back(nv_datastore& ds, std::string_view column, long offset) {
    if (!changed(ds, column)) return "";
    return put(ds, column, nv_datetime::of_relativedatetime(item(ds, column), offset));
}

// The browser posts what a drop-down shows (its code as text); the code
// column beside it is the one stored.
constexpr engine::dropdown_code kDropdowns[] = {
    {"cust_name", "cust_no"},
    {"call_type_description", "call_type"},
    {"call_category_description", "call_category"},
    {"sub_category_description", "sub_category"},
    {"product_description", "product_no"},
    {"call_status_description", "status_no"},
    {"call_priority_description", "priority_no"},
    {"user_name", "assigned_to"},
    {"contract_description", "customer_contract_no"},
};

// A text of language.ini with its English default, never blank: it refuses
// a save, and a blank refusal would read as a success.
std::string language_text(std::string_view section, std::string_view key, std::string_view english) {
    return config::language_text_not_blank(nv_inifile::of_getlanguageinifilepath(), section, key, english);
}

// The refusal of a duration value, as the form's script words it: "Invalid
// 'Call Duration'" for a negative duration ([invalid] musthavevalue) or a
// part out of its field's range ([common dialogs] invalid).
std::string invalid_duration(std::string_view duration, bool negative) {
    const bool total = duration == "total_duration";
    const std::string label = language_text("call details tab", total ? "totalduration" : "callduration",
                                            total ? "Total Duration" : "Call Duration");
    const std::string text = negative ? language_text("invalid", "musthavevalue", "Invalid '%s'")
                                      : language_text("common dialogs", "invalid", "Invalid '%s'");
    return nv_string::of_globalreplace(text, "%s", label, false);
}

// The script's text for a call without its customer.
std::string no_customer() {
    const std::string label = language_text("customer details tab", "singular", "Customer");
    return nv_string::of_globalreplace(
        language_text("common dialogs", "musthavevalue", "Please enter a value for %s"), "%s", "'" + label + "'",
        false);
}

std::optional<int32_t> whole_long(const Value& v) {
    if (v.kind() != Kind::Number || v.num() < INT32_MIN || v.num() > INT32_MAX ||
        v.num() != static_cast<double>(static_cast<int32_t>(v.num())))
        return std::nullopt;
    return static_cast<int32_t>(v.num());
}

// In hours-minutes-seconds mode the browser posts the three parts, which
// the page filled from the stored duration; the stored duration is their
// sum in seconds. The fields' ranges (0 to 99 hours, 0 to 59 minutes and
// seconds) hold for what the user typed, never for a part as the page
// filled it, so a stored duration of any size comes back unchanged. "" when
// done, else why not.
std::string take_duration(nv_datastore& ds, std::string_view duration, std::string_view hours,
                          std::string_view minutes, std::string_view seconds) {
    if (!changed(ds, hours) && !changed(ds, minutes) && !changed(ds, seconds)) return "";
    int16_t filled[3] = {0, 0, 0};
    logged_calls_script::of_convert_to_hhmmss(whole_long(item(ds, duration)), filled[0], filled[1], filled[2]);
    const std::tuple<std::string_view, double, double> parts[] = {
        {hours, 99, 3600}, {minutes, 59, 60}, {seconds, 59, 1}};
    double total = 0;
    bool typed = false;
    for (size_t i = 0; i < 3; ++i) {
        const auto& [column, most, factor] = parts[i];
        Value v = item(ds, column);
        if (v.kind() == Kind::Number && v.num() == filled[i]) {
            total += filled[i] * factor;
            continue;
        }
        typed = true;
        if (v.is_null()) continue;
        if (v.kind() != Kind::Number || v.num() < 0 || v.num() > most || v.num() != static_cast<long>(v.num()))
            return invalid_duration(duration, v.kind() == Kind::Number && v.num() < 0);
        total += v.num() * factor;
    }
    return typed ? put(ds, duration, Value(total)) : "";
}

// Durations are never negative, whatever the format: a crafted post in the
// standard format would otherwise store one.
std::string negative_durations(const nv_datastore& ds) {
    for (std::string_view duration : {"call_duration", "total_duration"}) {
        Value v = item(ds, duration);
        if (changed(ds, duration) && v.kind() == Kind::Number && v.num() < 0)
            return invalid_duration(duration, true);
    }
    return "";
}

std::string null_if_zero(nv_datastore& ds, std::string_view column) {
    return is_number(item(ds, column), 0) ? put(ds, column, Value()) : "";
}

// The technician form's own steps: durations typed as parts, the due date
// check box, dates moved back by the browser's offset, zero codes. "" when
// done, else why the save is refused.
std::string technician_steps(nv_datastore& ds) {
    Value format = item(ds, "system_durationformat");
    if (!(format.kind() == Kind::String && platform::text::iequals(format.str(), "standard"))) {
        std::string why = take_duration(ds, "call_duration", "cc_hours", "cc_mins", "cc_secs");
        if (why.empty()) why = take_duration(ds, "total_duration", "cc_total_hours", "cc_total_mins", "cc_total_secs");
        if (!why.empty()) return why;
    }
    Value offset_value = item(ds, "cc_timezoneoffset");
    const long offset = offset_value.kind() == Kind::Number ? static_cast<long>(offset_value.num()) : 0;
    Value due = item(ds, "cbx_due_date");
    if (due.is_null() || is_number(due, 0))
        if (std::string why = put(ds, "due_date", Value()); !why.empty()) return why;
    if (offset != 0)
        for (std::string_view column : {"date_logged", "date_closed", "due_date"})
            if (std::string why = shift_back(ds, column, offset); !why.empty()) return why;
    if (std::string why = null_if_zero(ds, "sub_category"); !why.empty()) return why;
    return null_if_zero(ds, "customer_contract_no");
}

// A closed call has its closing time: an empty one is the time of the
// save, as the form's check box fills it in. "" when done, else why the
// save is refused.
std::string closing_fields(nv_datastore& ds, const Value& stamp) {
    const bool closed = is_number(item(ds, "call_closed"), 1);
    if (closed && ds.column_number("date_closed") > 0 && item(ds, "date_closed").is_null())
        if (std::string why = put(ds, "date_closed", stamp); !why.empty()) return why;
    if (!changed(ds, "call_closed")) return "";
    if (closed) {
        // The closer is the user whose page posted the save.
        Value closer = item(ds, "user_modified");
        return put(ds, "closed_by", closer.is_null() ? item(ds, "logged_by") : closer);
    }
    if (std::string why = put(ds, "closed_by", Value()); !why.empty()) return why;
    return put(ds, "date_closed", Value());
}

}  // namespace

std::optional<long> uo_logcall_serviceclass::htmlcontextapplied(std::string& /*action*/, nv_datastore& ds) {
    // Codes in step with the choices posted: a form shown again after a
    // refused save shows and posts what was chosen, and its script keeps
    // the serial numbers and contracts of the customer chosen.
    (void)engine::take_dropdown_codes(ds, kDropdowns);
    return 0;
}

std::optional<long> uo_logcall_serviceclass::updatestart(nv_datastore& ds) {
    if (ds.row_count() < 1 && ds.deleted_count() == 0) return 0;
    const dw::RowStatus status = ds.get_item_status(1, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
    if (std::string why = foreign_context(ds, status); !why.empty()) return refuse(ds, why);
    // New and NotModified rows are not written: nothing to number or stamp.
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;

    if (!engine::take_dropdown_codes(ds, kDropdowns)) return refuse(ds, "A drop-down's code could not be stored.");
    Value customer = item(ds, "cust_no");
    if (customer.kind() != Kind::Number || customer.num() < 1)
        return refuse(ds, no_customer());
    if (ds.column_number("serial_no") > 0) {
        Value serial = item(ds, "serial_no");
        if (serial.kind() == Kind::String && (serial.str() == serial_none || serial.str() == serial_placeholder))
            if (std::string why = put(ds, "serial_no", Value()); !why.empty()) return refuse(ds, why);
    }
    if (technician_form(ds))
        if (std::string why = technician_steps(ds); !why.empty()) return refuse(ds, why);
    if (std::string why = negative_durations(ds); !why.empty()) return refuse(ds, why);
    // The date logged as typed; one the save fills in below is its own clock's.
    const bool logged_typed = changed(ds, "date_logged") && !item(ds, "date_logged").is_null();
    // Always later than the stamp the form was read with: the save's WHERE
    // compares that stamp, so a second save of the same form is refused.
    const platform::DateTime now = save_clock(ds);
    const Value stamp = nv_datetime::of_nextstamp(item(ds, "date_modified", true), now);
    // No call is saved without its logging time: an empty one is the time of
    // the save, stored as the components' clock like the stamp beside it,
    // which the form then shows in browser time.
    if (ds.column_number("date_logged") > 0 && item(ds, "date_logged").is_null())
        if (std::string why = put(ds, "date_logged", stamp); !why.empty()) return refuse(ds, why);
    if (std::string why = closing_fields(ds, stamp); !why.empty()) return refuse(ds, why);
    if (std::string why = logcall_rule_refusal(ds, technician_form(ds), now, logged_typed); !why.empty())
        return refuse(ds, why);
    if (std::string why = put(ds, "date_modified", stamp); !why.empty()) return refuse(ds, why);

    // Numbered last: a refused save takes no key.
    if (status == dw::RowStatus::NewModified) {
        platform::db::Transaction* trans = ds.transaction();
        if (!trans) return refuse(ds, "A new call number could not be allocated: no database connection.");
        n_cst_next_id ids(*trans);
        double key = ids.of_getnextid("logged_calls", "call_no");
        if (key < 1) {
            std::string why = ids.of_geterrtext();
            return refuse(ds, "A new call number could not be allocated." + (why.empty() ? "" : " " + why));
        }
        if (std::string why = put(ds, "call_no", Value(key)); !why.empty()) return refuse(ds, why);
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_logcall_serviceclass);
