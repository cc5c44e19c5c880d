// The logon form and its connection functions.
#include "frame/nv_logon.h"

#include "config/nv_inifile.h"
#include "engine/nv_html.h"
#include "platform/db/transaction.h"

// Without a runtime instance this is null, and the null is passed on to nv_html and to
// connect_unconnected.
platform::db::Transaction* nv_logon::sqlca() { return instance() ? &instance()->sqlca() : nullptr; }

std::string nv_logon::onetripex() {
    // The form is served also when the database cannot be reached.
    of_connect();
    nv_html html({[] { return nv_inifile::of_getinifilepath(); }, {}, sqlca()});
    return html.of_getlogonpage();
}

int16_t nv_logon::of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                               const std::string& logid, const std::string& logpass,
                               const std::string& database, const std::string& servername) {
    // The connect result is narrowed to int16_t for the automation signature.
    return static_cast<int16_t>(config::connect_unconnected(
        sqlca(), {dbms, dbparm, lock, logid, logpass, database, servername}));
}

std::string nv_logon::of_getappinifile() { return connect_.of_getappinifile(); }

std::string nv_logon::of_getdbparm(const std::string& as_database) { return connect_.of_getdbparm(as_database); }

std::string nv_logon::of_getdbserver() { return connect_.of_getdbserver(); }

int16_t nv_logon::of_connect() {
    const config::connect_fields f = connect_.of_settings();
    // Only DBMS and DBParm come from the settings; lock, login, password, database and server are
    // passed empty.
    return of_connectdb(f.dbms, f.dbparm, "", "", "", "", "");
}
