// The further-call page's script: the data block its files read, and the
// automation members that return the same script with the values written
// in. Both take their texts from one table.
#include "calls/further/additional_call_script.h"

#include <string>

#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace additional_call_script {

namespace {

std::string lang(const context& ctx, std::string_view section, std::string_view key, std::string_view def) {
    return config::language_text(ctx.ini, section, key, def);
}

std::string fill(std::string_view text, std::string_view what) {
    return nv_string::of_globalreplace(text, "%s", what, false);
}

std::string js(std::string_view s) { return platform::dw::js_string(s); }

bool technician(const context& ctx) { return ctx.user_type == 1; }

// The texts of the script, by the data block's key.
struct Texts {
    std::string musthavevalue, invalid_date, invalid_duration, future_date, future_time, before_call_date,
        before_call_time;
};

Texts texts(const context& ctx) {
    const std::string duration = lang(ctx, "call details tab", "callduration", "Call Duration");
    const std::string invalid = lang(ctx, "common dialogs", "invalid", "Invalid '%s'");
    Texts t;
    t.musthavevalue =
        fill(lang(ctx, "common dialogs", "musthavevalue", "Please enter a value for %s"), "'" + duration + "'");
    t.invalid_date = fill(invalid, lang(ctx, "call details tab", "datelogged", "Date Logged"));
    t.invalid_duration = fill(invalid, duration);
    t.future_date = lang(ctx, "call details tab", "message01", "Date Logged cannot be greater than current date");
    t.future_time = lang(ctx, "call details tab", "message02", "Time Logged cannot be greater than current time");
    t.before_call_date = lang(ctx, "additional calls", "message01",
                              "Date Logged must be greater than the Date Logged of the initial call.");
    t.before_call_time = lang(ctx, "additional calls", "message02",
                              "Time Logged must be greater than the Time Logged of the initial call.");
    return t;
}

std::string none_text(const context& ctx) {
    return lang(ctx, "general items", "notassigned", "(Not Assigned)");
}

// "f_refuse(message,element)" for a refusal inside the submit check.
std::string refuse(std::string_view message, std::string_view element) {
    return "return f_refuse(" + js(message) + ",\"" + std::string(element) + "\");";
}

// The technician's submit checks as f_TechnicianSubmit.
std::string technician_submit(const context& ctx) {
    const Texts t = texts(ctx);
    const bool standard = is_standard_format(ctx.durationformat);
    std::string s =
        "\nfunction f_TechnicianSubmit()\n"
        "{\n"
        "\tvar ls_data,lo_date,lo_today,lo_now,ld_logged,ld_logged_time,ld_today,ld_now,ld_call,ld_call_time;\n"
        "\tfunction f_day(ai_year,ai_month,ai_day,ai_hour,ai_min)\n"
        "\t{\n"
        "\t\tvar ld_day = new Date(2000,0,1,ai_hour||0,ai_min||0,0,0);\n"
        "\t\tld_day.setFullYear(ai_year,ai_month,ai_day);\n"
        "\t\treturn ld_day;\n"
        "\t}\n"
        "\tfunction f_refuse(as_message,as_element)\n"
        "\t{\n"
        "\t\talert(as_message);\n"
        "\t\ttry { dwClient_dataForm[as_element].focus(); } catch(e) {}\n"
        "\t\treturn 1;\n"
        "\t}\n"
        "\tdwClient.AcceptText();\n";
    if (!standard) s += of_convertdurationsjavascript();
    s += "\tls_data = dwClient.GetItem(1,\"call_duration\");\n"
         "\tif((ls_data==null)||!(Number(ls_data)>0))\n\t\t" +
         refuse(t.musthavevalue, standard ? "call_duration_0" : "cc_hours_0") +
         "\n\tlo_date = dwClient.GetItem(1,\"date_logged\");\n"
         "\tif(lo_date==null)\n\t\t" +
         refuse(t.invalid_date, "date_logged_0") +
         "\n\tlo_today = DW_Today();\n"
         "\tlo_now = DW_Now();\n"
         "\tld_today = f_day(lo_today.year+1900,lo_today.month,lo_today.day);\n"
         "\tld_now = f_day(lo_today.year+1900,lo_today.month,lo_today.day,lo_now.hour,lo_now.min);\n"
         "\tld_logged = f_day(lo_date.year+1900,lo_date.month,lo_date.day);\n"
         "\tld_logged_time = f_day(lo_date.year+1900,lo_date.month,lo_date.day,lo_date.hour,lo_date.min);\n"
         "\tif(ld_logged>ld_today)\n\t\t" +
         refuse(t.future_date, "date_logged_0") +
         "\n\tif((ld_logged.getTime()==ld_today.getTime())&&(ld_logged_time>ld_now))\n\t\t" +
         refuse(t.future_time, "date_logged_0") + "\n";
    if (const auto& at = ctx.call_logged) {
        const std::string day = std::to_string(at->date.year) + "," + std::to_string(at->date.month - 1) + "," +
                                std::to_string(at->date.day);
        s += "\tld_call = f_day(" + day + ");\n";
        s += "\tld_call_time = f_day(" + day + "," + std::to_string(at->time.hour) + "," +
             std::to_string(at->time.minute) + ");\n";
        s += "\tif(ld_logged<ld_call)\n\t\t" + refuse(t.before_call_date, "date_logged_0") + "\n";
        s += "\tif((ld_logged.getTime()==ld_call.getTime())&&(ld_logged_time<=ld_call_time))\n\t\t" +
             refuse(t.before_call_time, "date_logged_0") + "\n";
    }
    s += "\tii_stop = 1;\n"
         "\treturn 0;\n"
         "}\n";
    return s;
}

}  // namespace

