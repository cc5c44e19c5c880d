// nv_webuser: its own connection set-up on the library's SQLCA, the
// connection records (lowest free id, insert, delete) and the trace members.
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "config/web_session.h"
#include "guard/nv_webuser.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

platform::db::Transaction* nv_webuser::sqlca() { return instance() ? &instance()->sqlca() : nullptr; }

long nv_webuser::close_connection() {
    platform::db::Transaction* t = sqlca();
    return t && t->dbhandle() != 0 ? t->disconnect() : platform::db::kSqlOk;
}

int16_t nv_webuser::of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                                const std::string& logid, const std::string& logpass,
                                const std::string& database, const std::string& servername) {
    platform::db::Transaction* t = sqlca();
    if (!t) return 1;
    t->dbms = dbms;
    t->dbparm = dbparm;
    t->lock = lock;
    t->logid = logid;
    t->logpass = logpass;
    t->database = database;
    t->servername = servername;
    return 1;
}

std::string nv_webuser::of_getinifilepath() { return nv_inifile::of_getinifilepath(); }

int16_t nv_webuser::of_getinifile(const std::string& as_req_inifile, std::string& as_inifile) {
    if (as_req_inifile.empty() || ::access(as_req_inifile.c_str(), F_OK) != 0) return -1;
    as_inifile = as_req_inifile;
    return 1;
}

// A missing file gives every key its default: an empty DBParm completed with
// the login of the default ("SQL Anywhere", i.e. other) kind.
std::string nv_webuser::of_getdbparm(const std::string& as_req_inifile, const std::string& as_database) {
    return config::of_getdbparm(as_req_inifile, as_database, "SQL Anywhere");
}

int16_t nv_webuser::of_connectdb() {
    platform::db::Transaction* t = sqlca();
    if (!t) return -1;
    const std::string file = nv_inifile::of_getappinifilepath();
    const std::string dbparm = of_getdbparm(file, "Database1");
    const std::string dbms = nv_inifile::of_getprofilestring(file, "Database1", "DBMS", "ODBC");
    if (of_settrans(dbms, dbparm, "", "", "", "", "") != 1) return -1;
    t->statement_timeout_seconds = config::statement_timeout_seconds(file);
    // SP_CHECKIN(0) here must end the same sessions as the pages' check-in.
    t->checkin_timeout_minutes = config::session_timeout_minutes(file, false);
    if (t->dbhandle() == 0) {
        if (t->connect() != 0) {
            iv_log.of_log("Could not connect to database.\nDBCode : " + std::to_string(t->sqldbcode) +
                          "\nDBText : " + t->sqlerrtext);
            return -1;
        }
    }
    return 1;
}

long nv_webuser::choose_connection_id(long skip, const std::vector<long>& passed) {
    platform::dw::DataStore ds;
    if (!ds.set_dataobject("d_get_db_connections") || ds.set_trans_object(sqlca()) != 1) return -1;
    // A table that could not be read gives id 1, most likely taken: the
    // INSERT then finds it so and the next attempt passes over it.
    (void)ds.retrieve();
    const auto usable = [&](long k) {
        return std::find(passed.begin(), passed.end(), k) == passed.end() && skip-- == 0;
    };
    long k = 1;  // the lowest id not yet known taken
    for (long row = 1; row <= ds.row_count(); ++row) {
        const std::optional<platform::Value> v = ds.get_item(row, "connection_id");
        if (!v || v->kind() != platform::Kind::Number) continue;
        // Rows come in id order: the ids below this row's are free.
        for (; static_cast<double>(k) < v->num(); ++k)
            if (usable(k)) return k;
        if (static_cast<double>(k) == v->num()) ++k;
    }
    for (;; ++k)  // past the last row every id is free
        if (usable(k)) return k;
}

namespace {

// Logons at once read the same free ids; after a collision each passes over
// a few at random, so that they spread instead of meeting again.
long ids_to_skip(int attempt) {
    if (attempt == 0) return 0;
    thread_local std::minstd_rand rng(std::random_device{}());
    return std::uniform_int_distribution<long>(0, 2L * attempt)(rng);
}

}  // namespace

