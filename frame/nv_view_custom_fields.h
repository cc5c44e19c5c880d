// nv_view_custom_fields: the custom fields of one call, customer or
// product read-only (qvViewCustomFields.asp), the twin of
// nv_mnt_custom_fields on the form d_mnt_web_custom_fields_details, which
// has no update table: a posted save writes nothing. A record without
// stored values shows the labels of the fields in use and no values; a
// list field shows its label only. Who may view which record is
// custom_field_page's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/custom_field_page.h"

class nv_view_custom_fields : public custom_field_page {
public:
    // as_argstring: "kind\nnumber\nconnection\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // "<SCRIPT language=JavaScript>", the click handler, LF, "</SCRIPT>".
    std::string of_getjavascript();
    // Removes the controls the fields of the current row do not show. Always 1.
    int16_t of_getpositions();
    // The click handler: a click on "t_details" goes to the record's main page.
    std::string of_getclickedjavascript();
    // The tab click scripts: every tab but 2 goes to its target at once. Always 1.
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);

private:
    // The record's main page ("" for another kind).
    std::string of_detailslink();
};
