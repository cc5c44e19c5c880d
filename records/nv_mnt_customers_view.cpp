// What the customer details page shows around its form: labels, the
// reference label, the title, the tab strip, the delete prompt and the
// script's checks.
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/nv_mnt_customers.h"
#include "records/record_buttons.h"

int16_t nv_mnt_customers::of_translate() {
    // The four extra address lines have no English text, only the colon suffix. out_of_use_t takes
    // its text from the general items section, not the tab's.
    static constexpr record_label labels[] = {
        {"cust_no_t", "customer details tab", "key", "Customer Number", ":"},
        {"cust_name_t", "customer details tab", "name", "Name", ":"},
        {"address_t", "customer details tab", "address", "Address", ":"},
        {"address_2_t", "customer details tab", "address2", "", ":"},
        {"address_3_t", "customer details tab", "address3", "", ":"},
        {"address_4_t", "customer details tab", "address4", "", ":"},
        {"address_5_t", "customer details tab", "address5", "", ":"},
        {"website_t", "customer details tab", "website", "Website", ":"},
        {"group_no_t", "customer details tab", "group", "Group", ":"},
        {"status_t", "customer details tab", "status", "Status", ":"},
        {"phone_no_t", "customer details tab", "phone", "Phone", ":"},
        {"fax_no_t", "customer details tab", "fax", "Fax", ":"},
        {"out_of_use_t", "general items", "outofuse", "Out Of Use", ":"},
        {"account_manager_t", "customer details tab", "accountmanager", "Account Manager", ":"},
    };
    of_relabel(labels);
    // The site's own label is a database text: escaped for the page.
    const std::string reference = of_get_cust_ref_label();
    // A blank or all-space reference text keeps the form's own label. Otherwise a colon follows
    // the escaped text.
    if (!platform::text::trim(reference).empty()) of_relabel("reference_t", platform::dw::html_escape(reference) + ":");
    return 1;
}

std::string nv_mnt_customers::of_get_cust_ref_label() {
    // Reads cust_ref_label from the one-row result of d_get_cust_ref_label.
    return of_onerowtext("d_get_cust_ref_label", "cust_ref_label");
}

std::string nv_mnt_customers::of_gettitle() {
    // A null number, for a new customer, gets an empty name and no lookup.
    return of_recordtitle("customer details tab", "Customer Details",
                          il_cust_no ? of_getcustomername(*il_cust_no) : std::string());
}

record_tabs::strip nv_mnt_customers::of_tabstrip() {
    // Draws the customer tab strip with the details page current. It is editable only when the
    // form is not display-only.
    return customer_tabs::draw(
        of_customertabs(customer_tabs::page::details, !ib_displayonly, il_cust_no, il_logged_by));
}

std::string nv_mnt_customers::of_generate_buttons() {
    // Delete is offered only with exactly one row. The prompt names the current row's customer in
    // upper case, or uses "" when the name is null.
    return of_buttons(true, rowcount() == 1,
                      record_buttons::delete_prompt(
                          of_text("customer details tab", "deletedialog", "Delete '%s' from your list of customers?"),
                          platform::text::upper(getitemstring(getrow(), "cust_name").value_or(""))));
}

// ---- the client script ---------------------------------------------------------------

int16_t nv_mnt_customers::of_getmandatory() {
    // Builds the lookup used for each flag below. A name missing from the map reads as 0, so that
    // field is not marked mandatory.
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

std::vector<record_script::check> nv_mnt_customers::of_submitchecks() {
    // Rereads the flags on each call, so the checks follow the stored setting at the time the page
    // is built. The map's keys are the same names that of_getmandatory looks up.
    of_getmandatory();
    const std::map<std::string, int16_t> flags = {
        {"custaddress", ii_custaddress},     {"website", ii_website},
        {"customer_group", ii_customer_group}, {"customer_status", ii_customer_status},
        {"cust_reference", ii_cust_reference}, {"phone", ii_phone},
        {"fax", ii_fax},                     {"account_manager", ii_account_manager}};
    // is_ini and the eight flags are all the customer script's checks receive.
    return customer_details_script::checks(is_ini, flags);
}

record_script::form_data nv_mnt_customers::of_formscript() { return customer_details_script::form(); }
