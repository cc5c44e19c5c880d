// The call activity page's script: the data block its file reads, and the
// automation members that return script by contract, taken from the same
// files (docs/page-scripts.md).
#include "calls/further/call_activity_script.h"

#include <string>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/script_section.h"
#include "config/language.h"
#include "config/nv_string.h"
#include "engine/page_script.h"
#include "engine/script_template.h"
#include "platform/text.h"

namespace call_activity_script {

namespace {

// Any letter case of "standard" selects the standard duration format; anything else, an empty
// string included, does not.
bool standard(const context& ctx) { return platform::text::iequals(ctx.durationformat, "standard"); }

// Builds the must-have message round the quoted activity-duration label, giving "Please enter a
// value for 'Activity Duration'" with the defaults.
std::string musthave(const context& ctx) {
    const std::string label = config::language_text(ctx.ini, "call activity", "activityduration", "Activity Duration");
    return nv_string::of_globalreplace(
        config::language_text(ctx.ini, "common dialogs", "musthavevalue", "Please enter a value for %s"), "%s",
        "'" + label + "'", false);
}

// Uses the call-duration label of the call details section, not the activity label, inside the
// template's own quotes: "Invalid 'Call Duration'" with the defaults.
std::string invalid(const context& ctx) {
    return nv_string::of_globalreplace(config::language_text(ctx.ini, "common dialogs", "invalid", "Invalid '%s'"),
                                       "%s",
                                       config::language_text(ctx.ini, "call details tab", "callduration",
                                                             "Call Duration"),
                                       false);
}

// A member's template of the page's own script, its last line ended as the
// handlers the page runs end theirs.
std::string member(std::string_view as_name, const nlohmann::json& a_values) {
    return engine::script_template(call_activity_js(), as_name, a_values) + "\n";
}

}  // namespace

nlohmann::json page_data(const context& ctx) {
    // The data block holds just the format flag and the two texts, the same invalid text that the
    // item error handler is given.
    return {{"standard", standard(ctx)}, {"texts", {{"musthavevalue", musthave(ctx)}, {"invalid", invalid(ctx)}}}};
}

std::string of_getjavascript(const context& ctx) {
    // Concatenates the same pieces for every user, with no user-type branch, inside one script
    // element.
    return "<SCRIPT language=JavaScript>" + of_getbuttonclickedjavascript() + of_getonsubmitjavascript(ctx) +
           of_getupdatestartjavascript() + of_getitemerrorjavascript(ctx) + of_getitemchangedjavascript() +
           of_getsetfocusjavascript() + of_getcalcdurationjavascript() + "\n</SCRIPT>";
}

std::string of_getbuttonclickedjavascript() {
    // Cut by name from the page's own file, unlike CalcDuration and Stopwatch, which come from the
    // shared timing files.
    return calls::script_piece(call_activity_js(), "dwClient_ButtonClicked");
}

// Taken as written in the page file, with no server values.
std::string of_getupdatestartjavascript() { return calls::script_piece(call_activity_js(), "dwClient_UpdateStart"); }

// Taken as written in the page file, with no server values.
std::string of_getitemchangedjavascript() { return calls::script_piece(call_activity_js(), "dwClient_ItemChanged"); }

std::string of_getmandatoryjavascript(std::string_view as_column, std::string_view as_html_column,
                                      std::string_view as_errmsg) {
    // Fills the mandatory template with the data column, the name of its field on the page and the
    // message to show when it is empty.
    return member("mandatory", {{"column", std::string(as_column)}, {"field", std::string(as_html_column)}, {"message", std::string(as_errmsg)}});
}

std::string of_getonsubmitjavascript(const context& ctx) {
    // Embeds page_data whole, so the submit check reads the same flag and texts.
    return member("onsubmit", {{"data", page_data(ctx)}});
}

// Takes no server values, hence the empty object.
std::string of_convertdurationsjavascript() { return member("durations", nlohmann::json::object()); }

std::string of_getcalcdurationjavascript() {
    return calls::script_piece(call_timing_script::duration_js(), "CalcDuration");
}

std::string of_getitemerrorjavascript(const context& ctx) {
    // Gets only the invalid text, the same one page_data carries.
    return member("itemerror", {{"invalid", invalid(ctx)}});
}

// Cut by name from the page's own file.
std::string of_getsetfocusjavascript() { return calls::script_piece(call_activity_js(), "f_setfocus"); }

std::string of_getstopwatchjavascript() {
    // Taken from the shared stopwatch file rather than the page's own.
    return calls::script_piece(call_timing_script::stopwatch_js(), "Stopwatch");
}

}  // namespace call_activity_script
