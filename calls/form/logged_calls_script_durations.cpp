// Durations (seconds against hours, minutes and seconds) and the stopwatch
// of the call page's script.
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
    return "\n// CalcDuration\n"
           "function CalcDuration(ai_hrs,ai_mins,ai_secs)\n"
           "{\n"
           "\tif(ai_hrs==null) ai_hrs = 0;\n"
           "\tif(ai_mins==null) ai_mins = 0;\n"
           "\tif(ai_secs==null) ai_secs = 0;\n"
           "\treturn Number(ai_hrs)*3600+Number(ai_mins)*60+Number(ai_secs);\n"
           "}\n"
           "// end CalcDuration\n";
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

// One pending tick at most: Up() cancels the one it finds, so a stop and a
// start within the same second never run two chains.
std::string of_getstopwatchjavascript(const logged_calls_script_context& ctx) {
    if (!detail::technician(ctx)) return {};
    return "\n// Stopwatch\n"
           "var ii_up = null;\n"
           "var ii_stop = 0;\n"
           "var ii_start = 1;\n"
           "var ii_hour = 0;\n"
           "var ii_min = 0;\n"
           "var ii_sec = 0;\n"
           "function Display(ai_hour,ai_min,ai_sec)\n"
           "{\n"
           "\tdwClient.SetItem(1,\"cc_hours\",ai_hour);\n"
           "\tdwClient.SetItem(1,\"cc_mins\",ai_min);\n"
           "\tdwClient.SetItem(1,\"cc_secs\",ai_sec);\n"
           "}\n"
           "function Up()\n"
           "{\n"
           "\tif(ii_up!=null)\n"
           "\t{\n"
           "\t\tclearTimeout(ii_up);\n"
           "\t\tii_up = null;\n"
           "\t}\n"
           "\tii_hour = Number(dwClient.GetItem(1,\"cc_hours\")) || 0;\n"
           "\tii_min = Number(dwClient.GetItem(1,\"cc_mins\")) || 0;\n"
           "\tii_sec = Number(dwClient.GetItem(1,\"cc_secs\")) || 0;\n"
           "\tUpRepeat();\n"
           "}\n"
           "function UpRepeat()\n"
           "{\n"
           "\tii_up = null;\n"
           "\tif(ii_stop!=0)\n"
           "\t\treturn;\n"
           "\tii_sec++;\n"
           "\tif(ii_sec>=60)\n"
           "\t{\n"
           "\t\tii_sec = 0;\n"
           "\t\tii_min++;\n"
           "\t}\n"
           "\tif(ii_min>=60)\n"
           "\t{\n"
           "\t\tii_min = 0;\n"
           "\t\tii_hour++;\n"
           "\t}\n"
           "\tDisplay(ii_hour,ii_min,ii_sec);\n"
           "\tii_up = setTimeout(UpRepeat,1000);\n"
           "}\n"
           "function Stopwatch()\n"
           "{\n"
           "\tif(ii_start==1)\n"
           "\t\tii_start = 0;\n"
           "\telse if(ii_stop==0)\n"
           "\t\tii_stop = 1;\n"
           "\telse\n"
           "\t\tii_stop = 0;\n"
           "\tUp();\n"
           "}\n"
           "// end Stopwatch\n";
}

}  // namespace logged_calls_script
