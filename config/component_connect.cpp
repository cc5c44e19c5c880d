// Connection set-up of the components that are not pages.
#include "config/component_connect.h"

#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "config/nv_logfile.h"
#include "config/web_session.h"
#include "platform/db/transaction.h"

namespace config {

// Copies every field except the statement time limit, which connect_unconnected sets by itself.
void assign_connect_fields(platform::db::Transaction& t, const connect_fields& f) {
    t.dbms = f.dbms;
    t.dbparm = f.dbparm;
    t.lock = f.lock;
    t.logid = f.logid;
    t.logpass = f.logpass;
    t.database = f.database;
    t.servername = f.servername;
}

long connect_unconnected(platform::db::Transaction* t, const connect_fields& f) {
    if (!t) return platform::db::kSqlError;
    // Set before the connected check, so a changed time limit reaches a connection that is already
    // open, while its other fields are left as they were.
    t->statement_timeout_seconds = f.statement_timeout_seconds;
    // An open connection serves the thread's later components; it is never
    // disturbed, not even by new settings.
    if (t->dbhandle() != 0) return 0;
    assign_connect_fields(*t, f);
    const long rc = t->connect();
    if (rc != 0) {
        nv_logfile log;
        log.of_log("SetTrans DBCode = " + std::to_string(t->sqldbcode) + "\r\n" + t->sqlerrtext);
    }
    return rc;
}

std::string component_connect::of_getappinifile() const {
    const std::string dir = nv_inifile::of_getinifilepath();
    // When the folder is unknown the answer is "", never a bare "/tressa.ini" at the root.
    return dir.empty() ? std::string() : dir + "/tressa.ini";
}

std::string component_connect::of_getdbserver() const {
    return config::of_getdbserver(of_getappinifile(), default_dbserver_);
}

std::string component_connect::of_getdbparm(std::string_view as_database) const {
    return config::of_getdbparm(of_getappinifile(), as_database, default_dbserver_);
}

connect_fields component_connect::of_settings() const {
    const std::string file = of_getappinifile();
    connect_fields f;
    f.dbms = nv_inifile::of_getprofilestring(file, "Database1", "DBMS", "ODBC");
    f.dbparm = config::of_getdbparm(file, "Database1", default_dbserver_);
    // Only dbms, dbparm and the time limit are filled; lock, logid, logpass, database and
    // servername stay empty strings.
    f.statement_timeout_seconds = config::statement_timeout_seconds(file);
    return f;
}

}  // namespace config
