// nv_logon: the logon form of hdframe. Not a page on the page base: no
// DataStore, no argument string, no check-in. It opens the thread's
// transaction object first, so that the page header can read the web title,
// and serves the form whether or not the database answers.
#pragma once

#include <cstdint>
#include <string>

#include "config/component_connect.h"
#include "platform/automation/object.h"

namespace platform::db {
class Transaction;
}

class nv_logon : public platform::automation::Object {
public:
    // The logon form posting sle_username and sle_password; always a page.
    std::string onetripex();
    // Connects the thread's transaction object with the seven fields unless
    // it is connected already (then 0, unchanged); the SQLCode otherwise,
    // a failure logged with the database's code and text.
    int16_t of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                         const std::string& logid, const std::string& logpass, const std::string& database,
                         const std::string& servername);
    // The install folder + "/tressa.ini"; "" when the folder is unknown.
    std::string of_getappinifile();
    // The DBParm of section as_database by the DBParm rule.
    std::string of_getdbparm(const std::string& as_database);
    // [Application] DBServer, default "Interbase".
    std::string of_getdbserver();
    // of_connectdb with [Database1] DBMS and DBParm; its result.
    int16_t of_connect();

private:
    platform::db::Transaction* sqlca();

    config::component_connect connect_{"Interbase"};
};
