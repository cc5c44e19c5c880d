// The further-call form's save: the rows must be of the page's call, a
// customer only adds, the technician form's assignee, duration and date,
// and the new entry's number.
#include "calls/further/uo_additionalcall_serviceclass.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "calls/further/additional_call_script.h"
#include "config/language.h"
#include "config/n_cst_next_id.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "config/nv_string.h"
#include "engine/dropdown_codes.h"
#include "engine/nv_datastore.h"
#include "platform/db/transaction.h"
#include "platform/text.h"
#include "platform/value.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// A stored duration is a 32-bit number of seconds.
constexpr double max_duration = 2147483647.0;

Value item(const nv_datastore& ds, std::string_view column, bool original = false,
           dw::Buffer buffer = dw::Buffer::Primary, long row = 1) {
    return ds.get_item(row, column, buffer, original).value_or(Value());
}

bool changed(const nv_datastore& ds, std::string_view column) {
    const int col = ds.column_number(column);
    if (col < 1) return false;
    const std::optional<dw::RowStatus> s = ds.get_item_status(1, col, dw::Buffer::Primary);
    return s == dw::RowStatus::DataModified || s == dw::RowStatus::NewModified;
}

bool is_new(std::optional<dw::RowStatus> s) { return s == dw::RowStatus::New || s == dw::RowStatus::NewModified; }

bool technician_form(const nv_datastore& ds) {
    return platform::text::iequals(ds.dataobject(), "d_mnt_webadditional_call_tech");
}

long refuse(nv_datastore& ds, const std::string& text) {
    ds.raise_dberror(-1, text, "", dw::Buffer::Primary, 1);
    return 1;
}

// A stored row whose call number differs from the one it was read with was
// moved by the page to its own call: the posted form is of another call.
bool row_of_another_call(const nv_datastore& ds, dw::Buffer buffer, long row) {
    if (is_new(ds.get_item_status(row, 0, buffer))) return false;
    return !(item(ds, "call_no", false, buffer, row) == item(ds, "call_no", true, buffer, row));
}

std::string rows_of_the_call(const nv_datastore& ds) {
    for (long r = 1; r <= ds.row_count(); ++r)
        if (row_of_another_call(ds, dw::Buffer::Primary, r)) return "The posted form belongs to another call.";
    for (long r = 1; r <= ds.deleted_count(); ++r)
        if (row_of_another_call(ds, dw::Buffer::Delete, r)) return "The posted form belongs to another call.";
    return "";
}

// The browser posts what the assigned-to list shows (its code as text).
constexpr engine::dropdown_code kAssignee[] = {{"user_name", "assigned_to"}};

// A part out of its range, as the form's script words it: "Invalid 'Call
// Duration'" ([common dialogs] invalid; the label as the page relabels it).
std::string invalid_duration() {
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    std::string label = config::language_text(ini, "call details tab", "callduration", "Call Duration");
    if (platform::text::trim_blanks(label).empty()) label = "Call Duration";  // a blank text keeps the form's own
    return nv_string::of_globalreplace(
        config::language_text_not_blank(ini, "common dialogs", "invalid", "Invalid '%s'"), "%s", label, false);
}

// In hours-minutes-seconds mode the browser posts the three parts; the
// stored duration is their sum in seconds. "" when done, else why not.
std::string take_duration_parts(nv_datastore& ds) {
    if (!changed(ds, "cc_hours") && !changed(ds, "cc_mins") && !changed(ds, "cc_secs")) return "";
    double total = 0;
    const std::tuple<std::string_view, double, double> parts[] = {
        {"cc_hours", 99, 3600}, {"cc_mins", 59, 60}, {"cc_secs", 59, 1}};
    for (const auto& [column, most, factor] : parts) {
        const Value v = item(ds, column);
        if (v.is_null()) continue;
        if (v.kind() != Kind::Number || v.num() < 0 || v.num() > most || v.num() != static_cast<long>(v.num()))
            return invalid_duration();
        total += v.num() * factor;
    }
    if (ds.set_item(1, "call_duration", Value(total)) != 1) return "The call duration could not be stored.";
    return "";
}

// A browser's clock may run ahead of the server's: a date it filled in as
// "now" is not "after now" within this many seconds (as on the call form).
constexpr long kClockMargin = 300;

// The script compares days, and times to the minute.
auto minute_of(const platform::DateTime& at) { return std::tuple(at.date, at.time.hour, at.time.minute); }

// The initial call's DATE_LOGGED, stored time; nullopt when it has none or
// the read failed (the page's script then has no rule either).
std::optional<platform::DateTime> call_logged(const nv_datastore& ds) {
    platform::db::Transaction* trans = ds.transaction();
    const Value call = item(ds, "call_no");
    if (!trans || call.kind() != Kind::Number) return std::nullopt;
    static constexpr const char* kSql = "SELECT LOGGED_CALLS.DATE_LOGGED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :call_no";
    const platform::db::Param params[] = {{"call_no", call}};
    const platform::db::Want wants[] = {platform::db::Want::DateTime};
    std::vector<Value> row;
    if (trans->select_into(kSql, params, row, wants) != platform::db::kSqlOk || row.size() != 1 ||
        row[0].kind() != Kind::DateTime)
        return std::nullopt;
    return row[0].datetime();
}

