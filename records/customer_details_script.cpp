// The customer details page's script (its checks table, the members'
// script text and the page's data block) and the contact form's checks.
#include "records/customer_details_script.h"

#include <span>

#include "config/language.h"
#include "platform/dw/html/html.h"

namespace {

// A check made when its flag is 1: the column read, the entry field
// focused and the label ([customer tab] key, English default).
struct optional_check {
    const char* flag;
    const char* column;
    const char* field;
    const char* key;
    const char* label;
};

// The name's check, then those of `optional` whose flag is 1, in order.
std::vector<record_script::check> checks_of(const std::string& ini, const std::map<std::string, int16_t>& flags,
                                            const char* name_column, std::span<const optional_check> optional) {
    std::vector<record_script::check> out;
    out.push_back({name_column, std::string(name_column) + "_0",
                   record_script::must_have_value(ini,
                                                  config::language_text(ini, "customer details tab", "name", "Name"))});
    for (const optional_check& c : optional) {
        auto it = flags.find(c.flag);
        if (it == flags.end() || it->second != 1) continue;
        out.push_back(
            {c.column, c.field,
             record_script::must_have_value(ini, config::language_text(ini, "customer tab", c.key, c.label))});
    }
    return out;
}

}  // namespace

namespace customer_details_script {

namespace {

// The drop-down columns and the code column each fills.
constexpr std::pair<const char*, const char*> kCodes[] = {
    {"group_description", "group_no"},
    {"status_description", "status_no"},
    {"account_manager_name", "account_manager"},
};

}  // namespace

std::vector<record_script::check> checks(const std::string& as_ini, const std::map<std::string, int16_t>& flags) {
    // The submit's order.
    static constexpr optional_check optional[] = {
        {"custaddress", "address_1", "address_1_0", "address", "Address"},
        {"phone", "phone_no", "phone_no_0", "phone", "Phone"},
        {"fax", "fax_no", "fax_no_0", "fax", "Fax"},
        {"customer_group", "group_no", "group_description_0", "customer group", "Customer Group"},
        {"customer_status", "status_no", "status_description_0", "customer status", "customer status"},
        {"account_manager", "account_manager", "account_manager_name_0", "account manager", "account manager"},
        {"cust_reference", "cust_ref", "cust_ref_0", "customer reference", "customer reference"},
        {"website", "website", "website_0", "website", "website"},
    };
    return checks_of(as_ini, flags, "cust_name", optional);
}

record_script::form_data form() {
    record_script::form_data data;
    for (const auto& [dropdown, code] : kCodes) data.codes.emplace_back(dropdown, code);
    data.focus = "cust_name_0";
    return data;
}

}  // namespace customer_details_script

namespace contact_details_script {

std::vector<record_script::check> checks(const std::string& as_ini, const std::map<std::string, int16_t>& flags) {
    // The submit's order.
    static constexpr optional_check optional[] = {
        {"contact_title", "contact_title", "contact_title_0", "contact_title", "Title"},
        {"contact_email", "email", "email_0", "email", "Email"},
        {"contact_phone", "phone_no", "phone_no_0", "contact_phone", "Phone"},
        {"contact_mobile", "mobile_no", "mobile_no_0", "contact_Mobile", "Mobile"},
        {"contact_fax", "fax_no", "fax_no_0", "contact_fax", "Fax"},
    };
    return checks_of(as_ini, flags, "contact_name", optional);
}

}  // namespace contact_details_script
