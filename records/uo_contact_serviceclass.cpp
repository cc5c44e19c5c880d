// The checks of the contact and notes forms' saves.
#include "records/uo_contact_serviceclass.h"

#include "config/language.h"
#include "config/nv_inifile.h"
#include "engine/nv_datastore.h"
#include "platform/text.h"
#include "records/customer_details_script.h"
#include "records/record_guard.h"
#include "records/record_mandatory.h"
#include "records/record_save.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

}  // namespace

std::optional<long> uo_contact_serviceclass::updatestart(nv_datastore& ds) {
    if (std::string why = record_guard::problem(ds, {{"cust_no", "alCustNo", true}, {"contact_name", "asContactName"}});
        !why.empty())
        return record_guard::refuse(ds, why);
    if (ds.row_count() != 1) return 0;
    const dw::RowStatus status = ds.get_item_status(1, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;
    // The name is the contact's key: a post that bypassed the form's check
    // is refused with the check's own words.
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    const Value name = ds.get_item(1, "contact_name").value_or(Value());
    if (name.kind() != Kind::String || platform::text::trim(name.str()).empty())
        return record_guard::refuse(
            ds, record_script::must_have_value(ini, config::language_text(ini, "customer details tab", "name", "Name")));
    // The form's other checks, as the flags stand at the save.
    const std::vector<record_script::check> checks =
        contact_details_script::checks(ini, record_mandatory::flags(ds.transaction()));
    if (std::string why = record_mandatory::missing(ds, checks); !why.empty()) return record_guard::refuse(ds, why);
    return 0;
}

std::optional<long> uo_customer_notes_serviceclass::updatestart(nv_datastore& ds) {
    return record_save::notes_updatestart(ds, {"cust_no", "alCustNo", true}, "customer");
}

HD_REGISTER_SERVICECLASS(uo_contact_serviceclass);
HD_REGISTER_SERVICECLASS(uo_customer_notes_serviceclass);
