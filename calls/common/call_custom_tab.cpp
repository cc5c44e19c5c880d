/*
 * Remembers, per request, whether call custom fields show and their tab label: outer empty means
 * not yet asked.
 */
#include "calls/common/call_custom_tab.h"

#include "config/nv_custom_fields.h"

bool call_custom_tab::find(platform::db::Transaction* trans, std::string& as_tabname) {
    if (!found_) {
        nv_custom_fields fields;
        std::string name;
        found_ = fields.of_isvisible("L", trans, name) ? std::optional<std::string>(name) : std::nullopt;
    }
    // An inner nullopt means the fields are hidden or unreadable.
    if (!*found_) return false;
    as_tabname = **found_;
    return true;
}
