// The call form between its binding and its generation: drop-down lists,
// the customer view, a new call's defaults, the shown drop-down values and
// the technician form's date and duration formats.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/client_lists.h"
#include "calls/form/nv_logged_calls.h"
#include "config/nv_string.h"
#include "engine/page_text.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

using platform::Kind;
using platform::Value;

// The customer form's positioned fields, top to bottom; call_description
// and problem are always shown.
constexpr std::array<std::string_view, 8> positioned = {
    "contact_name",            "call_type_description", "call_category_description", "product_description",
    "call_status_description", "call_description",      "problem",                   "user_name"};

// The gap kept below the problem text and below the assigned user, in the
// form's pixels.
constexpr int field_gap = 16;

// True for the six positioned fields other than call_description and problem. These are the only
// fields a stored view may hide or show. For example, "user_name" gives true, while "problem" or
// "serial_no" gives false.
bool optional_field(std::string_view name) {
    return name != "call_description" && name != "problem" &&
           std::find(positioned.begin(), positioned.end(), name) != positioned.end();
}

// Parses a leading decimal number, so "120px" gives 120. Anything from_chars rejects, including an
// empty string or a value too large for int, gives 0, so an unreadable describe() result becomes
// position 0.
int to_int(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

// One stored visibility item "field.visible = '0'" (or 1, quotes optional):
// the field and whether it is shown; nullopt for anything else. The stored
// text is never applied as Modify syntax: it could rewrite any property.
std::optional<std::pair<std::string, bool>> visibility_item(std::string_view item) {
    // Lower-cases and trims first, so " User_Name.Visible = '1' " becomes "user_name.visible =
    // '1'" before matching.
    std::string text = platform::text::lower(platform::text::trim(item));
    size_t dot = text.find(".visible");
    if (dot == std::string::npos) return std::nullopt;
    // The field is everything before the first ".visible", so any text ahead of it becomes part of
    // the field name and is then rejected by optional_field.
    std::string field = text.substr(0, dot);
    std::string rest;
    // The offset 8 skips ".visible" itself. Dropping blanks and both quote kinds makes "= '1'",
    // "=\"1\"" and "=1" all reduce to "=1".
    for (char c : text.substr(dot + 8))
        if (c != ' ' && c != '\'' && c != '"') rest += c;
    // Only an optional field with exactly "=0" or "=1" passes. For example, "user_name.visible =
    // '1'" gives {"user_name", true}, while "problem.visible=0" or "user_name.visible=2" gives
    // nullopt.
    if (!optional_field(field) || (rest != "=0" && rest != "=1")) return std::nullopt;
    return std::pair{field, rest == "=1"};
}

// A null or numeric value gives an empty string rather than its text.
std::string text_of(const Value& v) { return v.kind() == Kind::String ? v.str() : std::string(); }

}  // namespace

// The localized "none" placeholder, with "(None)" when language.ini lacks it. The lists, the
// drop-downs and the customer lists all share it.
std::string nv_logged_calls::none_text() { return engine::page_text(is_ini, "general items", "none", "(None)"); }

// The arrays are static, so the returned span stays valid. Any user type other than 1 or 2 gets an
// empty span.
std::span<const std::string_view> nv_logged_calls::client_list_columns(int16_t ai_user_type) {
    // The technician's sub-categories are rebuilt by the script, the
    // customer's products are his own.
    static constexpr std::string_view technician[] = {
        "cust_name",       "product_description", "call_type_description", "call_category_description",
        "call_status_description", "call_priority_description", "user_name"};
    // Customers get no product list here: populate_dddws fills it for their own customer number.
    static constexpr std::string_view customer[] = {"call_type_description", "call_category_description",
                                                    "call_status_description", "user_name"};
    if (ai_user_type == 1) return technician;
    if (ai_user_type == 2) return customer;
    return {};
}

std::string nv_logged_calls::of_setclientlists() {
    // The form's name keys the address too: the two forms' lists may differ,
    // and one browser may serve both kinds of user.
    const std::string syntax = client_lists::modify_syntax(
        of_sqlca(), getdatastore(), client_lists::kCallPrefix, client_list_columns(ii_user_type),
        {ii_user_type == 1 ? "technician" : "customer", none_text(),
         engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)"),
         engine::page_text(is_ini, "general items", "pleaseselect", "(Please Select)")});
    // Empty syntax means there are no lists to send, so modify is not called and an empty result
    // is returned.
    return syntax.empty() ? "" : modify(syntax);
}

std::string nv_logged_calls::of_populatedddws(int16_t ai_user_type, int32_t al_cust_no) {
    // An empty filter fills every list the user type uses.
    return populate_dddws(ai_user_type, al_cust_no, "");
}

