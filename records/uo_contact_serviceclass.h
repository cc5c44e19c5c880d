// uo_contact_serviceclass: the check of a contact form's save. The contact
// page stamps its rows itself before they are shown; this class refuses a
// save whose rows are not the requested customer's contact, a contact
// without a name and one without a field the site makes mandatory
// (SYSPARAMS.CUST_MANDATORY_FIELDS), before anything is written.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_contact_serviceclass : public nv_serviceclass {
public:
    // 0 lets the save go on; 1 refuses it after raising a readable error.
    std::optional<long> updatestart(nv_datastore& ds) override;
};

// uo_customer_notes_serviceclass: the check of a notes form's save: the
// requested customer's row, never a new row and never a deletion (the notes
// page writes only CUSTOMERS.NOTES).
class uo_customer_notes_serviceclass : public nv_serviceclass {
public:
    std::optional<long> updatestart(nv_datastore& ds) override;
};
