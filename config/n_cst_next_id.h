// n_cst_next_id: new keys of the calls, additional calls, call activity,
// customers and products tables, taken from the counters of NEXT_ID (one row
// per table and key column, holding the last key handed out).
//
// An allocation runs on the caller's transaction object and commits at once,
// before the caller writes the row that uses the key: a key, once handed out,
// is never handed out again, whatever happens to that row. The counter row
// stays locked from the increment to the commit, so concurrent allocations
// on other connections wait for each other and never share a key.
#pragma once

#include <string>

namespace platform::db {
class Transaction;
}

class n_cst_next_id {
public:
    static constexpr int success = 1;
    static constexpr int failure = -1;

    // Allocations before giving up when the database reports a lock
    // conflict (SQLite busy, PostgreSQL lock timeout, deadlock).
    static constexpr int kAttempts = 3;

    // Works on sqlca, which must outlive the object.
    explicit n_cst_next_id(platform::db::Transaction& sqlca) : sqlca_(sqlca) {}

    // The next key of the counter (as_tablename, as_colname), names as
    // stored (lower case), or -1 when none could be taken; of_geterrtext()
    // then says why. Commits the connection's open transaction with the
    // counter; autocommit is left as it was found.
    double of_getnextid(const std::string& as_tablename, const std::string& as_colname);

    // Assigns the seven connection fields to the transaction object and
    // connects; a failed connect is written to Pelto.log. Always 1.
    int of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                    const std::string& logid, const std::string& logpass, const std::string& database,
                    const std::string& servername);

    // Disconnects the transaction object.
    void of_disconnect();

    // Why the last of_getnextid answered -1; "" after a success.
    const std::string& of_geterrtext() const { return is_errtext; }

private:
    // One attempt: 1 a key in key, 0 a lock conflict worth another try,
    // -1 failed for good.
    int try_allocate(const std::string& table, const std::string& column, bool own_transaction,
                     double& key);
    // try_allocate on PostgreSQL, in one statement.
    int try_allocate_returning(const std::string& table, const std::string& column, bool own_transaction,
                               double& key);
    bool lock_conflict() const;
    int fail(std::string text, bool log_update_error);

    platform::db::Transaction& sqlca_;
    std::string is_errtext;
};