// Fills each drop-down's child list from a newline-separated argument whose last line is the
// placeholder text. Returns "" on success, or the first database error as text.
std::string nv_logged_calls::populate_dddws(int16_t ai_user_type, int32_t al_cust_no, std::string_view as_only) {
    const std::string none = none_text();
    const std::string not_assigned = engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)");
    const std::string please_select = engine::page_text(is_ini, "general items", "pleaseselect", "(Please Select)");
    const bool technician = ai_user_type == 1;
    // A customer number below 1 becomes -1, so the customer-specific lists read no customer's
    // rows. For example, 0 gives the serial_no argument "-1\n-1\n(None)".
    const int32_t list_customer = al_cust_no >= 1 ? al_cust_no : -1;
    struct fill {
        const char* column;
        std::string arg;
        bool technicians_only;
    };
    const fill fills[] = {
        {"call_type_description", none, false},
        {"call_category_description", none, false},
        {"sub_category_description", none, false},
        {"product_description", technician ? none : std::to_string(al_cust_no) + "\n" + none, false},
        {"call_status_description", none, false},
        {"user_name", not_assigned, false},
        // One customer's rows (of one product): the call's, once it is known.
        {"serial_no", std::to_string(list_customer) + "\n-1\n" + none, true},
        {"call_priority_description", none, true},
        {"cust_name", please_select, true},
        {"contract_description", std::to_string(list_customer) + "\n" + none, true},
    };
    for (const fill& f : fills) {
        // Technician-only lists are skipped for other users, and a non-empty as_only restricts the
        // work to that one column.
        if ((f.technicians_only && !technician) || (!as_only.empty() && as_only != f.column)) continue;
        // The error count is taken before each fill, so a failure can be told apart from a column
        // the form does not have.
        const long errors = ids_datastore.dberror_count();
        // A column the form lacks fails without a database error and is skipped.
        if (of_populatedddw(f.column, f.arg) < 0 && ids_datastore.dberror_count() != errors) {
            std::string error = getlasterrorstring();
            // Falls back to a generic message when the datastore reports no error text.
            return error.empty() ? "The list of " + std::string(f.column) + " could not be read." : error;
        }
    }
    // Records which customer and product the serial and contract lists were filled for: here,
    // list_customer and no product. A single-column refill leaves this alone.
    if (technician && as_only.empty()) customer_dropdowns_ = {list_customer, -1};
    return "";
}

// Refills the serial and contract lists for a technician only when the row's customer or product
// differs from the last fill. Codes that are missing or below 1 become -1, matching
// populate_dddws, so an unchanged row costs nothing. For example, after a fill for {-1,-1}, a row
// with cust_no 42 and no product refills serial_no with "42\n-1\n(None)".
int16_t nv_logged_calls::of_customerdropdowns(int32_t al_row) {
    if (ii_user_type != 1) return 1;
    auto code = [&](const char* column) {
        const int32_t value = item_long(al_row, column).value_or(-1);
        return value >= 1 ? value : -1;
    };
    const std::pair<int32_t, int32_t> wanted{code("cust_no"), code("product_no")};
    if (customer_dropdowns_ == wanted) return 1;
    const std::string none = none_text();
    const std::string customer = std::to_string(wanted.first);
    if (of_populatedddw("serial_no", customer + "\n" + std::to_string(wanted.second) + "\n" + none) < 0 ||
        of_populatedddw("contract_description", customer + "\n" + none) < 0)
        return -1;
    // Updated only after both fills succeed, so a failed fill is tried again on the next call.
    customer_dropdowns_ = wanted;
    return 1;
}

