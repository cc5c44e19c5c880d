// nv_mnt_product_notes: the free notes of one product
// (qvMntProductNotes.asp), the last tab of the product tab strip; a notes
// page (record_notes_page) whose right is EDITPRODNOTES and whose save
// writes PRODUCTS.NOTES.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_notes_page.h"

class nv_mnt_product_notes : public record_notes_page {
public:
    nv_mnt_product_notes() { ii_current_tab = 2; }

    // ii_user_type, ii_current_tab: records_page
    int32_t il_prod_no = 0;
    // is_rights: records_page; il_logged_by, ib_display_only: record_notes_page

    // onetripex, of_translate, of_setdefaults: record_notes_page;
    // of_check_rights: records_page.
    // PRODUCTS.DESCRIPTION of the product; "" when there is none.
    std::string of_getproductname(int32_t al_prodno);
    // [product notes tab] tabname + " - " + the product's description (HTML).
    std::string of_gettitle() override;

protected:
    const notes_traits& of_traits() const override;
    int32_t& of_recordno() override { return il_prod_no; }
    // The labels; ii_current_tab becomes 3 when the custom-field tab is shown.
    record_tabs::strip of_tabstrip() override;
};
