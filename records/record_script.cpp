// The submit checks of the record forms, as script text and as data.
#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "engine/page_script.h"
#include "records/customer_details_script.h"

namespace record_script {

// Takes the [common dialogs] musthavevalue text of the ini file as_ini, or its English default,
// and puts the label, wrapped in single quotes, where %s stands. With the default and the label
// Name the result is Please enter a value for 'Name'.
std::string must_have_value(const std::string& as_ini, const std::string& as_label) {
    const std::string text =
        config::language_text_not_blank(as_ini, "common dialogs", "musthavevalue", "Please enter a value for %s");
    return nv_string::of_globalreplace(text, "%s", "'" + as_label + "'");
}

namespace {

// The checks as record_form.js takes them: [[column, entry field, message], ...].
nlohmann::json checks_json(const std::vector<check>& checks) {
    // An explicit array makes an empty check list come out as [] rather than null.
    nlohmann::json out = nlohmann::json::array();
    // Three strings in braces make a JSON array, so each check becomes the triple [column, field,
    // message] in that order.
    for (const check& c : checks) out.push_back({c.column, c.field, c.message});
    return out;
}

}  // namespace

// The members below fill the templates of record_form_members.js: no
// script here.
std::string mandatory_block(int16_t ai_mandatory, const std::string& as_column, const std::string& as_html_column,
                            const std::string& as_errmsg) {
    // Only a flag of exactly 1 adds the check. A flag of 0, or any other value, gives "", which
    // the caller can append as it is.
    if (ai_mandatory != 1) return "";
    // The one column is wrapped as a one-element check list, the same shape the onsubmit template
    // takes.
    return engine::script_template(record_form_members_js(), "mandatory",
                                   {{"checks", checks_json({{as_column, as_html_column, as_errmsg}})}});
}

std::string onsubmit_function(const std::vector<check>& checks) {
    return engine::script_template(record_form_members_js(), "onsubmit", {{"checks", checks_json(checks)}});
}

std::string itemchanged_function(const std::string& as_none,
                                 const std::vector<std::pair<std::string, std::string>>& codes) {
    nlohmann::json columns = nlohmann::json::object();
    // A dropdown named twice keeps its last code, because operator[] overwrites the earlier entry.
    for (const auto& [dropdown, code] : codes) columns[dropdown] = code;
    return engine::script_template(record_form_members_js(), "itemchanged", {{"none", as_none}, {"codes", columns}});
}

std::string setfocus_function(const std::string& as_field) {
    return engine::script_template(record_form_members_js(), "setfocus", {{"focus", as_field}});
}

std::string clicked_function(const std::vector<std::pair<std::string, std::string>>& links,
                             const std::string& as_changes) {
    nlohmann::json addresses = nlohmann::json::object();
    for (const auto& [object, link] : links) addresses[object] = link;
    return engine::script_template(record_form_members_js(), "clicked",
                                   {{"links", addresses}, {"changes", as_changes}});
}

// Gathers the values that the five template members fill one at a time, under the same keys, so
// the page gets them as one data object.
nlohmann::json page_data(const form_data& data) {
    const nlohmann::json checks = checks_json(data.checks);
    nlohmann::json codes = nlohmann::json::object(), links = nlohmann::json::object();
    for (const auto& [dropdown, code] : data.codes) codes[dropdown] = code;
    for (const auto& [object, link] : data.links) links[object] = link;
    return {{"checks", checks}, {"none", data.none},   {"codes", codes},
            {"focus", data.focus}, {"links", links}, {"changes", data.changes}};
}

}  // namespace record_script
