// The submit checks of the record forms, as script text and as data.
#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "platform/dw/html/html.h"
#include "records/customer_details_script.h"

namespace record_script {

std::string must_have_value(const std::string& as_ini, const std::string& as_label) {
    const std::string text =
        config::language_text_not_blank(as_ini, "common dialogs", "musthavevalue", "Please enter a value for %s");
    return nv_string::of_globalreplace(text, "%s", "'" + as_label + "'");
}

std::string mandatory_block(int16_t ai_mandatory, const std::string& as_column, const std::string& as_html_column,
                            const std::string& as_errmsg) {
    if (ai_mandatory != 1) return "";
    using platform::dw::js_string;
    return "\tls_data = dwClient.GetItem(1," + js_string(as_column) +
           ");\n"
           "\tif((ls_data==null)||(ls_data===\"\"))\n"
           "\t{\n"
           "\t\talert(" +
           js_string(as_errmsg) +
           ");\n"
           "\t\ttry\n"
           "\t\t{\n"
           "\t\t\tdwClient_dataForm[" +
           js_string(as_html_column) +
           "].focus();\n"
           "\t\t}\n"
           "\t\tcatch(e)\n"
           "\t\t{\n"
           "\t\t\treturn 1;\n"
           "\t\t}\n"
           "\t\treturn 1;\n"
           "\t}\n";
}

std::string onsubmit_function(const std::vector<check>& checks) {
    std::string s = "\n// dwClient_OnSubmit\nfunction dwClient_OnSubmit()\n{\n\tvar ls_data;\n";
    for (const check& c : checks) s += mandatory_block(1, c.column, c.field, c.message);
    return s + "\treturn 0;\n}\n// end dwClient_OnSubmit\n";
}

std::string itemchanged_function(const std::string& as_none,
                                 const std::vector<std::pair<std::string, std::string>>& codes) {
    using platform::dw::js_string;
    std::string s = "\n// dwClient_ItemChanged\nfunction dwClient_ItemChanged(alRow,asColumn,asData)\n{\n"
                    "\tif((asData==" + js_string(as_none) + ")||(asData==\"-1\"))\n\t\tasData = null;\n";
    for (const auto& [dropdown, code] : codes)
        s += "\tif(asColumn==" + js_string(dropdown) + ")\n\t\tdwClient.SetItem(alRow," + js_string(code) +
             ",asData);\n";
    return s + "}\n// end dwClient_ItemChanged\n";
}

std::string setfocus_function(const std::string& as_field) {
    return "\n// f_setfocus\nfunction f_setfocus()\n{\n\ttry\n\t{\n\t\tdwClient_dataForm." + as_field +
           ".focus();\n\t}\n\tcatch(e)\n\t{\n\t}\n}\n// end f_setfocus\n";
}

nlohmann::json page_data(const form_data& data) {
    nlohmann::json checks = nlohmann::json::array();
    for (const check& c : data.checks) checks.push_back({c.column, c.field, c.message});
    nlohmann::json codes = nlohmann::json::object(), links = nlohmann::json::object();
    for (const auto& [dropdown, code] : data.codes) codes[dropdown] = code;
    for (const auto& [object, link] : data.links) links[object] = link;
    return {{"checks", checks}, {"none", data.none},   {"codes", codes},
            {"focus", data.focus}, {"links", links}, {"changes", data.changes}};
}

}  // namespace record_script
