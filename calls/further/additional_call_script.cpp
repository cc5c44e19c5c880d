// The further-call page's script: the data block its files read, and the
// automation members that return script by contract, taken from the same
// files (docs/page-scripts.md).
#include "calls/further/additional_call_script.h"

#include <string>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/script_section.h"
#include "config/language.h"
#include "config/nv_string.h"
#include "engine/page_script.h"
#include "engine/script_template.h"
#include "platform/text.h"

namespace additional_call_script {

namespace {

// Looks up key in section of the language file named by ctx.ini, handing def on as the English
// default.
std::string lang(const context& ctx, std::string_view section, std::string_view key, std::string_view def) {
    return config::language_text(ctx.ini, section, key, def);
}

// Replaces %s in text with what; for example "Invalid '%s'" and "Date Logged" give "Invalid 'Date
// Logged'".
std::string fill(std::string_view text, std::string_view what) {
    return nv_string::of_globalreplace(text, "%s", what, false);
}

// Only user type 1 counts as a technician; type 2 and any other value get the non-technician
// script.
bool technician(const context& ctx) { return ctx.user_type == 1; }

// Reads nothing of ctx but ini, so page_text can call it with an otherwise empty context. The
// must-have text puts the quotes round the label itself, while the invalid texts take theirs from
// the template; with the defaults, musthavevalue reads "Please enter a value for 'Call Duration'".
nlohmann::json texts(const context& ctx) {
    const std::string duration = lang(ctx, "call details tab", "callduration", "Call Duration");
    const std::string invalid = lang(ctx, "common dialogs", "invalid", "Invalid '%s'");
    return {
        {"musthavevalue",
         fill(lang(ctx, "common dialogs", "musthavevalue", "Please enter a value for %s"), "'" + duration + "'")},
        {"invalid_date", fill(invalid, lang(ctx, "call details tab", "datelogged", "Date Logged"))},
        {"invalid_duration", fill(invalid, duration)},
        {"future_date", lang(ctx, "call details tab", "message01", "Date Logged cannot be greater than current date")},
        {"future_time", lang(ctx, "call details tab", "message02", "Time Logged cannot be greater than current time")},
        {"before_call_date", lang(ctx, "additional calls", "message01",
                                  "Date Logged must be greater than the Date Logged of the initial call.")},
        {"before_call_time", lang(ctx, "additional calls", "message02",
                                  "Time Logged must be greater than the Time Logged of the initial call.")},
    };
}

// The label of the empty assigned-to choice; page_data sends it as "none" and the item-changed
// handler is given it.
std::string none_text(const context& ctx) {
    return lang(ctx, "general items", "notassigned", "(Not Assigned)");
}

// A member's template of the page's own script, its last line ended as the
// handlers the page runs end theirs.
std::string member(std::string_view as_name, const nlohmann::json& a_values) {
    return engine::script_template(additional_call_js(), as_name, a_values) + "\n";
}

}  // namespace

// A context with only ini set is enough, since texts reads nothing else; an unknown key or an
// entry that is not a string gives an empty string.
std::string page_text(const std::string& ini, std::string_view key) {
    context ctx;
    ctx.ini = ini;
    const nlohmann::json all = texts(ctx);
    const auto it = all.find(key);
    return it != all.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_standard_format(std::string_view durationformat) {
    return platform::text::iequals(durationformat, "standard");
}

nlohmann::json page_data(const context& ctx) {
    nlohmann::json call_logged = nullptr;
    // Stays JSON null when the initial call has no logged time, so the script gets no date to
    // compare against.
    if (const auto& at = ctx.call_logged)
        call_logged = {at->date.year, at->date.month - 1, at->date.day, at->time.hour, at->time.minute};
    // The same texts object also reaches the item error handler, so both handlers word their
    // alerts alike.
    return {{"technician", technician(ctx)},
            {"new_call", ctx.new_call},
            {"none", none_text(ctx)},
            {"standard", is_standard_format(ctx.durationformat)},
            {"comments_limit", ctx.comments_limit},
            {"call_logged", call_logged},
            {"texts", texts(ctx)}};
}

// The pieces are appended one after another inside a single script element; which pieces go in
// depends only on the user type and, for technicians, on whether the entry is new.
std::string of_getjavascript(const context& ctx) {
    std::string s = "<SCRIPT language=JavaScript>";
    if (technician(ctx)) {
        s += of_getbuttonclickedjavascript();
        s += of_getstopwatchjavascript();
        s += of_getonsubmitjavascript(ctx);
        s += of_getitemerrorjavascript(ctx);
        s += of_getitemchangedjavascript(none_text(ctx));
        s += of_getsetfocusjavascript();
        s += of_getcalcdurationjavascript();
        // Appended after every piece, so a new technician entry starts the stopwatch as the page
        // loads.
        if (ctx.new_call) s += "\n Stopwatch();";
    } else {
        // Everyone else gets only the submit check, which for them applies the comment limit.
        s += of_getonsubmitjavascript(ctx);
    }
    return s + "\n</SCRIPT>";
}

std::string of_getbuttonclickedjavascript() {
    // Cut by name from the shared stopwatch file, so it carries no server values.
    return calls::script_piece(call_timing_script::stopwatch_js(), "dwClient_ButtonClicked");
}

std::string of_getstopwatchjavascript() {
    // Comes from the same shared file as the button handler that toggles it.
    return calls::script_piece(call_timing_script::stopwatch_js(), "Stopwatch");
}

std::string of_getonsubmitjavascript(const context& ctx) {
    // Embeds the whole data block, so the submit check sees the same values page_data writes.
    return member("onsubmit", {{"data", page_data(ctx)}});
}

// Takes no server values, hence the empty object.
std::string of_convertdurationsjavascript() { return member("durations", nlohmann::json::object()); }

std::string of_getcalcdurationjavascript() {
    return calls::script_piece(call_timing_script::duration_js(), "CalcDuration");
}

std::string of_getitemerrorjavascript(const context& ctx) {
    // Gets only the texts, not the rest of page_data.
    return member("itemerror", {{"texts", texts(ctx)}});
}

std::string of_getitemchangedjavascript(std::string_view as_none) {
    // The none text is written into the handler, so choosing that label matches the label the page
    // shows.
    return member("itemchanged", {{"none", std::string(as_none)}});
}

// Taken from the technician-only file rather than from the page's shared script.
std::string of_getsetfocusjavascript() { return calls::script_piece(additional_call_technician_js(), "f_setfocus"); }

}  // namespace additional_call_script
