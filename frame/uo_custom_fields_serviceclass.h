// uo_custom_fields_serviceclass: the check of a custom-field form's save,
// before anything is written. The row must be the record the page was asked
// for (kind and number of the retrieval, never of the posted row): a stored
// row read for that record, or a new row, which takes the request's kind and
// number. The page never deletes a values row. A text or list value longer
// than its column (50 characters) is refused with the field's label.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_custom_fields_serviceclass : public nv_serviceclass {
public:
    // 0 lets the save go on; 1 refuses it after raising a readable error.
    std::optional<long> updatestart(nv_datastore& ds) override;
};
