// The submit rules of the call form's script, applied by the save to the
// posted row: a crafted post, or a browser without the script, must not
// store what the page's own check refuses.
#pragma once

#include <string>

#include "platform/value.h"

class nv_datastore;

// Checks row 1 of the call form as its save will write it (codes taken,
// dates in stored time, an empty closing date filled): the customer and
// the mandatory levels of SYSPARAMS.MANDATORY (a text of blanks is none);
// on the technician form, when check_logged (the date logged was typed, not
// left as stored or filled in by the save), the logged-date rules; then,
// for a closed call, the closing rules, which leave out a stored date
// logged or last further call after now. "" when it passes, else the text
// the script shows for the first rule broken, in the script's order. now is
// the save's clock, in stored time; "after now" allows a browser clock a
// few minutes ahead for a typed date. The customer form checks only the
// fields it shows.
[[nodiscard]] std::string logcall_rule_refusal(nv_datastore& ds, bool technician, const platform::DateTime& now,
                                               bool check_logged);
