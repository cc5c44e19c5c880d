// The record forms' mandatory fields: the flags of SYSPARAMS.
// CUST_MANDATORY_FIELDS, read by the pages that write the submit checks and
// by the service classes that repeat those checks before a save.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "engine/nv_datastore.h"
#include "platform/db/transaction.h"
#include "records/customer_details_script.h"

namespace record_mandatory {

// The flags by the column names of d_mnt_customer_mandatory_fields
// (custaddress, website, ..., contact_fax): the digit at the position its
// tag "col=N" names; a missing or non-digit character, no single SYSPARAMS
// row or a failed read gives 0.
std::map<std::string, int16_t> flags(platform::db::Transaction* trans);

// The message of the first check whose column row 1 of ds leaves empty
// (null, or a text blank after trimming), as the form's script would show
// it; "" when every one holds a value.
std::string missing(const nv_datastore& ds, std::span<const record_script::check> checks);

}  // namespace record_mandatory