bool is_standard_format(std::string_view durationformat) {
    return platform::text::iequals(durationformat, "standard");
}

nlohmann::json page_data(const context& ctx) {
    const Texts t = texts(ctx);
    nlohmann::json call_logged = nullptr;
    if (const auto& at = ctx.call_logged)
        call_logged = {at->date.year, at->date.month - 1, at->date.day, at->time.hour, at->time.minute};
    return {{"technician", technician(ctx)},
            {"new_call", ctx.new_call},
            {"none", none_text(ctx)},
            {"standard", is_standard_format(ctx.durationformat)},
            {"comments_limit", ctx.comments_limit},
            {"call_logged", call_logged},
            {"texts",
             {{"musthavevalue", t.musthavevalue},
              {"invalid_date", t.invalid_date},
              {"invalid_duration", t.invalid_duration},
              {"future_date", t.future_date},
              {"future_time", t.future_time},
              {"before_call_date", t.before_call_date},
              {"before_call_time", t.before_call_time}}}};
}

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
        if (ctx.new_call) s += "\n Stopwatch();";
    } else {
        s += of_getonsubmitjavascript(ctx);
    }
    return s + "\n</SCRIPT>";
}

std::string of_getbuttonclickedjavascript() {
    return "function dwClient_ButtonClicked(alRow,asObjName){ Stopwatch()}";
}

std::string of_getstopwatchjavascript() {
    return "\n var ii_up=null,ii_stop=0,ii_start=1;var ii_hour=0,ii_min=0,ii_sec=0;"
           "\nfunction Display(ai_hour,ai_min,ai_sec)\n{\n"
           "\tdwClient.SetItem(1,\"cc_hours\",ai_hour);\n"
           "\tdwClient.SetItem(1,\"cc_mins\",ai_min);\n"
           "\tdwClient.SetItem(1,\"cc_secs\",ai_sec);\n}"
           "\nfunction Up()\n{\n"
           "\tif(ii_up!=null){ clearTimeout(ii_up); ii_up = null; }\n"
           "\tii_hour = Number(dwClient.GetItem(1,\"cc_hours\")) || 0;\n"
           "\tii_min = Number(dwClient.GetItem(1,\"cc_mins\")) || 0;\n"
           "\tii_sec = Number(dwClient.GetItem(1,\"cc_secs\")) || 0;\n"
           "\tUpRepeat();\n}"
           "\nfunction UpRepeat()\n{\n"
           "\tii_up = null;\n"
           "\tif(ii_stop!=0) return;\n"
           "\tii_sec++;\n"
           "\tif(ii_sec>=60){ ii_sec = 0; ii_min++; }\n"
           "\tif(ii_min>=60){ ii_min = 0; ii_hour++; }\n"
           "\tDisplay(ii_hour,ii_min,ii_sec);\n"
           "\tii_up = setTimeout(UpRepeat,1000);\n}"
           "\nfunction Stopwatch()\n{\n"
           "\tif(ii_start==1) ii_start = 0;\n"
           "\telse if(ii_stop==0) ii_stop = 1;\n"
           "\telse ii_stop = 0;\n"
           "\tUp();\n}";
}

