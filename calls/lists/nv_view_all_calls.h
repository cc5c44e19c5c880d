// nv_view_all_calls: every call the user may see, twenty to a page. A
// technician's list is narrowed by the search panel above it (embedded as
// "dwSearch"); a customer's shows his own customer's calls as his USER_CALLS
// and WEB_CALLS settings allow. One onetripex call answers the page,
// "SessionEnded", the insufficient-rights page or the refused filter
// statement's error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/lists/call_list_page.h"
#include "platform/value.h"

class nv_view_all_calls : public call_list_page {
public:
    nv_view_all_calls() : call_list_page(false) {}

    // as_argstring: "user\nconn\ntz" or the twelve criteria followed by those
    // three (tz in minutes).
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the headings and the page counter; always 1.
    int16_t of_translate() override;
    // "" or "NOACCESS"; the call link (conditional on call_closed with
    // EDITCALLDETAILS) in as_link.
    std::string of_init_tech_access(int32_t al_user_id, const std::string& as_objectname,
                                    const std::string& as_browsername, const std::string& as_selflink,
                                    const std::string& as_selflinkargs, std::string& as_link);
    // The customer's call link by the open (1) and closed (41) call rights; "".
    std::string of_init_customer_access(int32_t al_user_id, std::string& as_link);
    std::string of_getbuttonclickedjavascript();
    std::string of_getjavascript();
    std::string of_gettitlebar();
    std::string of_generate_search(int32_t al_user_id, int32_t al_connection_id, const std::string& as_browser,
                                   const std::string& as_selflink, const std::string& as_action,
                                   const std::string& as_context, const std::vector<std::string>& as_args,
                                   int32_t al_call_count);
    std::string of_gettitle();
    // The filter statement: "" or the engine's error text.
    std::string of_setsqlstatement(int16_t ai_range_option, platform::Date adt_from, platform::Date adt_to,
                                   int32_t al_call_from, int32_t al_call_to, int32_t al_logged_by,
                                   int32_t al_account_manager, int32_t al_customer, int32_t al_customer_group,
                                   int32_t al_product, int32_t al_assigned_to, int32_t al_call_status);
};
