// The customer tab strip's labels, click attributes and current tab.
#include "records/customer_tabs.h"

#include "platform/dw/html/html.h"

namespace customer_tabs {

namespace {

// The tabs a customer page can show; tabs_of decides which ones appear and in what order.
enum class tab { details, custom, products, contacts, notes };

// Details always comes first and the custom-fields tab appears only when custom_tab holds a name;
// products, contacts and notes follow, so the strip has four tabs, or five with the custom one.
std::vector<tab> tabs_of(const request& r) {
    std::vector<tab> t = {tab::details};
    if (r.custom_tab) t.push_back(tab::custom);
    for (tab x : {tab::products, tab::contacts, tab::notes}) t.push_back(x);
    return t;
}

// The tab the page stands on.
tab own_tab(page p) {
    // A single contact or product stands on the same tab as its list.
    switch (p) {
        case page::details: return tab::details;
        case page::products_list:
        case page::product: return tab::products;
        case page::contacts_list:
        case page::contact: return tab::contacts;
        case page::notes: return tab::notes;
    }
    return tab::details;
}

// A page of one contact or one customer product: its tab leads to the list.
bool current_leads_to_list(page p) { return p == page::contact || p == page::product; }

// The custom tab's address depends on the edit right, so link_of builds it.
const char* page_of(tab t) {
    switch (t) {
        case tab::details: return "qvMntCustomers.asp?cust_no=";
        case tab::products: return "qvListCustomerProducts.asp?cust_no=";
        case tab::contacts: return "qvListCustomerContacts.asp?cust_no=";
        case tab::notes: return "qvMntCustomerNotes.asp?cust_no=";
        case tab::custom: break;
    }
    return "";
}

std::string link_of(const request& r, tab t) {
    // No link is built for a customer without a number (not yet saved).
    if (!r.cust_no) return "";
    // With cust_no 42 the notes tab links to qvMntCustomerNotes.asp?cust_no=42.
    const std::string n = std::to_string(*r.cust_no);
    if (t == tab::custom)
        return (r.edit_customer ? "qvCustomFields.asp?system_type=C&system_no="
                                : "qvViewCustomFields.asp?system_type=C&system_no=") +
               n;
    return page_of(t) + n;
}

}  // namespace

std::vector<std::string> labels(const request& r) {
    std::vector<std::string> out;
    for (tab t : tabs_of(r)) {
        switch (t) {
            case tab::details: out.push_back(r.details); break;
            // Dereferencing is sound because tabs_of lists the custom tab only when custom_tab is
            // set.
            case tab::custom: out.push_back(platform::dw::html_escape(*r.custom_tab)); break;
            case tab::products: out.push_back(r.products); break;
            case tab::contacts: out.push_back(r.contacts); break;
            case tab::notes: out.push_back(r.notes); break;
        }
    }
    return out;
}

std::vector<std::string> attributes(const request& r) {
    std::vector<std::string> out;
    // One attribute per tab, in the same order as labels, so the two lists line up by index.
    const tab own = own_tab(r.which);
    const bool new_record_guard = r.which == page::details || r.which == page::product || r.which == page::contact;
    for (tab t : tabs_of(r)) {
        // The tab the page stands on gets an empty attribute, except on a single contact or
        // product, whose tab still leads back to its list.
        if (t == own && !current_leads_to_list(r.which)) {
            out.emplace_back();
            continue;
        }
        const std::string link = link_of(r, t);
        // Read-only pages link plainly, and list pages guard against unsaved changes. Record pages
        // use guarded_new on cust_no, also passing the tab's list page for products, contacts and
        // notes.
        if (!r.editable) {
            out.push_back(record_tabs::plain(link));
        } else if (!new_record_guard) {
            out.push_back(record_tabs::guarded_changes(r.texts, link));
        } else if (t == tab::details || t == tab::custom) {
            out.push_back(record_tabs::guarded_new(r.texts, "cust_no", link));
        } else {
            out.push_back(record_tabs::guarded_new(r.texts, "cust_no", link, page_of(t)));
        }
    }
    return out;
}

int16_t current(const request& r) { return record_tabs::position(tabs_of(r), own_tab(r.which)); }

record_tabs::strip draw(const request& r) { return {labels(r), attributes(r), current(r)}; }

}  // namespace customer_tabs
