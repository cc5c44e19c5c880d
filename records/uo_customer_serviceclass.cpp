// The customer form's save: the requested record, drop-down codes, the
// name and the fields SYSPARAMS.CUST_MANDATORY_FIELDS requires, stamps and
// the new number.
#include "records/uo_customer_serviceclass.h"

#include "config/nv_inifile.h"
#include "engine/dropdown_codes.h"
#include "records/customer_details_script.h"
#include "records/record_mandatory.h"
#include "records/record_save.h"

namespace {

constexpr engine::dropdown_code kDropdowns[] = {{"group_description", "group_no"},
                                                {"status_description", "status_no"},
                                                {"account_manager_name", "account_manager"}};

// The checks of the form's script as the flags stand at the save: a flag
// set while the form was open holds too.
std::string required_fields(nv_datastore& ds) {
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    const std::vector<record_script::check> checks =
        customer_details_script::checks(ini, record_mandatory::flags(ds.transaction()));
    return record_mandatory::missing(ds, checks);
}

}  // namespace

std::optional<long> uo_customer_serviceclass::htmlcontextapplied(std::string& /*action*/, nv_datastore& ds) {
    // Codes in step with the choices posted: a form shown again after a
    // refused save shows and posts what was chosen (updatestart refuses a
    // code that could not be set).
    (void)engine::take_dropdown_codes(ds, kDropdowns);
    return 0;
}

std::optional<long> uo_customer_serviceclass::updatestart(nv_datastore& ds) {
    record_save::details_form form;
    form.keys = {{"cust_no", "alCustNo"}};
    form.dropdowns = {std::begin(kDropdowns), std::end(kDropdowns)};
    form.name_column = "cust_name";
    form.name_section = "customer details tab";
    form.name_key = "name";
    form.name_label = "Name";
    form.counter_table = "customers";
    form.counter_column = "cust_no";
    form.key_column = "cust_no";
    form.noun = "customer";
    form.required = required_fields;
    return record_save::details_updatestart(ds, form);
}

HD_REGISTER_SERVICECLASS(uo_customer_serviceclass);
