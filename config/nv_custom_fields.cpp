// nv_custom_fields over d_mnt_web_custom_fields.
#include "config/nv_custom_fields.h"

#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/text.h"

namespace {

// The record number that matches no values row: the definition row alone.
constexpr long kNoRecord = -1;

}  // namespace

bool nv_custom_fields::of_isvisible(const std::string& as_system_type, platform::db::Transaction* atr_object,
                                    std::string& as_hyperlink) {
    platform::dw::DataStore ds;
    // The datastore needs both its data object and a working transaction before it can retrieve;
    // if either fails, the answer is false and nothing is logged.
    if (!ds.set_dataobject("d_mnt_web_custom_fields") || ds.set_trans_object(atr_object) != 1) return false;
    // The second argument, kNoRecord, matches no values row, so the retrieve can bring back the
    // definition row only.
    const std::vector<platform::db::Param> args = {platform::Value(as_system_type),
                                                   platform::Value(static_cast<double>(kNoRecord))};
    // Exactly one row is accepted, so a type with no definition or with several definitions
    // answers false.
    if (ds.retrieve(args) != 1) return false;

    platform::Value in_use;
    // The computed cf_visible_fields of row 1 counts as "in use" only when it is a non-null,
    // non-zero number.
    if (!ds.evaluate("cf_visible_fields", 1, in_use) || in_use.is_null() ||
        in_use.kind() != platform::Kind::Number || in_use.num() == 0)
        return false;

    std::optional<platform::Value> tab = ds.get_item(1, "sys_fields_tabname");
    // A null, non-string or blank tab name leaves as_hyperlink and is_tabname as they were, yet
    // still answers true.
    if (tab && !tab->is_null() && tab->kind() == platform::Kind::String &&
        !platform::text::trim_blanks(tab->str()).empty()) {
        as_hyperlink = tab->str();
        is_tabname = tab->str();
    }
    return true;
}
