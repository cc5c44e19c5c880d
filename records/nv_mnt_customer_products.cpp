// The customer-product page's own steps of the request cycle: arguments,
// form choice, retrieval of the holding asked for and its drop-downs.
#include "records/nv_mnt_customer_products.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

// max_fields is 3: the customer, the product and, optionally, a serial number. Only the customer
// number is required.
const record_form_page::form_traits& nv_mnt_customer_products::of_traits() const {
    static const form_traits traits = {.min_fields = 1,
                                       .max_fields = 3,
                                       .add = "ADDCUSTPRODUCT",
                                       .edit = "EDITCUSTPRODUCT",
                                       .del = "DELETECUSTPRODUCT",
                                       .service_class = "uo_customer_product_serviceclass",
                                       .editable = "d_mnt_customer_products_web",
                                       .keys = {{"cust_no", "alCustNo", true}, {"prod_no", "alProdNo"}},
                                       .noun = "product",
                                       .title_section = "customer products tab",
                                       .title_english = "Customer Products",
                                       .error_before_form = true};
    return traits;
}

// {"12"} gives a new holding with no product and no serial; {"12", "5"} gives product 5 and no
// serial; {"12", "5", "SN1"} also asks for serial "SN1". Both optionals are reset when absent, so
// no value carries over from an earlier request.
void nv_mnt_customer_products::of_readfields(const std::vector<std::string>& as_own) {
    il_cust_no = of_tolong(as_own[0]);
    ib_new_custproduct = as_own.size() == 1;
    if (ib_new_custproduct) il_prod_no.reset();
    else il_prod_no = of_tolong(as_own[1]);
    if (as_own.size() == 3) is_serial_no = as_own[2];
    else is_serial_no.reset();
}

std::string nv_mnt_customer_products::of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                                                  const std::string& as_selflinkargs) {
    // A user who may not edit gets the display form, and the drop-downs and client columns below
    // are then skipped.
    ib_display_only = !of_editable();
    // On SQL Server the "_ms" variant of the form is bound.
    const bool ms = platform::text::iequals(of_getdbserver(), "sql server");
    const std::string form = std::string(ib_display_only ? "d_mnt_customer_products_web_display"
                                                         : "d_mnt_customer_products_web") +
                             (ms ? "_ms" : "");
    std::string error = of_init(form, as_objectname, "", as_selflink, as_selflinkargs);
    // The drop-down lists are filled only for the editable form, and only after it has bound
    // without error.
    if (error.empty() && !ib_display_only) error = of_populatedddws();
    // The script reads these codes, which no control shows: the tabs the
    // customer's, the submit check the product's.
    if (error.empty() && !ib_display_only) (void)modify("DataWindow.HTMLGen.ClientColumns='cust_no prod_no'");
    // The error comes from of_init or from filling the drop-downs; the result of modify is
    // ignored.
    return error;
}

long nv_mnt_customer_products::of_retrieverecord() {
    // A new holding has no product: the retrieval finds nothing, and the
    // arguments it records name the customer the save must belong to.
    const platform::db::Param keys[] = {
        platform::db::Param(platform::Value(il_cust_no)),
        platform::db::Param(il_prod_no ? platform::Value(*il_prod_no) : platform::Value())};
    // The asked serial is applied as a filter only when the retrieval succeeded.
    const long rc = ids_datastore.retrieve(keys);
    if (rc >= 0) keep_asked_serial();
    // Siblings share customer and product: a stored holding's form is for
    // the serial number it was read with, which the user may still edit.
    if (is_serial_no) of_setformoriginal("serial_no", platform::Value(*is_serial_no));
    // rc is the retrieve result as it came back; it is not recounted after keep_asked_serial
    // discards rows.
    return rc;
}

// Keeps only the rows whose serial_no equals the one asked for; with no serial asked, every row
// stays.
void nv_mnt_customer_products::keep_asked_serial() {
    if (!is_serial_no) return;
    // The loop runs backwards so that discarding a row does not shift the rows still to be
    // visited. Rows with serials "A", "B", "A" and "A" asked: only row 2 is discarded.
    for (long row = ids_datastore.row_count(); row >= 1; --row) {
        const platform::Value serial = ids_datastore.get_item(row, "serial_no").value_or(platform::Value());
        // A null or non-string serial is compared as "", so it survives only when "" was asked.
        const std::string text = serial.kind() == platform::Kind::String ? serial.str() : std::string();
        if (text != *is_serial_no) (void)ids_datastore.rows_discard(row, row, platform::dw::Buffer::Primary);
    }
}

std::string nv_mnt_customer_products::of_failuretext(int16_t ai_rc, long al_errorsbefore) {
    // For a -3 result that added no database errors since al_errorsbefore, the datastore's HTML
    // action error is shown when it is not empty; every other case falls back to the last error
    // string.
    if (ai_rc == -3 && ids_datastore.dberror_count() == al_errorsbefore && !ids_datastore.html_action_error().empty())
        return ids_datastore.html_action_error();
    return getlasterrorstring();
}

bool nv_mnt_customer_products::of_prepareshownrow(int32_t al_row) {
    // A failed stamp stops the preparation before the drop-downs or the date format are touched.
    if (!of_stamprow(al_row, false, il_logged_by, il_cust_no)) return false;
    if (!ib_display_only) of_setdropdowns(static_cast<int16_t>(al_row));
    // The date format is applied to both editable and display rows.
    of_setdateformat(static_cast<int16_t>(al_row));
    return true;
}

std::string nv_mnt_customer_products::of_savelink() {
    return "qvAddCustomerProduct.asp?cust_no=" + std::to_string(il_cust_no);
}

