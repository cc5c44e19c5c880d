// nv_webuser: the web-user logon component of hdguard. It decides whether a
// web user may log on, stamps the login date, issues the connection id that
// every later page request carries, and deletes it again at log-off. It is
// not a page: no DataStore of its own, no HTML, and its own connection set-up
// on the library's per-thread transaction object (SQLCA).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/nv_logfile.h"
#include "platform/automation/object.h"
#include "platform/value.h"

namespace platform::db {
class Transaction;
}
namespace platform::dw {
class DataStore;
}

class nv_webuser : public platform::automation::Object {
public:
    // Operating-system account logon: true when the account accepts the
    // password. lpszdomain is the PAM host hint; phtoken receives 0 (no
    // handle is kept).
    bool logonusera(const std::string& lpszusername, const std::string& lpszdomain,
                    const std::string& lpszpassword, int32_t dwlogontype, int32_t dwlogonprovider,
                    uint32_t& phtoken);
    // Assigns the seven connection fields of SQLCA; never connects; 1.
    int16_t of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                        const std::string& logid, const std::string& logpass,
                        const std::string& database, const std::string& servername);
    // Customer number of the last accepted user: 0 before any logon, null
    // for a user without one (a technician).
    std::optional<int32_t> of_getcustomer();
    // Customer name of the last accepted customer user: "" before any logon
    // and for a technician, null when the customer row is missing.
    std::optional<std::string> of_getcustomername();
    // Trace members: accepted and ignored.
    void of_log_enter(const std::string& msg);
    void of_log_exit(const std::string& msg);
    // DBParm of section as_database of as_req_inifile by the DBParm rule,
    // with the server kind defaulting to "SQL Anywhere".
    std::string of_getdbparm(const std::string& as_req_inifile, const std::string& as_database);
    // 1 and as_inifile = as_req_inifile when that file exists; else -1 and
    // as_inifile unchanged.
    int16_t of_getinifile(const std::string& as_req_inifile, std::string& as_inifile);
    // USER_ID of the last accepted user; 0 before.
    int32_t of_getuserid();
    // Deletes the connection row ai_connection_id and commits: 0 done, 100
    // no such row, -1 no database or a database error.
    int16_t of_deleteconnection(int32_t ai_connection_id);
    // Error text and database code of SQLCA's last operation.
    std::string of_getsqlerrtext();
    int16_t of_getsqldbcode();
    // Connection id of the last accepted user (-1 when none was issued).
    int32_t of_getconnectionid();
    // 1 accepted with a connection id, 0 accepted without one, -1 refused
    // or failed.
    int16_t of_validateuser(const std::string& as_userid, const std::string& as_password);
    // Trace member: accepted and ignored.
    void of_log(const std::string& msg);
    // 1 when SQLCA is connected afterwards (reusing an open connection), -1
    // otherwise (logged).
    int16_t of_connectdb();
    // The install folder.
    std::string of_getinifilepath();
    // The text shown for a refusal: the "incorrect" text for code 0, the
    // connect failure with code and error text otherwise.
    std::string of_getdbmessage(int16_t ai_code);
    // Inserts a web connection row with a free id, the lowest at the first
    // attempt (bounded retry; an id another logon took meanwhile is passed
    // over without an error, and a database busy with another writer is
    // waited for again), and a fresh session token (of_getsessiontoken) and
    // returns the id; -1 when none could be inserted. Does not commit.
    int32_t of_getconnection(const std::string& as_username, int16_t ai_usertype);

    // Attempts of of_getconnection before it gives up.
    static constexpr int kConnectionAttempts = 5;

    // ---- added beside the contract -------------------------------------------
    // Why the last of_validateuser, of_deleteconnection or of_deletesession
    // did not succeed: 0 it did, 1 refused (unknown name, wrong password, a
    // user out of use, the account logon refused), 2 a database error, 3 the
    // database could not be reached, 4 the database was busy (another's lock
    // held too long: try again). Only 1 is the user's doing.
    int16_t of_getfailure();
    // The session token of the connection row the last accepted logon
    // inserted (SYS_CONNECTIONS.SESSION_TOKEN): every later request shows it
    // with the connection id. "" before.
    std::string of_getsessiontoken();
    // Log-off of one session: deletes the row with that id only while it
    // still holds that token, and commits. 0 done, 100 no such row (the id
    // belongs to another logon now, or the session ended already), -1 no
    // database or a database error.
    int16_t of_deletesession(int32_t ai_connection_id, const std::string& as_session);

    // The logon's guess counts in the database (config/guess_counts.h), for
    // the web host: every host counts the same guesses. An attempt of
    // as_name (may be "": not counted) from as_address begins before its
    // password is checked: 0 admitted, a positive number the milliseconds it
    // is still refused for, kGuessBusy when attempts being checked hold every
    // place, kGuessFailed when the database failed (of_getfailure tells how;
    // nothing is counted, and the caller refuses). as_device, when not "",
    // is a known device the host vouches for: the attempt is counted on its
    // count alone. HD_LOGON_THROTTLE sets the limits of names and devices,
    // HD_LOGON_ADDRESS_THROTTLE those of addresses (many people may share
    // one: 100 failures by default), the system clock the time. The
    // attempt's place is as_run's of the host as_host (config::GuessRun).
    int32_t of_guessbegin(const std::string& as_name, const std::string& as_address,
                          const std::string& as_device = "", const std::string& as_host = "",
                          const std::string& as_run = "");
    // Settles a begun attempt; ai_outcome 0 it does not count (withdrawn),
    // 1 a refused password, 2 a success (the name's or device's failures are
    // forgotten). 1 done, -1 the database failed (logged).
    int16_t of_guesssettle(const std::string& as_name, const std::string& as_address, int16_t ai_outcome,
                           const std::string& as_device = "", const std::string& as_host = "",
                           const std::string& as_run = "");
    // The host as_host, started again as run as_run, lets go of the places
    // of its earlier runs (config::release_guess_places). 1 done, -1 the
    // database failed.
    int16_t of_guessrelease(const std::string& as_host, const std::string& as_run);

    // of_validateuser in two steps, so that the host can look whether the
    // browser is still there between them. of_checkuser: 1 when the
    // password is right and the user may log on (nothing written yet), -1
    // refused or failed (of_getfailure); a refused password leaves the
    // connection open, nothing held on it. Every name costs the same work:
    // the missing name keys filled (config/schema/user_name_keys.h), the
    // account found by the name's key, one hash against its stored form or,
    // without an account (or with two whose names share the key, logged),
    // against the decoy (config::password_verify_nothing). of_opensession,
    // after a 1 from of_checkuser: the login date (and the password's
    // stored form anew when its cost is not the install's), the connection
    // row and its commit; of_validateuser's answer.
    int16_t of_checkuser(const std::string& as_userid, const std::string& as_password);
    int16_t of_opensession();
    // Makes the decoy hash now, before any logon needs it; 1.
    int16_t of_preparecheck();

    static constexpr int32_t kGuessBusy = -1;
    static constexpr int32_t kGuessFailed = -2;

    enum failure_kind : int16_t { none = 0, refused = 1, database_error = 2, unreachable = 3, busy = 4 };

