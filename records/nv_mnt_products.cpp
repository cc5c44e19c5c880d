// The product details page's request cycle: arguments, check-in, rights,
// form choice, the posted save or delete, a new product's empty row and the
// generated page.
#include "records/nv_mnt_products.h"

#include <string>
#include <vector>

#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"

std::string nv_mnt_products::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                       const std::string& as_browsername, const std::string& as_selflink,
                                       const std::string& as_selflinkargs, const std::string& as_action,
                                       const std::string& as_context) {
    is_browsername = as_browsername;
    custom_tab_.reset();
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    // A failed connect ends at the check-in, which reads the database.
    const std::string connect_error = of_settrans();
    static_cast<void>(connect_error);

    std::vector<std::string> args;
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", args);
    int32_t connection = 0;
    il_logged_by = 0;
    if (n == 2) {
        il_prod_no.reset();
        ib_new_prod = true;
        connection = of_tolong(args[0]);
        il_logged_by = of_tolong(args[1]);
    } else if (n == 3) {
        il_prod_no = of_tolong(args[0]);
        ib_new_prod = false;
        connection = of_tolong(args[1]);
        il_logged_by = of_tolong(args[2]);
    }
    if (of_checkinuser(connection, il_logged_by) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_logged_by);
    of_beginrequest(il_logged_by, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    // A save or a delete needs its right before anything is applied.
    action_rights needs;
    needs.save = ib_new_prod ? std::vector<std::string>{"ADDPRODUCT", "EDITPRODUCT"}
                             : std::vector<std::string>{"EDITPRODUCT"};
    needs.del = {"DELETEPRODUCT"};
    if (!of_actionallowed(il_logged_by, as_action, needs)) return of_norightspage(ii_user_type);

    // Texts returned alone are shown as the page: escaped here, once.
    std::string result = platform::dw::html_escape(of_init_dw(as_objectname, as_selflink, as_selflinkargs));
    // Without its service class a save would go unchecked: no page then.
    if (result.empty() && setserverserviceclasses("uo_product_serviceclass") != 1)
        result = "The product form's save checks are missing.";
    if (result.empty() && il_prod_no && retrieveex(std::to_string(*il_prod_no)) < 0) {
        const std::string error = getlasterrorstring();
        engine::page_log(error);
        result = platform::dw::html_escape(error);
    }
    if (!result.empty()) return result;

    // A new product's creator and modifier are the session's user and it
    // is in use, whatever a posted form holds.
    of_setsessionvalue("user_created", platform::Value(il_logged_by), true);
    of_setsessionvalue("user_modified", platform::Value(il_logged_by), true);
    const int16_t rc = setaction(as_action, as_context);
    // -4 is an action the engine does not know (or a read-only form): it
    // changed nothing. A save that did not succeed is never reported as one.
    if ((rc < 0 && rc != -4) || (as_action == "Update" && rc != 1))
        return of_errorpage(of_failuremessage(getlasterror(), getlasterrorstring()), error_link(),
                            of_text("product details tab", "tabname", "Product Details"));
    if (as_action == "Update") return "SUCCESS";

    const std::string action = of_lower(as_action);
    if (rowcount() == 0 && action != "deleterow") {
        const int32_t row = insertrow(0);
        if (row < 1) {
            engine::page_log("Error Inserting Row");
        } else if (of_setdefaults(static_cast<int16_t>(row)) != 1 || setitemnumber(row, "out_of_use", 0) != 1) {
            engine::page_log("Error Setting New Row");
        }
    } else if (!ib_new_prod && (action == "update" || action == "deleterow")) {
        return action == "deleterow" ? delete_answer() : std::string();
    }

    if (!ib_displayonly) of_setdropdowns(static_cast<int16_t>(getrow()));
    of_translate();
    const std::string text = generate() + of_generate_buttons() + page_script();
    if (std::string list_failure = of_listfailure(); !list_failure.empty()) return list_failure;
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" + html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, text, 1), ii_user_type);
}

std::string nv_mnt_products::delete_answer() {
    int32_t code = 0;
    std::string text;
    const int16_t rc = of_writedelete("d_mnt_product_detail_web", {{"prod_no", "alProdNo"}}, code, text);
    if (rc == 1) return "SUCCESS";
    if (rc != -1) return "";
    return of_errorpage(of_failuremessage(code, text), error_link(),
                        of_text("product details tab", "tabname", "Product Details"));
}

// A product not yet saved has no page of its own: back to a new one.
std::string nv_mnt_products::error_link() const {
    return il_prod_no ? "qvMntProduct.asp?prod_no=" + std::to_string(*il_prod_no) : "qvAddProduct.asp";
}

std::string nv_mnt_products::of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                                        const std::string& as_selflinkargs) {
    const bool edit = of_hasright(il_logged_by, "EDITPRODUCT");
    const bool add = of_hasright(il_logged_by, "ADDPRODUCT");
    ib_displayonly = !((ib_new_prod && add) || edit);
    if (ib_displayonly)
        return of_init("d_mnt_product_detail_web_display", as_objectname, "", as_selflink, as_selflinkargs);
    std::string error = of_init("d_mnt_product_detail_web", as_objectname, "", as_selflink, as_selflinkargs);
    if (error.empty()) error = of_populatedddws();
    return error;
}

