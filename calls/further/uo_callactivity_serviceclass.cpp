// The call activity form's save: the record must be of the page's call,
// the duration in seconds within range, a date, and a new record's number.
#include "calls/further/uo_callactivity_serviceclass.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "calls/common/further_calls.h"
#include "config/language.h"
#include "config/n_cst_next_id.h"
#include "config/nv_inifile.h"
#include "config/nv_string.h"
#include "engine/nv_datastore.h"
#include "platform/text.h"
#include "platform/value.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// A stored duration is a 32-bit number of seconds.
constexpr double max_duration = 2147483647.0;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

bool changed(const nv_datastore& ds, std::string_view column) {
    const int col = ds.column_number(column);
    if (col < 1) return false;
    const std::optional<dw::RowStatus> s = ds.get_item_status(1, col, dw::Buffer::Primary);
    return s == dw::RowStatus::DataModified || s == dw::RowStatus::NewModified;
}

long refuse(nv_datastore& ds, const std::string& text) {
    ds.raise_dberror(-1, text, "", dw::Buffer::Primary, 1);
    return 1;
}

// A part out of its range, named by the form's label: "Invalid 'Duration'"
// ([common dialogs] invalid; the label as the page relabels it).
std::string invalid_duration() {
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    std::string label = config::language_text(ini, "call activity", "duration", "Duration");
    if (platform::text::trim_blanks(label).empty()) label = "Duration";  // a blank text keeps the form's own
    return nv_string::of_globalreplace(
        config::language_text_not_blank(ini, "common dialogs", "invalid", "Invalid '%s'"), "%s", label, false);
}

// In hours-minutes-seconds mode the browser posts the three parts; the
// stored duration is their sum in seconds. "" when done, else why not.
std::string take_duration_parts(nv_datastore& ds) {
    if (!changed(ds, "c_duration_hh") && !changed(ds, "c_duration_mm") && !changed(ds, "c_duration_ss")) return "";
    double total = 0;
    const std::tuple<std::string_view, double, double> parts[] = {
        {"c_duration_hh", 99, 3600}, {"c_duration_mm", 59, 60}, {"c_duration_ss", 59, 1}};
    for (const auto& [column, most, factor] : parts) {
        const Value v = item(ds, column);
        if (v.is_null()) continue;
        if (v.kind() != Kind::Number || v.num() < 0 || v.num() > most || v.num() != static_cast<long>(v.num()))
            return invalid_duration();
        total += v.num() * factor;
    }
    if (ds.set_item(1, "activity_duration", Value(total)) != 1) return "The activity duration could not be stored.";
    return "";
}

}  // namespace

std::optional<long> uo_callactivity_serviceclass::updatestart(nv_datastore& ds) {
    if (ds.deleted_count() > 0) return refuse(ds, "Call activity records cannot be deleted.");
    if (ds.row_count() != 1) return ds.row_count() == 0 ? 0 : refuse(ds, "The form must hold exactly one record.");
    const std::optional<dw::RowStatus> status = ds.get_item_status(1, 0, dw::Buffer::Primary);
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;
    // The page puts its own call into the row: a stored record read for
    // another call shows as moved.
    if (status == dw::RowStatus::DataModified && !(item(ds, "call_no") == item(ds, "call_no", true)))
        return refuse(ds, "The posted form belongs to another call.");

    const Value format = item(ds, "system_durationformat");
    if (!(format.kind() == Kind::String && platform::text::iequals(format.str(), "standard")))
        if (std::string why = take_duration_parts(ds); !why.empty()) return refuse(ds, why);
    const Value duration = item(ds, "activity_duration");
    if (duration.kind() != Kind::Number || duration.num() < 0 || duration.num() > max_duration ||
        duration.num() != static_cast<double>(static_cast<long>(duration.num())))
        return refuse(ds, "The activity duration must be a whole number of seconds, 0 or more.");
    // The browser cannot post the date (it is shown only): a record without
    // one is dated now, in stored time.
    if (item(ds, "stored_activity_date").is_null() &&
        ds.set_item(1, "stored_activity_date", Value(further_calls::now_stored())) != 1)
        return refuse(ds, "The activity date could not be stored.");

    // Numbered last: a refused save takes no key.
    if (status == dw::RowStatus::NewModified) {
        platform::db::Transaction* trans = ds.transaction();
        if (!trans) return refuse(ds, "A new activity number could not be allocated: no database connection.");
        n_cst_next_id ids(*trans);
        const double key = ids.of_getnextid("call_activity", "call_activity_id");
        if (key < 1) {
            const std::string why = ids.of_geterrtext();
            return refuse(ds, "A new activity number could not be allocated." + (why.empty() ? "" : " " + why));
        }
        // Without its key the row would be written unnumbered.
        if (ds.set_item(1, "call_activity_id", Value(key)) != 1)
            return refuse(ds, "The new activity number could not be stored.");
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_callactivity_serviceclass);