private:
    platform::db::Transaction* sqlca();
    // Computes the name keys some other program left missing; a failure is
    // logged and the logon goes on.
    void fill_missing_keys();
    // The row (1-based) of ds, read by key, of the one account whose name
    // has that key: 0 when none or several (logged). A row whose name has
    // another key has it cleared (logged), for the next fill.
    long account_row(platform::dw::DataStore& ds, const std::string& key);
    // Writes is_rehashed for user_id while the password is still the one
    // verified, and commits; a failure is logged.
    void store_rehashed(long user_id);
    // Disconnects when connected, which commits what is pending: the
    // disconnect's sqlcode, 0 when there was nothing to close.
    [[nodiscard]] long close_connection();
    // The free id after skip others, among the ascending ids of
    // d_get_db_connections read afresh (skip 0: the lowest), never one of
    // passed (found taken already); -1 when the DataStore cannot be bound.
    long choose_connection_id(long skip, const std::vector<long>& passed);

    int32_t il_userid = 0;
    std::optional<int32_t> il_cust_no = 0;
    std::optional<std::string> is_cust_name = std::string();
    int32_t il_connection_id = 0;
    std::string is_session_token;
    int16_t ii_failure = none;
    platform::DateTime idt_logindate{};
    // The user of_checkuser accepted, until of_opensession.
    std::shared_ptr<platform::dw::DataStore> ids_checked;
    std::string is_checked_name;
    // The accepted user's stored form and the same password's at the
    // install's cost, when they differ, until of_opensession.
    std::optional<std::pair<std::string, std::string>> is_rehashed;
    nv_logfile iv_log;
};

// The logon's time stamp text: "dd mmmm yyyy at hh:mm:ss".
std::string nv_webuser_logtime(const platform::DateTime& adt_when);
