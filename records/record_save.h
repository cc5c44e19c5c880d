// The save checks the record forms' service classes share: the customer and
// product details forms (number from the key counter, stamps, drop-down
// codes, a required name) and the notes forms (the requested record's
// existing row, notes only).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/nv_datastore.h"
#include "records/record_guard.h"

namespace record_save {

// What a details form's save checks and fills.
struct details_form {
    std::vector<record_guard::key> keys;  // the requested record
    // {drop-down column, code column}: the code posted in the first is stored in the second
    std::vector<std::pair<std::string_view, std::string_view>> dropdowns;
    std::string_view name_column;                        // required, not blank
    std::string_view name_section, name_key, name_label;  // its label in language.ini
    std::string_view counter_table, counter_column;       // NEXT_ID row of a new record's number
    std::string_view key_column;                          // the column it fills
    std::string_view noun;                                // "customer", "product"
    // The form's other required fields, checked after the name: "" or the
    // refusal; none when unset.
    std::function<std::string(nv_datastore&)> required;
};

// updatestart of a details form: 0 lets the save go on; 1 refuses it after
// raising a readable error on ds (a form of another record, a record
// without a name or another required field, a number that could not be
// allocated). Only a one-row save of a row that will be written is
// stamped; a delete is not.
std::optional<long> details_updatestart(nv_datastore& ds, const details_form& form);

// updatestart of a notes form: the requested record's existing row only,
// never a new row and never a deletion.
std::optional<long> notes_updatestart(nv_datastore& ds, const record_guard::key& key, std::string_view noun);

}  // namespace record_save
