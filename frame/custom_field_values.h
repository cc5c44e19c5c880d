// The custom fields of one record kind as the pages use them: the twenty
// fields of a SYS_FIELDS row with their labels, kinds and use, which
// controls each keeps on a form, the checks of a value and the texts the
// pages show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace custom_fields {

inline constexpr int kFields = 20;
// VALUE_n is char(50): text and list values alike.
inline constexpr size_t kTextLength = 50;

// Field kinds (SYS_FIELDS.DATATYPE_n).
inline constexpr long kText = 1, kNumber = 2, kDate = 3, kList = 4;

struct field {
    int n = 0;            // 1 to 20
    std::string label;    // LABEL_n
    long kind = 0;        // DATATYPE_n
    bool in_use = false;  // CHOOSE_FIELD_n = 1
};

// The controls of field f that a form removes: the edit form keeps the
// label and the one control of the field's kind (a kind outside 1 to 4
// keeps them all, hidden by their rules); the read-only form has no
// drop-down, so a list field keeps its label only.
std::vector<std::string> removed_controls(const field& f, bool ab_readonly);

// True when a text or list value fits VALUE_n: at most 50 characters.
bool fits_text(std::string_view as_value);

// [common dialogs] invalid ("Invalid '%s'") with every %s replaced by the label.
std::string invalid_message(const std::string& as_ini, const std::string& as_label);
// The refusal of a value longer than its column.
std::string too_long_message(const std::string& as_ini, const std::string& as_label);

// The number and date fields in use, as the item-error handler of
// custom_fields_edit.js takes them: {column: {message, reset}}, numbers
// reset to 0, dates to as_today.
nlohmann::json itemerror_fields(const std::vector<field>& a_fields, const std::string& as_ini,
                                const std::string& as_today);
// The item-error handler as script text: the edit page's script file
// (as_script) gives it, a call of the page's own handler with those fields
// as a literal (escaped for a script element).
std::string itemerror_script(std::string_view as_script, const std::vector<field>& a_fields,
                             const std::string& as_ini, const std::string& as_today);

}  // namespace custom_fields
