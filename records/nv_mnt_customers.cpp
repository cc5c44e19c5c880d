// The customer details page's own steps of the request cycle: arguments,
// form choice, retrieval, drop-downs and a new customer's row.
#include "records/nv_mnt_customers.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

const record_form_page::form_traits& nv_mnt_customers::of_traits() const {
    // Built once, on the first call. Zero or one own argument matches the two argument shapes:
    // none for a new customer, cust_no for an existing one. The customer rights, the service class
    // and cust_no, keyed as alCustNo, go with the editable form.
    static const form_traits traits = {.min_fields = 0,
                                       .max_fields = 1,
                                       .add = "ADDCUSTOMER",
                                       .edit = "EDITCUSTOMER",
                                       .del = "DELETECUSTOMER",
                                       .service_class = "uo_customer_serviceclass",
                                       .editable = "d_mnt_customer_detail_web",
                                       .keys = {{"cust_no", "alCustNo"}},
                                       .noun = "customer",
                                       .title_section = "customer details tab",
                                       .title_english = "Customer Details"};
    return traits;
}

void nv_mnt_customers::of_readfields(const std::vector<std::string>& as_own) {
    // With no own argument the customer is new and the number is null, not 0. Retrieval, the title
    // and the save link then treat the page as new.
    ib_new_cust = as_own.empty();
    if (ib_new_cust) il_cust_no.reset();
    else il_cust_no = of_tolong(as_own[0]);
}

std::string nv_mnt_customers::of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                                          const std::string& as_selflinkargs) {
    return of_init_dw(as_objectname, as_selflink, as_selflinkargs);
}

std::string nv_mnt_customers::of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                                         const std::string& as_selflinkargs) {
    // A user without edit rights gets the display form, which has no drop-downs, so no list is
    // filled.
    ib_displayonly = !of_editable();
    if (ib_displayonly)
        return of_init("d_mnt_customer_detail_web_display", as_objectname, "", as_selflink, as_selflinkargs);
    std::string error = of_init("d_mnt_customer_detail_web", as_objectname, "", as_selflink, as_selflinkargs);
    // The lists are filled only after the editable form has bound. The first error returned stops
    // the later steps.
    if (error.empty()) error = of_populatedddws();
    // The submit checks read the drop-downs' codes, which no control shows.
    if (error.empty()) (void)modify("DataWindow.HTMLGen.ClientColumns='group_no status_no account_manager'");
    return error;
}

long nv_mnt_customers::of_retrieverecord() {
    // A null number, for a new customer, gives 0 rows without a query.
    const long rows = il_cust_no ? retrieveex(std::to_string(*il_cust_no)) : 0;
    // A form is for the record it was made for: a stored one by its number,
    // a new one by none, so that neither is saved as the other.
    if (rows >= 0) of_setformrecord("cust_no", rows > 0 ? platform::Value(*il_cust_no) : platform::Value());
    // A negative count is a failed retrieve and leaves the form unmarked. Example: cust_no 42 with
    // no stored row returns 0, so the form was marked with no number and is saved as a new
    // customer.
    return rows;
}

bool nv_mnt_customers::of_preparenewrow(int32_t al_row) {
    // The stamps come first, and && stops on their failure, so out_of_use is set to 0 only when
    // both stamps succeeded.
    return of_setdefaults(static_cast<int16_t>(al_row)) == 1 && setitemnumber(al_row, "out_of_use", 0) == 1;
}

bool nv_mnt_customers::of_prepareshownrow(int32_t al_row) {
    // Only the editable form has drop-downs. Their result is ignored, so the row is always shown.
    if (!ib_displayonly) of_setdropdowns(static_cast<int16_t>(al_row));
    return true;
}

std::string nv_mnt_customers::of_savelink() {
    // Example: cust_no 42 gives qvMntCustomers.asp?cust_no=42. A null number gives the
    // new-customer page.
    return il_cust_no ? "qvMntCustomers.asp?cust_no=" + std::to_string(*il_cust_no) : "qvAddCustomer.asp";
}

// The empty entry's text, from the general items section, used by every drop-down on this page.
std::string nv_mnt_customers::none_text() { return of_text("general items", "none", "(None)"); }

std::string nv_mnt_customers::of_populatedddws() {
    // Read once and used as the empty entry of all three lists.
    const std::string none = none_text();
    const std::pair<std::string, std::string> lists[] = {
        {"status_description", none}, {"group_description", none}, {"account_manager_name", none}};
    return of_populatedropdowns(lists);
}

