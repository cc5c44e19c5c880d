// nv_kb_results: the knowledge-base page. The search form (nv_kb_criteria,
// run as "dwSearch") above the calls that match the criteria, most relevant
// first, 20 to a page; the insufficient-rights page for staff without the
// KNOWLEDGEBASE right; or "SessionEnded". The search writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nv_remote_datawindow.h"

class nv_kb_results : public nv_remote_datawindow {
public:
    nv_kb_results();

    // as_argstring: search text, product, search option, keyword option,
    // customer number, connection id, user id, time-zone offset in minutes;
    // any other number of fields leaves every value empty or 0.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the headings and the page counter from language.ini. Always 1.
    int16_t of_translate() override;
    // The script element with the paging handler.
    std::string of_getjavascript();
    // dwClient_ButtonClicked: Prior and Next page through the list.
    std::string of_getbuttonclickedjavascript();
    // The search form of this request: fields 1 to 7 of as_args and the
    // number of calls found.
    std::string of_generate_search(const std::string& as_browser, const std::string& as_selflink,
                                   const std::string& as_action, const std::string& as_context,
                                   const std::vector<std::string>& as_args, int32_t al_call_count);
    // Does nothing; always "".
    std::string of_setcolumnlinks(int32_t al_call_no);

private:
    // The call link of this user's list: customers by their published-calls
    // right, staff by LOGSUPPORTCALL and EDITCALLDETAILS. "" for no link.
    std::string call_link(int16_t ai_user_type, const std::string& as_rights);
};
