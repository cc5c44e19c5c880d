// nv_logonfailure: the page after a refused logon, showing the message it is
// given. Like nv_logon it opens the thread's transaction object itself and
// always answers a page.
#pragma once

#include <cstdint>
#include <string>

#include "config/component_connect.h"
#include "platform/automation/object.h"

namespace platform::db {
class Transaction;
}

class nv_logonfailure : public platform::automation::Object {
public:
    // The failure page with as_msg as its message. as_msg is markup of the
    // caller (line breaks, ...) and goes into the page unescaped: a caller
    // that puts outside text in it escapes that text.
    std::string onetripex(const std::string& as_msg);
    // As nv_logon::of_connectdb.
    int16_t of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                         const std::string& logid, const std::string& logpass, const std::string& database,
                         const std::string& servername);
    // [Application] DBServer, default "Interbase".
    std::string of_getdbserver();
    // The install folder + "/tressa.ini"; "" when the folder is unknown.
    std::string of_getappinifile();
    // The DBParm of section as_database by the DBParm rule.
    std::string of_getdbparm(const std::string& as_database);
    // of_connectdb with [Database1] DBMS and DBParm; its result.
    int16_t of_connect();

private:
    platform::db::Transaction* sqlca();
    // SYSPARAMS.WEB_TITLE: null gives the product name; no row or a failed
    // read the empty text.
    std::string web_title();

    config::component_connect connect_{"Interbase"};
};
