// What the product details page shows around its form: labels, the
// reference label, the title, the tab strip, the buttons and the client
// script (record_form.js with its data block, and the members that return
// script text by contract).
#include <nlohmann/json.hpp>

#include "config/nv_custom_fields.h"
#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/nv_mnt_products.h"
#include "records/record_buttons.h"

namespace {

bool blank(std::string_view text) { return platform::text::trim(text).empty(); }

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The status drop-down and the code column it fills.
const std::vector<std::pair<std::string, std::string>>& codes() {
    static const std::vector<std::pair<std::string, std::string>> c = {{"status_description", "status_no"}};
    return c;
}

constexpr const char* kFocus = "description_0";

}  // namespace

int16_t nv_mnt_products::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
        const char* suffix;
    };
    static constexpr label labels[] = {
        {"prod_no_t", "product details tab", "key", "Product Number", ":"},
        {"product_description_t", "product details tab", "description", "Description", ":"},
        {"status_no_t", "product details tab", "status", "Status", ":"},
        {"out_of_use_t", "general items", "outofuse", "Out Of Use", ":"},
        {"new_t", "toolbar buttons", "new", "", ""},
    };
    for (const label& l : labels) {
        const std::string text = of_text(l.section, l.key, l.english);
        if (blank(text)) continue;
        of_relabel(l.control, text + l.suffix);
    }
    // The site's own label is a database text: escaped for the page.
    const std::string reference = of_get_product_ref_label();
    if (!blank(reference))
        of_relabel("reference_t", platform::dw::html_escape(reference) + ":");
    return 1;
}

std::string nv_mnt_products::of_get_product_ref_label() {
    return of_onerowtext("d_get_product_ref_label", "prod_ref_label");
}

std::string nv_mnt_products::of_getproductdescription(int32_t al_product_no) {
    return of_productdescription(al_product_no);
}

std::string nv_mnt_products::of_gettitle() {
    return of_text("product details tab", "tabname", "Product Details") + " - " +
           platform::dw::html_escape(il_prod_no ? of_getproductdescription(*il_prod_no) : std::string());
}

// ---- the tab strip ---------------------------------------------------------------

product_tabs::request nv_mnt_products::tab_request() {
    product_tabs::request r;
    r.which = product_tabs::page::details;
    r.editable = !ib_displayonly;
    if (il_prod_no && *il_prod_no >= 1) r.prod_no = il_prod_no;
    else if (std::optional<int32_t> row = of_itemlong(getrow(), "prod_no"); row && *row >= 1) r.prod_no = row;
    r.edit_product = of_hasright(il_logged_by, "EDITPRODUCT");
    if (!custom_tab_) {
        nv_custom_fields fields;
        std::string name;
        custom_tab_ = fields.of_isvisible("P", of_sqlca(), name) ? std::optional<std::string>(name) : std::nullopt;
    }
    r.custom_tab = *custom_tab_;
    r.details = of_text("product details tab", "tabname", "Product Details");
    r.notes = of_text("product notes tab", "tabname", "Product Notes");
    r.texts.newrecord = of_text("web items", "newrecord", "You must save this record before you continue.");
    r.texts.changes = of_text("web items", "changesdetected",
                              "Changes have been detected,if you continue you will lose these changes. Continue?");
    return r;
}

int16_t nv_mnt_products::of_gettabs(std::vector<std::string>& as_tabs) {
    as_tabs = product_tabs::labels(tab_request());
    return 1;
}

std::string nv_mnt_products::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = product_tabs::attributes(tab_request());
    return "";
}

// ---- buttons -------------------------------------------------------------------------

std::string nv_mnt_products::of_generate_buttons() {
    record_buttons::state s;
    s.add = of_hasright(il_logged_by, "ADDPRODUCT");
    s.edit = of_hasright(il_logged_by, "EDITPRODUCT");
    s.del = of_hasright(il_logged_by, "DELETEPRODUCT");
    s.new_record = ib_new_prod;
    s.has_row = rowcount() == 1;
    record_buttons::texts t;
    t.submit = of_text("web buttons", "submit", "Submit");
    t.del = of_text("toolbar buttons", "delete", "Delete");
    t.prompt = record_buttons::delete_prompt(
        of_text("product details tab", "deletedialog", "Delete '%s' from your list of products?"),
        upper(getitemstring(getrow(), "description").value_or("")));
    return record_buttons::paragraph(s, t);
}

// ---- the client script ---------------------------------------------------------------

std::vector<record_script::check> nv_mnt_products::submit_checks() {
    const std::string label = of_text("product details tab", "description", "Description");
    return {{"description", kFocus, record_script::must_have_value(is_ini, label)}};
}

std::string nv_mnt_products::page_script() {
    if (ii_user_type != 1) return "";
    record_script::form_data data;
    data.checks = submit_checks();
    data.none = of_text("general items", "notassigned", "(Not Assigned)");
    data.codes = codes();
    data.focus = kFocus;
    return engine::page_script(record_script::kDataBlockId, record_script::page_data(data),
                               {record_script::record_form_js()});
}

std::string nv_mnt_products::of_getjavascript() {
    if (ii_user_type != 1) return "";
    return "<SCRIPT language=JavaScript>" + of_getonsubmitjavascript() +
           of_getitemchangedjavascript(of_text("general items", "notassigned", "(Not Assigned)")) +
           of_getsetfocusjavascript() + "\n</SCRIPT>";
}

std::string nv_mnt_products::of_getonsubmitjavascript() {
    is_ini = of_getlanguageinifile();
    return record_script::onsubmit_function(submit_checks());
}

std::string nv_mnt_products::of_getitemchangedjavascript(const std::string& as_none) {
    return record_script::itemchanged_function(as_none, codes());
}

std::string nv_mnt_products::of_getsetfocusjavascript() { return record_script::setfocus_function(kFocus); }
