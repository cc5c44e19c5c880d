// The call lists' request cycle and what both list pages share.
#include "calls/lists/call_list_page.h"

#include <string>
#include <vector>

#include "calls/common/call_args.h"
#include "calls/common/call_visibility.h"
#include "calls/common/expression_text.h"
#include "config/nv_logfile.h"
#include "engine/nv_html.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace call_lists {
// Text of the paging handler's script, which paging_script wraps into the page's SCRIPT element
// ahead of the list.
std::string_view call_paging_js();
}

namespace {

// The whole response when the check-in of the connection and user does not return 1.
constexpr std::string_view kSessionEnded = "SessionEnded";

}  // namespace

// ii_accessoption starts at 100 and only customer_access replaces it (0 on the open-calls page, 40
// on the all-calls page), so a technician's request keeps 100.
call_list_page::call_list_page(bool ab_open_calls) : ib_open_calls(ab_open_calls) { ii_accessoption = 100; }

// One request runs in a fixed order: the settings and connection, the check-in, the DataWindow
// picked by user type and page, the access check and call link, the statement installed, the
// retrieval, the posted action, the translation, then the drawn list wrapped in the search panel
// (technicians) or the title (customers). Any refusal or database error returns its escaped text
// in place of the page.
std::string call_list_page::run_request(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& as_browsername, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    // 3 fields (user, connection, offset) or 15 (the twelve criteria first);
    // any other count leaves every value 0.
    const std::vector<std::string> fields = call_args::split(as_argstring);
    std::vector<std::string> received;
    call_criteria criteria;
    int32_t user_id = 0, connection_id = 0, offset = 0;
    if (fields.size() == 3 || fields.size() == 15) {
        // base is 0 for three fields and 12 for fifteen, so the user, connection and offset are
        // always the last three; with 15 fields the user is field 12.
        const size_t base = fields.size() - 3;
        user_id = call_args::to_long(fields[base]);
        connection_id = call_args::to_long(fields[base + 1]);
        offset = call_args::offset_seconds(fields[base + 2]);
        if (base == 12) {
            // The twelve raw criteria are kept as received so the search panel can show them
            // again.
            received.assign(fields.begin(), fields.begin() + 12);
            criteria = call_criteria_from(fields);
        }
    }
    // With a field count other than 3 or 15 the check-in sees user 0 and connection 0.
    if (of_checkinuser(connection_id, user_id) != 1) return std::string(kSessionEnded);

    // Any user who is not a technician is a customer here.
    const int16_t user_type = of_getusertype(user_id);
    const bool technician = user_type == 1;
    // Four DataWindows: technician or customer, each in an open-calls and an all-calls form.
    const char* dataobject = technician
                                 ? (ib_open_calls ? "d_list_all_open_weblogged_calls_tech" : "d_list_all_weblogged_calls_tech")
                                 : (ib_open_calls ? "d_list_all_open_weblogged_calls" : "d_list_all_weblogged_calls");
    of_init(dataobject, as_objectname, "", as_selflink, as_selflinkargs);

    // One helper builds the no-rights message, the paging buttons, the customer title and the base
    // page.
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    std::string link;
    std::vector<platform::db::Param> rule_params;
    if (technician) {
        if (tech_access(user_id, link) == "NOACCESS") {
            // The open-calls page titles the message with list_title and its row count; the
            // all-calls page uses the plain menu name.
            const std::string title = ib_open_calls
                                          ? list_title()
                                          : engine::page_text(is_ini, "support menu", "viewall", "View All Calls");
            return html.of_displaymessage(
                engine::page_text(is_ini, "common dialogs", "norights", "Insufficient Rights"), true,
                engine::page_text(is_ini, "web items", "return", "Return"), "qvUserInfoPage.asp", "", title);
        }
        // The technician's statement is installed before any retrieval; a refusal stops the
        // request with nothing retrieved.
        const std::string refused = set_filter_statement(criteria);
        if (!refused.empty()) return platform::dw::html_escape(refused);
    } else {
        customer_access(user_id, link);
        // A customer's rule values become the retrieval values after the user and the offset; no
        // values returns the transaction's error text.
        const auto rule = customer_rule_values(of_sqlca(), user_id);
        if (!rule) return platform::dw::html_escape(of_sqlca()->sqlerrtext);
        for (const platform::Value& v : *rule) rule_params.emplace_back(v);
        // The customer's count statement is built from the list's current select, so it counts the
        // same rows the list reads.
        const std::string count = customer_count_select(describe("Datawindow.Table.Select"), ib_open_calls);
        const std::string refused = modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(count) + "'");
        if (!refused.empty()) return platform::dw::html_escape(refused);
    }
    // The link may be a page name, an if() expression on call_closed that picks a page per row, or
    // empty.
    setcolumnlink("call_no", link, "call_no='string(call_no)'", "");

    if (ib_allowretrieve) {
        // The user and offset always come first; the technician's filter values or the customer's
        // rule values follow in that order.
        std::vector<platform::db::Param> params{platform::db::Param(platform::Value(user_id)),
                                                platform::db::Param(platform::Value(offset))};
        // reuse_count must run before take_carried, which needs the posted context opened, and
        // carry only after the retrieval, which seals the total with the page.
        reuse_count(as_action, as_context);
        if (technician) call_filter_sets::take_carried(ids_datastore, is_filter);
        const auto& more = technician ? is_filter.params : rule_params;
        params.insert(params.end(), more.begin(), more.end());
        // An empty list would read as "no calls": show the failure instead.
        if (ids_datastore.retrieve(params) < 0) return platform::dw::html_escape(getlasterrorstring());
        if (technician) call_filter_sets::carry(ids_datastore, is_filter);
    }
    // A failed action with no error text does not stop the page.
    if (setaction(as_action, as_context) < 0) {
        const std::string error = platform::dw::html_escape(getlasterrorstring());
        if (!error.empty()) return error;
    }
    of_translate();

    // A paged list reads its rows while it is drawn: rows that could not be
    // read would show as an empty list.
    const long errors = ids_datastore.dberror_count();
    std::string list = generate();
    if (ids_datastore.dberror_count() != errors) return platform::dw::html_escape(getlasterrorstring());
    // The Next and Prior buttons appear only past 20 rows: 21 rows shows them, 20 does not.
    if (rowcount() > 20) list += html.of_getnextpriorbuttons();
    std::string top;
    if (technician)
        top = "<DIV valign=\"top\">" +
              generate_search(user_id, connection_id, as_browsername, as_selflink, received, rowcount()) +
              "</DIV><BR>";
    else
        top = html.of_getbasepagetitle(list_title());
    return paging_script() + "\n" + html.of_getbasepage(top + list, user_type);
}

