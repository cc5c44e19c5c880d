// The call page's request cycle: arguments, check-in, rights, form set-up,
// retrieval, the posted action and the generated page.
#include "calls/form/nv_logged_calls.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/further_calls.h"
#include "config/count_fold.h"
#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace {

constexpr std::string_view call_not_found = "CallNotFound";
constexpr std::string_view session_ended = "SessionEnded";
// Real offsets lie within a day; anything beyond is no browser's and counts as 0.
constexpr int32_t max_offset_minutes = 24 * 60;

// The requested call, as the argument string holds it.
struct call_request {
    int32_t cust_no = 0, user_id = 0, connection_id = 0, offset_minutes = 0;
    bool new_call = false;
    bool existing_call = false;
    std::optional<int32_t> call_no;  // existing call: a valid positive number, else nullopt
};

call_request parse_arguments(const std::string& as_argstring) {
    call_request r;
    std::vector<std::string> args;
    int n = nv_string::of_parsetoarray(as_argstring, "\n", args);
    if (n != 4 && n != 5) return r;  // connection 0: no session
    r.cust_no = platform::text::to_key(args[0]).value_or(0);
    r.user_id = platform::text::to_key(args[1]).value_or(0);
    r.connection_id = platform::text::to_key(args[2]).value_or(0);
    int32_t minutes = platform::text::to_long(args[n - 1]).value_or(0);
    r.offset_minutes = minutes < -max_offset_minutes || minutes > max_offset_minutes ? 0 : minutes;
    if (n == 4) {
        r.new_call = true;
    } else {
        r.existing_call = true;
        std::optional<int32_t> call = platform::text::to_key(args[3]);
        if (call && *call > 0) r.call_no = call;
    }
    return r;
}

}  // namespace

