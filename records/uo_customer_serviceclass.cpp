// The customer form's save: the requested record, drop-down codes, the
// name, stamps and the new number.
#include "records/uo_customer_serviceclass.h"

#include "records/record_save.h"

std::optional<long> uo_customer_serviceclass::updatestart(nv_datastore& ds) {
    record_save::details_form form;
    form.keys = {{"cust_no", "alCustNo"}};
    form.dropdowns = {{"group_description", "group_no"},
                      {"status_description", "status_no"},
                      {"account_manager_name", "account_manager"}};
    form.name_column = "cust_name";
    form.name_section = "customer details tab";
    form.name_key = "name";
    form.name_label = "Name";
    form.counter_table = "customers";
    form.counter_column = "cust_no";
    form.key_column = "cust_no";
    form.noun = "customer";
    return record_save::details_updatestart(ds, form);
}

HD_REGISTER_SERVICECLASS(uo_customer_serviceclass);
