/*
 * Generates the call form's JavaScript as text. Each function is wrapped in "// name" and "// end
 * name" lines, the same markers script_section cuts pieces by. of_getjavascript joins the
 * generators in a fixed order inside one SCRIPT element. Messages come from the language file
 * named in the context, with English defaults, and are quoted through js_string before being put
 * into the script.
 */
#include "calls/form/logged_calls_script.h"

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/script_section.h"
#include "calls/form/logged_calls_script_internal.h"
#include "config/language.h"
#include "config/nv_string.h"
#include "platform/dw/html/html.h"

namespace logged_calls_script {

namespace detail {

std::string lang(const logged_calls_script_context& ctx, std::string_view section, std::string_view key,
                 std::string_view def) {
    // The def text is what the page shows when the language file has no such key.
    return config::language_text(ctx.ini, section, key, def);
}

std::string fill(std::string_view text, std::string_view what) {
    // Puts what in place of "%s". Example: "Invalid '%s'" and "Date Logged" give "Invalid 'Date
    // Logged'".
    return nv_string::of_globalreplace(text, "%s", what, false);
}

// quoted_message must already be a JavaScript literal; it is inserted as is.
std::string refusal(std::string_view quoted_message, std::string_view element, std::string_view indent) {
    std::string s;
    s.append(indent).append("{\n");
    s.append(indent).append("\talert(").append(quoted_message).append(");\n");
    // The focus is wrapped in try so that a field missing from the page does not stop the alert's
    // return 1.
    s.append(indent).append("\ttry { dwClient_dataForm.").append(element).append(".focus(); } catch(e) {}\n");
    s.append(indent).append("\treturn 1;\n");
    s.append(indent).append("}\n");
    return s;
}

}  // namespace detail

std::string js_text(std::string_view s) { return platform::dw::js_string(s); }

std::string js_inner(std::string_view s) {
    std::string quoted = platform::dw::js_string(s);
    // Drops the quotes js_string puts around its result, for text placed inside a literal that is
    // already open.
    return quoted.substr(1, quoted.size() - 2);
}

std::string of_getjavascript(logged_calls_script_context& ctx) {
    const std::string none = detail::lang(ctx, "general items", "none", "(None)");
    std::string s = "\n\n<SCRIPT language=JavaScript>";
    s += of_getsubcategories(ctx);
    s += of_getupdatestartjavascript();
    s += of_getitemerrorjavascript(ctx);
    s += of_getitemchangedjavascript(ctx, none);
    s += of_getsetfocusjavascript(ctx, none);
    s += of_getelementjavascript();
    s += of_getserialjavascript(ctx, none);
    s += of_getcontractjavascript(ctx, none);
    s += of_getbuttonclickedjavascript(ctx);
    s += of_getstopwatchjavascript(ctx);
    s += of_getonsubmitjavascript(ctx);
    s += of_getcalcdurationjavascript(ctx);
    // A new call on a technician form (user_type 1) starts the stopwatch as soon as the script
    // loads.
    if (ctx.new_call && ctx.user_type == 1) s += "\nStopwatch();\n";
    s += "\n\n</SCRIPT>\n\n";
    return s;
}

std::string of_getupdatestartjavascript() {
    return "\n// dwClient_UpdateStart\n"
           "function dwClient_UpdateStart()\n"
           "{\n"
           "}\n"
           "// end dwClient_UpdateStart\n";
}

namespace {

// The fields with their own error text: the label's key and English text
// in [call details tab], and the columns whose entries it covers.
struct ErrorField {
    const char* field;
    const char* key;
    const char* label;
    // Fields with fewer than four columns leave the rest empty, and those entries are skipped when
    // the switch cases are written.
    std::string_view columns[4];  // unused places empty
};
// The order here sets the order of the cases in dwClient_ItemError.
constexpr ErrorField kErrorFields[] = {
    {"date_logged", "datelogged", "Date Logged", {"date_logged"}},
    {"due_date", "duedate", "Due Date", {"due_date"}},
    {"date_closed", "dateclosed", "Date Closed", {"date_closed"}},
    {"call_duration", "callduration", "Call Duration", {"call_duration", "cc_hours", "cc_mins", "cc_secs"}},
    {"total_duration", "totalduration", "Total Duration",
     {"total_duration", "cc_total_hours", "cc_total_mins", "cc_total_secs"}},
};

std::string error_text(const logged_calls_script_context& ctx, const std::string& invalid, const ErrorField& f) {
    return detail::fill(invalid, detail::lang(ctx, "call details tab", f.key, f.label));
}

}  // namespace

void detail::add_item_error_texts(const logged_calls_script_context& ctx, nlohmann::json& data) {
    const std::string invalid = detail::lang(ctx, "common dialogs", "invalid", "Invalid '%s'");
    nlohmann::json& texts = data["texts"]["invalid"];
    // The same texts the switch alerts, keyed by field rather than by each column, under
    // texts.invalid of data.
    for (const ErrorField& f : kErrorFields) texts[f.field] = error_text(ctx, invalid, f);
}

std::string of_getitemerrorjavascript(const logged_calls_script_context& ctx) {
    const std::string invalid = detail::lang(ctx, "common dialogs", "invalid", "Invalid '%s'");
    std::string s = "\n// dwClient_ItemError\n"
                    "function dwClient_ItemError(alRow,asColumn,asData)\n"
                    "{\n"
                    "\tswitch(asColumn)\n"
                    "\t{\n";
    for (const ErrorField& f : kErrorFields) {
        // A field's columns become fallthrough case labels that share one alert. For example,
        // call_duration, cc_hours, cc_mins and cc_secs all show the Call Duration text.
        for (std::string_view c : f.columns)
            if (!c.empty()) s.append("\tcase \"").append(c).append("\":\n");
        s.append("\t\talert(").append(js_text(error_text(ctx, invalid, f))).append(");\n\t\treturn 1;\n");
    }
    // contract_description returns 1 without an alert; any other column returns 0.
    s += "\tcase \"contract_description\":\n\t\treturn 1;\n"
         "\t}\n"
         "\treturn 0;\n"
         "}\n"
         "// end dwClient_ItemError\n";
    return s;
}

std::string of_getelementjavascript() {
    return "\n// f_GetElement\n"
           "function f_GetElement(as_value,as_text)\n"
           "{\n"
           "\tvar lo_option = document.createElement(\"option\");\n"
           "\tlo_option.value = as_value;\n"
           "\tlo_option.text = as_text;\n"
           "\treturn lo_option;\n"
           "}\n"
           "// end f_GetElement\n";
}

std::string of_getbuttonclickedjavascript(const logged_calls_script_context& ctx) {
    // Only technician forms get a button handler; other forms get an empty string.
    if (!detail::technician(ctx)) return {};
    // The handler is cut from the stopwatch script, so the form carries the same text as that
    // file.
    return calls::script_piece(call_timing_script::stopwatch_js(), "dwClient_ButtonClicked");
}

}  // namespace logged_calls_script
