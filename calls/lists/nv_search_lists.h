// nv_search_lists: one drop-down list of the technicians' search panel as
// JSON, for the browser to fetch once a list version and keep: the panel
// then draws only each drop-down's chosen option (docs/call-lists.md). Not
// a page: the web host answers its text as it stands (qvSearchLists.asp,
// host/shared_lists.cpp). Same rights and rows as the panel itself.
#pragma once

#include <string>

#include "calls/lists/nv_search_calls.h"

class nv_search_lists : public nv_search_calls {
public:
    // as_argstring: "user_id\nconn_id\ncolumn". Answers "SessionEnded";
    // "NotOffered" for a user who gets no panel (not a technician with a
    // call-list right) or a column that is none of its drop-downs; else
    // {"options":[[value,text],...]} in the panel's order. The other
    // arguments are not used.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
};
