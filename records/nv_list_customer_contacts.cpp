// The contact list: what it is, its labels, links, title and tabs.
#include "records/nv_list_customer_contacts.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

// The table is a function-local static, so the reference stays valid for the program's life. It
// names the DataWindow d_list_customer_contacts_web, the "t_newcontact" object and the ADDCONTACT
// right that of_generate_menuitems checks.
const record_list_page::list_traits& nv_list_customer_contacts::of_traits() const {
    static constexpr list_traits traits = {"d_list_customer_contacts_web", 1, true, "t_newcontact", "ADDCONTACT",
                                           false, true};
    return traits;
}

// Link arguments are separated by '|', each a name and an expression on the row, so the contact
// page receives both the customer number and the contact name.
std::string nv_list_customer_contacts::of_setcolumnlinks() {
    std::string error = setcolumnlink("contact_name", "qvMntCustomercontact.asp",
                                      "cust_no='string(cust_no)'|contact_name='string(contact_name)'", "");
    // The link carries the requested customer, with or without rows.
    if (error.empty())
        error = modify("t_newcontact.html.linkargs=\"cust_no='string(" + std::to_string(il_cust_no) + ")'\"");
    return error;
}

int16_t nv_list_customer_contacts::of_translate() {
    // Each entry names the object, the language section and key, and the English default.
    static constexpr record_label labels[] = {
        {"name_t", "customer contacts tab", "name", "Name"},
        {"email_t", "customer contacts tab", "email", "Email"},
        {"phone_no_t", "customer contacts tab", "phone", "Phone"},
        {"t_newcontact", "customer contacts tab", "addcontact", "Add Contact"},
    };
    // Always answers 1, whatever the relabelling finds.
    of_relabellist(labels);
    return 1;
}

std::string nv_list_customer_contacts::of_gettitle() {
    return of_recordtitle("customer contacts tab", "Customer Contacts", of_getcustomername(il_cust_no));
}

record_tabs::strip nv_list_customer_contacts::of_tabstrip() {
    // This marks the contacts list page, so the contacts tab is current and carries an empty
    // attribute, because this is not a single contact.
    return customer_tabs::draw(of_customertabs(customer_tabs::page::contacts_list, false, il_cust_no, il_user_id));
}

std::map<std::string, std::string> nv_list_customer_contacts::of_clickedlinks() {
    const std::string n = std::to_string(il_cust_no);
    // The custom-fields address follows EDITCUSTOMER: the editing page with the right, the view
    // page without it. customer_tabs makes the same choice from edit_customer.
    const char* custom = of_hasright(il_user_id, "EDITCUSTOMER") ? "qvCustomFields.asp?system_type=C&system_no="
                                                                 : "qvViewCustomFields.asp?system_type=C&system_no=";
    // Keys are the page's object names; with customer 42, "t_customerdetails" opens
    // qvMntCustomers.asp?cust_no=42.
    return {{"t_newcontact", "qvAddCustomerContact.asp?cust_no=" + n},
            {"t_customfields", custom + n},
            {"t_customerdetails", "qvMntCustomers.asp?cust_no=" + n},
            {"t_customerproducts", "qvListCustomerProducts.asp?cust_no=" + n},
            {"t_customernotes", "qvMntCustomerNotes.asp?cust_no=" + n}};
}

using nv_list_customer_contacts_class = page_class<nv_list_customer_contacts>;

// Exposes each listed method by name, with the parameter names its callers use.
HD_REGISTER_CLASS(
    nv_list_customer_contacts_class("nv_list_customer_contacts")
        .method("onetripex", &nv_list_customer_contacts::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_list_customer_contacts::of_translate)
        .method("of_get_technician_access_index", &nv_list_customer_contacts::of_get_technician_access_index,
                {"as_access"})
        .method("of_getbuttonclickedjavascript", &nv_list_customer_contacts::of_getbuttonclickedjavascript)
        .method("of_setcolumnlinks", &nv_list_customer_contacts::of_setcolumnlinks)
        .method("of_check_rights", &nv_list_customer_contacts::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getcustomername", &nv_list_customer_contacts::of_getcustomername, {"al_custno"})
        .method("of_getclickedjavascript", &nv_list_customer_contacts::of_getclickedjavascript)
        .method("of_getjavascript", &nv_list_customer_contacts::of_getjavascript)
        .method("of_gettabs", &nv_list_customer_contacts::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_list_customer_contacts::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_list_customer_contacts::of_gettitle)
        .method("of_generate_menuitems", &nv_list_customer_contacts::of_generate_menuitems, {"al_user_id"})
        .build());
