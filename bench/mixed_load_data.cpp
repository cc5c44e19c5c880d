// The benchmark's keys, read once over one connection before the load.
#include "bench/mixed_load_data.h"

#include <functional>
#include <random>
#include <vector>

#include "platform/db/transaction.h"

namespace mixed {
namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Want;

// Runs sql with params and hands each row to each; the lambda returns true so every row is read. A
// negative result from query counts as failure, and error gets the statement followed by the
// driver's text.
bool rows(platform::db::Transaction& t, const std::string& sql, std::vector<Param> params,
          const std::function<void(const std::vector<Value>&)>& each, std::string* error) {
    if (t.query(sql, params, {}, [&](const std::vector<Value>& row) {
            each(row);
            return true;
        }) < 0) {
        *error = sql + ": " + t.sqlerrtext;
        return false;
    }
    return true;
}

// Any value that is not a number, such as a NULL column, reads as 0.
long number(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

// Appends the first column of every row to out, after whatever out already holds; params defaults
// to none.
bool numbers(platform::db::Transaction& t, const std::string& sql, std::vector<long>& out, std::string* error,
             std::vector<Param> params = {}) {
    return rows(t, sql, std::move(params), [&](const std::vector<Value>& row) { out.push_back(number(row[0])); },
                error);
}

// Calls spread over the whole range of keys: runs of 50 at random places.
bool spread_calls(platform::db::Transaction& t, std::vector<long>& out, std::string* error) {
    // Both stay 0 unless the table's MIN and MAX come back as numbers.
    long lo = 0, hi = 0;
    if (!rows(t, "SELECT MIN(CALL_NO), MAX(CALL_NO) FROM LOGGED_CALLS", {},
              [&](const std::vector<Value>& row) {
                  lo = number(row[0]);
                  hi = number(row[1]);
              },
              error))
        return false;
    // A fixed seed, so a given table always yields the same call numbers.
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<long> at(lo, hi);
    // Forty runs of up to 50 consecutive numbers: from = 1234 reads 1234 to 1283. Gaps in the
    // numbering return fewer rows, and overlapping runs can add a call twice. When hi stays 0, no
    // run is read.
    for (int i = 0; i < 40 && hi > 0; ++i) {
        const long from = at(rng);
        if (!numbers(t, "SELECT CALL_NO FROM LOGGED_CALLS WHERE CALL_NO BETWEEN :lo AND :hi", out, error,
                     {Param("lo", Value(from)), Param("hi", Value(from + 49))}))
            return false;
    }
    return true;
}

}  // namespace

bool read_keys(const std::string& connect, Keys& out, std::string* error) {
    platform::db::Transaction t;
    t.dbparm = "ConnectString='" + connect + "'";
    // Any non-zero result from connect is a failure.
    if (t.connect() != 0) {
        *error = "cannot connect: " + t.sqlerrtext;
        return false;
    }
    // A customer number above 0 makes a customer, anything else a technician; a NULL CUST_NO reads
    // as 0.
    const auto user = [&](const std::vector<Value>& row) {
        User u{row[0].to_text(), number(row[1]), number(row[2])};
        (u.cust_no > 0 ? out.customers : out.technicians).push_back(u);
    };
    // The reads run in order and && stops at the first that fails, so error holds that read's
    // message; lists filled before it stay in out.
    const bool ok =
        rows(t,
             "SELECT USER_NAME, USER_ID, CUST_NO FROM USERS WHERE OUT_OF_USE = 0 AND LOGIN_TYPE = 0 AND "
             "USER_PASSWORD IS NOT NULL AND ((USER_TYPE = 1 AND CUST_NO IS NULL) OR (USER_TYPE <> 1 AND CUST_NO IS "
             "NOT NULL)) ORDER BY USER_ID",
             {}, user, error) &&
        numbers(t,
                "SELECT CALL_NO FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 ORDER BY CALL_NO DESC LIMIT 4000",
                out.open_calls, error) &&
        spread_calls(t, out.calls, error) &&
        numbers(t, "SELECT CUST_NO FROM CUSTOMERS WHERE OUT_OF_USE = 0 ORDER BY CUST_NO", out.customer_nos, error) &&
        numbers(t, "SELECT PRODUCT_NO FROM PRODUCTS WHERE OUT_OF_USE = 0 ORDER BY PRODUCT_NO", out.products, error) &&
        numbers(t,
                "SELECT USER_ID FROM USERS WHERE USER_TYPE = 1 AND ALLOWED_ASSIGN_CALLS = 1 AND OUT_OF_USE = 0 "
                "ORDER BY USER_ID",
                out.technician_ids, error);
    (void)t.disconnect();  // read only: nothing to keep
    // ok reflects the reads only; the result of disconnect is discarded.
    return ok;
}

}  // namespace mixed
