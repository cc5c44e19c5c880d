// The client script of the further-call page (nv_mnt_additional_call).
//
// The page writes its script files (additional_call.js for every user;
// stopwatch.js, duration.js and additional_call_technician.js after it for
// technicians) and one data block, page_data, with what they need
// (docs/page-scripts.md). The automation members below return script text
// by contract taken from those files: a handler without server values as
// the file has it, one with values as a one-line call of the file's
// hd_addcall_ function with the values written in (engine::script_json),
// so their text runs beside the files, never without them.
// tests/further_calls_script_check.js runs one set of cases against both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/value.h"

namespace additional_call_script {

// What the script depends on for one request.
struct context {
    int16_t user_type = 0;          // 1 technician, 2 customer
    bool new_call = false;          // a new entry shown afresh: the stopwatch starts at load
    std::string durationformat;     // SYSPARAMS.SYSTEM_DURATIONFORMAT of the row
    std::string ini;                // language.ini
    // The initial call's DATE_LOGGED as the browser sees it (shifted by its
    // offset); null when the call has none, and then no date rule applies.
    std::optional<platform::DateTime> call_logged;
    // The most characters a posted comment keeps: 2000, or the length of the
    // stored comment when that is longer (a save never cuts stored text).
    long comments_limit = 2000;
};

// The script files, compiled in (calls/CMakeLists.txt).
std::string_view additional_call_js();
std::string_view additional_call_technician_js();

// The id of the page's data block.
inline constexpr std::string_view kDataBlockId = "additional_call_data";

// The data block: "technician", "new_call", "none", "standard",
// "comments_limit", "call_logged" ([y, month from 0, d, h, mi] or null)
// and "texts" (musthavevalue, invalid_date, invalid_duration, future_date,
// future_time, before_call_date, before_call_time). The client runtime
// counts every browser's year from 1900, so no browser gets another year
// offset.
nlohmann::json page_data(const context& ctx);

// ---- the automation members ----------------------------------------------------

// "<SCRIPT language=JavaScript>" + the pieces: for technicians the button
// handler, stopwatch, submit check, item error and changed handlers,
// f_setfocus and CalcDuration (and the stopwatch's start for a new entry);
// for everyone else the submit check alone. Then "\n</SCRIPT>". Each piece
// starts with a line feed and is framed "// name" ... "// end name".
std::string of_getjavascript(const context& ctx);
// dwClient_ButtonClicked: toggles the stopwatch.
std::string of_getbuttonclickedjavascript();
// The stopwatch's variables and Display, Up, UpRepeat, Stopwatch.
std::string of_getstopwatchjavascript();
// dwClient_OnSubmit: (technicians) duration above 0, date not in the
// future and after the initial call; (everyone) the comment cut. A call of
// hd_addcall_submit with page_data(ctx).
std::string of_getonsubmitjavascript(const context& ctx);
// The statement inside dwClient_OnSubmit that turns the hours, minutes and
// seconds into call_duration (a call of hd_addcall_durations).
std::string of_convertdurationsjavascript();
// CalcDuration(ai_hrs,ai_mins,ai_secs).
std::string of_getcalcdurationjavascript();
// dwClient_ItemError: an "Invalid" alert for the date and the durations.
std::string of_getitemerrorjavascript(const context& ctx);
// dwClient_ItemChanged: the assigned-to choice into assigned_to (the none
// text or "-1" stores null).
std::string of_getitemchangedjavascript(std::string_view as_none);
// f_setfocus: fills an empty date with now, mirrors the row, focuses.
std::string of_getsetfocusjavascript();

// One of the data block's texts by its key (language.ini ini), for the
// save's own checks to refuse in the script's words.
std::string page_text(const std::string& ini, std::string_view key);

// Whether a duration format is "standard" (any letter case).
bool is_standard_format(std::string_view durationformat);

}  // namespace additional_call_script
