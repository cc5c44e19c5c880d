// nv_retrieve_call: the call router. Given a call number as typed or
// followed and a user, it names the call page to open: the edit page for a
// technician's open call, the view page otherwise, "CallNotFound" for a text
// that is no call number. Not a page: no DataStore, no rights; its own
// connection set-up on the thread's transaction object. The web host calls
// of_which_page_session, which checks the session in as every page does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/component_connect.h"
#include "config/nv_logfile.h"
#include "platform/automation/object.h"

namespace platform::db {
class Transaction;
}

class nv_retrieve_call : public platform::automation::Object {
public:
    // Assigns the seven connection fields of the transaction object; never
    // connects; 1.
    int16_t of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                        const std::string& logid, const std::string& logpass, const std::string& database,
                        const std::string& servername);
    // 1 and as_inifile = as_req_inifile when that file exists; else -1 and
    // as_inifile unchanged.
    int16_t of_getinifile(const std::string& as_req_inifile, std::string& as_inifile);
    // Error text and database code of the transaction's last operation.
    std::string of_getsqlerrtext();
    int16_t of_getsqldbcode();
    // Sets the connection fields from tressa.ini on every call and connects
    // when not connected: 1 connected, -1 otherwise (logged).
    int16_t of_connectdb();
    // The install folder.
    std::string of_getinifilepath();
    // The DBParm of section as_database by the DBParm rule, with the server
    // kind defaulting to "SQL Anywhere".
    std::string of_getdbparm(const std::string& as_database);
    // USERS.USER_TYPE of the user; 0 when there is no row or the read fails.
    int16_t of_getusertype(int32_t al_user_id);
    // True only when LOGGED_CALLS.CALL_CLOSED of the call is 1.
    bool of_iscallclosed(int32_t al_call_no);
    // "qvEditACall.asp", "qvViewACall.asp" or "CallNotFound" (a text that is
    // not a whole number in 1..2147483647). A failed connection gives the
    // view page; customers (type 2) always get the view page, which itself
    // refuses another customer's call.
    std::string of_which_page(const std::string& as_call_no, int32_t al_user_id);

    // ---- added beside the contract -------------------------------------------
    nv_retrieve_call();
    // of_which_page for a request of a logged-on session: its check-in first
    // (config/web_session.h), "SessionEnded" when the session has ended. A
    // database that cannot be reached gives the view page, as a failed
    // connection does; of_databaseunreachable then says so.
    std::string of_which_page_session(const std::string& as_call_no, int32_t al_user_id,
                                      int32_t al_connection_id, const std::string& as_session);
    // True when a database call since the component was made (or since the
    // last of_which_page_session began) failed because the database could
    // not be reached.
    bool of_databaseunreachable();

private:
    platform::db::Transaction* sqlca();
    // of_which_page once connected, with the user's type when the check-in
    // has read it already.
    std::string of_route(const std::string& as_call_no, int32_t al_user_id, std::optional<int16_t> ai_type);
    unsigned long long il_unreachable_mark = 0;

    config::component_connect connect_{"SQL Anywhere"};
    nv_logfile iv_log;
};