std::string nv_logged_calls::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                       const std::string& as_browsername, const std::string& as_selflink,
                                       const std::string& as_selflinkargs, const std::string& as_action,
                                       const std::string& as_context) {
    is_browsername = as_browsername;
    custom_tab_.reset();
    customer_dropdowns_.reset();
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    const call_request req = parse_arguments(as_argstring);
    il_cust_no = req.cust_no;
    il_logged_by = req.user_id;
    il_timezoneoffset = req.offset_minutes * 60;
    if (req.new_call) ib_new_call = true;
    if (of_checkinuser(req.connection_id, il_logged_by) != 1) return std::string(session_ended);

    ii_user_type = of_getusertype(il_logged_by);
    if (ii_user_type != 1 && ii_user_type != 2) return "The call page is open to technicians and customers only.";
    // A customer works on his own customer's calls, whatever the argument string says.
    if (ii_user_type == 2) il_cust_no = of_usercustomer(il_logged_by);
    if (ii_user_type == 1) {
        std::string refusal = of_check_rights(il_logged_by, as_objectname, is_browsername, as_selflink,
                                              as_selflinkargs);
        if (!refusal.empty()) return refusal;
    }

    // Texts returned alone are shown as the page: escaped here, once.
    std::string result = platform::dw::html_escape(of_init_dw(as_objectname, "", as_selflink, as_selflinkargs));
    // Lists are read when shown or when a posted code is checked against
    // them: a new call saved goes on to the next page and shows none.
    ib_deferdddw = true;
    if (result.empty()) result = platform::dw::html_escape(of_populatedddws(ii_user_type, il_cust_no));
    if (result.empty()) result = platform::dw::html_escape(of_setclientlists());
    // Compiled into this library and registered when it loads; a fault in
    // that registration shows in serviceclass_faults().
    if (result.empty()) (void)setserverserviceclasses("uo_logcall_serviceclass");
    if (result.empty()) of_setpositions();
    // The technician's script reads these without a control that shows them:
    // the call's number (tabs), the codes its lists and submit checks use,
    // and the duration format.
    if (result.empty() && ii_user_type == 1)
        (void)modify("DataWindow.HTMLGen.ClientColumns='call_no cust_no product_no call_type call_category "
                     "sub_category status_no priority_no assigned_to system_durationformat'");
    // The requested call as the form shows it: technicians see its dates in
    // browser time. False when there is no such call of this user.
    auto retrieve_call = [&] {
        std::string args = std::to_string(*req.call_no);
        if (ii_user_type == 1) args += "\n" + std::to_string(il_timezoneoffset);
        // A failed retrieve (logged by nv_datastore) leaves no row: no such call.
        (void)retrieveex(args);
        return rowcount() != 0 && (ii_user_type != 2 || item_long(1, "cust_no") == il_cust_no);
    };
    if (result.empty() && req.existing_call) {
        if (!req.call_no || !retrieve_call()) return std::string(call_not_found);
        // The lists of the call's customer, read (when a save is to come)
        // before the write, while the list cache may answer them.
        if (of_customerdropdowns(1) != 1) result = platform::dw::html_escape(list_error());
    }
    // Whatever a posted form says, a new call is logged by the session's
    // user, and a customer's calls are his own customer's.
    of_setsessionvalue("logged_by", platform::Value(il_logged_by), true);
    if (ii_user_type == 2) of_setsessionvalue("cust_no", platform::Value(il_cust_no), false);
    bool saved = false;
    std::string refusal;  // a refused save: the form again, as posted, under it
    // A stored call saved is shown again: its lists are read before the
    // write, while the list cache may still answer them.
    if (result.empty() && req.existing_call && as_action == "Update" && of_loaddddws() != 1)
        result = platform::dw::html_escape(list_error());
    if (result.empty()) {
        const int16_t rc = setaction(as_action, as_context);
        if (rc < 0) {
            const std::string error = getlasterrorstring();
            engine::page_log_lines({"ErrorCode : " + std::to_string(getlasterror()), "ErrorString : " + error});
            if (!error.empty() && of_saverefused()) refusal = of_refusalhtml();
            else if (!error.empty()) result = of_geterrorhtml();
        }
        saved = rc == 1 && as_action == "Update";
        // The save left deltas of the kept counts: the host folds them.
        if (saved && of_sqlca()) config::count_fold::serve(*of_sqlca());
    }
    // A posted context brings its own rows: they must still be the requested call.
    if (result.empty() && req.existing_call &&
        (rowcount() != 1 || item_long(1, "call_no") != req.call_no ||
         (ii_user_type == 2 && item_long(1, "cust_no") != il_cust_no)))
        return std::string(call_not_found);
    // The saved row holds stored time; it is shown again as a fresh request
    // shows it, so that no date reads shifted and is saved wrong.
    if (result.empty() && saved && req.existing_call && !retrieve_call()) return std::string(call_not_found);
    if (result.empty()) {
        if (rowcount() == 0) {
            int32_t row = insertrow(0);
            if (row < 1) {
                result = of_geterrorhtml();
                engine::page_log("Error Inserting Row");
            } else if (of_setdefaults(static_cast<int16_t>(row)) != 1) {
                engine::page_log("Error Setting Defaults");
            }
        } else if (!req.existing_call && refusal.empty()) {
            return "";  // the new call came back saved
        }
    }
    const int16_t row = static_cast<int16_t>(getrow());
    // The posted row may name another customer or product than the lists were set up for.
    if (result.empty() && of_customerdropdowns(row) != 1) result = platform::dw::html_escape(list_error());
    // A refused save's drop-downs hold what was chosen: not read back from the codes.
    if (result.empty() && refusal.empty()) of_setdropdowns(row);
    if (result.empty() && ii_user_type == 1) {
        const bool ready = of_setformats(row) == 1 && setitemnumber(row, "cc_timezoneoffset", il_timezoneoffset) == 1;
        // A save without the browser's offset would store the dates shifted: no form.
        if (!ready) return platform::dw::html_escape("The times of the call could not be shown.");
    }
    // Without a current row there is nothing to stamp; both columns are
    // numbers of every call form.
    (void)setitemnumber(row, "user_modified", il_logged_by);
    if (result.empty()) {
        of_translate();
        const std::string generated = generate();
        result = ids_datastore.child_failures() == 0 ? of_page(refusal + generated)
                                                     : platform::dw::html_escape(list_error());
    }
    return result;
}

std::string nv_logged_calls::list_error() {
    const std::string error = getlasterrorstring();
    return error.empty() ? "A drop-down list could not be read." : error;
}

