// The date display format of the whole system, SYSPARAMS.SYSTEM_DATEFORMAT,
// for code and for DataWindow expressions (f_getdateformat()).
#pragma once

#include <string>

namespace platform::db {
class Transaction;
}

// SYSPARAMS.SYSTEM_DATEFORMAT read on trans, without surrounding blanks;
// "" when none is set, trans is null or not connected, or the read fails.
// Within one outer call (platform/call_scope.h) it is read once, unless the
// process wrote in between.
std::string f_getdateformat(platform::db::Transaction* trans);

namespace config {

// Registers the expression function f_getdateformat() (no arguments): the
// format above, read on the transaction of the DataStore that evaluates it.
// Registering again replaces the same function.
void register_date_functions();

}  // namespace config
