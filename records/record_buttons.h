// The button paragraph below a record form: Submit (posts "Update") and
// Delete (asks first, then posts "deleterow"), chosen by the user's rights
// and the record's state. The customer and contact pages use it; the
// product pages copy it.
#pragma once

#include <string>
#include <string_view>

namespace record_buttons {

struct state {
    bool add = false, edit = false, del = false;  // the user's rights
    bool new_record = false;                      // the request is for a new record
    bool delete_needs_row = true;                 // Delete only when the form holds its row
    bool has_row = false;                         // the form holds exactly one row
};

struct texts {
    std::string submit;  // [web buttons] submit
    std::string del;     // [toolbar buttons] delete
    std::string prompt;  // the confirmation, as delete_prompt gives it
};

// The paragraph: Submit alone (add or edit of a new record); Submit, and
// Delete after five blanks when the user may delete a row that is there
// (the paragraph is left open without Delete); Delete alone; or nothing.
std::string paragraph(const state& s, const texts& t);

// The confirmation text: as_dialog with "'%s'" replaced by the name in
// apostrophes (the language file's text, e.g. "Delete '%s' from your list of
// customers?"). Escaped where it lands, by paragraph.
std::string delete_prompt(std::string_view as_dialog, std::string_view as_name);

}  // namespace record_buttons
