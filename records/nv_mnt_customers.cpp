// The customer details page's request cycle: arguments, check-in, rights,
// form choice, the posted save or delete, a new customer's empty row and
// the generated page.
#include "records/nv_mnt_customers.h"

#include <string>
#include <vector>

#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"

namespace {

constexpr std::string_view session_ended = "SessionEnded";

}  // namespace

std::string nv_mnt_customers::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& as_browsername, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    is_browsername = as_browsername;
    custom_tab_.reset();
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    std::vector<std::string> args;
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", args);
    int32_t connection = 0;
    il_logged_by = 0;
    if (n == 2) {
        il_cust_no.reset();
        ib_new_cust = true;
        connection = of_tolong(args[0]);
        il_logged_by = of_tolong(args[1]);
    } else if (n == 3) {
        il_cust_no = of_tolong(args[0]);
        ib_new_cust = false;
        connection = of_tolong(args[1]);
        il_logged_by = of_tolong(args[2]);
    }
    if (of_checkinuser(connection, il_logged_by) != 1) return std::string(session_ended);
    ii_user_type = of_getusertype(il_logged_by);
    of_beginrequest(il_logged_by, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    // A save or a delete needs its right before anything is applied.
    action_rights needs;
    needs.save = ib_new_cust ? std::vector<std::string>{"ADDCUSTOMER", "EDITCUSTOMER"}
                             : std::vector<std::string>{"EDITCUSTOMER"};
    needs.del = {"DELETECUSTOMER"};
    if (!of_actionallowed(il_logged_by, as_action, needs)) return of_norightspage(ii_user_type);

    // Texts returned alone are shown as the page: escaped here, once.
    std::string result = platform::dw::html_escape(of_init_dw(as_objectname, as_selflink, as_selflinkargs));
    // Without its service class a save would go unchecked: no page then.
    if (result.empty() && setserverserviceclasses("uo_customer_serviceclass") != 1)
        result = "The customer form's save checks are missing.";
    if (result.empty() && il_cust_no && retrieveex(std::to_string(*il_cust_no)) < 0) {
        const std::string error = getlasterrorstring();
        engine::page_log(error);
        result = platform::dw::html_escape(error);
    }
    if (!result.empty()) return result;

    // A new customer's creator and modifier are the session's user,
    // whatever a posted form holds.
    of_setsessionvalue("user_created", platform::Value(il_logged_by), true);
    of_setsessionvalue("user_modified", platform::Value(il_logged_by), true);
    const int16_t rc = setaction(as_action, as_context);
    // -4 is an action the engine does not know (or a read-only form): it
    // changed nothing. A save that did not succeed is never reported as one.
    if ((rc < 0 && rc != -4) || (as_action == "Update" && rc != 1))
        return of_errorpage(of_failuremessage(getlasterror(), getlasterrorstring()), error_link(),
                            of_text("customer details tab", "tabname", "Customer Details"));
    if (as_action == "Update") return "SUCCESS";

    const std::string action = of_lower(as_action);
    if (rowcount() == 0 && action != "deleterow") {
        const int32_t row = insertrow(0);
        if (row < 1) {
            engine::page_log("Error Inserting Row");
        } else if (of_setdefaults(static_cast<int16_t>(row)) != 1 || setitemnumber(row, "out_of_use", 0) != 1) {
            // A new customer saved without them would be stored wrong.
            engine::page_log("Error Setting Defaults");
            return platform::dw::html_escape("The new customer could not be prepared.");
        }
    } else if (!ib_new_cust && (action == "update" || action == "deleterow")) {
        return action == "deleterow" ? delete_answer() : std::string();
    }

    const int32_t row = getrow();
    if (!ib_displayonly) of_setdropdowns(static_cast<int16_t>(row));
    of_translate();
    const std::string text = generate() + of_generate_buttons() + page_script();
    if (std::string list_failure = of_listfailure(); !list_failure.empty()) return list_failure;
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" + html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, text, 1), ii_user_type);
}

std::string nv_mnt_customers::delete_answer() {
    int32_t code = 0;
    std::string text;
    const int16_t rc = of_writedelete("d_mnt_customer_detail_web", {{"cust_no", "alCustNo"}}, code, text);
    if (rc == 1) return "SUCCESS";
    if (rc != -1) return "";
    return of_errorpage(of_failuremessage(code, text), error_link(),
                        of_text("customer details tab", "tabname", "Customer Details"));
}

// A customer not yet saved has no page of its own: back to a new one.
std::string nv_mnt_customers::error_link() const {
    return il_cust_no ? "qvMntCustomers.asp?cust_no=" + std::to_string(*il_cust_no) : "qvAddCustomer.asp";
}

std::string nv_mnt_customers::of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                                         const std::string& as_selflinkargs) {
    const bool edit = of_hasright(il_logged_by, "EDITCUSTOMER");
    const bool add = of_hasright(il_logged_by, "ADDCUSTOMER");
    ib_displayonly = !((ib_new_cust && add) || edit);
    if (ib_displayonly)
        return of_init("d_mnt_customer_detail_web_display", as_objectname, "", as_selflink, as_selflinkargs);
    std::string error = of_init("d_mnt_customer_detail_web", as_objectname, "", as_selflink, as_selflinkargs);
    if (error.empty()) error = of_populatedddws();
    // The submit checks read the drop-downs' codes, which no control shows.
    if (error.empty()) (void)modify("DataWindow.HTMLGen.ClientColumns='group_no status_no account_manager'");
    return error;
}

