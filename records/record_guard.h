// The record a posted form may write. A sealed context binds its definition
// and session, not its record: the record pages' service classes refuse a
// save whose rows are not the record the page was asked for (the keys
// compared with the page's retrieval arguments), so a form of one record
// posted to the page of another writes nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/nv_datastore.h"

namespace record_guard {

// A key column and the retrieval argument it must equal. new_rows: also
// for rows not yet saved (a contact's customer).
struct key {
    std::string column;
    std::string argument;
    bool new_rows = false;
};

// "" when every row of the primary and delete buffers that was read from
// the database (and every new row for keys marked new_rows) holds, in its
// original values, the arguments of the last retrieval; else why not. Rows
// read from the database with no retrieval made are refused too.
std::string problem(const nv_datastore& ds, const std::vector<key>& keys);

// Refuses the save: raises as_text as a database error on ds (so the page
// shows it) and answers 1 for updatestart.
long refuse(nv_datastore& ds, const std::string& as_text);

}  // namespace record_guard
