// nv_mnt_customer_products: one product that a customer holds
// (qvMntCustomerProduct.asp for an existing holding, qvAddCustomerProduct.asp
// for a new one). A technician sees the holding as a form, editable when he
// may add (a new holding) or edit, else read only, and saves or deletes it
// by his rights. The page stamps the row before it is shown;
// uo_customer_product_serviceclass checks a save. A holding is named by
// customer and product and, where the list gave it, the serial number: one
// product held under several serial numbers is then one row, the one the
// user chose. One onetripex call answers the page, "SessionEnded", "SUCCESS"
// after a save or delete, "" after another letter case of those actions,
// the error page of a failed save or delete, or the insufficient-rights page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "records/customer_details_script.h"
#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_mnt_customer_products : public records_page {
public:
    // ---- properties, in the interface's order --------------------------------
    nv_logfile iv_logfile;  // the log writer (not on the automation interface)
    int32_t il_logged_by = 0;
    std::string is_durationformat;  // never used
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 2;
    std::string is_ini;
    int32_t il_cust_no = 0;
    std::optional<int32_t> il_prod_no = 0;  // null for a new holding
    std::string is_browsername;
    bool ib_new_custproduct = false;
    bool ib_display_only = false;
    // is_rights: records_page
    // The serial number the list named; none: every holding of the product.
    std::optional<std::string> is_serial_no;

    // ---- own methods, in the interface's order -------------------------------
    // as_argstring: "cust_no\nconn\nuser" (a new holding),
    // "cust_no\nprod_no\nconn\nuser" (every holding of the product) or
    // "cust_no\nprod_no\nserial_no\nconn\nuser" (one holding).
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // Creator and modifier of row ai_row are the user: 0, or the second
    // setting's result when not 1. The page stamps rows itself.
    int16_t of_setdefaults(int16_t ai_row);
    std::string of_getjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    // Shows a drop-down at the row's code (al_value; the default when the
    // list is empty): 1, or the failing setting's result.
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);
    // Fills the product and status lists: "" or the error that stopped a fill.
    std::string of_populatedddws();
    // Shows both drop-downs at the row's codes: 1, or -1 at the first failure.
    int16_t of_setdropdowns(int16_t ai_row);
    std::string of_getsetfocusjavascript();
    // of_check_rights, of_geterrormessage: records_page.
    std::string of_getonsubmitjavascript();
    std::string of_generate_buttons();
    // of_getcustomername: records_page.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [product details tab] tabname + " - " + the product's description (HTML).
    std::string of_gettitle();
    // The expiry date's mask: the row's system date format and " hh:mm";
    // a row without one keeps the form's mask. Always 1.
    int16_t of_setdateformat(int16_t ai_row);
    // PRODUCTS.DESCRIPTION of the product; "" when there is none.
    std::string of_getproductdescription(std::optional<int32_t> al_product_no);

private:
    customer_tabs::request tab_request();
    std::vector<record_script::check> submit_checks();
    std::string page_script();
    // Reads the argument string; false when its shape is none of the three.
    bool read_arguments(const std::string& as_argstring, int32_t& connection);
    // Binds the form by the rights and retrieves: "" or the error (HTML).
    std::string bind_and_retrieve(const std::string& as_objectname, const std::string& as_selflink,
                                  const std::string& as_selflinkargs);
    // Drops the retrieved rows of other serial numbers than the one asked.
    void keep_asked_serial();
    // The answer to an existing holding's delete.
    std::string delete_answer();
    // The error page of a failed save or delete with its Return link.
    std::string failure_page(int32_t al_code, const std::string& as_text, const std::string& as_link);
    // Stamps the row shown: a new row's creator, customer and dates; the
    // modification date of any row. False when a stamp did not take.
    [[nodiscard]] bool stamp_row(int32_t al_row, bool ab_new);
    // The page shown when stamp_row failed.
    std::string stamp_failure();
    std::string none_text();

    std::optional<std::optional<std::string>> custom_tab_;
};
