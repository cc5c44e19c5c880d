// The contact list's request cycle, labels, tabs and script.
#include "records/nv_list_customer_contacts.h"

#include <nlohmann/json.hpp>

#include "config/nv_custom_fields.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "records/nv_list_customers.h"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::string nv_list_customer_contacts::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                                 const std::string& /*as_browsername*/,
                                                 const std::string& as_selflink, const std::string& as_selflinkargs,
                                                 const std::string& as_action, const std::string& as_context) {
    custom_tab_.reset();
    of_setappinifile();
    std::string result = platform::dw::html_escape(
        of_init("d_list_customer_contacts_web", as_objectname, "", as_selflink, as_selflinkargs));
    std::vector<std::string> args;
    int32_t connection = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 3) {
        il_cust_no = of_tolong(args[0]);
        connection = of_tolong(args[1]);
        il_user_id = of_tolong(args[2]);
    }
    if (of_checkinuser(connection, il_user_id) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_user_id);
    of_beginrequest(il_user_id, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    if (result.empty() && retrieveex(std::to_string(il_cust_no)) < 0)
        result = platform::dw::html_escape(getlasterrorstring());
    of_setcolumnlinks();
    if (setaction(as_action, as_context) < 0) {
        const std::string error = platform::dw::html_escape(getlasterrorstring());
        if (!error.empty()) result = error;
    }
    of_generate_menuitems(il_user_id);
    of_translate();
    nv_html html = of_html();
    result += generate();
    if (rowcount() > 20) result += html.of_getnextpriorbuttons();
    result += engine::page_script("list_buttons_data", nlohmann::json::object(), {record_lists::list_buttons_js()});
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    return "\n" +
           html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, result, ii_current_tab),
                               ii_user_type);
}

std::string nv_list_customer_contacts::of_setcolumnlinks() {
    std::string error = setcolumnlink("contact_name", "qvMntCustomercontact.asp",
                                      "cust_no='string(cust_no)'|contact_name='string(contact_name)'", "");
    // The link carries the requested customer, with or without rows.
    if (error.empty())
        error = modify("t_newcontact.html.linkargs=\"cust_no='string(" + std::to_string(il_cust_no) + ")'\"");
    return error;
}

std::string nv_list_customer_contacts::of_generate_menuitems(int32_t al_user_id) {
    if (of_hasright(al_user_id, "ADDCONTACT")) return "";
    return modify("t_newcontact.visible='0'");
}

int16_t nv_list_customer_contacts::of_translate() {
    struct label {
        const char* control;
        const char* key;
        const char* english;
    };
    static constexpr label labels[] = {
        {"name_t", "name", "Name"},
        {"email_t", "email", "Email"},
        {"phone_no_t", "phone", "Phone"},
        {"t_newcontact", "addcontact", "Add Contact"},
    };
    for (const label& l : labels) {
        const std::string text = of_text("customer contacts tab", l.key, l.english);
        // A heading the form lacks keeps its default text.
        if (!blank(text)) (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + "'");
    }
    // Without the page counter the list still shows every row.
    (void)modify(record_lists::page_counter(of_text("common report items", "page", "Page")));
    return 1;
}

std::string nv_list_customer_contacts::of_gettitle() {
    return of_text("customer contacts tab", "tabname", "Customer Contacts") + " - " +
           platform::dw::html_escape(of_getcustomername(il_cust_no));
}

customer_tabs::request nv_list_customer_contacts::tab_request() {
    customer_tabs::request r;
    r.which = customer_tabs::page::contacts_list;
    if (il_cust_no >= 1) r.cust_no = il_cust_no;
    else if (std::optional<int32_t> row = of_itemlong(getrow(), "cust_no"); row && *row >= 1) r.cust_no = row;
    r.edit_customer = of_hasright(il_user_id, "EDITCUSTOMER");
    if (!custom_tab_) {
        nv_custom_fields fields;
        std::string name;
        custom_tab_ = fields.of_isvisible("C", of_sqlca(), name) ? std::optional<std::string>(name) : std::nullopt;
    }
    r.custom_tab = *custom_tab_;
    r.details = of_text("customer details tab", "tabname", "Customer Details");
    r.products = of_text("customer products tab", "tabname", "Customer Products");
    r.contacts = of_text("customer contacts tab", "tabname", "Customer Contacts");
    r.notes = of_text("customer notes tab", "tabname", "Customer Notes");
    return r;
}

int16_t nv_list_customer_contacts::of_gettabs(std::vector<std::string>& as_tabs) {
    const customer_tabs::request r = tab_request();
    as_tabs = customer_tabs::labels(r);
    ii_current_tab = customer_tabs::current(r);
    return 1;
}

std::string nv_list_customer_contacts::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = customer_tabs::attributes(tab_request());
    return "";
}

std::string nv_list_customer_contacts::of_getbuttonclickedjavascript() {
    return "\n// dwClient_ButtonClicked\n" + record_lists::buttonclicked_call() + "// end dwClient_ButtonClicked\n";
}

std::string nv_list_customer_contacts::of_getjavascript() {
    return "<SCRIPT language=JavaScript>" + of_getbuttonclickedjavascript() + "\n</SCRIPT>";
}

std::string nv_list_customer_contacts::of_getclickedjavascript() {
    const std::string n = std::to_string(il_cust_no);
    const std::string custom = (of_hasright(il_user_id, "EDITCUSTOMER") ? "qvCustomFields.asp?system_type=C&system_no="
                                                                          : "qvViewCustomFields.asp?system_type=C&system_no=") +
                               n;
    const std::map<std::string, std::string> links = {
        {"t_newcontact", "qvAddCustomerContact.asp?cust_no=" + n},
        {"t_customfields", custom},
        {"t_customerdetails", "qvMntCustomers.asp?cust_no=" + n},
        {"t_customerproducts", "qvListCustomerProducts.asp?cust_no=" + n},
        {"t_customernotes", "qvMntCustomerNotes.asp?cust_no=" + n},
    };
    return "\n// dwClient_Clicked\n" + record_lists::clicked_call(links) + "// end dwClient_Clicked\n";
}

using nv_list_customer_contacts_class = page_class<nv_list_customer_contacts>;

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
