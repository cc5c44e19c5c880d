// The pages the per-page benchmark measures and the statements each one
// runs, in the order it runs them: one table shared by the load run
// (bench/page_bench.sh, through the host), the bare run on a held connection
// (page_sql_bench) and the plan test (tests/page_plans_test.cpp), which
// refuses a statement that reads a call-sized table except through an index.
// A new page is one more entry of page_cases() (docs/benchmarks-history.md, "Adding a page").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace hdbench {

// Who requests the page: nobody logged on, a technician or a customer user.
enum class Who { nobody, technician, customer };

// The keys a page's address and statements are made of, read from the
// database the benchmark runs on (resolve_ids) and from the host's logon.
struct Ids {
    long tech_user = 0, tech_conn = 0;  // the technician and his session
    long cust_user = 0, cust_conn = 0;  // the customer user and his session
    long cust_no = 0;                   // the customer user's customer
    long tech_call = 0;                 // an open call (the newest one)
    long tech_call_cust = 0, tech_call_product = -1;  // its customer and product (-1: none)
    long cust_call = 0;                 // an open call of the customer user's customer
    long missing_call = 0;              // a call number that does not exist
    long entry_call = 0, entry = 0;     // an open call with a further call, and that further call
    std::string contact;                // a contact of the customer user's customer
    long cust_product = 0;              // a product the customer user's customer holds,
    std::string cust_serial;            // and the serial number of that holding
    std::string tech_session, cust_session;  // the sessions' tokens (resolve_sessions)
    platform::Date today;
};

// One statement as the page runs it: neutral SQL with its parameters.
// "EXECUTE SP_CHECKIN(n)" is the check-in procedure; with a parameter
// "session" it is a page's check-in of that session's row (run_checkin).
struct Step {
    std::string sql;
    std::vector<platform::db::Param> params;
};

struct PageCase {
    std::string name;  // short name for tables and filters: "edit-call-tech"
    Who who = Who::technician;
    std::string method;  // "GET" or "POST"
    // The page's address below the host's root with {tech_call},
    // {cust_call}, {missing_call}, {cust_no}, {entry_call}, {entry},
    // {cust_product}, {contact} and {cust_serial} (the texts URL-encoded)
    // replaced from Ids (page_address).
    std::string address;
    // The POST body: form fields with {password} (the user's) and {csrf}
    // (the form's anti-forgery token) filled in by the load run.
    std::string body;
    // Text the answer must hold, checked once before the load.
    std::string expect;
    // The statements of one request; empty when a definition is missing.
    std::function<std::vector<Step>(const Ids&)> statements;
    // A page whose statements are built per request (the call lists, the
    // knowledge base): its floor is only ever the statements a host captured
    // for it (page_sql_bench), and the table lists none.
    bool captured_only = false;
};

// Every page built so far.
const std::vector<PageCase>& page_cases();

// The user names the load run logs on with (demo users).
inline constexpr const char* kTechnicianName = "TECH";
inline constexpr const char* kCustomerName = "CUSTOMER";

// Reads the ids of the two users, their customer, one of its contacts and
// one of its products,
// an open call of each, an open call with a further call and a missing
// call number; the connection ids are left as they are. False with error
// set when one of them is missing.
bool resolve_ids(platform::db::Transaction& t, Ids& ids, std::string* error);

// The case's address with the keys filled in.
std::string page_address(const PageCase& c, const Ids& ids);

// Reads the session tokens of ids.tech_conn and ids.cust_conn ("" when a
// row has none or is missing).
void resolve_sessions(platform::db::Transaction& t, Ids& ids);

// Runs every statement of steps and reads every row; false with the
// statement's error in t.sqlerrtext on the first failure.
bool run_steps(platform::db::Transaction& t, const std::vector<Step>& steps);

// Tables whose size grows with the number of calls.
const std::vector<std::string>& call_sized_tables();

// The plan of one statement, and the call-sized tables it reads other than
// through an index search: a sequential scan, a full index scan (unless a
// LIMIT stops it early) or an automatic index (SQLite builds one by reading the
// whole table). SQLite: EXPLAIN QUERY PLAN; PostgreSQL: EXPLAIN, with
// sequential scans, merge and hash joins disfavoured when small is set, so that a small test
// database shows the plan a large one gets. Statements that are not
// SELECT, INSERT, UPDATE or DELETE have no plan.
struct PlanCheck {
    std::string plan;                // one line per plan node
    std::vector<std::string> scans;  // "LOGGED_CALLS: SCAN lc"
    std::string error;               // the EXPLAIN failed
};
PlanCheck check_plan(platform::db::Transaction& t, const Step& step, bool small);

}  // namespace hdbench