int16_t nv_mnt_customers::of_setdropdowns(int16_t ai_row) {
    struct dropdown {
        const char* field;
        const char* code;
        const char* description;
        const char* value;
    };
    // Each entry names the drop-down column, the code column it fills, the list's description
    // column and the row's column that holds the code. The order is group, status, then account
    // manager.
    static constexpr dropdown dropdowns[] = {
        {"group_description", "group_no", "description", "group_no"},
        {"status_description", "status_no", "description", "status_no"},
        {"account_manager_name", "account_manager", "user_name", "account_manager"},
    };
    const std::string none = none_text();
    for (const dropdown& d : dropdowns) {
        // A null code goes in as -1, the same value that is passed as the default.
        const std::optional<int32_t> value = of_itemlong(ai_row, d.value);
        // The first failure returns -1 and leaves the later drop-downs unset.
        if (of_setdropdown_value(ai_row, d.field, d.code, d.description, value.value_or(-1), -1, none) != 1)
            return -1;
    }
    return 1;
}

int16_t nv_mnt_customers::of_setdefaults(int16_t ai_row) {
    // A failed creator stamp returns -1 without setting the modifier. Otherwise the modifier's
    // result is returned.
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    return setitemnumber(ai_row, "user_modified", il_logged_by);
}

using nv_mnt_customers_class = page_class<nv_mnt_customers>;

// Exposes the page under the name nv_mnt_customers. Plain properties bind to their members.
// il_cust_no goes through a getter and a setter so that null can pass both ways. Each method is
// listed with its parameter names.
HD_REGISTER_CLASS(
    nv_mnt_customers_class("nv_mnt_customers")
        .property("il_logged_by", &nv_mnt_customers::il_logged_by)
        .property("is_durationformat", &nv_mnt_customers::is_durationformat)
        .property("ii_user_type", &nv_mnt_customers::ii_user_type)
        .property("is_ini", &nv_mnt_customers::is_ini)
        .property_fn(
            "il_cust_no",
            [](nv_mnt_customers& p) {
                // A null number reads as a null Variant, not as 0.
                return p.il_cust_no ? platform::automation::Variant(*p.il_cust_no)
                                    : platform::automation::Variant::null();
            },
            [](nv_mnt_customers& p, platform::automation::Variant v) {
                // Example: 42.9 stores 42, since static_cast drops the fraction. A value with no
                // number, or one outside int32 such as 3e9, makes the number null, and retrieval
                // and the save link then act as for a new customer.
                const std::optional<double> n = v.number();
                if (n && *n >= INT32_MIN && *n <= INT32_MAX) p.il_cust_no = static_cast<int32_t>(*n);
                else p.il_cust_no.reset();
            })
        .property("is_browsername", &nv_mnt_customers::is_browsername)
        .property("ib_new_cust", &nv_mnt_customers::ib_new_cust)
        .property("ib_displayonly", &nv_mnt_customers::ib_displayonly)
        .property("is_rights", &nv_mnt_customers::is_rights)
        .property("ii_custaddress", &nv_mnt_customers::ii_custaddress)
        .property("ii_website", &nv_mnt_customers::ii_website)
        .property("ii_customer_group", &nv_mnt_customers::ii_customer_group)
        .property("ii_customer_status", &nv_mnt_customers::ii_customer_status)
        .property("ii_cust_reference", &nv_mnt_customers::ii_cust_reference)
        .property("ii_phone", &nv_mnt_customers::ii_phone)
        .property("ii_fax", &nv_mnt_customers::ii_fax)
        .property("ii_account_manager", &nv_mnt_customers::ii_account_manager)
        .method("onetripex", &nv_mnt_customers::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_customers::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_customers::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_customers::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_customers::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_customers::of_getonsubmitjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_customers::of_getitemchangedjavascript, {"as_none"})
        .method("of_setdropdown_value", &nv_mnt_customers::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_populatedddws", &nv_mnt_customers::of_populatedddws)
        .method("of_setdropdowns", &nv_mnt_customers::of_setdropdowns, {"ai_row"})
        .method("of_getsetfocusjavascript", &nv_mnt_customers::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_customers::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_customers::of_geterrormessage, {"sqldbcode"})
        .method("of_generate_buttons", &nv_mnt_customers::of_generate_buttons)
        .method("of_init_dw", &nv_mnt_customers::of_init_dw, {"as_objectname", "as_selflink", "as_selflinkargs"})
        .method("of_gettitle", &nv_mnt_customers::of_gettitle)
        .method("of_gettabs", &nv_mnt_customers::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_customers::of_gettabsjava, {"as_tabsjava"})
        .method("of_getmandatoryjavascript", &nv_mnt_customers::of_getmandatoryjavascript,
                {"ai_mandatory", "as_column", "as_html_column", "as_errmsg"})
        .method("of_getmandatory", &nv_mnt_customers::of_getmandatory)
        .method("of_get_cust_ref_label", &nv_mnt_customers::of_get_cust_ref_label)
        .method("of_getcustomername", &nv_mnt_customers::of_getcustomername, {"al_custno"})
        .build());
