// nv_mnt_custom_fields: the twenty custom fields of one call, customer or
// product as an editable form (qvCustomFields.asp). Each field keeps the
// one control of its kind; list fields offer their SYS_FIELDS_DROPDOWNS
// entries; a record without stored values gets a new row, which the first
// save that changes a field inserts. The form sits in the record's tab
// strip with the custom-field tab current. Who may edit which record, and
// the check of a save, are custom_field_page's and
// uo_custom_fields_serviceclass's. One onetripex call answers the page,
// "SessionEnded" or a refusal page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/custom_field_page.h"
#include "frame/custom_field_values.h"

class nv_mnt_custom_fields : public custom_field_page {
public:
    // as_argstring: "kind\nnumber\nconnection\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // "<SCRIPT language=JavaScript>", CR LF, the item-error handler, LF, "</SCRIPT>".
    std::string of_getjavascript();
    std::string of_getitemerrorjavascript();
    // Removes the controls the fields of the current row do not use. Always 1.
    int16_t of_getpositions();
    // The tab cells' attributes: a call of the page script, which asks
    // before leaving changes. Always 1.
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [web items] changesdetected: the question before a tab leaves a changed form.
    std::string of_changestext();
    // Fills the list fields' drop-downs of row ai_row with their entries. Always 1.
    int16_t of_init_dropdowns(int16_t ai_row);

protected:
    static constexpr int16_t ii_additional_fields = custom_fields::kFields;

private:
    std::vector<custom_fields::field> of_fields(int32_t al_row);
    std::string of_failure();
};
