// nv_mnt_additional_call: the further-call form. A user logs a further call
// on a support call ("Log Additional Call"); a technician also opens,
// changes and deletes one. Technicians record the date, a duration, the
// technician it is assigned to and a comment; customers only a comment.
// One onetripex call answers "SessionEnded", "CallNotFound" (no such call or
// further call, one of another call or of a call the customer may not
// see), a refusal page (rights), the empty text after an existing entry was
// saved or deleted, or the page, with an error text in front of the form.
// The save is prepared by uo_additionalcall_serviceclass.
//
// Rights, checked on the server before anything is written: a technician
// adds, changes and deletes only with EDITCALLDETAILS and only on an open
// call; a customer only adds, only when SYSPARAMS.DISPLAY_ADDITIONAL_CALLS
// is 1, and only on an open call of his own that he may see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/common/call_custom_tab.h"
#include "calls/further/additional_call_script.h"
#include "engine/nv_remote_datawindow.h"

namespace further_calls {
struct call_facts;
}

class nv_mnt_additional_call : public nv_remote_datawindow {
public:
    // ---- properties, in the interface's order --------------------------------
    int32_t il_logged_by = 0;       // the requesting user
    std::string is_durationformat;  // SYSPARAMS.SYSTEM_DURATIONFORMAT of the form
    int16_t ii_user_type = 0;       // 1 technician, 2 customer
    std::string is_ini;             // language.ini
    int32_t il_call_no = 0;         // the support call
    int32_t il_timezoneoffset = 0;  // the browser's offset in seconds
    std::string is_browsername;
    bool ib_new_call = false;       // the argument string has the new-entry layout

    // ---- the request (nv_mnt_additional_call.cpp) -----------------------------
    // as_argstring: "call_no\nconn_id\nuser_id\ntz" for a new entry,
    // "call_no\nadditional_call_no\nconn_id\nuser_id\ntz" for an existing
    // one (tz in minutes). See the class comment for the results.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini; blank entries keep the form's
    // texts. Always 1.
    int16_t of_translate() override;

    // ---- own members, in the interface's order -------------------------------
    // A new row's call, user, web flag and formats: 1 or the first failing
    // setting's result.
    int16_t of_setdefaults(int16_t ai_row);
    // The date mask and the duration controls of the technician form; 1.
    int16_t of_setformats(int16_t ai_row);
    std::string of_getjavascript();
    std::string of_getitemerrorjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_convertdurationsjavascript();
    std::string of_getcalcdurationjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    int16_t of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins, int16_t& ai_secs);
    std::string of_getsetfocusjavascript();
    // Shows the assigned-to list at the row's assignee: 1 or -1.
    int16_t of_setdropdown(int16_t ai_row);
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);
    // Binds the form of the user type: "" or the set-up's error text.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                           const std::string& as_selflink, const std::string& as_selflinkargs);
    std::string of_getbuttonclickedjavascript();
    std::string of_getstopwatchjavascript();
    // [additional calls] logcall, "Log Additional Call".
    std::string of_gettitle();
    // Call Details, (technicians) the custom-field tab when visible,
    // Additional Calls. Always 1.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    // One onClick attribute per tab; answers "".
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // False when LOGGED_CALLS.CALL_CLOSED of the call is 1.
    bool of_iscallopen(int32_t al_call_no);

private:
    // "" when the user may do what this request asks on the call, else the
    // page or sentinel that refuses it.
    std::string of_refusal(const further_calls::call_facts& call, int32_t al_entry);
    // A refusal or an error the page answers alone: the message page with
    // the title, the text (HTML) and a Return link to as_link, by default
    // the call's further-calls list.
    std::string of_message(const std::string& as_html, const std::string& as_link = "");
    // The page around a generated form: buttons, script, tabs, chrome.
    std::string of_page(const std::string& as_error, const std::string& as_generated);
    // The page's own script files with their data block.
    std::string page_script();
    // What the page's script and the script members depend on now.
    additional_call_script::context script_context();
    // The rights string's EDITCALLDETAILS (technicians only).
    bool can_edit_calls();
    // Whether the call custom-field tab is shown ("" name: not visible).
    bool custom_fields_tab(std::string& as_tabname);
    std::string not_assigned_text();

    std::optional<int32_t> il_entry_;  // the further call asked for (existing entries)
    std::optional<bool> call_open_;    // the call of this request, as read at its start
    // The call's DATE_LOGGED as the browser sees it (shifted by its offset).
    std::optional<platform::DateTime> call_logged_;
    call_custom_tab custom_tab_;
    std::optional<bool> can_edit_;
};
