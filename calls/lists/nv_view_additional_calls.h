// nv_view_additional_calls: the further calls of one support call, newest
// first, under the call tab strip with Additional Calls current. Each
// entry's date leads to its view page, or to its edit page for a technician
// with EDITCALLDETAILS on an open call; a "New" box leads to adding one for
// those who may. A customer's call the user may not open (the rule of the
// further-call details, further_calls::customer_sees_further_calls) answers
// "CallNotFound"; otherwise the page, "SessionEnded", or a database error
// text before the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nv_remote_datawindow.h"

class nv_view_additional_calls : public nv_remote_datawindow {
public:
    // as_argstring: call number, connection id, user id, offset in minutes.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // The headings and the page counter from language.ini. 1.
    int16_t of_translate() override;
    std::string of_getbuttonclickedjavascript();
    // False exactly when LOGGED_CALLS.CALL_CLOSED of the call is 1.
    bool of_iscallopen(int32_t al_call_no);
    // The date links and the "New" box: the last setting's error, "" when fine.
    std::string of_setcolumnlinks(int32_t al_call_no);
    // A bar of links to the call and to adding a further call.
    std::string of_get_hyperlinks(int32_t al_call_no);
    // The script block (the paging handler, for technicians only).
    std::string of_getjavascript();
    // "Additional Calls - Call Number: N".
    std::string of_gettitle();
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // Reads the user's rights into is_rights; whether the technician right
    // as_access is granted.
    bool of_check_rights(int32_t al_user_id, const std::string& as_access);
    // SYSPARAMS.DISPLAY_ADDITIONAL_CALLS (0 when the row is missing, -1 null).
    int16_t of_display_additional_calls();

private:
    void tabs(std::vector<std::string>& labels, std::vector<std::string>& attributes);
    std::string ini();

    int32_t il_call_no = 0;
    int32_t il_user_id = 0;
    int16_t ii_user_type = 0;
    std::string is_rights;
    std::string is_ini;
};
