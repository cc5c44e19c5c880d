// PostgreSQL's storage settings for LOGGED_CALLS and its trigram indexes.
// Neither rewrites anything: pages written from now on keep their room,
// and a call's row moves to such a page the first time it is updated.
#include "config/schema/schema_call_writes.h"

#include <string>
#include <vector>

#include "config/schema/schema_rows.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

struct Setting {
    const char* relation;  // as pg_class names it
    const char* option;    // as reloptions holds it once set
    const char* alter;
};

// 90 %: a call's row (about 550 bytes) has room for its next version on a
// page of 8 kB. 64 kB is the smallest pending list PostgreSQL allows:
// about a dozen calls' texts; the 4 MB default took seconds to fold in at a
// million calls, inside the unlucky save.
constexpr Setting kSettings[] = {
    {"logged_calls", "fillfactor=90", "ALTER TABLE LOGGED_CALLS SET (fillfactor = 90)"},
    {"ix_logged_calls_problem_trgm", "gin_pending_list_limit=64",
     "ALTER INDEX IX_LOGGED_CALLS_PROBLEM_TRGM SET (gin_pending_list_limit = 64)"},
    {"ix_logged_calls_solution_trgm", "gin_pending_list_limit=64",
     "ALTER INDEX IX_LOGGED_CALLS_SOLUTION_TRGM SET (gin_pending_list_limit = 64)"},
    // The kept counts' deltas are written and emptied all day: a vacuum that
    // cut their empty end pages would hold every writer of them behind its
    // exclusive lock for seconds.
    {"customer_call_count_deltas", "vacuum_truncate=false",
     "ALTER TABLE CUSTOMER_CALL_COUNT_DELTAS SET (vacuum_truncate = false)"},
    {"call_criterion_count_deltas", "vacuum_truncate=false",
     "ALTER TABLE CALL_CRITERION_COUNT_DELTAS SET (vacuum_truncate = false)"},
    {"kb_term_count_deltas", "vacuum_truncate=false", "ALTER TABLE KB_TERM_COUNT_DELTAS SET (vacuum_truncate = false)"},
};

// Whether the relation stands and already has the setting; false when the
// catalogue cannot be read.
bool read_setting(platform::db::Transaction& t, const Setting& s, bool& stands, bool& set) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number, platform::db::Want::Number};
    const platform::db::Param params[] = {platform::db::Param("rel", Value(s.relation)),
                                          platform::db::Param("opt", Value(s.option))};
    if (t.select_into("SELECT COUNT(*), SUM(CASE WHEN :opt = ANY (COALESCE(reloptions, '{}')) THEN 1 ELSE 0 END) "
                      "FROM pg_class WHERE relname = :rel AND pg_table_is_visible(oid)",
                      params, row, want) < 0 ||
        row.size() != 2)
        return false;
    stands = row[0].kind() == platform::Kind::Number && row[0].num() > 0;
    set = row[1].kind() == platform::Kind::Number && row[1].num() > 0;
    return true;
}

}  // namespace

bool tune_call_writes(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::PostgreSQL) return true;
    for (const Setting& s : kSettings) {
        bool stands = false, set = false;
        if (!read_setting(t, s, stands, set))
            return rows::fail(error, std::string("Reading the storage settings of ") + s.relation +
                                         " failed: " + t.sqlerrtext);
        // The trigram indexes are missing where pg_trgm could not be installed.
        if (!stands || set) continue;
        if (t.execute_immediate(s.alter) < 0) return rows::fail(error, std::string(s.alter) + " failed: " + t.sqlerrtext);
    }
    return true;
}

}  // namespace config