// Next and Prior show the count the list had when its first page was made
// (sealed in the posted context, for this list and values only) rather than
// counting every match again; any other request counts.
void call_list_page::reuse_count(const std::string& as_action, const std::string& as_context) {
    // The session is handed to the datastore even when the header cannot be split, leaving it
    // empty.
    platform::dw::HtmlSession session;
    std::string_view posted;
    // Without the header no context opens, and the list counts.
    (void)platform::dw::split_session_header(as_context, session, posted);
    ids_datastore.set_html_session(std::move(session));
    ids_datastore.reuse_paged_count(as_action, posted);
}

std::string call_list_page::tech_access(int32_t al_user_id, std::string& as_link) {
    const std::string rights = of_getrights(al_user_id);
    as_link.clear();
    // Without LOGSUPPORTCALL no call link is set; with it but without EDITCALLDETAILS the link
    // only views; with both the open page edits and the all page views closed calls and edits the
    // rest.
    if (of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), rights)) {
        if (!of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), rights))
            as_link = "qvViewACall.asp";
        else if (ib_open_calls)
            as_link = "qvEditACall.asp";
        else
            as_link = "\tif(call_closed = 1,\"qvViewACall.asp\",\"qvEditACall.asp\")";
    }
    const char* view = ib_open_calls ? "VIEWOPENCALLS" : "VIEWALLCALLS";
    // The return depends only on the page's viewing right, not on the link.
    return of_allowaccess(of_get_technician_access_index(view), rights) ? "" : "NOACCESS";
}