std::string nv_logged_calls::of_page(const std::string& as_generated) {
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    const std::optional<std::string> script = page_script();
    // A form whose required fields are unknown would let a call through without them.
    if (!script) return platform::dw::html_escape("The required fields of the call could not be read.");
    std::string body = as_generated + html.of_getsubmitbutton();
    // Technicians record activity on a stored call.
    if (const std::optional<int32_t> call = item_long(getrow(), "call_no"); ii_user_type == 1 && call)
        body += further_calls::activity_link(is_ini, *call, std::nullopt);
    body += *script;
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    std::string page = html.of_getbasetabs(of_gettitle(), tabs, tabsjava, body, 1);
    return "\n" + html.of_getbasepage(page, ii_user_type);
}

std::string nv_logged_calls::of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                                        const std::string& as_selflink, const std::string& as_selflinkargs) {
    std::string form;
    if (ii_user_type == 1) form = "d_mnt_weblogged_call_tech";
    else if (ii_user_type == 2) form = "d_mnt_weblogged_call";
    else return "";
    if (platform::text::iequals(of_getdbserver(), "sql server")) form += "_ms";
    return of_init(form, as_objectname, as_browsername, as_selflink, as_selflinkargs);
}

std::string nv_logged_calls::of_check_rights(int32_t al_user_id, const std::string& /*as_objectname*/,
                                             const std::string& /*as_browsername*/,
                                             const std::string& /*as_selflink*/,
                                             const std::string& /*as_selflinkargs*/) {
    // Technician rights count only on a technician's string.
    is_rights = ii_user_type == 1 ? of_getrights(al_user_id) : of_gettechnicianrights(al_user_id);
    const bool granted =
        of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), is_rights) &&
        of_allowaccess(of_get_technician_access_index(ib_new_call ? "LOGNEWSUPPORTCALL" : "EDITCALLDETAILS"),
                       is_rights);
    if (granted) return "";
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return html.of_displaymessage(engine::page_text(is_ini, "common dialogs", "norights", "Insufficient Rights"),
                                  true, engine::page_text(is_ini, "web items", "return", "Return"),
                                  "qvUserInfoPage.asp", "", of_gettitle());
}

int32_t nv_logged_calls::of_usercustomer(int32_t al_user_id) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return 0;
    std::vector<platform::Value> row{platform::Value()};
    platform::db::Param id("al_user_id", platform::Value(al_user_id));
    const long rc = sqlca->select_into("SELECT USERS.CUST_NO FROM USERS WHERE USERS.USER_ID = :al_user_id",
                                       {&id, 1}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
    if (rc != 0 || row[0].kind() != platform::Kind::Number) return 0;
    double cust = row[0].num();
    return cust >= 1 && cust <= INT32_MAX && cust == static_cast<int32_t>(cust) ? static_cast<int32_t>(cust) : 0;
}

std::optional<int32_t> nv_logged_calls::item_long(int32_t row, const std::string& column) {
    std::optional<platform::Value> v = ids_datastore.get_item(row, column);
    if (!v || v->kind() != platform::Kind::Number) return std::nullopt;
    double d = v->num();
    if (d < INT32_MIN || d > INT32_MAX || d != static_cast<double>(static_cast<int32_t>(d))) return std::nullopt;
    return static_cast<int32_t>(d);
}

using nv_logged_calls_class = page_class<nv_logged_calls>;

