// Durations (seconds against hours, minutes and seconds) and the stopwatch
// of the call page's script; the stopwatch and CalcDuration as the shared
// files (calls/common) have them.
#include "calls/common/call_timing_script.h"
#include "calls/common/script_section.h"
#include "calls/form/logged_calls_script.h"
#include "calls/form/logged_calls_script_internal.h"
#include "platform/text.h"

#include <cstdint>

namespace logged_calls_script {

bool is_standard_format(std::string_view durationformat) {
    return platform::text::iequals(durationformat, "standard");
}

int16_t of_convert_to_hhmmss(std::optional<int32_t> al_duration, int16_t& ai_hrs, int16_t& ai_mins,
                             int16_t& ai_secs) {
    ai_hrs = ai_mins = ai_secs = 0;
    if (!al_duration || *al_duration == 0) return 1;
    const int64_t d = *al_duration;
    const int64_t hours = d / 3600;
    // Hours of a 32-bit count of seconds reach about 600,000: clamp to the
    // 16-bit field instead of wrapping.
    ai_hrs = static_cast<int16_t>(hours > INT16_MAX ? INT16_MAX : hours < INT16_MIN ? INT16_MIN : hours);
    ai_mins = static_cast<int16_t>((d - hours * 3600) / 60);
    ai_secs = static_cast<int16_t>(d - (d / 60) * 60);
    return 1;
}

std::string of_getcalcdurationjavascript(const logged_calls_script_context& ctx) {
    if (!detail::technician(ctx)) return {};
    return calls::script_piece(call_timing_script::duration_js(), "CalcDuration");
}

std::string of_convertdurationsjavascript() {
    return "\t// durations from hours, minutes and seconds\n"
           "\tif(String(dwClient.GetItem(1,\"system_durationformat\")).toLowerCase()!=\"standard\")\n"
           "\t{\n"
           "\t\tdwClient.SetItem(1,\"call_duration\",CalcDuration(dwClient.GetItem(1,\"cc_hours\"),"
           "dwClient.GetItem(1,\"cc_mins\"),dwClient.GetItem(1,\"cc_secs\")));\n"
           "\t\tdwClient.SetItem(1,\"total_duration\",CalcDuration(dwClient.GetItem(1,\"cc_total_hours\"),"
           "dwClient.GetItem(1,\"cc_total_mins\"),dwClient.GetItem(1,\"cc_total_secs\")));\n"
           "\t}\n";
}

std::string of_getstopwatchjavascript(const logged_calls_script_context& ctx) {
    if (!detail::technician(ctx)) return {};
    return calls::script_piece(call_timing_script::stopwatch_js(), "Stopwatch");
}

}  // namespace logged_calls_script
