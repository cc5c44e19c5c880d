// The product tab strip: Product Details, the product custom-field tab
// (only when shown) and Product Notes, drawn above every page about one
// product. Each page says which one it is and whether its form is editable;
// this file gives the labels, the click attributes (record_tabs.h) and the
// current tab.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_tabs.h"

namespace product_tabs {

enum class page { details, notes };

struct request {
    page which = page::details;
    bool editable = false;                  // the page shows an editable form
    std::optional<int32_t> prod_no;         // the page's product; none for a new one
    bool edit_product = false;              // EDITPRODUCT: the custom-field tab edits
    std::optional<std::string> custom_tab;  // the custom-field tab's label when shown
    std::string details, notes;             // the other labels
    record_tabs::guard_texts texts;
};

// The labels in order; the custom-field label is HTML-escaped (a database
// text), the others are language texts and stand as written.
std::vector<std::string> labels(const request& r);

// One click attribute per label; the current tab's is "".
std::vector<std::string> attributes(const request& r);

// The current tab, counted from 1.
int16_t current(const request& r);

// The strip as the page draws it.
record_tabs::strip draw(const request& r);

}  // namespace product_tabs