void call_list_page::customer_access(int32_t al_user_id, std::string& as_link) {
    ii_accessoption = ib_open_calls ? 0 : 40;
    const std::string rights = of_getrights(al_user_id);
    as_link.clear();
    // Right 1 is the customer's right to open calls on either page.
    const bool open_calls = of_allowaccess(1, rights);
    if (ib_open_calls) {
        if (open_calls) as_link = "qvViewACall.asp";
        return;
    }
    // On the all-calls page the closed-calls right is 40 + 1 = 41.
    const bool closed_calls = of_allowaccess(static_cast<int16_t>(ii_accessoption + 1), rights);
    // Both rights view every call, one right views only its kind of call, and neither leaves no
    // link.
    if (open_calls && closed_calls)
        as_link = "qvViewACall.asp";
    else if (open_calls)
        as_link = "\tif(call_closed = 0,\"qvViewACall.asp\",\"\")";
    else if (closed_calls)
        as_link = "\tif(call_closed = 1,\"qvViewACall.asp\",\"\")";
}

std::string call_list_page::set_filter_statement(const call_criteria& c) {
    if (!ib_open_calls) {
        // The all-calls page notes the account manager of every search.
        nv_logfile log;
        log.of_log("Account Manager " + std::to_string(c.account_manager));
    }
    // The sets of calls answer where they can: the total and the window's calls.
    is_filter = call_filter_sets::filter_statement(of_sqlca(), describe("Datawindow.Table.Select"), c, ib_open_calls);
    // The select is replaced before the count; a refused select stops before the count is touched.
    const std::string refused = modify("Datawindow.Table.Select='" + platform::dw::modify_quoted(is_filter.select) + "'");
    if (!refused.empty()) return refused;
    // Window rows are set only when the sets answered; otherwise the filter statement reads the
    // rows itself.
    if (is_filter.window) ids_datastore.set_window_rows(is_filter.window);
    return modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(is_filter.count) + "'");
}

std::string call_list_page::generate_search(int32_t al_user_id, int32_t al_connection_id,
                                            const std::string& as_browser, const std::string& as_selflink,
                                            const std::vector<std::string>& as_args, int32_t al_call_count) {
    // Fifteen newline-separated values: user, connection, the twelve criteria in their received
    // order, then the call count.
    std::string args = std::to_string(al_user_id) + "\n" + std::to_string(al_connection_id);
    for (size_t i = 0; i < 12; ++i) args += "\n" + call_args::field(as_args, i);
    args += "\n" + std::to_string(al_call_count);
    return of_embedpage("nv_search_calls", "dwSearch", args, as_browser, as_selflink);
}

std::string call_list_page::list_title() {
    const std::string title = ib_open_calls ? engine::page_text(is_ini, "support menu", "viewopen", "View Open Calls")
                                            : engine::page_text(is_ini, "support menu", "viewall", "View All Calls");
    // For example "View Open Calls - ( Total Calls: 42 ) " when 42 rows were read.
    return title + " - ( " + engine::page_text(is_ini, "common report items", "totalcalls", "Total Calls") + ": " +
           std::to_string(rowcount()) + " ) ";
}

void call_list_page::translate_list() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        bool open_only;
    };
    static constexpr label labels[] = {
        {"call_no_t", "call details tab", "number", false},
        {"date_logged_t", "call details tab", "date", false},
        {"call_description_t", "call details tab", "description", false},
        {"customer_t", "customer details tab", "singular", true},
        {"products_description_t", "product details tab", "singular", false},
        {"call_status_t", "call status", "singular", true},
        {"contact_name_t", "call details tab", "contactname", false},
        {"call_category_t", "call categories", "singular", false},
        {"date_closed_t", "call details tab", "dateclosed", false},
    };
    for (const label& l : labels) {
        // customer_t and call_status_t are relabelled only on the open-calls page.
        if (l.open_only && !ib_open_calls) continue;
        const std::string text = engine::page_text(is_ini, l.section, l.key, "");
        // A blank text leaves the form's own heading.
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text='" + platform::dw::modify_quoted(text) + "'");
    }
    const std::string page = engine::page_text(is_ini, "common report items", "page", "Page");
    // With "Page" the counter reads like "Page 2 / 5".
    const std::string expression =
        "\"" + calls::expression_text(page) + " \" + string(page()) + \" / \" + string(pageCount())";
    // Without the page counter the list still shows every row.
    (void)modify("cf_page.expression='" + platform::dw::modify_quoted(expression) + "'");
}

std::string call_list_page::paging_script() {
    return "<SCRIPT language=JavaScript>\n" + engine::script_element_text(call_lists::call_paging_js()) +
           "\n</SCRIPT>";
}