std::string nv_mnt_customer_products::of_deletelink() {
    std::string link = "qvMntCustomerProduct.asp?cust_no=" + std::to_string(il_cust_no);
    // Each key is added only when known: customer 12, product 5 and serial SN1 give
    // qvMntCustomerProduct.asp?cust_no=12&prod_no=5&serial_no=SN1.
    if (il_prod_no) link += "&prod_no=" + std::to_string(*il_prod_no);
    if (is_serial_no) link += "&serial_no=" + platform::dw::url_encode(*is_serial_no);
    return link;
}

// Any failure of the first stamp becomes -1; otherwise the second's code is returned when it is
// not 1, and 0 when both succeed.
int16_t nv_mnt_customer_products::of_setdefaults(int16_t ai_row) {
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    const int16_t rc = setitemnumber(ai_row, "user_modified", il_logged_by);
    return rc != 1 ? rc : 0;
}

// This one text serves as the status list's empty entry and as of_setdropdowns' fallback for
// status, so the two always match.
std::string nv_mnt_customer_products::none_text() { return "(Product Default)"; }

std::string nv_mnt_customer_products::of_populatedddws() {
    // Each pair names a drop-down column and the text of its empty first entry.
    const std::pair<std::string, std::string> lists[] = {
        {"products_description", of_text("general items", "pleaseselect", "(Please Select)")},
        {"status_description", none_text()},
    };
    return of_populatedropdowns(lists);
}

int16_t nv_mnt_customer_products::of_setdropdowns(int16_t ai_row) {
    // A missing prod_no is passed as -1, the same value as the default argument.
    const std::optional<int32_t> product = of_itemlong(ai_row, "prod_no");
    // A product failure returns -1 at once, so the status drop-down is not set.
    if (of_setdropdown_value(ai_row, "products_description", "product_no", "description", product.value_or(-1), -1,
                             "(None)") != 1)
        return -1;
    const std::optional<int32_t> status = of_itemlong(ai_row, "status_no");
    if (of_setdropdown_value(ai_row, "status_description", "status_no", "description", status.value_or(-1), -1,
                             none_text()) != 1)
        return -1;
    // 1 is returned only when both drop-downs were set.
    return 1;
}

using nv_mnt_customer_products_class = page_class<nv_mnt_customer_products>;

namespace {

platform::automation::Variant optional_long(const std::optional<int32_t>& v) {
    // An absent product number is exposed as a null Variant rather than as 0.
    return v ? platform::automation::Variant(*v) : platform::automation::Variant::null();
}

std::optional<int32_t> long_of(const platform::automation::Variant& v) {
    const std::optional<double> n = v.number();
    // Non-numbers, NaN and values outside the int32 range give nullopt. A fraction is cut toward
    // zero, so 5.9 becomes 5.
    if (n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int32_t>(*n);
    return std::nullopt;
}

}  // namespace

// il_prod_no is optional, so it is registered through getter and setter functions that map between
// the optional and a Variant.
HD_REGISTER_CLASS(
    nv_mnt_customer_products_class("nv_mnt_customer_products")
        .property("il_logged_by", &nv_mnt_customer_products::il_logged_by)
        .property("is_durationformat", &nv_mnt_customer_products::is_durationformat)
        .property("ii_user_type", &nv_mnt_customer_products::ii_user_type)
        .property("ii_current_tab", &nv_mnt_customer_products::ii_current_tab)
        .property("is_ini", &nv_mnt_customer_products::is_ini)
        .property("il_cust_no", &nv_mnt_customer_products::il_cust_no)
        .property_fn(
            "il_prod_no", [](nv_mnt_customer_products& p) { return optional_long(p.il_prod_no); },
            [](nv_mnt_customer_products& p, platform::automation::Variant v) { p.il_prod_no = long_of(v); })
        .property("is_browsername", &nv_mnt_customer_products::is_browsername)
        .property("ib_new_custproduct", &nv_mnt_customer_products::ib_new_custproduct)
        .property("ib_display_only", &nv_mnt_customer_products::ib_display_only)
        .property("is_rights", &nv_mnt_customer_products::is_rights)
        .method("onetripex", &nv_mnt_customer_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_customer_products::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_customer_products::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_customer_products::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_customer_products::of_getjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_customer_products::of_getitemchangedjavascript,
                {"as_none"})
        .method("of_setdropdown_value", &nv_mnt_customer_products::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_populatedddws", &nv_mnt_customer_products::of_populatedddws)
        .method("of_setdropdowns", &nv_mnt_customer_products::of_setdropdowns, {"ai_row"})
        .method("of_getsetfocusjavascript", &nv_mnt_customer_products::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_customer_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_customer_products::of_geterrormessage, {"sqldbcode"})
        .method("of_getonsubmitjavascript", &nv_mnt_customer_products::of_getonsubmitjavascript)
        .method("of_generate_buttons", &nv_mnt_customer_products::of_generate_buttons)
        .method("of_getcustomername", &nv_mnt_customer_products::of_getcustomername, {"al_custno"})
        .method("of_gettabs", &nv_mnt_customer_products::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_customer_products::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_mnt_customer_products::of_gettitle)
        .method("of_setdateformat", &nv_mnt_customer_products::of_setdateformat, {"ai_row"})
        .method("of_getproductdescription",
                [](nv_mnt_customer_products& p, platform::automation::Variant al_product_no) {
                    // The argument goes through long_of, so a null, non-numeric or out-of-range
                    // value reaches of_getproductdescription as nullopt.
                    return p.of_getproductdescription(long_of(al_product_no));
                },
                {"al_product_no"})
        .build());
