// What the two call list pages (nv_view_all_calls, nv_opened_calls) share:
// one request cycle, the filter statement, the embedded search panel, the
// title and the relabelling. The two pages differ in their DataWindows, the
// viewing right, the customer's rights block and the call link; each
// exposes the members of its own interface and forwards here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calls/lists/call_filter.h"
#include "calls/lists/call_filter_sets.h"
#include "engine/nv_remote_datawindow.h"

class call_list_page : public nv_remote_datawindow {
protected:
    explicit call_list_page(bool ab_open_calls);

    // The page request (both pages' onetripex).
    std::string run_request(const std::string& as_objectname, const std::string& as_argstring,
                            const std::string& as_browsername, const std::string& as_selflink,
                            const std::string& as_selflinkargs, const std::string& as_action,
                            const std::string& as_context);

    // A technician's access: the call link into as_link, "NOACCESS" without
    // the page's viewing right, else "".
    std::string tech_access(int32_t al_user_id, std::string& as_link);
    // A customer's access: ii_accessoption set to the page's rights block,
    // the call link into as_link.
    void customer_access(int32_t al_user_id, std::string& as_link);

    // The filter statement installed on the technician list: "" or the
    // engine's refusal. The values go to the retrieval.
    std::string set_filter_statement(const call_criteria& c);
    // The search panel of this request ("dwSearch").
    std::string generate_search(int32_t al_user_id, int32_t al_connection_id, const std::string& as_browser,
                                const std::string& as_selflink, const std::vector<std::string>& as_args,
                                int32_t al_call_count);
    // "View All Calls - ( Total Calls: N ) " (open calls: "View Open Calls").
    std::string list_title();
    // The list's headings and page counter from language.ini.
    void translate_list();
    // The retrieval that follows takes its count from a posted Next or Prior
    // of the same list instead of counting again.
    void reuse_count(const std::string& as_action, const std::string& as_context);
    // The page's script: the paging handler (call_paging.js).
    static std::string paging_script();

    bool ib_open_calls;
    std::string is_ini;

private:
    call_filter_sets::Statement is_filter;
};
