// nv_mnt_customer_products: one product that a customer holds
// (qvMntCustomerProduct.asp for an existing holding, qvAddCustomerProduct.asp
// for a new one), a record detail page (record_form_page). The page stamps
// the row before it is shown; uo_customer_product_serviceclass checks a
// save. A holding is named by customer and product and, where the list
// gave it, the serial number: one product held under several serial
// numbers is then one row, the one the user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_form_page.h"

class nv_mnt_customer_products : public record_form_page {
public:
    nv_mnt_customer_products() { ii_current_tab = 2; }

    // ---- properties, in the interface's order --------------------------------
    // iv_logfile, il_logged_by, is_durationformat (never used), ii_user_type,
    // ii_current_tab, is_ini: record_form_page
    int32_t il_cust_no = 0;
    std::optional<int32_t> il_prod_no = 0;  // null for a new holding
    // is_browsername: record_form_page
    bool ib_new_custproduct = false;
    bool ib_display_only = false;
    // is_rights: records_page
    // The serial number the list named; none: every holding of the product.
    std::optional<std::string> is_serial_no;

    // ---- own methods, in the interface's order -------------------------------
    // onetripex (record_form_page), as_argstring: "cust_no\nconn\nuser" (a
    // new holding), "cust_no\nprod_no\nconn\nuser" (every holding of the
    // product) or "cust_no\nprod_no\nserial_no\nconn\nuser" (one holding).
    int16_t of_translate() override;
    // Creator and modifier of row ai_row are the user: 0, or the second
    // setting's result when not 1. The page stamps rows itself.
    int16_t of_setdefaults(int16_t ai_row);
    // of_setdropdown_value: record_form_page.
    // Fills the product and status lists: "" or the error that stopped a fill.
    std::string of_populatedddws();
    // Shows both drop-downs at the row's codes: 1, or -1 at the first failure.
    int16_t of_setdropdowns(int16_t ai_row);
    std::string of_generate_buttons() override;
    // [product details tab] tabname + " - " + the product's description (HTML).
    std::string of_gettitle() override;
    // The expiry date's mask: the row's system date format and " hh:mm";
    // a row without one keeps the form's mask. Always 1.
    int16_t of_setdateformat(int16_t ai_row);
    // PRODUCTS.DESCRIPTION of the product; "" when there is none.
    std::string of_getproductdescription(std::optional<int32_t> al_product_no);

protected:
    const form_traits& of_traits() const override;
    void of_readfields(const std::vector<std::string>& as_own) override;
    bool of_isnew() const override { return ib_new_custproduct; }
    std::string of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                            const std::string& as_selflinkargs) override;
    long of_retrieverecord() override;
    // A refused post (a value that is no date, an expired form) has no
    // database error: the engine's reason says what was wrong.
    std::string of_failuretext(int16_t ai_rc, long al_errorsbefore) override;
    // The stamps travel to the browser with the row and are written by the
    // next save.
    bool of_preparenewrow(int32_t al_row) override { return of_stamprow(al_row, true, il_logged_by, il_cust_no); }
    bool of_prepareshownrow(int32_t al_row) override;
    // A failed save returns to the new-holding page, a failed delete to the
    // holding it was asked for.
    std::string of_savelink() override;
    std::string of_deletelink() override;
    record_tabs::strip of_tabstrip() override;
    std::vector<record_script::check> of_submitchecks() override;
    record_script::form_data of_formscript() override;

private:
    // Drops the retrieved rows of other serial numbers than the one asked.
    void keep_asked_serial();
    std::string none_text();
};
