// What the customer details page shows around its form: labels, the
// reference label, the title, the tab strip, the buttons and the client
// script (the page's own file with its data block, and the members that
// return script text by contract).
#include <nlohmann/json.hpp>

#include "config/nv_custom_fields.h"
#include "engine/nv_datastore.h"
#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"
#include "records/customer_details_script.h"
#include "records/nv_mnt_customers.h"
#include "records/record_buttons.h"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

int16_t nv_mnt_customers::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
    };
    static constexpr label labels[] = {
        {"cust_no_t", "customer details tab", "key", "Customer Number"},
        {"cust_name_t", "customer details tab", "name", "Name"},
        {"address_t", "customer details tab", "address", "Address"},
        {"address_2_t", "customer details tab", "address2", ""},
        {"address_3_t", "customer details tab", "address3", ""},
        {"address_4_t", "customer details tab", "address4", ""},
        {"address_5_t", "customer details tab", "address5", ""},
        {"website_t", "customer details tab", "website", "Website"},
        {"group_no_t", "customer details tab", "group", "Group"},
        {"status_t", "customer details tab", "status", "Status"},
        {"phone_no_t", "customer details tab", "phone", "Phone"},
        {"fax_no_t", "customer details tab", "fax", "Fax"},
        {"out_of_use_t", "general items", "outofuse", "Out Of Use"},
        {"account_manager_t", "customer details tab", "accountmanager", "Account Manager"},
    };
    for (const label& l : labels) {
        const std::string text = of_text(l.section, l.key, l.english);
        if (blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + ":'");
    }
    // The site's own label is a database text: escaped for the page.
    const std::string reference = of_get_cust_ref_label();
    if (!blank(reference))
        // Unset, the label keeps the form's own text.
        (void)modify("reference_t.text = '" + platform::dw::modify_quoted(platform::dw::html_escape(reference)) + ":'");
    return 1;
}

std::string nv_mnt_customers::of_get_cust_ref_label() {
    return of_onerowtext("d_get_cust_ref_label", "cust_ref_label");
}

std::string nv_mnt_customers::of_gettitle() {
    return of_text("customer details tab", "tabname", "Customer Details") + " - " +
           platform::dw::html_escape(il_cust_no ? of_getcustomername(*il_cust_no) : std::string());
}

// ---- the tab strip ---------------------------------------------------------------

customer_tabs::request nv_mnt_customers::tab_request() {
    customer_tabs::request r;
    r.which = customer_tabs::page::details;
    r.editable = !ib_displayonly;
    if (il_cust_no && *il_cust_no >= 1) r.cust_no = il_cust_no;
    else if (std::optional<int32_t> row = of_itemlong(getrow(), "cust_no"); row && *row >= 1) r.cust_no = row;
    r.edit_customer = of_hasright(il_logged_by, "EDITCUSTOMER");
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
    r.texts.newrecord = of_text("web items", "newrecord", "You must save this record before you continue.");
    r.texts.changes = of_text("web items", "changesdetected",
                              "Changes have been detected,if you continue you will lose these changes. Continue?");
    return r;
}

int16_t nv_mnt_customers::of_gettabs(std::vector<std::string>& as_tabs) {
    as_tabs = customer_tabs::labels(tab_request());
    return 1;
}

std::string nv_mnt_customers::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = customer_tabs::attributes(tab_request());
    return "";
}

// ---- buttons -------------------------------------------------------------------------

std::string nv_mnt_customers::of_generate_buttons() {
    record_buttons::state s;
    s.add = of_hasright(il_logged_by, "ADDCUSTOMER");
    s.edit = of_hasright(il_logged_by, "EDITCUSTOMER");
    s.del = of_hasright(il_logged_by, "DELETECUSTOMER");
    s.new_record = ib_new_cust;
    s.has_row = rowcount() == 1;
    record_buttons::texts t;
    t.submit = of_text("web buttons", "submit", "Submit");
    t.del = of_text("toolbar buttons", "delete", "Delete");
    t.prompt = record_buttons::delete_prompt(
        of_text("customer details tab", "deletedialog", "Delete '%s' from your list of customers?"),
        upper(getitemstring(getrow(), "cust_name").value_or("")));
    return record_buttons::paragraph(s, t);
}

// ---- the client script ---------------------------------------------------------------

int16_t nv_mnt_customers::of_getmandatory() {
    const std::map<std::string, int16_t> flags = of_mandatoryflags();
    auto flag = [&](const char* name) {
        auto it = flags.find(name);
        return it == flags.end() ? int16_t{0} : it->second;
    };
    ii_custaddress = flag("custaddress");
    ii_website = flag("website");
    ii_customer_group = flag("customer_group");
    ii_customer_status = flag("customer_status");
    ii_cust_reference = flag("cust_reference");
    ii_phone = flag("phone");
    ii_fax = flag("fax");
    ii_account_manager = flag("account_manager");
    return 1;
}

std::vector<record_script::check> nv_mnt_customers::submit_checks() {
    of_getmandatory();
    const std::map<std::string, int16_t> flags = {
        {"custaddress", ii_custaddress},     {"website", ii_website},
        {"customer_group", ii_customer_group}, {"customer_status", ii_customer_status},
        {"cust_reference", ii_cust_reference}, {"phone", ii_phone},
        {"fax", ii_fax},                     {"account_manager", ii_account_manager}};
    return customer_details_script::checks(is_ini, flags);
}

std::string nv_mnt_customers::page_script() {
    if (ii_user_type != 1) return "";
    const nlohmann::json data = record_script::page_data(customer_details_script::page_data(
        submit_checks(), of_text("general items", "notassigned", "(Not Assigned)")));
    return engine::page_script(record_script::kDataBlockId, data, {record_script::record_form_js()});
}

std::string nv_mnt_customers::of_getjavascript() {
    if (ii_user_type != 1) return "";
    return "<SCRIPT language=JavaScript>" + of_getonsubmitjavascript() +
           of_getitemchangedjavascript(of_text("general items", "notassigned", "(Not Assigned)")) +
           of_getsetfocusjavascript() + "\n</SCRIPT>";
}

std::string nv_mnt_customers::of_getonsubmitjavascript() {
    is_ini = of_getlanguageinifile();
    return record_script::onsubmit_function(submit_checks());
}

std::string nv_mnt_customers::of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                                        const std::string& as_html_column,
                                                        const std::string& as_errmsg) {
    return record_script::mandatory_block(ai_mandatory, as_column, as_html_column, as_errmsg);
}

std::string nv_mnt_customers::of_getitemchangedjavascript(const std::string& as_none) {
    return customer_details_script::itemchanged_function(as_none);
}

std::string nv_mnt_customers::of_getsetfocusjavascript() { return customer_details_script::setfocus_function(); }