// Returns 0 and changes nothing on the user-type-1 form. Otherwise it works in five steps: hide
// every optional field, apply the stored view, move each field up into the place of a hidden one
// above it, put user_name below problem, and size the detail band to match.
int16_t nv_logged_calls::of_setpositions() {
    if (ii_user_type == 1) return 0;
    // Layout changes name only objects every call form has: one that does
    // not apply leaves that object where the form put it.
    auto relayout = [this](const std::string& change) { (void)modify(change); };
    bool shown[positioned.size()] = {};
    std::string hide;
    // Builds a hide change for the six optional fields, so any field the stored view does not
    // mention stays hidden.
    for (std::string_view field : positioned)
        if (optional_field(field)) hide += std::string(field) + ".visible = '0' ";
    relayout(hide);

    std::string stored;
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        std::vector<Value> row{Value()};
        // Reads the view stored for user type 2. A failed read or a missing row leaves stored
        // empty, and all optional fields stay hidden.
        if (sqlca->select_into("SELECT WEB_VIEWS.VISIBLE_FIELDS FROM WEB_VIEWS WHERE WEB_VIEWS.USER_TYPE =2", {},
                               row, std::vector<platform::db::Want>{platform::db::Want::String}) == 0)
            stored = text_of(row[0]);
    }
    std::vector<std::string> items;
    // Stored items are tab-separated.
    nv_string::of_parsetoarray(stored, "\t", items);
    std::string show;
    for (const std::string& item : items)
        if (auto v = visibility_item(item)) show += v->first + ".visible = '" + (v->second ? "1" : "0") + "' ";
    if (!show.empty()) relayout(show);

    // Each field below a hidden one moves up into its place, working from the
    // bottom so that every step reads a place not yet changed.
    const size_t count = positioned.size();
    // For each hidden field at i, every field below it takes the y of the one above. For example,
    // with A at 10, B at 30, C at 50 and A hidden: C takes 30, then B takes 10. A later hidden
    // field repeats this on positions that have already moved.
    for (size_t i = 0; i < count; ++i) {
        std::string field(positioned[i]);
        // Any describe result other than "0" counts as shown.
        shown[i] = describe(field + ".visible") != "0";
        if (shown[i]) continue;
        // The field's label, named with the "_t" suffix, is hidden along with it.
        relayout(field + "_t.visible = '0'");
        for (size_t j = count - 1; j > i; --j) {
            // user_name is placed separately below problem after the loop, so it is never shifted
            // here.
            if (positioned[j] == "user_name") continue;
            std::string y = describe(std::string(positioned[j - 1]) + ".y");
            std::string target(positioned[j]);
            // A field and its label always get the same y.
            relayout(target + ".y = '" + std::to_string(to_int(y)) + "' " + target + "_t.y = '" +
                     std::to_string(to_int(y)) + "'");
        }
    }
    // For example, problem.y 200 and problem.height 80 give 200 + 80 + 16 = 296.
    const int problem_bottom = to_int(describe("problem.y")) + to_int(describe("problem.height")) + field_gap;
    relayout("user_name.y = '" + std::to_string(problem_bottom) + "' user_name_t.y = '" +
             std::to_string(problem_bottom) + "'");
    const bool user_name_shown = describe("user_name.visible") != "0";
    // With user_name shown and 24 high, the band is 296 + 24 + 16 = 336. With it hidden, the band
    // ends at 296.
    const int height =
        user_name_shown ? problem_bottom + to_int(describe("user_name.height")) + field_gap : problem_bottom;
    relayout("datawindow.detail.height = '" + std::to_string(height) + "'");
    return 1;
}

int16_t nv_logged_calls::of_setdefaults(int16_t ai_row) {
    // logged_by is set first, and a failure returns setitemnumber's code unchanged.
    int16_t rc = setitemnumber(ai_row, "logged_by", il_logged_by);
    if (rc != 1) return rc;
    // Codes, formats and the flag; a missing row leaves 0 and empty texts.
    std::vector<Value> defaults{Value(0), Value(0), Value(0), Value(0), Value(""), Value(""), Value(0)};
    std::vector<Value> contact{Value("")};
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        using platform::db::Want;
        // A missing row or a failed read leaves the defaults above.
        (void)sqlca->select_into(
            "SELECT WEB_DEFAULTS.CALL_TYPE , WEB_DEFAULTS.ASSIGNED_TO , WEB_DEFAULTS.CALL_CATEGORY , "
            "WEB_DEFAULTS.CALL_STATUS , SYSPARAMS.SYSTEM_DATEFORMAT , SYSPARAMS.SYSTEM_DURATIONFORMAT , "
            "SYSPARAMS.RECORD_CALL_ACTIVITY FROM WEB_DEFAULTS , SYSPARAMS WHERE ( WEB_DEFAULTS.SYSTEM_NO =0 ) "
            "AND ( WEB_DEFAULTS.SYSTEM_TYPE ='L' ) ",
            {}, defaults,
            std::vector<Want>{Want::Number, Want::Number, Want::Number, Want::Number, Want::String, Want::String,
                              Want::Number});
        // Only non-technician forms need the contact name, read for the il_logged_by user. It
        // stays "" if there is no row.
        if (ii_user_type != 1) {
            platform::db::Param id("il_logged_by", Value(il_logged_by));
            (void)sqlca->select_into("SELECT USERS.CONTACT_NAME FROM USERS WHERE USERS.USER_ID = :il_logged_by",
                                     {&id, 1}, contact, std::vector<Want>{Want::String});
        }
    }
    // Stored for both user types, and empty when the defaults could not be read.
    is_durationformat = text_of(defaults[5]);
    nv_datastore& ds = ids_datastore;
    if (ii_user_type == 1) {
        // Technicians get only the formats and the flag. The && stops at the first column that
        // fails, which then returns -1.
        return ds.set_item(ai_row, "system_dateformat", defaults[4]) == 1 &&
                       ds.set_item(ai_row, "system_durationformat", defaults[5]) == 1 &&
                       ds.set_item(ai_row, "record_call_activity", defaults[6]) == 1
                   ? 1
                   : -1;
    }
    // A customer's new call gets its customer, its contact name and the four default codes.
    // Setting stops at the first failure.
    const std::pair<const char*, Value> settings[] = {
        {"cust_no", Value(il_cust_no)},   {"contact_name", contact[0]}, {"call_type", defaults[0]},
        {"assigned_to", defaults[1]},     {"call_category", defaults[2]}, {"status_no", defaults[3]},
    };
    for (const auto& [column, value] : settings)
        if (ds.set_item(ai_row, column, value) != 1) return -1;
    return 1;
}

