// The submit checks of the record forms, as script text and as data.
#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "engine/page_script.h"
#include "records/customer_details_script.h"

namespace record_script {

std::string must_have_value(const std::string& as_ini, const std::string& as_label) {
    const std::string text =
        config::language_text_not_blank(as_ini, "common dialogs", "musthavevalue", "Please enter a value for %s");
    return nv_string::of_globalreplace(text, "%s", "'" + as_label + "'");
}

namespace {

// The checks as record_form.js takes them: [[column, entry field, message], ...].
nlohmann::json checks_json(const std::vector<check>& checks) {
    nlohmann::json out = nlohmann::json::array();
    for (const check& c : checks) out.push_back({c.column, c.field, c.message});
    return out;
}

}  // namespace

// The members below return calls of record_form.js's handlers with their
// values as literals (escaped for a script element): no handler body here.
std::string mandatory_block(int16_t ai_mandatory, const std::string& as_column, const std::string& as_html_column,
                            const std::string& as_errmsg) {
    if (ai_mandatory != 1) return "";
    return "\tif(hd_form_check(" + engine::script_json(checks_json({{as_column, as_html_column, as_errmsg}})) +
           ")==1)\n\t\treturn 1;\n";
}

std::string onsubmit_function(const std::vector<check>& checks) {
    return "\n// dwClient_OnSubmit\nfunction dwClient_OnSubmit()\n{\n\treturn hd_form_check(" +
           engine::script_json(checks_json(checks)) + ");\n}\n// end dwClient_OnSubmit\n";
}

std::string itemchanged_function(const std::string& as_none,
                                 const std::vector<std::pair<std::string, std::string>>& codes) {
    nlohmann::json columns = nlohmann::json::object();
    for (const auto& [dropdown, code] : codes) columns[dropdown] = code;
    return "\n// dwClient_ItemChanged\nfunction dwClient_ItemChanged(alRow,asColumn,asData)\n{\n"
           "\thd_form_itemchanged(alRow,asColumn,asData," +
           engine::script_json(as_none) + "," + engine::script_json(columns) + ");\n}\n// end dwClient_ItemChanged\n";
}

std::string setfocus_function(const std::string& as_field) {
    return "\n// f_setfocus\nfunction f_setfocus()\n{\n\thd_form_focus(" + engine::script_json(as_field) +
           ");\n}\n// end f_setfocus\n";
}

std::string clicked_function(const std::vector<std::pair<std::string, std::string>>& links,
                             const std::string& as_changes) {
    nlohmann::json addresses = nlohmann::json::object();
    for (const auto& [object, link] : links) addresses[object] = link;
    return "\n// dwClient_Clicked\nfunction dwClient_Clicked(alRow,asObjName)\n{\n\treturn hd_form_clicked(alRow,asObjName," +
           engine::script_json(addresses) + "," + engine::script_json(as_changes) + ");\n}\n// end dwClient_Clicked\n";
}

nlohmann::json page_data(const form_data& data) {
    const nlohmann::json checks = checks_json(data.checks);
    nlohmann::json codes = nlohmann::json::object(), links = nlohmann::json::object();
    for (const auto& [dropdown, code] : data.codes) codes[dropdown] = code;
    for (const auto& [object, link] : data.links) links[object] = link;
    return {{"checks", checks}, {"none", data.none},   {"codes", codes},
            {"focus", data.focus}, {"links", links}, {"changes", data.changes}};
}

}  // namespace record_script