HD_REGISTER_CLASS(
    nv_logged_calls_class("nv_logged_calls")
        .property("ii_user_type", &nv_logged_calls::ii_user_type)
        .property("il_logged_by", &nv_logged_calls::il_logged_by)
        .property("il_cust_no", &nv_logged_calls::il_cust_no)
        .property("il_call_no", &nv_logged_calls::il_call_no)
        .property("il_timezoneoffset", &nv_logged_calls::il_timezoneoffset)
        .property("is_ini", &nv_logged_calls::is_ini)
        .property("is_durationformat", &nv_logged_calls::is_durationformat)
        .property("is_rights", &nv_logged_calls::is_rights)
        .property("is_browsername", &nv_logged_calls::is_browsername)
        .property("ii_contactname", &nv_logged_calls::ii_contactname)
        .property("ii_product", &nv_logged_calls::ii_product)
        .property("ii_serial_no", &nv_logged_calls::ii_serial_no)
        .property("ii_category", &nv_logged_calls::ii_category)
        .property("ii_subcategory", &nv_logged_calls::ii_subcategory)
        .property("ii_assignedto", &nv_logged_calls::ii_assignedto)
        .property("ii_calltype", &nv_logged_calls::ii_calltype)
        .property("ii_callduration", &nv_logged_calls::ii_callduration)
        .property("ii_problem", &nv_logged_calls::ii_problem)
        .property("ii_solution", &nv_logged_calls::ii_solution)
        .property("ii_callstatus", &nv_logged_calls::ii_callstatus)
        .property("ii_callpriority", &nv_logged_calls::ii_callpriority)
        .property("ii_calldescription", &nv_logged_calls::ii_calldescription)
        .property("ii_customer_contract", &nv_logged_calls::ii_customer_contract)
        .property("ii_totalduration", &nv_logged_calls::ii_totalduration)
        .property("ib_new_call", &nv_logged_calls::ib_new_call)
        .method("onetripex", &nv_logged_calls::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_logged_calls::of_translate)
        .method("of_getupdatestartjavascript", &nv_logged_calls::of_getupdatestartjavascript)
        .method("of_getmandatory", &nv_logged_calls::of_getmandatory)
        .method("of_getmandatoryjavascript", &nv_logged_calls::of_getmandatoryjavascript,
                {"ai_mandatory", "as_column", "as_html_column", "as_errmsg"})
        .method("of_populatedddws", &nv_logged_calls::of_populatedddws, {"ai_user_type", "al_cust_no"})
        .method("of_setpositions", &nv_logged_calls::of_setpositions)
        .method("of_getitemchangedjavascript", &nv_logged_calls::of_getitemchangedjavascript, {"as_none"})
        .method("of_getcalcdurationjavascript", &nv_logged_calls::of_getcalcdurationjavascript)
        .method("of_convertdurationsjavascript", &nv_logged_calls::of_convertdurationsjavascript)
        .method("of_getonsubmitjavascript", &nv_logged_calls::of_getonsubmitjavascript)
        .method("of_getitemerrorjavascript", &nv_logged_calls::of_getitemerrorjavascript)
        .method("of_init_dw", &nv_logged_calls::of_init_dw,
                {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_check_rights", &nv_logged_calls::of_check_rights,
                {"al_user_id", "as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_getsetfocusjavascript", &nv_logged_calls::of_getsetfocusjavascript, {"as_none"})
        .method("of_setdropdowns", &nv_logged_calls::of_setdropdowns, {"ai_row"})
        .method("of_setdefaults", &nv_logged_calls::of_setdefaults, {"ai_row"})
        .method("of_convert_to_hhmmss", &nv_logged_calls::of_convert_to_hhmmss,
                {"al_duration", "ai_hrs", "ai_mins", "ai_secs"})
        .method("of_setformats", &nv_logged_calls::of_setformats, {"ai_row"})
        .method("of_setdropdown_value", &nv_logged_calls::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_getstopwatchjavascript", &nv_logged_calls::of_getstopwatchjavascript)
        .method("of_getbuttonclickedjavascript", &nv_logged_calls::of_getbuttonclickedjavascript)
        .method("of_gettitle", &nv_logged_calls::of_gettitle)
        .method("of_gettabs", &nv_logged_calls::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_logged_calls::of_gettabsjava, {"as_tabsjava"})
        .method("of_setdropdownstring_value", &nv_logged_calls::of_setdropdownstring_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "as_value", "as_default_value",
                 "as_none"})
        .method("of_getelementjavascript", &nv_logged_calls::of_getelementjavascript)
        .method("of_getjavascript", &nv_logged_calls::of_getjavascript)
        .method("of_getsubcategories", &nv_logged_calls::of_getsubcategories)
        .method("of_getserialjavascript", &nv_logged_calls::of_getserialjavascript, {"as_none"})
        .method("of_getcontractjavascript", &nv_logged_calls::of_getcontractjavascript, {"as_none"})
        .build());
