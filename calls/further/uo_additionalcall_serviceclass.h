// uo_additionalcall_serviceclass: the server-side half of the further-call
// form's save. The further-call page registers it on its DataStore; before
// any row is written it numbers a new entry from the key counter and, on
// the technician form, takes the assignee and the duration parts the
// browser posts, checks the duration and moves a changed date back from
// browser time to stored time. The browser posts only what its inputs
// show, so these steps cannot be left to the page's script.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_additionalcall_serviceclass : public nv_serviceclass {
public:
    // Takes the assignee's code of the posted choice (technician form); answers 0.
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) override;
    // Prepares the rows of the form for its save: 0 lets the save go on, 1
    // refuses it after raising a readable error on the DataStore (a row of
    // another call, a customer's change or deletion of a stored entry, a
    // duration out of range, or a number that could not be allocated).
    std::optional<long> updatestart(nv_datastore& ds) override;
};
