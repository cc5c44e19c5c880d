// The contact details page's own steps of the request cycle: arguments,
// form choice and retrieval by the contact's name.
#include "records/nv_mnt_customer_contacts.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"

// Built once on first use and shared by every instance; min_fields and max_fields bound the own
// fields that of_readfields receives, the customer number alone or the number and the contact's
// name.
const record_form_page::form_traits& nv_mnt_customer_contacts::of_traits() const {
    static const form_traits traits = {.min_fields = 1,
                                       .max_fields = 2,
                                       .add = "ADDCONTACT",
                                       .edit = "EDITCONTACT",
                                       .del = "DELETECONTACT",
                                       .service_class = "uo_contact_serviceclass",
                                       .editable = "d_mnt_customer_contacts_web",
                                       .keys = {{"cust_no", "alCustNo", true}, {"contact_name", "asContactName"}},
                                       .noun = "contact",
                                       .title_section = "customer contacts tab",
                                       .title_english = "Customer Contacts",
                                       .error_before_form = true};
    return traits;
}

// Index 0 is read unchecked, so at least one own field is required. For {"12"}: customer 12, a new
// contact, empty name. For {"12", "Smith"}: customer 12, the existing contact "Smith".
void nv_mnt_customer_contacts::of_readfields(const std::vector<std::string>& as_own) {
    il_cust_no = of_tolong(as_own[0]);
    ib_new_contact = as_own.size() == 1;
    is_contact_name = ib_new_contact ? std::string() : as_own[1];
}

std::string nv_mnt_customer_contacts::of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                                                  const std::string& as_selflinkargs) {
    // A user who may not edit gets the display form, and the later steps then skip what only the
    // editable form needs.
    ib_display_only = !of_editable();
    // of_init reports failure as text; an empty string means the form is bound.
    std::string error = of_init(ib_display_only ? "d_mnt_customer_contacts_web_display" : "d_mnt_customer_contacts_web",
                                as_objectname, "", as_selflink, as_selflinkargs);
    // The tabs' script reads the customer's number, which no control shows.
    if (error.empty() && !ib_display_only) (void)modify("DataWindow.HTMLGen.ClientColumns='cust_no'");
    // Only of_init's error reaches the caller; the result of modify is discarded.
    return error;
}

long nv_mnt_customer_contacts::of_retrieverecord() {
    // The name goes in as a value of its own: it may hold any character.
    const platform::db::Param keys[] = {platform::db::Param(platform::Value(il_cust_no)),
                                        platform::db::Param(platform::Value(is_contact_name))};
    // Returns the datastore's own retrieve result unchanged. For a new contact the name parameter
    // is the empty string.
    return ids_datastore.retrieve(keys);
}

std::string nv_mnt_customer_contacts::of_savelink() {
    // For customer 12 this gives qvAddCustomerContact.asp?cust_no=12.
    return "qvAddCustomerContact.asp?cust_no=" + std::to_string(il_cust_no);
}

std::string nv_mnt_customer_contacts::of_deletelink() {
    // The name is URL-encoded because it may hold '&' or '='. For customer 12 and contact "A&B"
    // the result is qvMntCustomerContacts.asp?cust_no=12&contact_name=A%26B.
    return "qvMntCustomerContacts.asp?cust_no=" + std::to_string(il_cust_no) +
           "&contact_name=" + platform::dw::url_encode(is_contact_name);
}

// The two stamps are set in order, and the second is not tried when the first fails.
int16_t nv_mnt_customer_contacts::of_setdefaults(int16_t ai_row) {
    // Any failure of the first setting becomes -1, whatever code setitemnumber returned.
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    const int16_t rc = setitemnumber(ai_row, "user_modified", il_logged_by);
    // When both settings return 1 the result is 0; otherwise the second setting's own code is
    // passed on.
    return rc != 1 ? rc : 0;
}

using nv_mnt_customer_contacts_class = page_class<nv_mnt_customer_contacts>;

// The properties registered here include inherited ones, such as il_logged_by and is_ini, so the
// automation layer can read and write them by name.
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
