// The customer-product page's request cycle: arguments, check-in, rights,
// form choice, the posted save or delete, the stamps of the row shown and
// the generated page.
#include "records/nv_mnt_customer_products.h"

#include <string>
#include <vector>

#include "config/nv_datetime.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace {

const std::vector<record_guard::key>& holding_keys() {
    static const std::vector<record_guard::key> keys = {{"cust_no", "alCustNo", true}, {"prod_no", "alProdNo"}};
    return keys;
}

}  // namespace

bool nv_mnt_customer_products::read_arguments(const std::string& as_argstring, int32_t& connection) {
    std::vector<std::string> args;
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", args);
    il_cust_no = 0;
    il_prod_no = 0;
    il_logged_by = 0;
    is_serial_no.reset();
    connection = 0;
    ib_new_custproduct = n == 3;
    if (n < 3 || n > 5) return false;
    il_cust_no = of_tolong(args[0]);
    if (n == 3) il_prod_no.reset();
    else il_prod_no = of_tolong(args[1]);
    if (n == 5) is_serial_no = args[2];
    connection = of_tolong(args[static_cast<size_t>(n) - 2]);
    il_logged_by = of_tolong(args[static_cast<size_t>(n) - 1]);
    return true;
}

std::string nv_mnt_customer_products::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                                const std::string& as_browsername, const std::string& as_selflink,
                                                const std::string& as_selflinkargs, const std::string& as_action,
                                                const std::string& as_context) {
    is_browsername = as_browsername;
    custom_tab_.reset();
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    int32_t connection = 0;
    read_arguments(as_argstring, connection);
    if (of_checkinuser(connection, il_logged_by) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_logged_by);
    of_beginrequest(il_logged_by, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    action_rights needs;
    needs.save = ib_new_custproduct ? std::vector<std::string>{"ADDCUSTPRODUCT", "EDITCUSTPRODUCT"}
                                    : std::vector<std::string>{"EDITCUSTPRODUCT"};
    needs.del = {"DELETECUSTPRODUCT"};
    if (!of_actionallowed(il_logged_by, as_action, needs)) return of_norightspage(ii_user_type);

    std::string result = bind_and_retrieve(as_objectname, as_selflink, as_selflinkargs);
    const std::string action = of_lower(as_action);
    if (result.empty()) {
        // A new holding belongs to the requested customer and is the
        // session's user's, whatever a posted form holds.
        of_setsessionvalue("cust_no", platform::Value(il_cust_no), true);
        of_setsessionvalue("user_created", platform::Value(il_logged_by), true);
        of_setsessionvalue("user_modified", platform::Value(il_logged_by), true);
        const long errors = ids_datastore.dberror_count();
        const int16_t rc = setaction(as_action, as_context);
        // -4 is an action the engine does not know (or a read-only form): it
        // changed nothing. A save that did not succeed is never reported as one.
        if ((rc < 0 && rc != -4) || (as_action == "Update" && rc != 1)) {
            // A refused post (a value that is no date, an expired form) has
            // no database error: the engine's reason says what was wrong.
            std::string text = getlasterrorstring();
            if (rc == -3 && ids_datastore.dberror_count() == errors && !ids_datastore.html_action_error().empty())
                text = ids_datastore.html_action_error();
            return failure_page(getlasterror(), text,
                                "qvAddCustomerProduct.asp?cust_no=" + std::to_string(il_cust_no));
        }
        if (as_action == "Update") return "SUCCESS";

        if (rowcount() == 0 && action != "deleterow") {
            const int32_t row = insertrow(0);
            if (row < 1) engine::page_log("Error Inserting Row");
            else if (!stamp_row(row, true)) return stamp_failure();
        } else if (!ib_new_custproduct && (action == "update" || action == "deleterow")) {
            return action == "deleterow" ? delete_answer() : std::string();
        }
        if (const int32_t row = getrow(); row >= 1) {
            if (!stamp_row(row, false)) return stamp_failure();
            if (!ib_display_only) of_setdropdowns(static_cast<int16_t>(row));
        }
    }

    if (const int32_t row = getrow(); row >= 1) of_setdateformat(static_cast<int16_t>(row));
    of_translate();
    result += generate() + of_generate_buttons() + page_script();
    if (std::string list_failure = of_listfailure(); !list_failure.empty()) return list_failure;
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" +
           html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, result, ii_current_tab),
                               ii_user_type);
}

std::string nv_mnt_customer_products::bind_and_retrieve(const std::string& as_objectname,
                                                        const std::string& as_selflink,
                                                        const std::string& as_selflinkargs) {
    const bool edit = of_hasright(il_logged_by, "EDITCUSTPRODUCT");
    const bool add = of_hasright(il_logged_by, "ADDCUSTPRODUCT");
    ib_display_only = !((ib_new_custproduct && add) || edit);
    const bool ms = platform::text::iequals(of_getdbserver(), "sql server");
    const std::string form = std::string(ib_display_only ? "d_mnt_customer_products_web_display"
                                                         : "d_mnt_customer_products_web") +
                             (ms ? "_ms" : "");
    std::string error = of_init(form, as_objectname, "", as_selflink, as_selflinkargs);
    // Without its service class a save would go unchecked: no page then.
    if (error.empty() && setserverserviceclasses("uo_customer_product_serviceclass") != 1)
        error = "The product form's save checks are missing.";
    if (error.empty() && !ib_display_only) error = of_populatedddws();
    // The script reads these codes, which no control shows: the tabs the
    // customer's, the submit check the product's.
    if (error.empty() && !ib_display_only) (void)modify("DataWindow.HTMLGen.ClientColumns='cust_no prod_no'");
    if (!error.empty()) return platform::dw::html_escape(error);
    // A new holding has no product: the retrieval finds nothing, and the
    // arguments it records name the customer the save must belong to.
    const platform::db::Param keys[] = {
        platform::db::Param(platform::Value(il_cust_no)),
        platform::db::Param(il_prod_no ? platform::Value(*il_prod_no) : platform::Value())};
    if (ids_datastore.retrieve(keys) < 0) {
        error = getlasterrorstring();
        engine::page_log(error);
        return platform::dw::html_escape(error);
    }
    keep_asked_serial();
    return "";
}

