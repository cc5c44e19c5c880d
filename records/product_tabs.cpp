// The product tab strip's labels, click attributes and current tab.
#include "records/product_tabs.h"

#include "platform/dw/html/html.h"

namespace product_tabs {

namespace {

// The order here is the strip's order, left to right.
enum class tab { details, custom, notes };

constexpr const char* kNotesPage = "qvMntProductNotes.asp?prod_no=";

// With a custom tab the strip is details, custom, notes (the notes page is then tab 3); without
// one it is details, notes (tab 2).
std::vector<tab> tabs_of(const request& r) {
    std::vector<tab> t = {tab::details};
    if (r.custom_tab) t.push_back(tab::custom);
    t.push_back(tab::notes);
    return t;
}

// Every page other than notes counts as the details tab.
tab own_tab(page p) { return p == page::notes ? tab::notes : tab::details; }

std::string link_of(const request& r, tab t) {
    // No link is built for a product without a number (not yet saved).
    if (!r.prod_no) return "";
    const std::string n = std::to_string(*r.prod_no);
    switch (t) {
        case tab::details: return "qvMntProduct.asp?prod_no=" + n;
        case tab::custom:
            // With EDITPRODUCT the custom tab opens the editing page, otherwise the view-only one.
            return (r.edit_product ? "qvCustomFields.asp?system_type=P&system_no="
                                   : "qvViewCustomFields.asp?system_type=P&system_no=") +
                   n;
        case tab::notes: return kNotesPage + n;
    }
    // Reached only for a value outside the three tabs.
    return "";
}

}  // namespace

std::vector<std::string> labels(const request& r) {
    std::vector<std::string> out;
    for (tab t : tabs_of(r)) {
        switch (t) {
            case tab::details: out.push_back(r.details); break;
            // tabs_of adds the custom tab only when custom_tab holds a label, so it has a value
            // here.
            case tab::custom: out.push_back(platform::dw::html_escape(*r.custom_tab)); break;
            case tab::notes: out.push_back(r.notes); break;
        }
    }
    return out;
}

std::vector<std::string> attributes(const request& r) {
    std::vector<std::string> out;
    const tab own = own_tab(r.which);
    for (tab t : tabs_of(r)) {
        // The current tab gets "", so clicking it goes nowhere.
        if (t == own) {
            out.emplace_back();
            continue;
        }
        const std::string link = link_of(r, t);
        // A read-only page links plainly; an editable notes page guards against leaving unsaved
        // changes; an editable details page guards by prod_no, with the notes page passed as well
        // for the notes tab.
        if (!r.editable) out.push_back(record_tabs::plain(link));
        else if (r.which == page::notes) out.push_back(record_tabs::guarded_changes(r.texts, link));
        else if (t == tab::custom) out.push_back(record_tabs::guarded_new(r.texts, "prod_no", link));
        else out.push_back(record_tabs::guarded_new(r.texts, "prod_no", link, kNotesPage));
    }
    return out;
}

// Counted from 1 over the same list labels uses.
int16_t current(const request& r) { return record_tabs::position(tabs_of(r), own_tab(r.which)); }

record_tabs::strip draw(const request& r) { return {labels(r), attributes(r), current(r)}; }

}  // namespace product_tabs
