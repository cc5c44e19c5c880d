// The client script of the call activity page (nv_call_activity).
//
// The page writes its script files (duration.js, call_activity.js) and one
// data block, page_data (docs/page-scripts.md). The automation members
// below return script text by contract taken from those files: a handler
// without server values as the file has it, one with values as a one-line
// call of the file's hd_activity_ function with the values written in
// (engine::script_json), so their text runs beside the files, never
// without them. tests/further_calls_script_check.js runs one set of cases
// against both.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace call_activity_script {

// What the script depends on for one request.
struct context {
    std::string durationformat;  // SYSPARAMS.SYSTEM_DURATIONFORMAT as the page read it
    std::string ini;             // language.ini
};

// The script file, compiled in (calls/CMakeLists.txt).
std::string_view call_activity_js();

// The id of the page's data block.
inline constexpr std::string_view kDataBlockId = "call_activity_data";

// The data block: "standard" and "texts" (musthavevalue, invalid).
nlohmann::json page_data(const context& ctx);

// ---- the automation members ----------------------------------------------------

// "<SCRIPT language=JavaScript>", the pieces in page order, "\n</SCRIPT>".
// Each piece starts with a line feed and is framed "// name" ... "// end name".
std::string of_getjavascript(const context& ctx);
std::string of_getbuttonclickedjavascript();
std::string of_getupdatestartjavascript();
std::string of_getitemchangedjavascript();
// dwClient_OnSubmit: the duration conversion and the required test.
std::string of_getonsubmitjavascript(const context& ctx);
std::string of_convertdurationsjavascript();
std::string of_getcalcdurationjavascript();
std::string of_getitemerrorjavascript(const context& ctx);
std::string of_getsetfocusjavascript();
// The stopwatch of the call page (Display, Up, UpRepeat, Stopwatch and
// their variables); the activity page never runs it.
std::string of_getstopwatchjavascript();
// One required-field test inside dwClient_OnSubmit: an empty as_column
// alerts as_errmsg, tries to focus as_html_column and returns 1 (a call of
// hd_activity_required).
std::string of_getmandatoryjavascript(std::string_view as_column, std::string_view as_html_column,
                                      std::string_view as_errmsg);

}  // namespace call_activity_script
