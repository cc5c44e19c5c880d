// nv_custom_fields: what a page needs to know of the custom-field
// definitions (SYS_FIELDS) of a system type ("L" call, "C" customer, "P"
// product): whether to show a custom-fields tab, and its label.
#pragma once

#include <string>

namespace platform::db {
class Transaction;
}

class nv_custom_fields {
public:
    // The tab label found by the last of_isvisible that found a non-blank one.
    std::string is_tabname;

    // True when as_system_type has a custom-field definition with at least
    // one field in use. A non-blank tab name of that definition goes to
    // as_hyperlink and is_tabname (untrimmed); otherwise both keep their
    // value. Read on atr_object; any failure (no transaction, database
    // error, no definition or more than one) answers false, logging nothing.
    bool of_isvisible(const std::string& as_system_type, platform::db::Transaction* atr_object,
                      std::string& as_hyperlink);
};
