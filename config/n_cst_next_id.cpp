// n_cst_next_id: the increment comes first and the read second, inside one
// transaction, so the row is locked from the update until the commit and the
// key read is the one this call created.
#include "config/n_cst_next_id.h"

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "config/component_connect.h"
#include "config/nv_logfile.h"
#include "platform/db/transaction.h"

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Want;

constexpr const char* kIncrement =
    "UPDATE NEXT_ID SET NEXT_ID = NEXT_ID + 1 WHERE TABLE_NAME = :as_tablename AND COLUMN_NAME = :as_colname";
// PostgreSQL: the increment and the read in one statement, which needs no
// transaction of its own.
constexpr const char* kIncrementReturning =
    "UPDATE NEXT_ID SET NEXT_ID = NEXT_ID + 1 WHERE TABLE_NAME = :as_tablename AND COLUMN_NAME = :as_colname "
    "RETURNING NEXT_ID";
constexpr const char* kRead =
    "SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = :as_tablename AND COLUMN_NAME = :as_colname";

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A short, randomised pause, longer with each attempt, so that two waiting
// writers do not collide again at once.
void back_off(int attempt) {
    thread_local std::minstd_rand rng(std::random_device{}());
    std::uniform_int_distribution<int> jitter(0, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(25 * attempt + jitter(rng)));
}

}  // namespace

double n_cst_next_id::of_getnextid(const std::string& as_tablename, const std::string& as_colname) {
    is_errtext.clear();
    // Work the caller left open is committed with the counter; only a
    // transaction of our own may be rolled back and tried again.
    const bool own = !sqlca_.in_transaction();
    for (int attempt = 1;; ++attempt) {
        double key = 0;
        const int r = try_allocate(as_tablename, as_colname, own, key);
        if (r == 1) return key;
        if (r < 0) return failure;
        if (attempt >= kAttempts)
            return fail("The key counter " + as_tablename + "." + as_colname + " stayed locked after " +
                            std::to_string(kAttempts) + " attempts (" + is_errtext + ")",
                        true);
        back_off(attempt);
    }
}

int n_cst_next_id::try_allocate(const std::string& table, const std::string& column, bool own_transaction,
                                double& key) {
    if (sqlca_.dialect() == Dialect::PostgreSQL) return try_allocate_returning(table, column, own_transaction, key);
    // begin() makes an implicit transaction of the caller explicit, so the
    // increment and the read cannot be committed apart; an explicit one of
    // the caller refuses a second begin and is simply used.
    if (sqlca_.begin() < 0 && !(!own_transaction && sqlca_.in_transaction())) {
        is_errtext = sqlca_.sqlerrtext;
        if (own_transaction && lock_conflict()) return 0;
        return fail(sqlca_.sqlerrtext, true);
    }
    const std::vector<Param> params = {Param("as_tablename", Value(table)), Param("as_colname", Value(column))};

    const long updated = sqlca_.execute(kIncrement, params);
    if (updated != platform::db::kSqlOk) {
        const std::string text = sqlca_.sqlerrtext;
        const bool conflict = updated < 0 && lock_conflict();
        (void)sqlca_.rollback();  // the failed statement's error is the one reported
        if (updated == platform::db::kSqlNoRow)
            return fail("There is no key counter for " + table + "." + column + " in NEXT_ID.", false);
        is_errtext = text;
        if (own_transaction && conflict) return 0;
        return fail(text, true);
    }

    std::vector<Value> row;
    const Want want[] = {Want::Number};
    const long read = sqlca_.select_into(kRead, params, row, want);
    if (read != platform::db::kSqlOk || row.empty() || row[0].is_null()) {
        const std::string text = read < 0 ? sqlca_.sqlerrtext
                                          : "There is no key counter for " + table + "." + column + " in NEXT_ID.";
        (void)sqlca_.rollback();  // the failed read's error is the one reported
        return fail(text, false);
    }

    // A failed commit ends the transaction in the database layer; the key
    // is then not taken.
    if (sqlca_.commit() < 0) return fail(sqlca_.sqlerrtext, false);
    key = row[0].num();
    return 1;
}

// One round trip instead of BEGIN, the two statements and COMMIT, when
// nothing is open.
int n_cst_next_id::try_allocate_returning(const std::string& table, const std::string& column,
                                          bool own_transaction, double& key) {
    const std::vector<Param> params = {Param("as_tablename", Value(table)), Param("as_colname", Value(column))};
    std::vector<Value> row;
    const Want want[] = {Want::Number};
    const long rc = sqlca_.select_into(kIncrementReturning, params, row, want);
    if (rc == platform::db::kSqlOk && !row.empty() && !row[0].is_null()) {
        // The caller's open work, or the transaction the statement opened with
        // autocommit off, is committed with the counter, as with two statements.
        if (sqlca_.in_transaction() && sqlca_.commit() < 0) return fail(sqlca_.sqlerrtext, false);
        key = row[0].num();
        return 1;
    }
    const std::string text = rc < 0 ? sqlca_.sqlerrtext
                                    : "There is no key counter for " + table + "." + column + " in NEXT_ID.";
    const bool conflict = rc < 0 && lock_conflict();
    // As with the two statements: the caller's work goes with the failure.
    (void)sqlca_.rollback();
    if (rc >= 0) return fail(text, false);
    is_errtext = text;
    if (own_transaction && conflict) return 0;
    return fail(text, true);
}

bool n_cst_next_id::lock_conflict() const {
    const long code = sqlca_.sqldbcode;
    if (sqlca_.dialect() == Dialect::PostgreSQL)
        // lock_not_available (55P03), serialization_failure, deadlock (40P01)
        return code == 55000 || code == 40001 || code == 40000;
    return (code & 0xFF) == 5 || (code & 0xFF) == 6 || contains(sqlca_.sqlerrtext, "database is locked") ||
           contains(sqlca_.sqlerrtext, "database table is locked");
}

int n_cst_next_id::fail(std::string text, bool log_update_error) {
    is_errtext = std::move(text);
    if (is_errtext.empty()) is_errtext = "The key could not be allocated.";
    // Nobody watches the server's screen: the report goes to the log.
    if (log_update_error) nv_logfile().of_log("Update Error: " + is_errtext);
    return -1;
}

int n_cst_next_id::of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                               const std::string& logid, const std::string& logpass, const std::string& database,
                               const std::string& servername) {
    config::assign_connect_fields(sqlca_, {dbms, dbparm, lock, logid, logpass, database, servername});
    if (sqlca_.connect() != platform::db::kSqlOk)
        nv_logfile().of_log("n_cst_next_id - of_getnextid: DBCode = " + std::to_string(sqlca_.sqldbcode) + "\r\n" +
                            sqlca_.sqlerrtext);
    return 1;
}

// Each key is committed as it is taken, so closing has nothing to lose.
void n_cst_next_id::of_disconnect() { (void)sqlca_.disconnect(); }
