// nv_call_lists: one shared drop-down list of the call form as JSON, for the
// browser to fetch once a list version and keep: the form then draws only
// the chosen option (docs/call-page.md). Not a page: the web host answers
// its text as it stands (qvSearchLists.asp?list=call.<column>,
// host/shared_lists.cpp). The same rights, rows and shown fields as the
// form of the user's kind.
#pragma once

#include <string>

#include "calls/form/nv_logged_calls.h"

class nv_call_lists : public nv_logged_calls {
public:
    // as_argstring: "user_id\nconn_id\ncolumn". Answers "SessionEnded";
    // "NotOffered" for a user whose call form does not draw that list (a
    // technician without the right to log or edit calls, a customer whose
    // form hides the field, a column that is none of the form's client
    // lists); else {"options":[[value,text],...]} in the form's order.
    // The other arguments are not used.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;

private:
    // Whether the user's call form is open to him and draws as_column as a
    // client list. Binds the form.
    bool offered(int32_t al_user_id, const std::string& as_column);
};
