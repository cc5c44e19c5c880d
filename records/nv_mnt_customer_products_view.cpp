// What the customer-product page shows around its form: labels, the expiry
// date's mask, the title, the tab strip, the buttons and the client script.
#include <nlohmann/json.hpp>

#include "config/nv_custom_fields.h"
#include "config/nv_string.h"
#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "records/nv_mnt_customer_products.h"
#include "records/record_buttons.h"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The drop-down columns and the code column each fills.
constexpr std::pair<const char*, const char*> kCodes[] = {
    {"products_description", "prod_no"},
    {"status_description", "status_no"},
};

}  // namespace

int16_t nv_mnt_customer_products::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
        const char* suffix;
    };
    static constexpr label labels[] = {
        {"product_no_t", "customer products tab", "description", "Description", ":"},
        {"status_no_t", "customer products tab", "status", "Status", ":"},
        {"notes_t", "customer products tab", "notesbutton", "Notes", ":"},
        {"new_t", "toolbar buttons", "new", "", ""},
        {"serial_no_t", "customer products tab", "serialno", "Serial Number", ":"},
        {"expiry_date_t", "customer products tab", "warrantydate", "Warranty Expiry Date", ":"},
    };
    for (const label& l : labels) {
        const std::string text = of_text(l.section, l.key, l.english);
        if (blank(text)) continue;
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + l.suffix + "'");
    }
    return 1;
}

int16_t nv_mnt_customer_products::of_setdateformat(int16_t ai_row) {
    const std::string format = getitemstring(ai_row, "system_dateformat").value_or("");
    if (!blank(format))
        (void)modify("expiry_date.Editmask.mask = '" + platform::dw::modify_quoted(format + " hh:mm") + "'");
    return 1;
}

std::string nv_mnt_customer_products::of_getproductdescription(std::optional<int32_t> al_product_no) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca || !al_product_no) return {};
    std::vector<platform::Value> row{platform::Value()};
    platform::db::Param no("al_product_no", platform::Value(*al_product_no));
    const long rc =
        sqlca->select_into("SELECT PRODUCTS.DESCRIPTION FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_product_no",
                           {&no, 1}, row, std::vector<platform::db::Want>{platform::db::Want::String});
    if (rc != 0 || sqlca->sqlcode != 0 || row[0].kind() != platform::Kind::String) return {};
    return row[0].str();
}

std::string nv_mnt_customer_products::of_gettitle() {
    return of_text("product details tab", "tabname", "Product Details") + " - " +
           platform::dw::html_escape(of_getproductdescription(il_prod_no));
}

// ---- the tab strip ------------------------------------------------------------------

customer_tabs::request nv_mnt_customer_products::tab_request() {
    customer_tabs::request r;
    r.which = customer_tabs::page::product;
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

int16_t nv_mnt_customer_products::of_gettabs(std::vector<std::string>& as_tabs) {
    const customer_tabs::request r = tab_request();
    as_tabs = customer_tabs::labels(r);
    ii_current_tab = customer_tabs::current(r);
    return 1;
}

std::string nv_mnt_customer_products::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = customer_tabs::attributes(tab_request());
    return "";
}

// ---- buttons -------------------------------------------------------------------------

std::string nv_mnt_customer_products::of_generate_buttons() {
    record_buttons::state s;
    s.edit = of_hasright(il_logged_by, "EDITCUSTPRODUCT");
    s.add = of_hasright(il_logged_by, "ADDCUSTPRODUCT");
    s.del = of_hasright(il_logged_by, "DELETECUSTPRODUCT");
    s.new_record = ib_new_custproduct;
    s.delete_needs_row = false;
    s.has_row = rowcount() >= 1;
    record_buttons::texts t;
    t.submit = of_text("web buttons", "submit", "Submit");
    t.del = of_text("toolbar buttons", "delete", "Delete");
    // The prompt names no product.
    t.prompt = nv_string::of_globalreplace(
        of_text("customer products tab", "deletedialog", "Delete '%s' from your list of customer products?"),
        "'%s' ", "", false);
    return record_buttons::paragraph(s, t);
}

// ---- the client script ---------------------------------------------------------------

std::vector<record_script::check> nv_mnt_customer_products::submit_checks() {
    return {{"prod_no", "products_description_0",
             record_script::must_have_value(is_ini, of_text("customer products tab", "description", "Description"))}};
}

std::string nv_mnt_customer_products::page_script() {
    if (ii_user_type != 1) return "";
    record_script::form_data data;
    data.checks = submit_checks();
    data.none = of_text("general items", "notassigned", "(Not Assigned)");
    for (const auto& [dropdown, code] : kCodes) data.codes.emplace_back(dropdown, code);
    data.focus = "products_description_0";
    data.changes = of_text("web items", "changesdetected",
                           "Changes have been detected,if you continue you will lose these changes. Continue?");
    return engine::page_script(record_script::kDataBlockId, record_script::page_data(data),
                               {record_script::record_form_js()});
}

std::string nv_mnt_customer_products::of_getjavascript() {
    if (ii_user_type != 1) return "";
    return "<SCRIPT language=JavaScript>" + of_getonsubmitjavascript() +
           of_getitemchangedjavascript(of_text("general items", "notassigned", "(Not Assigned)")) +
           of_getsetfocusjavascript() + "\n</SCRIPT>";
}

std::string nv_mnt_customer_products::of_getonsubmitjavascript() {
    is_ini = of_getlanguageinifile();
    return record_script::onsubmit_function(submit_checks());
}

std::string nv_mnt_customer_products::of_getitemchangedjavascript(const std::string& as_none) {
    std::vector<std::pair<std::string, std::string>> codes;
    for (const auto& [dropdown, code] : kCodes) codes.emplace_back(dropdown, code);
    return record_script::itemchanged_function(as_none, codes);
}

std::string nv_mnt_customer_products::of_getsetfocusjavascript() {
    return record_script::setfocus_function("products_description_0");
}
