// nv_kb_lists: the knowledge-base search form's product list as JSON, for
// the browser to fetch once a list version and keep: the form then draws
// only the chosen product (docs/knowledge-base.md). Not a page: the web
// host answers its text as it stands (qvSearchLists.asp?list=kb.product_no,
// host/shared_lists.cpp). For the users the knowledge base is open to.
#pragma once

#include <string>

#include "calls/kb/nv_kb_criteria.h"

class nv_kb_lists : public nv_kb_criteria {
public:
    // as_argstring: "user_id\nconn_id\ncolumn". Answers "SessionEnded";
    // "NotOffered" for a technician without the knowledge-base right, any
    // user who is neither technician nor customer, or a column other than
    // product_no; else {"options":[[value,text],...]} in the form's order.
    // The other arguments are not used.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
};