int32_t nv_webuser::of_getconnection(const std::string& as_username, int16_t ai_usertype) {
    platform::db::Transaction* t = sqlca();
    if (!t) return -1;
    std::vector<long> passed;  // ids found taken on the way
    for (int attempt = 0; attempt < kConnectionAttempts; ++attempt) {
        const long id = choose_connection_id(ids_to_skip(attempt), passed);
        if (id == -1) return -1;
        platform::DateTime checkin = platform::now_local();
        checkin.time.microsecond = 0;
        const std::string token = config::new_session_token();
        const platform::db::Param values[] = {
            {"id", platform::Value(id)},
            {"name", platform::Value(as_username)},
            {"type", platform::Value(static_cast<long>(ai_usertype))},
            {"computer", platform::Value(" ")},
            {"login", platform::Value(idt_logindate)},
            {"checkin", platform::Value(checkin)},
            {"web", platform::Value(1L)},
            {"session", platform::Value(token)},
        };
        // An id taken by another logon since it was read inserts nothing
        // (sqlcode 100) rather than failing: no error, no log line, and on
        // PostgreSQL no spoiled transaction.
        const long rc = t->execute(
            "INSERT INTO SYS_CONNECTIONS ( CONNECTION_ID , USER_NAME , USER_TYPE , COMPUTER_NAME , "
            "LOGIN_DATE , LAST_CHECKIN , WEB_CONNECTION , SESSION_TOKEN ) VALUES ( :id , :name , :type , "
            ":computer , :login , :checkin , :web , :session ) ON CONFLICT DO NOTHING",
            values);
        // psqlODBC answers an INSERT of no row with success and a count of 0.
        const bool inserted = rc == platform::db::kSqlOk && t->sqlnrows > 0;
        if (inserted) {
            is_session_token = token;
            return static_cast<int32_t>(id);
        }
        if (rc >= 0) {
            passed.push_back(id);
            continue;
        }
        // On PostgreSQL a failed statement spoils the open transaction; the
        // next attempt must start clean. Nothing else is pending here: the
        // login date was committed before. A failure that is not another
        // writer's lock will not pass by trying again.
        const long code = t->sqldbcode;
        const std::string text = t->sqlerrtext;
        (void)t->rollback();
        t->sqlcode = platform::db::kSqlError;
        t->sqldbcode = code;
        t->sqlerrtext = text;
        if (platform::db::failure_kind(t->dialect(), code, text) != platform::db::FailureKind::busy) return -1;
    }
    return -1;
}

// The deletion is committed at once: log-off must end the session for every
// host process, not only when this thread next logs someone on.
int16_t nv_webuser::of_deleteconnection(int32_t ai_connection_id) {
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    ii_failure = none;
    if (of_connectdb() != 1) {
        ii_failure = unreachable;
        return -1;
    }
    // Only tidies ended sessions: its outcome is not examined.
    (void)t->execute_immediate("EXECUTE SP_CHECKIN(0)");
    const platform::db::Param id[] = {{"id", platform::Value(static_cast<long>(ai_connection_id))}};
    long rc = t->execute("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id", id);
    // A delete whose commit fails did not happen: its error is the answer.
    if (rc == platform::db::kSqlOk && t->commit() < 0) rc = t->sqlcode;
    iv_log.of_log(t->sqlerrtext);
    // The failed statement's error is logged and returned; its rollback adds nothing.
    if (rc < 0) (void)t->rollback();
    if (rc < 0) ii_failure = t->unreachable_count() != mark ? unreachable : database_error;
    return static_cast<int16_t>(rc);
}

// As of_deleteconnection, for the session's own row only.
int16_t nv_webuser::of_deletesession(int32_t ai_connection_id, const std::string& as_session) {
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    ii_failure = none;
    if (of_connectdb() != 1) {
        ii_failure = unreachable;
        return -1;
    }
    // Only tidies ended sessions: its outcome is not examined.
    (void)t->execute_immediate("EXECUTE SP_CHECKIN(0)");
    const long rc = config::delete_session(*t, ai_connection_id, as_session);
    iv_log.of_log(t->sqlerrtext);
    if (rc < 0) ii_failure = t->unreachable_count() != mark ? unreachable : database_error;
    return static_cast<int16_t>(rc);
}

void nv_webuser::of_log(const std::string&) {}
void nv_webuser::of_log_enter(const std::string&) {}
void nv_webuser::of_log_exit(const std::string&) {}
