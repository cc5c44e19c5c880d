// nv_nocalldetails: the page telling that a call's details cannot be
// displayed. Not a page on the page base: no arguments, no check-in. It only
// makes sure the thread's transaction object is open, so that the page
// header can show the web title.
#pragma once

#include <cstdint>
#include <string>

#include "config/component_connect.h"
#include "platform/automation/object.h"

namespace platform::db {
class Transaction;
}

class nv_nocalldetails : public platform::automation::Object {
public:
    // The call-not-found page, whether or not the database answers.
    std::string onetripex();
    // [Application] DBServer, default "Interbase".
    std::string of_getdbserver();
    // The install folder + "/tressa.ini"; "" when the folder is unknown.
    std::string of_getappinifile();
    // The DBParm of section as_database by the DBParm rule.
    std::string of_getdbparm(const std::string& as_database);
    // Connects the thread's transaction object with the seven fields; an
    // open connection is left as it is (0). The SQLCode otherwise, a
    // failure logged with the database's code and text.
    int16_t of_connectdb(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                         const std::string& logid, const std::string& logpass, const std::string& database,
                         const std::string& servername);
    // of_connectdb with [Database1] DBMS and DBParm; its result.
    int16_t of_connect();

private:
    platform::db::Transaction* sqlca();

    config::component_connect connect_{"Interbase"};
};
