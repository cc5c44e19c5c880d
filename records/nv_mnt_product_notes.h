// nv_mnt_product_notes: the free notes of one product
// (qvMntProductNotes.asp), the last tab of the product tab strip. A
// technician with EDITPRODNOTES edits them, others read them; a save writes
// PRODUCTS.NOTES of that product and shows the page again with the saved
// text (never "SUCCESS"). A product that does not exist gets a read-only,
// empty page without Submit: the page never inserts a product. One
// onetripex call answers the page, "SessionEnded" or the insufficient-rights
// page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/product_tabs.h"
#include "records/records_page.h"

class nv_mnt_product_notes : public records_page {
public:
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 2;
    int32_t il_prod_no = 0;
    // is_rights: records_page
    int32_t il_logged_by = 0;
    bool ib_display_only = false;

    // as_argstring: "prod_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // [notes dialog] title relabels notes_t. Always 1.
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // Puts il_prod_no into prod_no of the current row: that setting's result.
    int16_t of_setdefaults();
    // of_check_rights: records_page.
    // PRODUCTS.DESCRIPTION of the product; "" when there is none.
    std::string of_getproductname(int32_t al_prodno);
    // [product notes tab] tabname + " - " + the product's description (HTML).
    std::string of_gettitle();
    // The labels; ii_current_tab becomes 3 when the custom-field tab is shown.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);

private:
    product_tabs::request tab_request();
    std::optional<std::optional<std::string>> custom_tab_;
};