// Shows each drop-down with the row's code, or adds a placeholder row when its list is empty. The
// placeholder field indexes texts: 0 none, 1 not assigned, 2 please select.
int16_t nv_logged_calls::of_setdropdowns(int16_t ai_row) {
    struct dropdown {
        const char* column;
        const char* code;
        const char* description;
        const char* value;
        int placeholder;  // 0 none, 1 not assigned, 2 please select
        bool technicians_only;
    };
    static constexpr dropdown dropdowns[] = {
        {"call_type_description", "call_type", "description", "call_type", 0, false},
        {"user_name", "user_id", "user_name", "assigned_to", 1, false},
        {"call_category_description", "call_category", "description", "call_category", 0, false},
        {"sub_category_description", "sub_category", "description", "sub_category", 0, false},
        {"call_status_description", "status_no", "description", "status_no", 0, false},
        {"cust_name", "cust_no", "cust_name", "cust_no", 2, false},
        {"product_description", "product_no", "description", "product_no", 0, false},
        {"call_priority_description", "priority_no", "description", "priority_no", 0, true},
    };
    const std::string texts[] = {none_text(),
                                 engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)"),
                                 engine::page_text(is_ini, "general items", "pleaseselect", "(Please Select)")};
    const bool technician = ii_user_type == 1;
    for (const dropdown& d : dropdowns) {
        if (d.technicians_only && !technician) continue;
        // A missing row value lets set_dropdown use the default -1.
        if (set_dropdown(ai_row, d.column, d.code, d.description, item_long(ai_row, d.value), -1,
                         texts[d.placeholder]) != 1)
            return -1;
    }
    if (!technician) return 1;
    // A missing serial number is passed as "", which is shown as "(None)".
    std::optional<std::string> serial = getitemstring(ai_row, "serial_no");
    if (of_setdropdownstring_value(ai_row, "serial_no", "drop_down_serial_no", "drop_down_serial_no",
                                   serial.value_or(""), "(None)", "(None)") != 1)
        return -1;
    // The contract list uses customer_contract_no both as its code column and as the row's value
    // column.
    if (set_dropdown(ai_row, "contract_description", "customer_contract_no", "description",
                     item_long(ai_row, "customer_contract_no"), -1, texts[0]) != 1)
        return -1;
    return 1;
}

int16_t nv_logged_calls::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                              const std::string& as_code, const std::string& as_description,
                                              int32_t al_value, int32_t al_default_value,
                                              const std::string& as_none) {
    return set_dropdown(ai_row, as_dropdown_field, as_code, as_description, al_value, al_default_value, as_none);
}

// On an invisible column, nothing is done and 1 is returned. If the child list has rows, the row's
// drop-down is set to the value, or to default_value when there is none, as text. An empty list
// gets one placeholder row coded default_value, which is then selected and the passed value
// ignored. For example, an empty user_name list with default -1 gets (-1, "(Not Assigned)") and
// the column is set to "-1".
int16_t nv_logged_calls::set_dropdown(int32_t row, const std::string& dropdown, const std::string& code,
                                      const std::string& description, std::optional<int32_t> value,
                                      int32_t default_value, const std::string& placeholder) {
    // Any result other than "1", including a failed describe, counts as not visible.
    if (describe(dropdown + ".visible") != "1") return 1;
    platform::dw::DataStore* child = ids_datastore.get_child(dropdown);
    if (!child) return -1;
    if (child->row_count() > 0)
        return setitemstring(row, dropdown, std::to_string(value.value_or(default_value))) == 1 ? 1 : -1;
    long added = child->insert_row(0);
    // A returned row number below 1 means the insert failed.
    if (added < 1) return -1;
    if (child->set_item(added, code, Value(default_value)) != 1 ||
        child->set_item(added, description, Value(placeholder)) != 1)
        return -1;
    return setitemstring(row, dropdown, std::to_string(default_value)) == 1 ? 1 : -1;
}

