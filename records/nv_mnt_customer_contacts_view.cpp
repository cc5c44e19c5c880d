// What the contact details page shows around its form: labels, the title,
// the tab strip, the buttons and the client script.
#include <nlohmann/json.hpp>

#include "config/nv_custom_fields.h"
#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"
#include "records/nv_mnt_customer_contacts.h"
#include "records/record_buttons.h"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

int16_t nv_mnt_customer_contacts::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
        const char* suffix;
    };
    static constexpr label labels[] = {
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
    for (const label& l : labels) {
        const std::string text = of_text(l.section, l.key, l.english);
        if (blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + l.suffix + "'");
    }
    return 1;
}

std::string nv_mnt_customer_contacts::of_gettitle() {
    return of_text("contact dialog", "contactdetails", "Contact Details") + " - " +
           platform::dw::html_escape(platform::text::trim(is_contact_name));
}

// ---- the tab strip ------------------------------------------------------------------

customer_tabs::request nv_mnt_customer_contacts::tab_request() {
    customer_tabs::request r;
    r.which = customer_tabs::page::contact;
    r.editable = !ib_display_only;
    if (il_cust_no >= 1) r.cust_no = il_cust_no;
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

int16_t nv_mnt_customer_contacts::of_gettabs(std::vector<std::string>& as_tabs) {
    const customer_tabs::request r = tab_request();
    as_tabs = customer_tabs::labels(r);
    ii_current_tab = customer_tabs::current(r);
    return 1;
}

std::string nv_mnt_customer_contacts::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = customer_tabs::attributes(tab_request());
    return "";
}

// ---- buttons -------------------------------------------------------------------------

std::string nv_mnt_customer_contacts::of_generate_buttons() {
    record_buttons::state s;
    s.edit = of_hasright(il_logged_by, "EDITCONTACT");
    s.add = of_hasright(il_logged_by, "ADDCONTACT");
    s.del = of_hasright(il_logged_by, "DELETECONTACT");
    s.new_record = ib_new_contact;
    s.delete_needs_row = false;
    s.has_row = rowcount() == 1;
    record_buttons::texts t;
    t.submit = of_text("web buttons", "submit", "Submit");
    t.del = of_text("toolbar buttons", "delete", "Delete");
    t.prompt = record_buttons::delete_prompt(
        of_text("customer contacts tab", "deletedialog", "Delete '%s' from your list of contacts?"),
        getitemstring(getrow(), "contact_name").value_or(""));
    return record_buttons::paragraph(s, t);
}

// ---- the client script ---------------------------------------------------------------

int16_t nv_mnt_customer_contacts::of_getmandatory() {
    const std::map<std::string, int16_t> flags = of_mandatoryflags();
    auto flag = [&](const char* name) {
        auto it = flags.find(name);
        return it == flags.end() ? int16_t{0} : it->second;
    };
    ii_contact_title = flag("contact_title");
    ii_contact_email = flag("contact_email");
    ii_contact_phone = flag("contact_phone");
    ii_contact_mobile = flag("contact_mobile");
    ii_contact_fax = flag("contact_fax");
    return 1;
}

std::vector<record_script::check> nv_mnt_customer_contacts::submit_checks() {
    std::vector<record_script::check> out;
    out.push_back({"contact_name", "contact_name_0",
                   record_script::must_have_value(is_ini, of_text("customer details tab", "name", "Name"))});
    of_getmandatory();
    struct optional_check {
        int16_t flag;
        const char* column;
        const char* key;
        const char* label;
    };
    const optional_check optional[] = {
        {ii_contact_title, "contact_title", "contact_title", "Title"},
        {ii_contact_email, "email", "email", "Email"},
        {ii_contact_phone, "phone_no", "contact_phone", "Phone"},
        {ii_contact_mobile, "mobile_no", "contact_Mobile", "Mobile"},
        {ii_contact_fax, "fax_no", "contact_fax", "Fax"},
    };
    for (const optional_check& c : optional) {
        if (c.flag != 1) continue;
        out.push_back({c.column, std::string(c.column) + "_0",
                       record_script::must_have_value(is_ini, of_text("customer tab", c.key, c.label))});
    }
    return out;
}

// The Clicked links of the contract; the contact forms hold no objects of
// these names, so they never fire.
namespace {

std::vector<std::pair<std::string, std::string>> clicked_links(int32_t cust_no, bool edit_customer) {
    const std::string n = std::to_string(cust_no);
    return {{"t_customfields", (edit_customer ? "qvCustomFields.asp?system_type=C&system_no="
                                              : "qvViewCustomFields.asp?system_type=C&system_no=") + n},
            {"t_customerproducts", "qvListCustomerProducts.asp?cust_no=" + n},
            {"t_customerdetails", "qvMntCustomers.asp?cust_no=" + n},
            {"t_customercontacts", "qvListCustomerContacts.asp?cust_no=" + n},
            {"t_customernotes", "qvMntCustomerNotes.asp?cust_no=" + n}};
}

}  // namespace

std::string nv_mnt_customer_contacts::page_script() {
    if (ii_user_type != 1) return "";
    record_script::form_data data;
    data.checks = submit_checks();
    data.none = of_text("general items", "notassigned", "(Not Assigned)");
    data.focus = "contact_name_0";
    data.links = clicked_links(il_cust_no, of_hasright(il_logged_by, "EDITCUSTOMER"));
    data.changes = changes_text();
    return engine::page_script(record_script::kDataBlockId, record_script::page_data(data),
                               {record_script::record_form_js()});
}

std::string nv_mnt_customer_contacts::changes_text() {
    return of_text("web items", "changesdetected",
                   "Changes have been detected,if you continue you will lose these changes. Continue?");
}

std::string nv_mnt_customer_contacts::of_getjavascript() {
    if (ii_user_type != 1) return "";
    return "<SCRIPT language=JavaScript>" + of_getonsubmitjavascript() + of_getclickedjavascript() +
           of_getitemchangedjavascript(of_text("general items", "notassigned", "(Not Assigned)")) +
           of_getsetfocusjavascript() + "\n</SCRIPT>";
}

std::string nv_mnt_customer_contacts::of_getonsubmitjavascript() {
    is_ini = of_getlanguageinifile();
    return record_script::onsubmit_function(submit_checks());
}

std::string nv_mnt_customer_contacts::of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                                                const std::string& as_html_column,
                                                                const std::string& as_errmsg) {
    return record_script::mandatory_block(ai_mandatory, as_column, as_html_column, as_errmsg);
}

std::string nv_mnt_customer_contacts::of_getclickedjavascript() {
    return record_script::clicked_function(clicked_links(il_cust_no, of_hasright(il_logged_by, "EDITCUSTOMER")),
                                           changes_text());
}

std::string nv_mnt_customer_contacts::of_getitemchangedjavascript(const std::string& as_none) {
    return record_script::itemchanged_function(as_none, {});
}

std::string nv_mnt_customer_contacts::of_getsetfocusjavascript() {
    return record_script::setfocus_function("contact_name_0");
}
