// The call-not-found page and its connection functions.
#include "calls/router/nv_nocalldetails.h"

#include "config/nv_inifile.h"
#include "engine/nv_html.h"
#include "platform/db/transaction.h"

platform::db::Transaction* nv_nocalldetails::sqlca() { return instance() ? &instance()->sqlca() : nullptr; }

std::string nv_nocalldetails::onetripex() {
    of_connect();
    nv_html html({[] { return nv_inifile::of_getinifilepath(); }, {}, sqlca()});
    return html.of_getcallnotfound();
}

std::string nv_nocalldetails::of_getdbserver() { return connect_.of_getdbserver(); }

std::string nv_nocalldetails::of_getappinifile() { return connect_.of_getappinifile(); }

std::string nv_nocalldetails::of_getdbparm(const std::string& as_database) {
    return connect_.of_getdbparm(as_database);
}

// Connecting an open transaction object again would fail and could drop the
// thread's connection; it is skipped, like the pages do.
int16_t nv_nocalldetails::of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                                       const std::string& logid, const std::string& logpass,
                                       const std::string& database, const std::string& servername) {
    return static_cast<int16_t>(config::connect_unconnected(
        sqlca(), {dbms, dbparm, lock, logid, logpass, database, servername}));
}

int16_t nv_nocalldetails::of_connect() {
    const config::connect_fields f = connect_.of_settings();
    return of_connectdb(f.dbms, f.dbparm, "", "", "", "", "");
}
