// nv_mnt_products: the product details page (qvMntProduct.asp for an
// existing product, qvAddProduct.asp for a new one). A technician sees one
// product as a form, editable when he may add (a new product) or edit, else
// read only, and saves or deletes it by his rights; the save goes through
// uo_product_serviceclass. One onetripex call answers the page,
// "SessionEnded", "SUCCESS" after a save or delete, "" after a lower-case
// "update", the error page of a failed save or delete, the
// insufficient-rights page, or an error text alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "records/customer_details_script.h"
#include "records/product_tabs.h"
#include "records/records_page.h"

class nv_mnt_products : public records_page {
public:
    // ---- properties, in the interface's order --------------------------------
    nv_logfile iv_logfile;  // the log writer (not on the automation interface)
    int32_t il_logged_by = 0;
    std::string is_durationformat;  // no effect
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 1;  // no effect: the page marks tab 1
    std::string is_ini;
    std::optional<int32_t> il_prod_no = 0;  // null for a new product
    std::string is_browsername;
    bool ib_new_prod = false;
    bool ib_displayonly = false;
    // is_rights: records_page

    // ---- own methods, in the interface's order -------------------------------
    // as_argstring: "conn\nuser" (a new product) or "prod_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini (blank texts keep the form's
    // labels) and the reference label from SYSPARAMS. Always 1.
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // Creator and modifier of row ai_row are the user; the second setting's
    // result when not 1. The page sets them itself.
    int16_t of_setdefaults(int16_t ai_row);
    // The script block of a technician's page by contract (empty for others).
    std::string of_getjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    // Shows a drop-down at the row's code (records_page::of_dropdownvalue).
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);
    // Fills the status list: "" or the error that stopped it.
    std::string of_populatedddws();
    // Shows the status drop-down at the row's status: 1, or -1.
    int16_t of_setdropdowns(int16_t ai_row);
    std::string of_getsetfocusjavascript();
    // of_check_rights, of_geterrormessage: records_page.
    // The Submit and Delete buttons by the rights and the form's state.
    std::string of_generate_buttons();
    // Binds the editable or the read-only form by the rights: "" or the error.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                           const std::string& as_selflinkargs);
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [product details tab] tabname + " - " + the product's description (HTML).
    std::string of_gettitle();
    // SYSPARAMS.PROD_REF_LABEL, or "" without exactly one SYSPARAMS row.
    std::string of_get_product_ref_label();
    // PRODUCTS.DESCRIPTION of the product; "" when there is none (or null).
    std::string of_getproductdescription(int32_t al_product_no);

private:
    product_tabs::request tab_request();
    std::vector<record_script::check> submit_checks();
    // The page's own script file with its data block (technicians).
    std::string page_script();
    // The delete answer: "SUCCESS", the error page or "".
    std::string delete_answer();
    std::string error_link() const;
    std::string none_text();

    std::optional<std::optional<std::string>> custom_tab_;  // read once a request
};