std::string nv_mnt_customers::none_text() { return of_text("general items", "none", "(None)"); }

std::string nv_mnt_customers::of_populatedddws() {
    return of_populatedropdowns({"status_description", "group_description", "account_manager_name"}, none_text());
}

int16_t nv_mnt_customers::of_setdropdowns(int16_t ai_row) {
    struct dropdown {
        const char* field;
        const char* code;
        const char* description;
        const char* value;
    };
    static constexpr dropdown dropdowns[] = {
        {"group_description", "group_no", "description", "group_no"},
        {"status_description", "status_no", "description", "status_no"},
        {"account_manager_name", "account_manager", "user_name", "account_manager"},
    };
    const std::string none = none_text();
    for (const dropdown& d : dropdowns) {
        const std::optional<int32_t> value = of_itemlong(ai_row, d.value);
        if (of_setdropdown_value(ai_row, d.field, d.code, d.description, value.value_or(-1), -1, none) != 1)
            return -1;
    }
    return 1;
}

int16_t nv_mnt_customers::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                               const std::string& as_code, const std::string& as_description,
                                               int32_t al_value, int32_t al_default_value,
                                               const std::string& as_none) {
    return of_dropdownvalue(ai_row, as_dropdown_field, as_code, as_description, al_value, al_default_value, as_none);
}

int16_t nv_mnt_customers::of_setdefaults(int16_t ai_row) {
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    return setitemnumber(ai_row, "user_modified", il_logged_by);
}

using nv_mnt_customers_class = page_class<nv_mnt_customers>;

HD_REGISTER_CLASS(
    nv_mnt_customers_class("nv_mnt_customers")
        .property("il_logged_by", &nv_mnt_customers::il_logged_by)
        .property("is_durationformat", &nv_mnt_customers::is_durationformat)
        .property("ii_user_type", &nv_mnt_customers::ii_user_type)
        .property("is_ini", &nv_mnt_customers::is_ini)
        .property_fn(
            "il_cust_no",
            [](nv_mnt_customers& p) {
                return p.il_cust_no ? platform::automation::Variant(*p.il_cust_no)
                                    : platform::automation::Variant::null();
            },
            [](nv_mnt_customers& p, platform::automation::Variant v) {
                const std::optional<double> n = v.number();
                if (n && *n >= INT32_MIN && *n <= INT32_MAX) p.il_cust_no = static_cast<int32_t>(*n);
                else p.il_cust_no.reset();
            })
        .property("is_browsername", &nv_mnt_customers::is_browsername)
        .property("ib_new_cust", &nv_mnt_customers::ib_new_cust)
        .property("ib_displayonly", &nv_mnt_customers::ib_displayonly)
        .property("is_rights", &nv_mnt_customers::is_rights)
        .property("ii_custaddress", &nv_mnt_customers::ii_custaddress)
        .property("ii_website", &nv_mnt_customers::ii_website)
        .property("ii_customer_group", &nv_mnt_customers::ii_customer_group)
        .property("ii_customer_status", &nv_mnt_customers::ii_customer_status)
        .property("ii_cust_reference", &nv_mnt_customers::ii_cust_reference)
        .property("ii_phone", &nv_mnt_customers::ii_phone)
        .property("ii_fax", &nv_mnt_customers::ii_fax)
        .property("ii_account_manager", &nv_mnt_customers::ii_account_manager)
        .method("onetripex", &nv_mnt_customers::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_customers::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_customers::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_customers::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_customers::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_customers::of_getonsubmitjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_customers::of_getitemchangedjavascript, {"as_none"})
        .method("of_setdropdown_value", &nv_mnt_customers::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_populatedddws", &nv_mnt_customers::of_populatedddws)
        .method("of_setdropdowns", &nv_mnt_customers::of_setdropdowns, {"ai_row"})
        .method("of_getsetfocusjavascript", &nv_mnt_customers::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_customers::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_customers::of_geterrormessage, {"sqldbcode"})
        .method("of_generate_buttons", &nv_mnt_customers::of_generate_buttons)
        .method("of_init_dw", &nv_mnt_customers::of_init_dw, {"as_objectname", "as_selflink", "as_selflinkargs"})
        .method("of_gettitle", &nv_mnt_customers::of_gettitle)
        .method("of_gettabs", &nv_mnt_customers::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_customers::of_gettabsjava, {"as_tabsjava"})
        .method("of_getmandatoryjavascript", &nv_mnt_customers::of_getmandatoryjavascript,
                {"ai_mandatory", "as_column", "as_html_column", "as_errmsg"})
        .method("of_getmandatory", &nv_mnt_customers::of_getmandatory)
        .method("of_get_cust_ref_label", &nv_mnt_customers::of_get_cust_ref_label)
        .method("of_getcustomername", &nv_mnt_customers::of_getcustomername, {"al_custno"})
        .build());
