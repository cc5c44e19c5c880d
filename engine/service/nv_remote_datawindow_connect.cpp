// The page base's service half: the DBParm rule and the lazy
// connection of the thread's transaction object. Neither the DBParm nor a
// password ever reaches Pelto.log: a failed connect logs only the
// database's code and text.
#include <unistd.h>

#include <string>

#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "config/web_session.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"

// The section's dbparm completed by the DBParm rule; the logins come from
// [Logins] of the same file (docs/configuration.md).
std::string nv_remote_datawindow::of_getdbparm(const std::string& as_database) {
    return config::of_getdbparm(of_getappinifile(), as_database, "Interbase");
}

int16_t nv_remote_datawindow::settrans(const std::string& dbms, const std::string& dbparm,
                                       const std::string& lock, const std::string& logid,
                                       const std::string& logpass, const std::string& database,
                                       const std::string& servername) {
    if (ib_allowretrieve && !ib_fixed) {
        platform::db::Transaction* sqlca = of_sqlca();
        // A request connects once: after a failed attempt (or a lost
        // connection that did not come back) it does not wait again.
        if (sqlca && sqlca->dbhandle() == 0 && !of_databaseunreachable()) {
            sqlca->dbms = dbms;
            sqlca->dbparm = dbparm;
            sqlca->lock = lock;
            sqlca->logid = logid;
            sqlca->logpass = logpass;
            sqlca->database = database;
            sqlca->servername = servername;
            if (sqlca->connect() != 0)
                engine::page_log("SetTrans DBCode = " + std::to_string(sqlca->sqldbcode) + "\r\n" +
                                 sqlca->sqlerrtext);
        }
        // Bound whether or not the connect succeeded: the failure shows at
        // the check-in, which then ends the session.
        return static_cast<int16_t>(ids_datastore.set_trans_object(sqlca));
    }
    int16_t rc = ib_allowretrieve ? -1 : 1;
    if (!ib_allowretrieve) ib_transactionset = true;
    of_continuework(true);
    return rc;
}

// Reads tressa.ini on every call, also when SQLCA is connected already.
std::string nv_remote_datawindow::of_settrans() {
    const std::string file = of_getappinifile();
    if (::access(file.c_str(), R_OK) != 0)
        engine::page_log("Configuration file not found or unreadable: \"" + file +
                         "\"; database settings take their defaults");
    std::string dbms = nv_inifile::of_getprofilestring(file, "Database1", "DBMS", "ODBC");
    std::string dbparm = of_getdbparm("Database1");
    if (platform::db::Transaction* sqlca = of_sqlca())
        sqlca->statement_timeout_seconds = config::statement_timeout_seconds(file);
    if (settrans(dbms, dbparm, "", "", "", "", "") != 1) return getlasterrorstring();
    return {};
}
