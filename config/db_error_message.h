// Database error messages by tressd.ini: the installation sorts the error
// numbers its database reports into three classes, per server kind, and the
// pages show each class's language text instead of the database's own.
//
//   [<tressa.ini [Application] DBServer>]
//   <sqldbcode>=duplicatevalue | foreignkey | rowchanged
//
// The engine reports a row changed by someone else since it was read with
// platform::db::kRowChangedCode; the tressd.ini that hdadmin writes maps it
// for every server kind. docs/configuration.md lists the numbers.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/transaction.h"

namespace config {

enum class db_error_class { none, duplicatevalue, foreignkey, rowchanged };

// The class of a database error number in tressd.ini of the install folder,
// under the section named by tressa.ini [Application] DBserver (default
// "SQL Anywhere"); none for a missing file, section or key or any other
// value. Files are read anew (through the change-checking cache).
db_error_class db_error_class_of(long al_sqldbcode);

// The message of a class from language.ini [common dialogs] with its English
// default; "" for none. HTML: the foreign-key sentences are joined by
// "<br><br>"; language texts stand as written.
std::string db_error_text(db_error_class a_class);

// db_error_text(db_error_class_of(code)): what the record pages'
// of_geterrormessage answers.
std::string db_error_message(long al_sqldbcode);

// What a page shows instead of the driver's text for a failure the person
// can do nothing about but wait or call the administrator (another's lock
// held too long, a full disk, a database that may not be written); "" for
// any other failure, whose text stays. The driver's text goes to the log.
std::string db_failure_text(platform::db::FailureKind a_kind);
std::string db_failure_text(platform::db::Dialect a_dialect, long al_sqldbcode, std::string_view as_sqlerrtext);

}  // namespace config
