// uo_logcall_serviceclass: the server-side half of the call form's save. The
// call page registers it on its DataStore; before any row is written it
// takes the codes of the chosen drop-down entries, numbers a new call,
// stamps the change, gives an empty logging time the current time, keeps
// the closing fields in line with the closed flag, refuses negative
// durations and, on the technician forms, turns typed duration parts into
// seconds, moves the browser-local dates back to stored time and turns zero
// codes into nulls; then it applies the script's mandatory-field,
// logged-date and closing rules (logcall_rules.h). The browser posts only
// what its inputs show, and a post can be crafted, so these steps cannot be
// left to the page's script.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_logcall_serviceclass : public nv_serviceclass {
public:
    // Takes the drop-down codes of the posted choices; answers 0.
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) override;
    // Prepares row 1 of the call form for its save: 0 lets the save go on, 1
    // refuses it after raising a readable error on the DataStore (a form
    // that does not hold exactly the call it was made for, a call without a
    // customer, a negative duration or a typed duration part out of range,
    // an empty mandatory field, a broken logged-date or closing rule, or a
    // call number that could not be allocated). A row with nothing to
    // write is left alone.
    std::optional<long> updatestart(nv_datastore& ds) override;
};
