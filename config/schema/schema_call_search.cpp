// The search panel's indexes: one for each criterion the calls hold
// (logged by, product, assigned to, call status), so that a search by any of
// them, alone or with others, reads only its own calls. Kept apart from the
// lists' indexes and the knowledge base's.
#include "config/schema/schema_call_search.h"

namespace config {

// Each leads with the criterion's column, then the lists' order, so that a
// page and a date range under it are a bounded index search (the seek of
// Next and Prior too); CUST_NO follows so that the list's count (joined to
// the customer) reads the index alone. The full index serves the all-calls
// list (CALL_CLOSED in it too, for the lists' column); a partial one of the
// open calls serves the open-calls list, which the open lists' literal
// "call_closed = 0" selects. The status decides whether a call is closed:
// the open calls' status index keeps CALL_CLOSED second instead of being
// partial, so that the planner bounds the search by both and knows a closed
// status has no open call (PostgreSQL through the statistics of the two
// columns together; estimated apart, it read every open call for a closed
// status, seconds at a million calls). PostgreSQL's order says NULLS LAST,
// as the lists' indexes do, and carries the last columns as included ones:
// no condition on them alone can pass for a search of the index.
std::vector<std::string> call_search_indexes(platform::db::Dialect d) {
    const bool pg = d == platform::db::Dialect::PostgreSQL;
    const std::string order = pg ? "DATE_LOGGED DESC NULLS LAST, CALL_NO DESC NULLS LAST" : "DATE_LOGGED, CALL_NO";
    auto carried = [&](const std::string& columns) {
        return pg ? ") INCLUDE (" + columns + ")" : ", " + columns + ")";
    };
    std::vector<std::string> out;
    for (const std::string column : {"LOGGED_BY", "PRODUCT_NO", "ASSIGNED_TO", "STATUS_NO"}) {
        const std::string head = "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_" + column;
        out.push_back(head + "_SEARCH ON LOGGED_CALLS (" + column + ", " + order + carried("CALL_CLOSED, CUST_NO"));
        if (column == "STATUS_NO")
            out.push_back(head + "_CLOSED_SEARCH ON LOGGED_CALLS (" + column + ", CALL_CLOSED, " + order +
                          carried("CUST_NO"));
        else
            out.push_back(head + "_OPEN_SEARCH ON LOGGED_CALLS (" + column + ", " + order + carried("CUST_NO") +
                          " WHERE CALL_CLOSED = 0");
    }
    // PostgreSQL: the date range's count, the lists' order with the customer
    // (for the join) and CALL_CLOSED, so that it reads index entries only,
    // never a call (a month at a million calls was 16,832 calls read one by
    // one). SQLite counts a range from IX_LOGGED_CALLS_CUST_LIST alone, a
    // search per customer, and would not use it.
    if (pg)
        out.push_back("CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_DATE_COUNT ON LOGGED_CALLS (" + order +
                      carried("CUST_NO, CALL_CLOSED"));
    // Filled when the table is next analysed (autovacuum, or ANALYZE): not
    // here, where an analysis would hold up the schema's transaction.
    if (pg)
        out.push_back(
            "CREATE STATISTICS IF NOT EXISTS ST_LOGGED_CALLS_STATUS_CLOSED (dependencies, mcv) ON STATUS_NO, "
            "CALL_CLOSED FROM LOGGED_CALLS");
    return out;
}

}  // namespace config
