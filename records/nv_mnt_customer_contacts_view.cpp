// What the contact details page shows around its form: labels, the title,
// the tab strip, the delete prompt and the script's checks and links.
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/customer_details_script.h"
#include "records/nv_mnt_customer_contacts.h"
#include "records/record_buttons.h"

int16_t nv_mnt_customer_contacts::of_translate() {
    // Each entry is a heading object, its ini section, its key, the English fallback and a suffix
    // appended to the text. new_t has neither fallback nor suffix.
    static constexpr record_label labels[] = {
        {"contact_name_t", "customer contacts tab", "name", "Name", ":"},
        {"contact_title_t", "customer contacts tab", "title", "Title", ":"},
        {"email_t", "customer contacts tab", "email", "Email", ":"},
        {"phone_no_t", "customer contacts tab", "phone", "Phone", ":"},
        {"mobile_no_t", "customer contacts tab", "mobile", "Mobile", ":"},
        {"fax_no_t", "customer contacts tab", "fax", "Fax", ":"},
        {"mail_shots_t", "customer contacts tab", "includemailshot", "Include in Mails Shots", ":"},
        {"mail_merge_t", "customer contacts tab", "includemailmerge", "Include in Mail Merge", ":"},
        {"new_t", "toolbar buttons", "new", "", ""},
    };
    // Relabels the headings one by one; the outcome is not checked, so the method always returns
    // 1.
    of_relabel(labels);
    return 1;
}

std::string nv_mnt_customer_contacts::of_gettitle() {
    // The name is trimmed and then escaped, but the looked-up label is not: "  <Bob> " gives
    // "Contact Details - &lt;Bob&gt;".
    return of_text("contact dialog", "contactdetails", "Contact Details") + " - " +
           platform::dw::html_escape(platform::text::trim(is_contact_name));
}

record_tabs::strip nv_mnt_customer_contacts::of_tabstrip() {
    // The strip marks the contact tab as current and is drawn editable only when the form is
    // editable.
    return customer_tabs::draw(
        of_customertabs(customer_tabs::page::contact, !ib_display_only, il_cust_no, il_logged_by));
}

std::string nv_mnt_customer_contacts::of_generate_buttons() {
    // The delete prompt's %s is filled with the current row's contact_name, or "" when the value
    // is null or absent; the second argument is true only when exactly one row is loaded.
    return of_buttons(false, rowcount() == 1,
                      record_buttons::delete_prompt(
                          of_text("customer contacts tab", "deletedialog", "Delete '%s' from your list of contacts?"),
                          getitemstring(getrow(), "contact_name").value_or("")));
}

// ---- the client script ---------------------------------------------------------------

int16_t nv_mnt_customer_contacts::of_getmandatory() {
    // Flags absent from the settings read as 0.
    const std::map<std::string, int16_t> flags = of_mandatoryflags();
    auto flag = [&](const char* name) {
        auto it = flags.find(name);
        return it == flags.end() ? int16_t{0} : it->second;
    };
    // Each member is overwritten on every call, so the flags reflect the settings as they are now.
    ii_contact_title = flag("contact_title");
    ii_contact_email = flag("contact_email");
    ii_contact_phone = flag("contact_phone");
    ii_contact_mobile = flag("contact_mobile");
    ii_contact_fax = flag("contact_fax");
    return 1;
}

std::vector<record_script::check> nv_mnt_customer_contacts::of_submitchecks() {
    // The flags are reloaded first, so the checks never use values left over from an earlier call.
    of_getmandatory();
    const std::map<std::string, int16_t> flags = {
        {"contact_title", ii_contact_title}, {"contact_email", ii_contact_email}, {"contact_phone", ii_contact_phone},
        {"contact_mobile", ii_contact_mobile}, {"contact_fax", ii_contact_fax}};
    return contact_details_script::checks(is_ini, flags);
}

// The Clicked links of the contract; the contact forms hold no objects of
// these names, so they never fire.
record_script::form_data nv_mnt_customer_contacts::of_formscript() {
    // For customer 12, n is "12" and the links end in cust_no=12 or system_no=12.
    const std::string n = std::to_string(il_cust_no);
    record_script::form_data data;
    data.focus = "contact_name_0";
    // Users with EDITCUSTOMER get the editable custom-fields page; everyone else gets the
    // view-only one.
    data.links = {{"t_customfields", (of_hasright(il_logged_by, "EDITCUSTOMER")
                                          ? "qvCustomFields.asp?system_type=C&system_no="
                                          : "qvViewCustomFields.asp?system_type=C&system_no=") + n},
                  {"t_customerproducts", "qvListCustomerProducts.asp?cust_no=" + n},
                  {"t_customerdetails", "qvMntCustomers.asp?cust_no=" + n},
                  {"t_customercontacts", "qvListCustomerContacts.asp?cust_no=" + n},
                  {"t_customernotes", "qvMntCustomerNotes.asp?cust_no=" + n}};
    data.changes = of_text("web items", "changesdetected",
                           "Changes have been detected,if you continue you will lose these changes. Continue?");
    return data;
}
