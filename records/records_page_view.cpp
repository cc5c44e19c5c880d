// What the record pages draw around their forms and lists: labels, titles
// and the customer and product tab strips.
#include "config/nv_custom_fields.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/records_page.h"

// Each label's text is looked up by its section and key, with its English words as the default.
// The control is relabelled only when that text is not blank after trimming.
void records_page::of_relabel(std::span<const record_label> a_labels) {
    for (const record_label& l : a_labels) {
        // The suffix is added after the blank test, so a suffix alone never counts as a heading.
        const std::string text = of_text(l.section, l.key, l.english);
        // A heading the form lacks keeps its default text.
        if (!platform::text::trim(text).empty()) of_relabel(l.control, text + l.suffix);
    }
}

// The escaping covers only the record's name; the tab name from the language text is used as it
// comes. For example, with of_text giving "Customer Details" and a name of "A&B", the title is
// "Customer Details - A&amp;B".
std::string records_page::of_recordtitle(std::string_view as_section, std::string_view as_english,
                                         std::string_view as_name) {
    return of_text(as_section, "tabname", as_english) + " - " + platform::dw::html_escape(as_name);
}

// ---- the tab strips ----------------------------------------------------------------------

int16_t records_page::of_gettabs(std::vector<std::string>& as_tabs) {
    // Labels and the current tab come from the same strip. ii_current_tab is set here so that
    // of_tabbedpage can pass it on afterwards. The answer is always 1.
    record_tabs::strip s = of_tabstrip();
    as_tabs = std::move(s.labels);
    ii_current_tab = s.current;
    return 1;
}

// Builds the strip a second time and keeps only its attributes. The answer is always the empty
// string.
std::string records_page::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    as_tabsjava = of_tabstrip().attributes;
    return "";
}

// The answer is looked up once per page object and kept in custom_tab_. A hidden tab is kept as
// nullopt inside it, so it is not looked up again either.
std::optional<std::string> records_page::custom_tab(const char* as_kind) {
    if (!custom_tab_) {
        nv_custom_fields fields;
        std::string name;
        custom_tab_ = fields.of_isvisible(as_kind, of_sqlca(), name) ? std::optional<std::string>(name) : std::nullopt;
    }
    return *custom_tab_;
}

// The two texts, in order: a new record must be saved before moving on, and unsaved changes will
// be lost.
record_tabs::guard_texts records_page::guard_texts() {
    return {of_text("web items", "newrecord", "You must save this record before you continue."),
            of_text("web items", "changesdetected",
                    "Changes have been detected,if you continue you will lose these changes. Continue?")};
}

// The number asked for wins when it is 1 or more. Otherwise the current row's column is used when
// it is 1 or more, else nullopt. For example, asked 0 and cust_no 42 on the row gives 42; neither
// gives nullopt.
std::optional<int32_t> records_page::record_number(std::optional<int32_t> al_asked, const char* as_column) {
    if (al_asked && *al_asked >= 1) return al_asked;
    if (std::optional<int32_t> row = of_itemlong(getrow(), as_column); row && *row >= 1) return row;
    return std::nullopt;
}

// The custom tab kind here is "C" and the right checked is EDITCUSTOMER. Each of the four tab
// names falls back to its English words.
customer_tabs::request records_page::of_customertabs(customer_tabs::page a_which, bool ab_editable,
                                                     std::optional<int32_t> al_cust_no, int32_t al_user) {
    customer_tabs::request r;
    r.which = a_which;
    r.editable = ab_editable;
    r.cust_no = record_number(al_cust_no, "cust_no");
    r.edit_customer = of_hasright(al_user, "EDITCUSTOMER");
    r.custom_tab = custom_tab("C");
    r.details = of_text("customer details tab", "tabname", "Customer Details");
    r.products = of_text("customer products tab", "tabname", "Customer Products");
    r.contacts = of_text("customer contacts tab", "tabname", "Customer Contacts");
    r.notes = of_text("customer notes tab", "tabname", "Customer Notes");
    r.texts = guard_texts();
    return r;
}

// Like of_customertabs, but with kind "P", the EDITPRODUCT right and only a details and a notes
// tab.
product_tabs::request records_page::of_producttabs(product_tabs::page a_which, bool ab_editable,
                                                   std::optional<int32_t> al_prod_no, int32_t al_user) {
    product_tabs::request r;
    r.which = a_which;
    r.editable = ab_editable;
    r.prod_no = record_number(al_prod_no, "prod_no");
    r.edit_product = of_hasright(al_user, "EDITPRODUCT");
    r.custom_tab = custom_tab("P");
    r.details = of_text("product details tab", "tabname", "Product Details");
    r.notes = of_text("product notes tab", "tabname", "Product Notes");
    r.texts = guard_texts();
    return r;
}

// of_gettabs must run before of_getbasetabs, because it sets the ii_current_tab passed there. The
// tabbed content is then wrapped in the base page chosen by ii_user_type.
std::string records_page::of_tabbedpage(const std::string& as_text) {
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" + html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, as_text, ii_current_tab),
                                      ii_user_type);
}
