// The connection set-up of the components that are not pages (logon,
// logon failure, call-not-found, call router): tressa.ini of the install
// folder, read anew on every call, and the thread's transaction object.
// The DBParm rule and the built-in logins are config/dbparm.h's. Neither a
// DBParm nor a password is ever written to the log: a failed connect logs
// only the database's code and text (and nv_logfile masks PWD= items).
#pragma once

#include <string>
#include <string_view>

namespace platform::db {
class Transaction;
}

namespace config {

// The seven connection fields of a transaction object, and the statement
// time limit (not a connect parameter: it applies from the next statement).
struct connect_fields {
    std::string dbms, dbparm, lock, logid, logpass, database, servername;
    long statement_timeout_seconds = 30;
};

// Assigns the seven fields to t; never connects.
void assign_connect_fields(platform::db::Transaction& t, const connect_fields& f);

// Connects t with f unless it is connected already. Connected: 0 at once,
// t untouched but for the statement time limit. Otherwise the fields are assigned, t connects and its
// SQLCode is the result; a failure appends "SetTrans DBCode = <code>\r\n
// <text>" to Pelto.log. A null t (no runtime instance) answers -1.
long connect_unconnected(platform::db::Transaction* t, const connect_fields& f);

// The settings side, with the caller's default server kind ("Interbase" for
// the logon pages and the call-not-found page, "SQL Anywhere" for the call
// router).
class component_connect {
public:
    explicit component_connect(std::string_view default_dbserver) : default_dbserver_(default_dbserver) {}

    // The install folder + "/tressa.ini"; "" when the folder is unknown.
    std::string of_getappinifile() const;
    // [Application] DBServer of that file, or the default server kind.
    std::string of_getdbserver() const;
    // Key "dbparm" of section as_database completed by the DBParm rule.
    std::string of_getdbparm(std::string_view as_database) const;
    // [Database1] DBMS (default "ODBC") and the DBParm of "Database1"; the
    // other five fields empty; [Database1] StatementTimeout.
    connect_fields of_settings() const;

private:
    std::string default_dbserver_;
};

}  // namespace config
