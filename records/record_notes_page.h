// record_notes_page: the free notes of one record, the last tab of its
// strip (the customer and product notes pages). A technician with the
// notes right edits them, others read them; a save writes the record's
// notes and shows the page again with the saved text (never "SUCCESS"). A
// record that does not exist gets a read-only, empty page without Submit:
// the page never inserts a record. One onetripex call answers the page,
// "SessionEnded" or the insufficient-rights page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records_page.h"

class record_notes_page : public records_page {
public:
    // ii_user_type, ii_current_tab, is_rights: records_page
    std::string is_ini;
    int32_t il_logged_by = 0;
    bool ib_display_only = false;

    // as_argstring: "record number\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) final;
    // [notes dialog] title relabels notes_t. Always 1.
    int16_t of_translate() override;
    // Puts the record's number into its key column of the current row:
    // that setting's result.
    int16_t of_setdefaults();

protected:
    // What a notes page is.
    struct notes_traits {
        const char* right;          // edits the notes
        const char* form;           // the editable form; + "_display" read only, + "_ms" on SQL Server
        const char* service_class;  // the save checks registered with the form
        const char* key_column;     // the record's number in the form
    };
    virtual const notes_traits& of_traits() const = 0;
    // The page's record number (il_cust_no, il_prod_no).
    virtual int32_t& of_recordno() = 0;

private:
    // Binds the editable or read-only form and retrieves: "" or the error (HTML).
    std::string bind(const std::string& as_objectname, const std::string& as_selflink,
                     const std::string& as_selflinkargs, bool ab_display);
};
