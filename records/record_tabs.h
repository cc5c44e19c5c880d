// The click attributes of the record pages' tab strips (customer and
// product), drawn by nv_html::of_getbasetabs. Each attribute is the pair
//   onMouseover="this.style.cursor = 'hand';" onClick="<script>\n"
// and the script navigates with window.parent.document.location.href:
//
// - plain: straight to a link built on the server (lists, read-only forms);
// - guarded_new: an editable record form; a row without its key (not yet
//   saved) alerts the new-record text and stays, a changed row asks the
//   changes text first; then to a link built on the server, or to a page
//   with the key read from the row in the browser;
// - guarded_changes: the notes forms; a changed row asks first.
//
// Links are built from numbers and URL-encoded texts; every text is escaped
// for its single-quoted script literal and then for the attribute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace record_tabs {

// A strip as a page draws it (nv_html::of_getbasetabs): the labels, one
// click attribute per label and the current tab, counted from 1.
struct strip {
    std::vector<std::string> labels, attributes;
    int16_t current = 1;
};

// The place of own among tabs, counted from 1; 1 when it is not there.
template <class Tab>
int16_t position(const std::vector<Tab>& tabs, Tab own) {
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == own) return static_cast<int16_t>(i + 1);
    return 1;
}

// The texts of the guards: [web items] newrecord and changesdetected.
struct guard_texts {
    std::string newrecord;
    std::string changes;
};

// The attribute of a tab that goes to as_link at once.
std::string plain(std::string_view as_link);

// The attribute of a tab of an editable record form. as_key_column is the
// row's key column read in the browser (cust_no, product_no). With
// as_page_with_key not empty the tab goes to as_page_with_key followed by
// the key read in the browser (URL-encoded), else to as_link.
std::string guarded_new(const guard_texts& as_texts, std::string_view as_key_column, std::string_view as_link,
                        std::string_view as_page_with_key = {});

// The attribute of a tab of an editable notes form.
std::string guarded_changes(const guard_texts& as_texts, std::string_view as_link);

}  // namespace record_tabs
