// The call activity page's script: the data block its file reads, and the
// automation members that return the same script with the values written
// in. Both take their texts from one place.
#include "calls/further/call_activity_script.h"

#include <string>

#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace call_activity_script {

namespace {

std::string js(std::string_view s) { return platform::dw::js_string(s); }

bool standard(const context& ctx) { return platform::text::iequals(ctx.durationformat, "standard"); }

std::string musthave(const context& ctx) {
    const std::string label = config::language_text(ctx.ini, "call activity", "activityduration", "Activity Duration");
    return nv_string::of_globalreplace(
        config::language_text(ctx.ini, "common dialogs", "musthavevalue", "Please enter a value for %s"), "%s",
        "'" + label + "'", false);
}

std::string invalid(const context& ctx) {
    return nv_string::of_globalreplace(config::language_text(ctx.ini, "common dialogs", "invalid", "Invalid '%s'"),
                                       "%s",
                                       config::language_text(ctx.ini, "call details tab", "callduration",
                                                             "Call Duration"),
                                       false);
}

}  // namespace

nlohmann::json page_data(const context& ctx) {
    return {{"standard", standard(ctx)}, {"texts", {{"musthavevalue", musthave(ctx)}, {"invalid", invalid(ctx)}}}};
}

std::string of_getjavascript(const context& ctx) {
    return "<SCRIPT language=JavaScript>" + of_getbuttonclickedjavascript() + of_getonsubmitjavascript(ctx) +
           of_getupdatestartjavascript() + of_getitemerrorjavascript(ctx) + of_getitemchangedjavascript() +
           of_getsetfocusjavascript() + of_getcalcdurationjavascript() + "\n</SCRIPT>";
}

std::string of_getbuttonclickedjavascript() { return "function dwClient_ButtonClicked(alRow,asObjName){}"; }

std::string of_getupdatestartjavascript() { return "\nfunction dwClient_UpdateStart()\n{\n}"; }

std::string of_getitemchangedjavascript() { return "\nfunction dwClient_ItemChanged(alRow,asColumn,asData)\n{\n}"; }

std::string of_getmandatoryjavascript(std::string_view as_column, std::string_view as_html_column,
                                      std::string_view as_errmsg) {
    return "\tls_data = dwClient.GetItem(1," + js(as_column) +
           ");\n"
           "\tif((ls_data==null)||(ls_data===\"\"))\n\t{\n"
           "\t\talert(" +
           js(as_errmsg) + ");\n\t\ttry { dwClient_dataForm." + std::string(as_html_column) +
           ".focus(); } catch(e) {}\n\t\treturn 1;\n\t}\n";
}

std::string of_getonsubmitjavascript(const context& ctx) {
    const std::string message = musthave(ctx);
    std::string s = "\nfunction dwClient_OnSubmit()\n{\n\tvar ls_data;\n";
    s += of_convertdurationsjavascript();
    s += of_getmandatoryjavascript("activity_duration", standard(ctx) ? "activity_duration_0" : "c_duration_hh_0",
                                   message);
    if (standard(ctx))
        s += "\telse if(Number(ls_data)<0)\n\t{\n\t\talert(" + js(message) +
             ");\n\t\ttry { dwClient_dataForm.activity_duration_0.focus(); } catch(e) {}\n\t\treturn 1;\n\t}\n";
    return s + "\treturn 0;\n}";
}

std::string of_convertdurationsjavascript() {
    return "\tif(String(dwClient.GetItem(1,\"system_durationformat\")).toLowerCase()!=\"standard\")\n"
           "\t\tdwClient.SetItem(1,\"activity_duration\",CalcDuration(dwClient.GetItem(1,\"c_duration_hh\"),"
           "dwClient.GetItem(1,\"c_duration_mm\"),dwClient.GetItem(1,\"c_duration_ss\")));\n";
}

std::string of_getcalcdurationjavascript() {
    return "\nfunction CalcDuration(ai_hrs,ai_mins,ai_secs)\n{\n"
           "\tif(ai_hrs==null) ai_hrs = 0;\n"
           "\tif(ai_mins==null) ai_mins = 0;\n"
           "\tif(ai_secs==null) ai_secs = 0;\n"
           "\treturn Number(ai_hrs)*3600+Number(ai_mins)*60+Number(ai_secs);\n}";
}

std::string of_getitemerrorjavascript(const context& ctx) {
    return "\nfunction dwClient_ItemError(alRow,asColumn,asData)\n{\n"
           "\tswitch(asColumn)\n\t{\n"
           "\tcase \"activity_duration\":\n\tcase \"c_duration_hh\":\n\tcase \"c_duration_mm\":\n"
           "\tcase \"c_duration_ss\":\n"
           "\t\talert(" + js(invalid(ctx)) + ");\n\t\treturn 1;\n"
           "\t}\n\treturn 0;\n}";
}

std::string of_getsetfocusjavascript() {
    return "\nfunction f_setfocus()\n{\n"
           "\tvar lv_value;\n"
           "\tif(dwClient.GetItem(1,\"activity_date\")==null)\n"
           "\t\tdwClient.SetItem(1,\"activity_date\",new DW_DatetimeClass2(DW_Today(),DW_Now()));\n"
           "\t[\"activity_duration\",\"c_duration_hh\",\"c_duration_mm\",\"c_duration_ss\"].forEach(function(c){\n"
           "\t\ttry { lv_value = dwClient.GetItem(1,c); dwClient_dataForm[c+\"_0\"].value = lv_value; "
           "dwClient_ItemChanged(1,c,lv_value); } catch(e) {}\n"
           "\t});\n"
           "\tdwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);\n"
           "\ttry { dwClient_dataForm.activity_duration_0.focus(); return; } catch(e) {}\n"
           "\ttry { dwClient_dataForm.c_duration_hh_0.focus(); } catch(e) {}\n}";
}

}  // namespace call_activity_script
