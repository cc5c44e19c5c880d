// The all-calls list page: its interface over the shared list cycle.
#include "calls/lists/nv_view_all_calls.h"

#include "engine/page_class.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"

namespace call_lists {
// The paging handler's script text, returned unchanged by of_getbuttonclickedjavascript.
std::string_view call_paging_js();
}

// The whole request runs through the shared list cycle, which receives every argument, the browser
// name included.
std::string nv_view_all_calls::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                         const std::string& as_browsername, const std::string& as_selflink,
                                         const std::string& as_selflinkargs, const std::string& as_action,
                                         const std::string& as_context) {
    return run_request(as_objectname, as_argstring, as_browsername, as_selflink, as_selflinkargs, as_action,
                       as_context);
}

// Whatever translate_list reports is dropped; the result is always 1.
int16_t nv_view_all_calls::of_translate() {
    translate_list();
    return 1;
}

// Only the user id and the link output reach tech_access; the four strings in between are unused.
// Its result is passed straight back.
std::string nv_view_all_calls::of_init_tech_access(int32_t al_user_id, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, std::string& as_link) {
    return tech_access(al_user_id, as_link);
}

// The link is set through as_link; the result is always "".
std::string nv_view_all_calls::of_init_customer_access(int32_t al_user_id, std::string& as_link) {
    customer_access(al_user_id, as_link);
    return "";
}

// Returns the paging script for every user type, while of_getjavascript goes through
// paging_script().
std::string nv_view_all_calls::of_getbuttonclickedjavascript() { return std::string(call_lists::call_paging_js()); }

std::string nv_view_all_calls::of_getjavascript() { return paging_script(); }

// The count is rowcount(), so it is right only after the retrieval, e.g. "View All Calls ( Total
// Calls: 57 )". The language ini path is read once into is_ini.
std::string nv_view_all_calls::of_gettitlebar() {
    if (is_ini.empty()) is_ini = of_getlanguageinifile();
    return "<IMG id=IMG1 style=\"Z-INDEX: 100; LEFT: 12px; POSITION: absolute; TOP: 1px\" src=\"Graphics\\allcalls32.gif\">"
           "<DIV style=\"FONT-WEIGHT: bold; Z-INDEX: 100; LEFT: 80px; COLOR: white; POSITION: absolute; TOP: 6px\" "
           "align=center>" +
           engine::page_text(is_ini, "support menu", "viewall", "View All Calls") + " ( " +
           engine::page_text(is_ini, "common report items", "totalcalls", "Total Calls") + ": " +
           std::to_string(rowcount()) + " )</DIV>";
}

// The action and context arguments are accepted but not passed on.
std::string nv_view_all_calls::of_generate_search(int32_t al_user_id, int32_t al_connection_id,
                                                  const std::string& as_browser, const std::string& as_selflink,
                                                  const std::string&, const std::string&,
                                                  const std::vector<std::string>& as_args, int32_t al_call_count) {
    return generate_search(al_user_id, al_connection_id, as_browser, as_selflink, as_args, al_call_count);
}

// Fills is_ini on first use before building the title.
std::string nv_view_all_calls::of_gettitle() {
    if (is_ini.empty()) is_ini = of_getlanguageinifile();
    return list_title();
}

std::string nv_view_all_calls::of_setsqlstatement(int16_t ai_range_option, platform::Date adt_from,
                                                  platform::Date adt_to, int32_t al_call_from, int32_t al_call_to,
                                                  int32_t al_logged_by, int32_t al_account_manager,
                                                  int32_t al_customer, int32_t al_customer_group,
                                                  int32_t al_product, int32_t al_assigned_to,
                                                  int32_t al_call_status) {
    // The twelve criteria are bundled by position, so their order here must follow the order of
    // the filter's fields.
    return set_filter_statement({ai_range_option, adt_from, adt_to, al_call_from, al_call_to, al_logged_by,
                                 al_account_manager, al_customer, al_customer_group, al_product, al_assigned_to,
                                 al_call_status});
}

// The parameter names include as_action and as_context for the two arguments of_generate_search
// ignores, so each list matches its method's arity.
HD_REGISTER_CLASS(
    page_class<nv_view_all_calls>("nv_view_all_calls")
        .with_inherited("is_default_library_list")
        .method("onetripex", &nv_view_all_calls::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_view_all_calls::of_translate)
        .method("of_init_tech_access", &nv_view_all_calls::of_init_tech_access,
                {"al_user_id", "as_objectname", "as_browsername", "as_selflink", "as_selflinkargs", "as_link"})
        .method("of_init_customer_access", &nv_view_all_calls::of_init_customer_access, {"al_user_id", "as_link"})
        .method("of_getbuttonclickedjavascript", &nv_view_all_calls::of_getbuttonclickedjavascript)
        .method("of_getjavascript", &nv_view_all_calls::of_getjavascript)
        .method("of_gettitlebar", &nv_view_all_calls::of_gettitlebar)
        .method("of_generate_search", &nv_view_all_calls::of_generate_search,
                {"al_user_id", "al_connection_id", "as_browser", "as_selflink", "as_action", "as_context", "as_args",
                 "al_call_count"})
        .method("of_gettitle", &nv_view_all_calls::of_gettitle)
        .method("of_setsqlstatement", &nv_view_all_calls::of_setsqlstatement,
                {"ai_range_option", "adt_from", "adt_to", "al_call_from", "al_call_to", "al_logged_by",
                 "al_account_manager", "al_customer", "al_customer_group", "al_product", "al_assigned_to",
                 "al_call_status"})
        .build());
