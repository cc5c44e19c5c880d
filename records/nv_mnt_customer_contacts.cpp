// The contact details page's request cycle: arguments, check-in, rights,
// form choice, the posted save or delete, the stamps of the row shown and
// the generated page.
#include "records/nv_mnt_customer_contacts.h"

#include <string>
#include <vector>

#include "config/nv_datetime.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"

namespace {

const std::vector<record_guard::key>& contact_keys() {
    static const std::vector<record_guard::key> keys = {{"cust_no", "alCustNo", true},
                                                        {"contact_name", "asContactName", false}};
    return keys;
}

}  // namespace

std::string nv_mnt_customer_contacts::onetripex(const std::string& as_objectname, const std::string& as_argstring,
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
    il_cust_no = 0;
    il_logged_by = 0;
    is_contact_name.clear();
    ib_new_contact = n == 3;
    if (n == 3) {
        il_cust_no = of_tolong(args[0]);
        connection = of_tolong(args[1]);
        il_logged_by = of_tolong(args[2]);
    } else if (n == 4) {
        il_cust_no = of_tolong(args[0]);
        is_contact_name = args[1];
        connection = of_tolong(args[2]);
        il_logged_by = of_tolong(args[3]);
    }
    if (of_checkinuser(connection, il_logged_by) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_logged_by);
    of_beginrequest(il_logged_by, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    action_rights needs;
    needs.save = ib_new_contact ? std::vector<std::string>{"ADDCONTACT", "EDITCONTACT"}
                                : std::vector<std::string>{"EDITCONTACT"};
    needs.del = {"DELETECONTACT"};
    if (!of_actionallowed(il_logged_by, as_action, needs)) return of_norightspage(ii_user_type);

    const bool edit = of_hasright(il_logged_by, "EDITCONTACT");
    const bool add = of_hasright(il_logged_by, "ADDCONTACT");
    ib_display_only = !((ib_new_contact && add) || edit);
    std::string result = platform::dw::html_escape(of_init(ib_display_only ? "d_mnt_customer_contacts_web_display"
                                                               : "d_mnt_customer_contacts_web",
                                               as_objectname, "", as_selflink, as_selflinkargs));
    // Without its service class a save would go unchecked: no page then.
    if (result.empty() && setserverserviceclasses("uo_contact_serviceclass") != 1)
        result = "The contact form's save checks are missing.";
    // The tabs' script reads the customer's number, which no control shows.
    if (result.empty() && !ib_display_only) (void)modify("DataWindow.HTMLGen.ClientColumns='cust_no'");
    if (result.empty()) {
        // The name goes in as a value of its own: it may hold any character.
        const platform::db::Param keys[] = {platform::db::Param(platform::Value(il_cust_no)),
                                            platform::db::Param(platform::Value(is_contact_name))};
        if (ids_datastore.retrieve(keys) < 0) {
            const std::string error = getlasterrorstring();
            engine::page_log(error);
            result = platform::dw::html_escape(error);
        }
    }
    const std::string action = of_lower(as_action);
    if (result.empty()) {
        // A new contact belongs to the requested customer and is the
        // session's user's, whatever a posted form holds.
        of_setsessionvalue("cust_no", platform::Value(il_cust_no), true);
        of_setsessionvalue("user_created", platform::Value(il_logged_by), true);
        of_setsessionvalue("user_modified", platform::Value(il_logged_by), true);
        const int16_t rc = setaction(as_action, as_context);
        if ((rc < 0 && rc != -4) || (as_action == "Update" && rc != 1))
            return failure_page(getlasterror(), getlasterrorstring(),
                                "qvAddCustomerContact.asp?cust_no=" + std::to_string(il_cust_no));
        if (as_action == "Update") return "SUCCESS";

        if (rowcount() == 0 && action != "deleterow") {
            const int32_t row = insertrow(0);
            if (row < 1) engine::page_log("Error Inserting Row");
            else if (!stamp_row(row, true)) return stamp_failure();
        } else if (!ib_new_contact && (action == "update" || action == "deleterow")) {
            if (action != "deleterow") return "";
            int32_t code = 0;
            std::string text;
            const int16_t deleted = of_writedelete("d_mnt_customer_contacts_web", contact_keys(), code, text);
            if (deleted == 1) return "SUCCESS";
            if (deleted != -1) return "";
            return failure_page(code, text,
                                "qvMntCustomerContacts.asp?cust_no=" + std::to_string(il_cust_no) +
                                    "&contact_name=" + platform::dw::url_encode(is_contact_name));
        }
        if (const int32_t row = getrow(); row >= 1 && !stamp_row(row, false)) return stamp_failure();
    }

    of_translate();
    result += generate() + of_generate_buttons() + page_script();
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" +
           html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, result, ii_current_tab),
                               ii_user_type);
}

