// nv_call_activity: the call activity page, on which a technician records
// one piece of work on a support call (or on one of its further calls):
// when, how long and a comment. A request opens a new record (activity id
// 0) or a stored one of the call; Submit saves it through
// uo_callactivity_serviceclass and shows the saved record again. One
// onetripex call answers "SessionEnded", "CallNotFound" (no such call,
// further call of another call, a record of another call, bad numbers), the
// insufficient-rights page (the page is for technicians only), an error
// text alone, or the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/common/call_custom_tab.h"
#include "engine/nv_remote_datawindow.h"

class nv_call_activity : public nv_remote_datawindow {
public:
    // ---- properties, in the interface's order --------------------------------
    int16_t ii_user_type = 0;        // 1 technician, 2 customer
    int32_t il_cust_no = 0;          // exposed; not used by the page
    int32_t il_call_no = 0;          // the call
    int32_t il_additional_call_no = 0;  // the further call; 0 for none (stored as null)
    int32_t il_user_id = 0;          // the technician recording the work
    std::string is_ini;              // language.ini
    std::string is_durationformat;   // SYSPARAMS.SYSTEM_DURATIONFORMAT of the form
    std::string is_rights;           // read by the custom-field tab only when a caller sets it
    std::string is_browsername;      // exposed; not used by the page

    // as_argstring: "activity_id\ncall_no\nadditional_call_no\nuser_id\nconn_id\ntz\ncancel"
    // (tz in minutes; cancel a relative address of a host page, else none).
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form ("text:") from language.ini; always 1.
    int16_t of_translate() override;

    // ---- own members, in the interface's order -------------------------------
    std::string of_getupdatestartjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    std::string of_getcalcdurationjavascript();
    std::string of_convertdurationsjavascript();
    std::string of_getjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_getitemerrorjavascript();
    // of_init with d_mnt_call_activity: "" or the error text.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                           const std::string& as_selflink, const std::string& as_selflinkargs);
    // "" when the user holds LOGSUPPORTCALL and LOGNEWSUPPORTCALL, else the
    // insufficient-rights page.
    std::string of_check_rights(int16_t al_user_id, const std::string& as_objectname,
                                const std::string& as_browsername, const std::string& as_selflink,
                                const std::string& as_selflinkargs);
    std::string of_getsetfocusjavascript(const std::string& as_none);
    // A new row's formats, call, further call and user: 1 or the first
    // failing setting's result.
    int16_t of_setdefaults(int16_t ai_row);
    int16_t of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins, int16_t& ai_secs);
    // The date mask and the duration controls; always 1.
    int16_t of_setformats(int16_t ai_row);
    std::string of_getstopwatchjavascript();
    std::string of_getbuttonclickedjavascript();
    // Call Details, the custom-field tab when visible, Additional Calls.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [call details tab] tabname, "Call Details".
    std::string of_gettitle();
    // USERS.USER_NAME and USER_FULLNAME of il_user_id: 1, or -1 when not read.
    int16_t of_get_user_info(std::string& as_user_name, std::string& as_full_name);
    std::string of_getmandatoryjavascript(const std::string& as_column, const std::string& as_html_column,
                                          const std::string& as_errmsg);

private:
    // A refusal or an error the page answers alone: the message page with
    // the title, the text (HTML) and a Return link to the Cancel address,
    // else to the call's further-calls list.
    std::string of_message(const std::string& as_html);
    // The page around the generated form: buttons, script, tabs, chrome.
    std::string of_page(const std::string& as_generated);
    // The page's own script file with its data block.
    std::string page_script();
    bool custom_fields_tab(std::string& as_tabname);
    // The further call of a new row: null for none.
    std::optional<int32_t> additional_call() const;

    std::string is_cancel;  // the Cancel address; "" when none was given or it was refused
    call_custom_tab custom_tab_;
};