std::string of_getonsubmitjavascript(const context& ctx) {
    std::string s = technician(ctx) ? technician_submit(ctx) : std::string();
    s += "\nfunction dwClient_OnSubmit()\n{\n\tvar ls_data;\n";
    if (technician(ctx)) s += "\tif(f_TechnicianSubmit()==1)\n\t\treturn 1;\n";
    const std::string limit = std::to_string(ctx.comments_limit);
    s += "\tls_data = dwClient.GetItem(1,\"comments\");\n"
         "\tif((ls_data!=null)&&(String(ls_data).length>" + limit + "))\n"
         "\t{\n"
         "\t\tdwClient.SetItem(1,\"comments\",String(ls_data).substring(0," + limit + "));\n"
         "\t\tdwClient.AcceptText();\n"
         "\t}\n"
         "\treturn 0;\n}";
    return s;
}

std::string of_convertdurationsjavascript() {
    return "\tif(String(dwClient.GetItem(1,\"system_durationformat\")).toLowerCase()!=\"standard\")\n"
           "\t\tdwClient.SetItem(1,\"call_duration\",CalcDuration(dwClient.GetItem(1,\"cc_hours\"),"
           "dwClient.GetItem(1,\"cc_mins\"),dwClient.GetItem(1,\"cc_secs\")));\n";
}

std::string of_getcalcdurationjavascript() {
    return "\nfunction CalcDuration(ai_hrs,ai_mins,ai_secs)\n{\n"
           "\tif(ai_hrs==null) ai_hrs = 0;\n"
           "\tif(ai_mins==null) ai_mins = 0;\n"
           "\tif(ai_secs==null) ai_secs = 0;\n"
           "\treturn Number(ai_hrs)*3600+Number(ai_mins)*60+Number(ai_secs);\n}";
}

std::string of_getitemerrorjavascript(const context& ctx) {
    const Texts t = texts(ctx);
    return "\nfunction dwClient_ItemError(alRow,asColumn,asData)\n{\n"
           "\tswitch(asColumn)\n\t{\n"
           "\tcase \"date_logged\":\n\t\talert(" + js(t.invalid_date) + ");\n\t\treturn 1;\n"
           "\tcase \"call_duration\":\n\tcase \"cc_mins\":\n\tcase \"cc_secs\":\n\tcase \"cc_hours\":\n"
           "\t\talert(" + js(t.invalid_duration) + ");\n\t\treturn 1;\n"
           "\t}\n\treturn 0;\n}";
}

std::string of_getitemchangedjavascript(std::string_view as_none) {
    return "\nfunction dwClient_ItemChanged(alRow,asColumn,asData)\n{\n"
           "\tif((asData==" + js(as_none) + ")||(asData==\"-1\"))\n\t\tasData = null;\n"
           "\tif(asColumn==\"user_name\")\n\t\tdwClient.SetItem(alRow,\"assigned_to\",asData);\n}";
}

std::string of_getsetfocusjavascript() {
    return "\nfunction f_setfocus()\n{\n"
           "\tvar lv_value;\n"
           "\tif(dwClient.GetItem(1,\"date_logged\")==null)\n"
           "\t\tdwClient.SetItem(1,\"date_logged\",new DW_DatetimeClass2(DW_Today(),DW_Now()));\n"
           "\ttry { lv_value = dwClient.GetItem(1,\"comments\"); "
           "if(lv_value!=null) dwClient_dataForm.comments_0.value = lv_value; } catch(e) {}\n"
           "\t[\"call_duration\",\"cc_hours\",\"cc_mins\",\"cc_secs\"].forEach(function(as_column){\n"
           "\t\ttry { lv_value = dwClient.GetItem(1,as_column); dwClient_dataForm[as_column+\"_0\"].value = lv_value; "
           "dwClient_ItemChanged(1,as_column,lv_value); } catch(e) {}\n"
           "\t});\n"
           "\tdwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);\n"
           "\ttry { dwClient_dataForm.call_duration_0.focus(); return; } catch(e) {}\n"
           "\ttry { dwClient_dataForm.cc_secs_0.focus(); dwClient_dataForm.cc_mins_0.focus(); "
           "dwClient_dataForm.cc_hours_0.focus(); } catch(e) {}\n}";
}

}  // namespace additional_call_script
