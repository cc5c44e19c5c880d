// uo_callactivity_serviceclass: the server-side half of the call activity
// form's save. The call activity page registers it on its DataStore; before
// the row is written it takes the duration parts the browser posts, checks
// the duration, stamps the date of a record that has none and numbers a new
// record from the key counter.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_callactivity_serviceclass : public nv_serviceclass {
public:
    // Prepares row 1 for its save: 0 lets the save go on, 1 refuses it after
    // raising a readable error on the DataStore (a record of another call, a
    // duration out of range, or a number that could not be allocated).
    std::optional<long> updatestart(nv_datastore& ds) override;
};