// Only the row and value are used. The column, child field and placeholder are always serial_no,
// drop_down_serial_no and the literal "(None)", not the localized none_text.
int16_t nv_logged_calls::of_setdropdownstring_value(int16_t ai_row, const std::string& /*as_dropdown_field*/,
                                                    const std::string& /*as_code*/,
                                                    const std::string& /*as_description*/,
                                                    const std::string& as_value,
                                                    const std::string& /*as_default_value*/,
                                                    const std::string& /*as_none*/) {
    // The serial number's placeholder is shown, never stored: the service
    // class turns it back into null on save.
    static const std::string none = "(None)";
    if (describe("serial_no.visible") != "1") return 1;
    platform::dw::DataStore* child = ids_datastore.get_child("serial_no");
    if (!child) return -1;
    // An empty value is shown as the placeholder.
    if (child->row_count() > 0)
        return setitemstring(ai_row, "serial_no", as_value.empty() ? none : as_value) == 1 ? 1 : -1;
    long added = child->insert_row(0);
    if (added < 1) return -1;
    // The placeholder row holds only "(None)", so selecting it stores that text in serial_no.
    if (child->set_item(added, "drop_down_serial_no", Value(none)) != 1) return -1;
    return setitemstring(ai_row, "serial_no", none) == 1 ? 1 : -1;
}

int16_t nv_logged_calls::of_setformats(int16_t ai_row) {
    const std::string date_format = getitemstring(ai_row, "system_dateformat").value_or("");
    is_durationformat = getitemstring(ai_row, "system_durationformat").value_or("");
    // For example, the date format "dd/mm/yyyy" gives the mask "dd/mm/yyyy hh:mm". modify_quoted
    // prepares the text to sit inside a quoted Modify value.
    const std::string mask = platform::dw::modify_quoted(date_format) + " hh:mm";
    // Masks, labels and duration fields of the technician's form: a change
    // that does not apply leaves the form as it was defined.
    auto reformat = [this](const std::string& change) { (void)modify(change); };
    reformat("date_logged.Editmask.mask = '" + mask + "' due_date.Editmask.mask = '" + mask +
             "' date_closed.Editmask.mask = '" + mask + "'");
    // Each date label shows the mask in parentheses, for example "( dd/mm/yyyy hh:mm )".
    for (const char* label : {"t_dateformat_1", "t_dateformat_2", "t_dateformat_3"})
        reformat(std::string(label) + ".text = '( " + mask + " )'");
    // With a standard format, the single duration fields stay and all the split hours, minutes and
    // seconds controls, the stopwatch and their labels are destroyed. Otherwise the single fields
    // go and their parts are filled below.
    if (logged_calls_script::is_standard_format(is_durationformat)) {
        reformat("DESTROY cc_hours DESTROY cc_total_hours DESTROY t_hrs_mins DESTROY t_total_hrs_mins "
                 "DESTROY cc_mins DESTROY cc_total_mins DESTROY t_mins_secs DESTROY t_total_mins_secs "
                 "DESTROY cc_secs DESTROY cc_total_secs DESTROY cb_stopwatch DESTROY time_t "
                 "DESTROY total_duration_format_t");
        return 1;
    }
    reformat("DESTROY call_duration DESTROY total_duration");
    if (of_saverefused()) return 1;  // the parts hold what was typed
    const std::pair<const char*, std::array<const char*, 3>> splits[] = {
        {"call_duration", {"cc_hours", "cc_mins", "cc_secs"}},
        {"total_duration", {"cc_total_hours", "cc_total_mins", "cc_total_secs"}},
    };
    for (const auto& [duration, parts] : splits) {
        int16_t hours = 0, minutes = 0, seconds = 0;
        // Each stored duration is split into its three parts. The first part that cannot be set
        // returns -1.
        logged_calls_script::of_convert_to_hhmmss(item_long(ai_row, duration), hours, minutes, seconds);
        if (setitemnumber(ai_row, parts[0], hours) != 1 || setitemnumber(ai_row, parts[1], minutes) != 1 ||
            setitemnumber(ai_row, parts[2], seconds) != 1)
            return -1;
    }
    return 1;
}