std::string nv_mnt_products::none_text() { return of_text("general items", "none", "(None)"); }

std::string nv_mnt_products::of_populatedddws() { return of_populatedropdowns({"status_description"}, none_text()); }

int16_t nv_mnt_products::of_setdropdowns(int16_t ai_row) {
    const std::optional<int32_t> value = of_itemlong(ai_row, "status_no");
    return of_setdropdown_value(ai_row, "status_description", "status_no", "description", value.value_or(-1), -1,
                                none_text()) == 1
               ? 1
               : -1;
}

int16_t nv_mnt_products::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                              const std::string& as_code, const std::string& as_description,
                                              int32_t al_value, int32_t al_default_value,
                                              const std::string& as_none) {
    return of_dropdownvalue(ai_row, as_dropdown_field, as_code, as_description, al_value, al_default_value, as_none);
}

int16_t nv_mnt_products::of_setdefaults(int16_t ai_row) {
    const int16_t created = setitemnumber(ai_row, "user_created", il_logged_by);
    const int16_t modified = setitemnumber(ai_row, "user_modified", il_logged_by);
    return modified != 1 ? modified : created;
}

using nv_mnt_products_class = page_class<nv_mnt_products>;

HD_REGISTER_CLASS(
    nv_mnt_products_class("nv_mnt_products")
        .property("il_logged_by", &nv_mnt_products::il_logged_by)
        .property("is_durationformat", &nv_mnt_products::is_durationformat)
        .property("ii_user_type", &nv_mnt_products::ii_user_type)
        .property("ii_current_tab", &nv_mnt_products::ii_current_tab)
        .property("is_ini", &nv_mnt_products::is_ini)
        .property_fn(
            "il_prod_no",
            [](nv_mnt_products& p) {
                return p.il_prod_no ? platform::automation::Variant(*p.il_prod_no)
                                    : platform::automation::Variant::null();
            },
            [](nv_mnt_products& p, platform::automation::Variant v) {
                const std::optional<double> n = v.number();
                if (n && *n >= INT32_MIN && *n <= INT32_MAX) p.il_prod_no = static_cast<int32_t>(*n);
                else p.il_prod_no.reset();
            })
        .property("is_browsername", &nv_mnt_products::is_browsername)
        .property("ib_new_prod", &nv_mnt_products::ib_new_prod)
        .property("ib_displayonly", &nv_mnt_products::ib_displayonly)
        .property("is_rights", &nv_mnt_products::is_rights)
        .method("onetripex", &nv_mnt_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_products::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_products::of_get_technician_access_index, {"as_access"})
        .method("of_setdefaults", &nv_mnt_products::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_products::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_products::of_getonsubmitjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_products::of_getitemchangedjavascript, {"as_none"})
        .method("of_setdropdown_value", &nv_mnt_products::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_populatedddws", &nv_mnt_products::of_populatedddws)
        .method("of_setdropdowns", &nv_mnt_products::of_setdropdowns, {"ai_row"})
        .method("of_getsetfocusjavascript", &nv_mnt_products::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_products::of_geterrormessage, {"sqldbcode"})
        .method("of_generate_buttons", &nv_mnt_products::of_generate_buttons)
        .method("of_init_dw", &nv_mnt_products::of_init_dw, {"as_objectname", "as_selflink", "as_selflinkargs"})
        .method("of_gettabs", &nv_mnt_products::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_products::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_mnt_products::of_gettitle)
        .method("of_get_product_ref_label", &nv_mnt_products::of_get_product_ref_label)
        .method("of_getproductdescription", &nv_mnt_products::of_getproductdescription, {"al_product_no"})
        .build());