// The date rules the page's script checks before posting, on the stored
// date: not after now (to the minute), after the initial call's logging
// (to the minute). "" or the script's text of the first broken.
std::string date_refusal(const nv_datastore& ds, const platform::DateTime& stored, const platform::DateTime& now) {
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    auto text = [&](std::string_view key) { return additional_call_script::page_text(ini, key); };
    const Value ahead = nv_datetime::of_relativedatetime(Value(now), kClockMargin);
    const platform::DateTime latest = ahead.kind() == Kind::DateTime ? ahead.datetime() : now;
    if (stored.date > latest.date) return text("future_date");
    if (stored.date == latest.date && minute_of(stored) > minute_of(latest)) return text("future_time");
    if (const std::optional<platform::DateTime> call = call_logged(ds)) {
        if (stored.date < call->date) return text("before_call_date");
        if (stored.date == call->date && !(minute_of(*call) < minute_of(stored))) return text("before_call_time");
    }
    return "";
}

// The technician form's own steps. "" when done, else why the save is refused.
std::string technician_steps(nv_datastore& ds) {
    if (!engine::take_dropdown_codes(ds, kAssignee)) return "The assignee could not be stored.";
    const Value format = item(ds, "system_durationformat");
    if (!(format.kind() == Kind::String && platform::text::iequals(format.str(), "standard")))
        if (std::string why = take_duration_parts(ds); !why.empty()) return why;
    const Value duration = item(ds, "call_duration");
    if (duration.kind() != Kind::Number || duration.num() <= 0 || duration.num() > max_duration ||
        duration.num() != static_cast<double>(static_cast<long>(duration.num())))
        return "The call duration must be a whole number of seconds above 0.";
    // The shown date is browser time; the stored one is that plus the offset.
    if (changed(ds, "date_logged") || is_new(ds.get_item_status(1, 0, dw::Buffer::Primary))) {
        const Value shown = item(ds, "date_logged");
        if (shown.kind() != Kind::DateTime) return "Please enter the date the further call was logged.";
        const Value offset = item(ds, "cc_timezoneoffset");
        const long seconds = offset.kind() == Kind::Number ? static_cast<long>(offset.num()) : 0;
        const Value stored = seconds == 0 ? shown : nv_datetime::of_relativedatetime(shown, seconds);
        if (stored.kind() != Kind::DateTime) return "The date logged is out of range.";
        if (std::string why = date_refusal(ds, stored.datetime(), platform::now_local()); !why.empty()) return why;
        if (!(item(ds, "stored_date_logged") == stored) && ds.set_item(1, "stored_date_logged", stored) != 1)
            return "The date logged could not be stored.";
    }
    return "";
}

// A customer adds entries; he never changes or deletes a stored one.
std::string customer_steps(const nv_datastore& ds) {
    if (ds.deleted_count() > 0) return "Customers cannot delete further calls.";
    for (long r = 1; r <= ds.row_count(); ++r)
        if (ds.get_item_status(r, 0, dw::Buffer::Primary) == dw::RowStatus::DataModified)
            return "Customers can add further calls but cannot change them.";
    return "";
}

}  // namespace

std::optional<long> uo_additionalcall_serviceclass::htmlcontextapplied(std::string& /*action*/, nv_datastore& ds) {
    // The assignee in step with the choice posted: a form shown again after
    // a refused save shows and posts what was chosen.
    if (technician_form(ds)) (void)engine::take_dropdown_codes(ds, kAssignee);
    return 0;
}

std::optional<long> uo_additionalcall_serviceclass::updatestart(nv_datastore& ds) {
    if (ds.row_count() < 1 && ds.deleted_count() == 0) return 0;
    if (std::string why = rows_of_the_call(ds); !why.empty()) return refuse(ds, why);
    const bool technician = technician_form(ds);
    if (!technician)
        if (std::string why = customer_steps(ds); !why.empty()) return refuse(ds, why);
    if (ds.row_count() < 1) return 0;  // a deletion: nothing to number or convert
    const std::optional<dw::RowStatus> status = ds.get_item_status(1, 0, dw::Buffer::Primary);
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;
    if (technician)
        if (std::string why = technician_steps(ds); !why.empty()) return refuse(ds, why);

    // Numbered last: a refused save takes no key.
    if (status == dw::RowStatus::NewModified) {
        platform::db::Transaction* trans = ds.transaction();
        if (!trans) return refuse(ds, "A new further-call number could not be allocated: no database connection.");
        n_cst_next_id ids(*trans);
        const double key = ids.of_getnextid("additional_calls", "additional_call_no");
        if (key < 1) {
            const std::string why = ids.of_geterrtext();
            return refuse(ds, "A new further-call number could not be allocated." + (why.empty() ? "" : " " + why));
        }
        // Without its key the row would be written unnumbered.
        if (ds.set_item(1, "additional_call_no", Value(key)) != 1)
            return refuse(ds, "The new further-call number could not be stored.");
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_additionalcall_serviceclass);