void nv_mnt_customer_products::keep_asked_serial() {
    if (!is_serial_no) return;
    for (long row = ids_datastore.row_count(); row >= 1; --row) {
        const platform::Value serial = ids_datastore.get_item(row, "serial_no").value_or(platform::Value());
        const std::string text = serial.kind() == platform::Kind::String ? serial.str() : std::string();
        if (text != *is_serial_no) (void)ids_datastore.rows_discard(row, row, platform::dw::Buffer::Primary);
    }
}

std::string nv_mnt_customer_products::delete_answer() {
    int32_t code = 0;
    std::string text;
    const int16_t deleted = of_writedelete("d_mnt_customer_products_web", holding_keys(), code, text);
    if (deleted == 1) return "SUCCESS";
    if (deleted != -1) return "";
    // Back to the holding the delete was asked for.
    std::string link = "qvMntCustomerProduct.asp?cust_no=" + std::to_string(il_cust_no);
    if (il_prod_no) link += "&prod_no=" + std::to_string(*il_prod_no);
    if (is_serial_no) link += "&serial_no=" + platform::dw::url_encode(*is_serial_no);
    return failure_page(code, text, link);
}

std::string nv_mnt_customer_products::failure_page(int32_t al_code, const std::string& as_text,
                                                   const std::string& as_link) {
    return of_errorpage(of_failuremessage(al_code, as_text), as_link,
                        of_text("customer products tab", "tabname", "Customer Products"));
}

// The stamps travel to the browser with the row and are written by the next
// save.
bool nv_mnt_customer_products::stamp_row(int32_t al_row, bool ab_new) {
    return of_stamprow(al_row, ab_new, il_logged_by, il_cust_no);
}

// A form without its stamps would save a row that looks unchanged to the
// next save: none is shown.
std::string nv_mnt_customer_products::stamp_failure() {
    engine::page_log("Error Setting Defaults");
    return platform::dw::html_escape("The product form could not be prepared.");
}

int16_t nv_mnt_customer_products::of_setdefaults(int16_t ai_row) {
    if (setitemnumber(ai_row, "user_created", il_logged_by) != 1) return -1;
    const int16_t rc = setitemnumber(ai_row, "user_modified", il_logged_by);
    return rc != 1 ? rc : 0;
}

std::string nv_mnt_customer_products::none_text() { return "(Product Default)"; }

std::string nv_mnt_customer_products::of_populatedddws() {
    ib_deferdddw = true;  // read when shown or checked, as of_populatedropdowns
    const std::pair<const char*, std::string> lists[] = {
        {"products_description", of_text("general items", "pleaseselect", "(Please Select)")},
        {"status_description", none_text()},
    };
    for (const auto& [column, placeholder] : lists) {
        const long errors = ids_datastore.dberror_count();
        if (of_populatedddw(column, placeholder) < 0) {
            if (ids_datastore.dberror_count() == errors) continue;  // not a database error
            std::string error = getlasterrorstring();
            return error.empty() ? "The list of " + std::string(column) + " could not be read." : error;
        }
    }
    return "";
}

int16_t nv_mnt_customer_products::of_setdropdowns(int16_t ai_row) {
    const std::optional<int32_t> product = of_itemlong(ai_row, "prod_no");
    if (of_setdropdown_value(ai_row, "products_description", "product_no", "description", product.value_or(-1), -1,
                             "(None)") != 1)
        return -1;
    const std::optional<int32_t> status = of_itemlong(ai_row, "status_no");
    if (of_setdropdown_value(ai_row, "status_description", "status_no", "description", status.value_or(-1), -1,
                             none_text()) != 1)
        return -1;
    return 1;
}

int16_t nv_mnt_customer_products::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                                       const std::string& as_code, const std::string& as_description,
                                                       int32_t al_value, int32_t al_default_value,
                                                       const std::string& as_none) {
    if (describe(as_dropdown_field + ".visible") != "1") return 1;
    platform::dw::DataStore* child = ids_datastore.get_child(as_dropdown_field);
    if (!child) return -1;
    if (child->row_count() > 0) return setitemstring(ai_row, as_dropdown_field, std::to_string(al_value));
    // An empty lookup table: the placeholder alone.
    const long added = child->insert_row(0);
    if (added < 1) return -1;
    if (child->set_item(added, as_code, platform::Value(al_default_value)) != 1 ||
        child->set_item(added, as_description, platform::Value(as_none)) != 1)
        return -1;
    return setitemstring(ai_row, as_dropdown_field, std::to_string(al_default_value));
}

using nv_mnt_customer_products_class = page_class<nv_mnt_customer_products>;

namespace {

platform::automation::Variant optional_long(const std::optional<int32_t>& v) {
    return v ? platform::automation::Variant(*v) : platform::automation::Variant::null();
}

std::optional<int32_t> long_of(const platform::automation::Variant& v) {
    const std::optional<double> n = v.number();
    if (n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int32_t>(*n);
    return std::nullopt;
}

}  // namespace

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
                    return p.of_getproductdescription(long_of(al_product_no));
                },
                {"al_product_no"})
        .build());
