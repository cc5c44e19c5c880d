// The record forms' client script (technicians only): the submit checks,
// the drop-down codes and the page-load routine. The pages write their own
// script from record_form.js and one data block; the automation
// members that return script text by contract call the same handlers with
// the same checks table.
//
// Those members return calls of record_form.js's handlers, written in
// record_form_members.js, with their values as JSON literals
// (engine::script_template): a stored value can never end a string, a
// statement or the script element.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace record_script {

// One submit check: the column read from row 1, the entry field focused and
// the message shown when the column is null or empty.
struct check {
    std::string column, field, message;
};

// [common dialogs] musthavevalue with every "%s" (any case) replaced by the
// label in apostrophes.
std::string must_have_value(const std::string& as_ini, const std::string& as_label);

// The block of one check for flag 1; "" for any other flag.
std::string mandatory_block(int16_t ai_mandatory, const std::string& as_column, const std::string& as_html_column,
                            const std::string& as_errmsg);

// "function dwClient_OnSubmit()" running the checks in order, then 0.
std::string onsubmit_function(const std::vector<check>& checks);

// "function dwClient_ItemChanged(...)": the placeholder (as_none or "-1")
// stores null; a drop-down's choice goes into its code column
// ({drop-down column, code column}).
std::string itemchanged_function(const std::string& as_none,
                                 const std::vector<std::pair<std::string, std::string>>& codes);
// "function f_setfocus()": focuses the entry field as_field.
std::string setfocus_function(const std::string& as_field);
// "function dwClient_Clicked(...)": an object with a link ({object,
// address}) leaves the page, asking as_changes first when the row holds
// changes.
std::string clicked_function(const std::vector<std::pair<std::string, std::string>>& links,
                             const std::string& as_changes);

// The id of the data block of record_form.js.
inline constexpr std::string_view kDataBlockId = "record_form_data";

// The script file, and the templates of the members' text
// (record_form_members.js), compiled in (records/CMakeLists.txt).
std::string_view record_form_js();
std::string_view record_form_members_js();

// The form's data: the checks, the placeholder text, the drop-down code
// columns, the field focused at load and the Clicked links with the
// changes question. Keys as record_form.js lists them.
struct form_data {
    std::vector<check> checks;
    std::string none;
    std::vector<std::pair<std::string, std::string>> codes;
    std::string focus;
    std::vector<std::pair<std::string, std::string>> links;
    std::string changes;
};
nlohmann::json page_data(const form_data& data);

}  // namespace record_script

namespace customer_details_script {

// The checks of the customer form in order: the name always, then each
// field whose flag (by the column names of d_mnt_customer_mandatory_fields)
// is 1.
std::vector<record_script::check> checks(const std::string& as_ini, const std::map<std::string, int16_t>& flags);

// The form's script data but checks and placeholder: the drop-down code
// columns and the name focused first.
record_script::form_data form();

}  // namespace customer_details_script

namespace contact_details_script {

// The checks of the contact form in order: the name always, then each
// field whose flag (contact_title, contact_email, contact_phone,
// contact_mobile, contact_fax) is 1.
std::vector<record_script::check> checks(const std::string& as_ini, const std::map<std::string, int16_t>& flags);

}  // namespace contact_details_script
