// The custom-field pages' tab strip: the record kind's tabs with the
// custom-field tab fixed at position 2.
#include "frame/custom_field_page.h"

#include "platform/dw/html/html.h"

namespace {

// One tab of a kind's strip: its position in the strip, the language.ini section and English
// default of its label, and the target prefix that the record number is appended to.
struct tab_def {
    int tab;
    const char* section;
    const char* label;
    const char* target;
};

// Tab 1 of a call is decided per request (edit or view).
constexpr tab_def kTabs[] = {
    {3, "additional calls tab", "Additional Calls", "qvListAdditionalCalls.asp?call_no="},
    {1, "customer details tab", "Customer Details", "qvMntCustomers.asp?cust_no="},
    {3, "customer products tab", "Customer Products", "qvListCustomerProducts.asp?cust_no="},
    {4, "customer contacts tab", "Customer Contacts", "qvListCustomerContacts.asp?cust_no="},
    {5, "customer notes tab", "Customer Notes", "qvMntCustomerNotes.asp?cust_no="},
    {1, "product details tab", "Product Details", "qvMntProduct.asp?prod_no="},
    {3, "product notes tab", "Product Notes", "qvMntProductNotes.asp?prod_no="},
};

// The tabs of a kind, in the table's order (index into kTabs).
std::vector<const tab_def*> tabs_of(const std::string& kind) {
    // Each kind takes a contiguous slice of kTabs: "L" takes index 0, "C" takes 1 to 4 and "P"
    // takes 5 and 6, while any other kind gets an empty list, so reordering kTabs changes the
    // strips.
    std::vector<const tab_def*> out;
    auto take = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) out.push_back(&kTabs[i]);
    };
    if (kind == "L") take(0, 1);
    else if (kind == "C") take(1, 5);
    else if (kind == "P") take(5, 7);
    return out;
}

}  // namespace

std::string custom_field_page::of_tabtarget(int ai_tab) {
    const std::string n = std::to_string(il_system_no);
    // Tab 1 of a call opens the edit page only with EDITCALLDETAILS on an open call; for example,
    // call 42 when closed gives "qvViewACall.asp?call_no=42".
    if (is_system_type == "L" && ai_tab == 1) {
        const bool edit = of_hasright("EDITCALLDETAILS", false) && of_requestcallopen();
        return (edit ? "qvEditACall.asp?call_no=" : "qvViewACall.asp?call_no=") + n;
    }
    // The first entry with that position wins, so tab 2 or a position the kind lacks falls through
    // to "".
    for (const tab_def* t : tabs_of(is_system_type))
        if (t->tab == ai_tab) return t->target + n;
    return "";
}

std::vector<std::string> custom_field_page::of_tabtargets() {
    std::vector<std::string> out;
    if (!custom_fields::known_kind(is_system_type)) return out;
    out.push_back(of_tabtarget(1));
    // Position 2 is the custom-field tab itself, so its target is left empty to keep the targets
    // aligned with the labels of of_gettabs.
    out.emplace_back();
    for (const tab_def* t : tabs_of(is_system_type))
        if (t->tab > 2) out.push_back(of_tabtarget(t->tab));
    return out;
}

int16_t custom_field_page::of_gettabs(std::vector<std::string>& as_tabs) {
    as_tabs.clear();
    // An unknown kind leaves as_tabs empty yet still returns 1.
    if (!custom_fields::known_kind(is_system_type)) return 1;
    auto label = [&](const char* section, const char* fallback) {
        return platform::dw::html_escape(of_text(section, "tabname", fallback));
    };
    if (is_system_type == "L") as_tabs.push_back(label("call details tab", "Call Details"));
    for (const tab_def* t : tabs_of(is_system_type)) {
        if (t->tab == 1) as_tabs.push_back(label(t->section, t->label));
        // Once the first label is in, the custom-field tab name is inserted as the second label;
        // for "L", "Call Details" was pushed before the loop, so the name lands before "Additional
        // Calls".
        if (as_tabs.size() == 1) as_tabs.push_back(platform::dw::html_escape(of_tabname()));
        if (t->tab > 2) as_tabs.push_back(label(t->section, t->label));
    }
    return 1;
}