std::string nv_mnt_customer_contacts::failure_page(int32_t al_code, const std::string& as_text,
                                                   const std::string& as_link) {
    return of_errorpage(of_failuremessage(al_code, as_text), as_link,
                        of_text("customer contacts tab", "tabname", "Customer Contacts"));
}

// The stamps travel to the browser with the row and are written by the next
// save.
bool nv_mnt_customer_contacts::stamp_row(int32_t al_row, bool ab_new) {
    return of_stamprow(al_row, ab_new, il_logged_by, il_cust_no);
}

// A form without its stamps would save a row that looks unchanged to the
// next save: none is shown.
std::string nv_mnt_customer_contacts::stamp_failure() {
    engine::page_log("Error Setting Defaults");
    return platform::dw::html_escape("The contact form could not be prepared.");
}

int16_t nv_mnt_customer_contacts::of_setdefaults(int16_t ai_row) {
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    const int16_t rc = setitemnumber(ai_row, "user_modified", il_logged_by);
    return rc != 1 ? rc : 0;
}

using nv_mnt_customer_contacts_class = page_class<nv_mnt_customer_contacts>;

HD_REGISTER_CLASS(
    nv_mnt_customer_contacts_class("nv_mnt_customer_contacts")
        .property("il_logged_by", &nv_mnt_customer_contacts::il_logged_by)
        .property("is_durationformat", &nv_mnt_customer_contacts::is_durationformat)
        .property("ii_user_type", &nv_mnt_customer_contacts::ii_user_type)
        .property("ii_current_tab", &nv_mnt_customer_contacts::ii_current_tab)
        .property("is_ini", &nv_mnt_customer_contacts::is_ini)
        .property("il_cust_no", &nv_mnt_customer_contacts::il_cust_no)
        .property("is_browsername", &nv_mnt_customer_contacts::is_browsername)
        .property("ib_new_contact", &nv_mnt_customer_contacts::ib_new_contact)
        .property("ib_display_only", &nv_mnt_customer_contacts::ib_display_only)
        .property("is_rights", &nv_mnt_customer_contacts::is_rights)
        .property("ii_contact_title", &nv_mnt_customer_contacts::ii_contact_title)
        .property("ii_contact_email", &nv_mnt_customer_contacts::ii_contact_email)
        .property("ii_contact_phone", &nv_mnt_customer_contacts::ii_contact_phone)
        .property("ii_contact_mobile", &nv_mnt_customer_contacts::ii_contact_mobile)
        .property("ii_contact_fax", &nv_mnt_customer_contacts::ii_contact_fax)
        .property("is_contact_name", &nv_mnt_customer_contacts::is_contact_name)
        .method("onetripex", &nv_mnt_customer_contacts::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_customer_contacts::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_customer_contacts::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_customer_contacts::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_customer_contacts::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_customer_contacts::of_getonsubmitjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_customer_contacts::of_getitemchangedjavascript,
                {"as_none"})
        .method("of_getsetfocusjavascript", &nv_mnt_customer_contacts::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_customer_contacts::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_customer_contacts::of_geterrormessage, {"sqldbcode"})
        .method("of_generate_buttons", &nv_mnt_customer_contacts::of_generate_buttons)
        .method("of_getcustomername", &nv_mnt_customer_contacts::of_getcustomername, {"al_custno"})
        .method("of_getclickedjavascript", &nv_mnt_customer_contacts::of_getclickedjavascript)
        .method("of_gettabs", &nv_mnt_customer_contacts::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_customer_contacts::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_mnt_customer_contacts::of_gettitle)
        .method("of_getmandatoryjavascript", &nv_mnt_customer_contacts::of_getmandatoryjavascript,
                {"ai_mandatory", "as_column", "as_html_column", "as_errmsg"})
        .method("of_getmandatory", &nv_mnt_customer_contacts::of_getmandatory)
        .build());
