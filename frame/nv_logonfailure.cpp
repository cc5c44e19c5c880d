// The logon-failure page and its connection functions.
#include "frame/nv_logonfailure.h"

#include <vector>

#include "config/nv_inifile.h"
#include "engine/nv_html.h"
#include "platform/db/transaction.h"

// Answers null when no instance is attached, so every caller here (web_title, of_connectdb and the
// page builder) has to cope with having no transaction at all.
platform::db::Transaction* nv_logonfailure::sqlca() { return instance() ? &instance()->sqlca() : nullptr; }

std::string nv_logonfailure::web_title() {
    platform::db::Transaction* t = sqlca();
    if (!t) return {};
    std::vector<platform::Value> row;
    const platform::db::Want wants[] = {platform::db::Want::String};
    // The outcome is not tested: no row or an error leave the title empty.
    if (t->select_into("SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS", {}, row, wants) != platform::db::kSqlOk ||
        row.empty())
        return {};
    // Only the first value of the first row is used, since one string column is requested. A row
    // whose column is null gives the fixed default title rather than empty text.
    return row[0].is_null() ? std::string("Pelliton") : row[0].to_text();
}

std::string nv_logonfailure::onetripex(const std::string& as_msg) {
    std::string ls_title;
    // The title is read only when the connect returns 0. On any other result the page is still
    // built, with an empty title.
    if (of_connect() == 0) ls_title = web_title();
    // The ini path is handed over as a callable, so it is resolved when the builder asks for it.
    // The transaction pointer may be null.
    nv_html html({[] { return nv_inifile::of_getinifilepath(); }, {}, sqlca()});
    return html.of_getlogonfailure(as_msg, ls_title);
}

int16_t nv_logonfailure::of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                                      const std::string& logid, const std::string& logpass,
                                      const std::string& database, const std::string& servername) {
    return static_cast<int16_t>(config::connect_unconnected(
        sqlca(), {dbms, dbparm, lock, logid, logpass, database, servername}));
}

std::string nv_logonfailure::of_getdbserver() { return connect_.of_getdbserver(); }

std::string nv_logonfailure::of_getappinifile() { return connect_.of_getappinifile(); }

std::string nv_logonfailure::of_getdbparm(const std::string& as_database) {
    return connect_.of_getdbparm(as_database);
}

int16_t nv_logonfailure::of_connect() {
    const config::connect_fields f = connect_.of_settings();
    // Only DBMS and DBParm come from the settings. Lock, login, password, database and server name
    // are passed empty.
    return of_connectdb(f.dbms, f.dbparm, "", "", "", "", "");
}
