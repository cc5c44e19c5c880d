// The generator's reference rows (products, customers with contacts,
// holdings and contracts, users) and the run as a whole; the calls are in
// admin_generate_calls.cpp.
#include "config/admin/admin_generate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "config/admin/admin_bulk.h"
#include "config/admin/admin_generate_internal.h"
#include "config/schema/schema.h"
#include "config/schema/schema_call_lists.h"
#include "config/schema/schema_call_sets.h"
#include "config/schema/schema_kb_terms.h"
#include "config/schema/schema_demo.h"
#include "config/schema/progress.h"
#include "config/schema/schema_rows.h"
#include "config/schema/user_name_keys.h"

namespace config {

using platform::Value;
using platform::db::Transaction;

namespace {

using gen::Rng;
using gen::Texts;
using gen::World;

const Value null;
Value at(int64_t seconds) { return Value(gen::from_seconds(seconds)); }

// Contract types beyond the demo's three (Gold, Silver, Pay As You Go).
constexpr const char* kMoreContracts[] = {"Bronze Support", "Enterprise Support", "Hardware Maintenance",
                                          "Software Assurance", "Out of Hours Cover"};
constexpr long kContractTypes = 3 + static_cast<long>(std::size(kMoreContracts));

// The highest key in table.column, or the NEXT_ID counter's value (its
// table and column names in lower case) when that is higher.
bool highest_key(Transaction& t, const char* table, const char* column, const char* counter, long& out,
                 std::string* e) {
    std::vector<Value> row;
    if (t.select_into("SELECT MAX(" + std::string(column) + ") FROM " + table, {}, row) < 0)
        return rows::fail(e, std::string("Reading the highest key of ") + table + " failed: " + t.sqlerrtext);
    out = row.empty() || row[0].is_null() ? 0 : static_cast<long>(row[0].num());
    if (!counter) return true;
    row.clear();
    std::string counter_column = column;
    for (char& ch : counter_column) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::vector<platform::db::Param> params = {Value(counter), Value(counter_column)};
    if (t.select_into("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = ? AND COLUMN_NAME = ?", params, row) < 0)
        return rows::fail(e, "Reading NEXT_ID failed: " + t.sqlerrtext);
    if (row.empty() || row[0].is_null())
        return rows::fail(e, "The seed rows are missing: seed the database before generating data.");
    out = std::max(out, static_cast<long>(row[0].num()));
    return true;
}

bool read_keys(Transaction& t, gen::Keys& k, std::string* e) {
    return highest_key(t, "LOGGED_CALLS", "CALL_NO", "logged_calls", k.call, e) &&
           highest_key(t, "ADDITIONAL_CALLS", "ADDITIONAL_CALL_NO", "additional_calls", k.additional_call, e) &&
           highest_key(t, "CALL_ACTIVITY", "CALL_ACTIVITY_ID", "call_activity", k.activity, e) &&
           highest_key(t, "CUSTOMERS", "CUST_NO", "customers", k.customer, e) &&
           highest_key(t, "PRODUCTS", "PRODUCT_NO", "products", k.product, e) &&
           highest_key(t, "USERS", "USER_ID", nullptr, k.user, e) &&
           highest_key(t, "CUSTOMER_CONTRACTS", "CUSTOMER_CONTRACT_NO", nullptr, k.customer_contract, e);
}

bool raise_counter(Transaction& t, const char* table, const char* column, long last, std::string* e) {
    return rows::run(t, "UPDATE NEXT_ID SET NEXT_ID = ? WHERE TABLE_NAME = ? AND COLUMN_NAME = ? AND NEXT_ID < ?",
                     {Value(last), Value(table), Value(column), Value(last)}, e);
}

bool contract_types(Transaction& t, std::string* e) {
    std::vector<rows::Row> more;
    for (size_t i = 0; i < std::size(kMoreContracts); ++i)
        more.push_back({Value(4L + static_cast<long>(i)), Value(kMoreContracts[i])});
    return rows::insert(t, "CONTRACTS", {"CONTRACT_NO", "DESCRIPTION"}, more, e);
}

bool products(Transaction& t, const GenerateOptions& o, World& w, gen::Keys& k, Rng& r, const Texts& x,
              GenerateCounts& c, std::string* e) {
    const Value stamp = at(w.start);
    BulkInsert rows(t, "PRODUCTS",
                    {"PRODUCT_NO", "PRODUCT_REF", "DESCRIPTION", "STATUS_NO", "NOTES", "DATE_CREATED", "USER_CREATED",
                     "DATE_MODIFIED", "USER_MODIFIED", "OUT_OF_USE"},
                    o.values_per_statement);
    BulkInsert covered(t, "CONTRACT_PRODUCTS", {"CONTRACT_NO", "PRODUCT_NO"}, o.values_per_statement);
    covered.after(rows);
    for (long i = 0; i < o.products; ++i) {
        const long no = ++k.product;
        w.products.push_back(no);
        const std::string name = x.product(r);
        const std::string ref =
            std::string(1, name[0]) + std::string(1, name[name.find(' ') + 1]) + "-" + std::to_string(100 + no);
        const bool retired = r.chance(0.06);
        if (!rows.add({Value(no), Value(ref), Value(name + " " + std::to_string(no)),
                       Value(retired ? 3L : r.between(1, 2)), r.chance(0.3) ? Value(x.sentences(r, 80)) : null, stamp,
                       Value(1L), stamp, Value(1L), Value(retired ? 1L : 0L)},
                      e))
            return false;
        for (long contract = 1; contract <= kContractTypes; ++contract)
            if (r.chance(0.15) && !covered.add({Value(contract), Value(no)}, e)) return false;
    }
    w.product_share = gen::Weighted::zipf(w.products.size(), 0.9);
    c.products = o.products;
    return rows.flush(e) && covered.flush(e);
}

BulkInsert user_rows(Transaction& t, const GenerateOptions& o) {
    return BulkInsert(
        t, "USERS",
        {"USER_ID", "USER_NAME", "USER_FULLNAME", "USER_PASSWORD", "PROFILE_NO", "USER_TYPE", "CUST_NO", "CONTACT_NAME",
         "USER_EMAIL", "OUT_OF_USE", "ALLOWED_ASSIGN_CALLS", "USER_CALLS", "DATE_CREATED", "USER_CREATED",
         "LOGIN_TYPE"},
        o.values_per_statement);
}

// A null LOGIN_TYPE is the operating system's logon: generated users log on
// by database password.
const Value kDatabaseLogon(0L);

// Customer users are made with the customers; technicians come first so
// that customers can name an account manager.
bool technicians(Transaction& t, const GenerateOptions& o, World& w, gen::Keys& k, Rng& r, const Texts& x,
                 GenerateCounts& c, std::string* e) {
    const Value stamp = at(w.start);
    BulkInsert users = user_rows(t, o);
    for (long i = 0; i < o.technicians; ++i) {
        const long id = ++k.user;
        const bool gone = i > 0 && r.chance(0.1);
        if (!gone) w.technicians.push_back(id);
        if (!users.add(
                {Value(id), Value("TECH" + std::to_string(id)), Value(x.person(r)), null, Value(kTechnicianProfile),
                 Value(1L), null, null, Value("tech" + std::to_string(id) + "@helpdesk.example"), Value(gone ? 1L : 0L),
                 Value(1L), Value(0L), stamp, Value(0L), kDatabaseLogon},
                e))
            return false;
        ++c.users;
    }
    return users.flush(e);
}

// Yearly contracts, renewed until the customer stops; most customers with
// contracts still hold a current one.
void plan_contracts(gen::Customer& cust, World& w, gen::Keys& k, Rng& r) {
    constexpr int64_t kDay = 86400, kYear = 365 * kDay;
    if (!r.chance(0.75)) return;
    int64_t from = w.start - kYear + r.below((w.end - w.start) / kDay + 335) * kDay;
    while (from < w.end) {
        cust.contracts.push_back({++k.customer_contract, from, from + kYear});
        if (!r.chance(0.88)) break;
        from += kYear;
    }
}

bool customer_rows(Transaction& t, const GenerateOptions& o, World& w, gen::Keys& k, Rng& r, const Texts& x,
                   GenerateCounts& c, std::string* e) {
    const Value stamp = at(w.start);
    BulkInsert customers(t, "CUSTOMERS",
                         {"CUST_NO", "CUST_NAME", "ADDRESS_1", "ADDRESS_2", "WEBSITE", "GROUP_NO", "STATUS_NO",
                          "CUST_REF", "PHONE_NO", "ACCOUNT_MANAGER", "DATE_CREATED", "USER_CREATED", "DATE_MODIFIED",
                          "USER_MODIFIED", "OUT_OF_USE", "NOTES", "CONTRACT_WARNING_OPTION"},
                         o.values_per_statement);
    BulkInsert contacts(t, "CONTACTS",
                        {"CUST_NO", "CONTACT_NAME", "CONTACT_TITLE", "PHONE_NO", "EMAIL", "DATE_CREATED",
                         "USER_CREATED", "INCLUDE_IN_MAIL_MERGE"},
                        o.values_per_statement);
    BulkInsert holdings(
        t, "CUSTOMER_PRODUCTS",
        {"CUST_NO", "PRODUCT_NO", "SERIAL_NO", "STATUS_NO", "EXPIRY_DATE", "USER_CREATED", "DATE_CREATED"},
        o.values_per_statement);
    BulkInsert contracts(t, "CUSTOMER_CONTRACTS",
                         {"CUSTOMER_CONTRACT_NO", "CUST_NO", "CONTRACT_NO", "DATE_FROM", "DATE_TO", "NOTES",
                          "CONTRACT_ALLOWANCE", "ALLOWANCE_TYPE", "ALLOWANCE_VALUE"},
                         o.values_per_statement);
    BulkInsert users = user_rows(t, o);
    contacts.after(customers);
    holdings.after(customers);
    contracts.after(customers);
    users.after(customers);
    const char* kTitles[] = {"Office Manager", "Owner", "IT Coordinator", "Finance Director", "Receptionist", ""};
    for (long i = 0; i < o.customers; ++i) {
        gen::Customer cust;
        cust.no = ++k.customer;
        const bool former = r.chance(0.05);
        const std::string name = x.company(r);
        const long manager =
            w.technicians.empty() ? 0 : w.technicians[r.below(static_cast<long>(w.technicians.size()))];
        if (!customers.add({Value(cust.no), Value(name), Value(x.street(r)), Value(x.town(r)),
                            Value("www.customer" + std::to_string(cust.no) + ".example"), Value(r.between(1, 3)),
                            Value(former ? 3L : r.between(1, 2)), Value("C" + std::to_string(cust.no)),
                            Value("01632 " + std::to_string(100000 + r.below(900000))), manager ? Value(manager) : null,
                            stamp, Value(1L), stamp, Value(1L), Value(former ? 1L : 0L),
                            r.chance(0.2) ? Value(x.sentences(r, 120)) : null, Value(r.chance(0.3) ? 1L : 0L)},
                           e))
            return false;
        for (long n = r.between(1, 5); n > 0; --n) {
            std::string person = x.person(r);
            if (std::find(cust.contacts.begin(), cust.contacts.end(), person) != cust.contacts.end()) continue;
            cust.contacts.push_back(person);
            if (!contacts.add({Value(cust.no), Value(person), Value(kTitles[r.below(6)]),
                               Value("01632 " + std::to_string(100000 + r.below(900000))),
                               Value("contact" + std::to_string(cust.no) + "." + std::to_string(cust.contacts.size()) +
                                     "@customer.example"),
                               stamp, Value(1L), Value(1L)},
                              e))
                return false;
            ++c.contacts;
        }
        for (long n = r.between(0, 7); n > 0; --n) {
            gen::Holding h{w.products[w.product_share.pick(r)], ""};
            if (r.chance(0.7))
                h.serial = "SN" + std::to_string(cust.no) + "-" + std::to_string(cust.holdings.size() + 1);
            const bool dup = std::any_of(cust.holdings.begin(), cust.holdings.end(), [&](const gen::Holding& o2) {
                return o2.product == h.product && o2.serial == h.serial;
            });
            if (dup) continue;
            if (!holdings.add(
                    {Value(cust.no), Value(h.product), Value(h.serial), r.chance(0.3) ? Value(r.between(1, 3)) : null,
                     at(w.end + (r.below(1100) - 365) * 86400L), Value(1L), stamp},
                    e))
                return false;
            cust.holdings.push_back(std::move(h));
            ++c.customer_products;
        }
        plan_contracts(cust, w, k, r);
        const long type = r.between(1, kContractTypes);
        for (const gen::Contract& ct : cust.contracts) {
            const bool allowance = r.chance(0.6);
            const char* kinds[] = {"C", "H", "U"};
            const char* kind = kinds[r.below(3)];
            const long value = *kind == 'C'   ? r.between(10, 200)
                               : *kind == 'H' ? r.between(10, 500)
                                              : r.between(50, 1000);
            if (!contracts.add({Value(ct.no), Value(cust.no), Value(type), at(ct.from), at(ct.to - 86400),
                                r.chance(0.3) ? Value(x.sentences(r, 60)) : null, Value(allowance ? 1L : 0L),
                                Value(kind), Value(allowance ? value : 0L)},
                               e))
                return false;
            ++c.customer_contracts;
        }
        if (!former && !cust.contacts.empty() && r.chance(0.6)) {
            cust.user = ++k.user;
            const bool open_only = r.chance(0.25);
            if (!users.add({Value(cust.user), Value("WEB" + std::to_string(cust.user)), Value(cust.contacts[0]), null,
                            Value(open_only ? kCustomerOpenCallsProfile : kCustomerProfile), Value(2L), Value(cust.no),
                            Value(cust.contacts[0]), Value("web" + std::to_string(cust.user) + "@customer.example"),
                            Value(0L), Value(0L), Value(open_only ? 1L : 0L), stamp, Value(0L), kDatabaseLogon},
                           e))
                return false;
            ++c.users;
        }
        w.customers.push_back(std::move(cust));
        ++c.customers;
    }
    // A few customers log most calls; which ones is shuffled by the seed.
    std::vector<double> weights(w.customers.size());
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / std::pow(static_cast<double>(i + 1), 0.8);
    for (size_t i = weights.size(); i > 1; --i)
        std::swap(weights[i - 1], weights[static_cast<size_t>(r.below(static_cast<long>(i)))]);
    w.customer_share = gen::Weighted(weights);
    return customers.flush(e) && contacts.flush(e) && holdings.flush(e) && contracts.flush(e) && users.flush(e);
}

bool generate_rows(Transaction& t, const GenerateOptions& o, GenerateCounts& c, std::string* e);

// PostgreSQL keeps every index of a table up to date row by row; the
// trigram indexes of the call texts cost far more that way than built once.
// The secondary indexes of the call-sized tables (not those of keys and
// unique constraints) are dropped for the load and made again after it from
// their own definitions, in the load's transaction: a failed load gets them
// back with the rollback.
constexpr const char* kCallIndexes =
    "SELECT format('DROP INDEX %I.%I', i.schemaname, i.indexname), i.indexdef FROM pg_indexes i "
    "WHERE i.schemaname = current_schema() AND i.tablename IN ('logged_calls', 'additional_calls', "
    "'call_activity') AND NOT EXISTS (SELECT 1 FROM pg_constraint c INNER JOIN pg_namespace n ON n.oid = "
    "c.connamespace WHERE c.conname = i.indexname AND n.nspname = i.schemaname) ORDER BY i.indexname";

bool drop_call_indexes(Transaction& t, std::vector<std::string>& recreate, std::string* e) {
    std::vector<std::string> drops;
    const platform::db::Want want[] = {platform::db::Want::String, platform::db::Want::String};
    const long rc = t.query(kCallIndexes, {}, want, [&](const std::vector<Value>& row) {
        if (row.size() < 2 || row[0].is_null() || row[1].is_null()) return true;
        drops.push_back(row[0].to_text());
        recreate.push_back(row[1].to_text());
        return true;
    });
    if (rc < 0) return rows::fail(e, "Reading the call tables' indexes failed: " + t.sqlerrtext);
    for (const std::string& sql : drops)
        if (t.execute_immediate(sql) < 0) return rows::fail(e, sql + " failed: " + t.sqlerrtext);
    return true;
}

bool recreate_indexes(Transaction& t, const std::vector<std::string>& recreate, std::string* e) {
    progress::begin("Making the call tables' indexes again", static_cast<long>(recreate.size()));
    for (size_t i = 0; i < recreate.size(); ++i) {
        if (t.execute_immediate(recreate[i]) < 0) return rows::fail(e, "Making an index again failed: " + t.sqlerrtext);
        progress::advance(static_cast<long>(i + 1));
    }
    progress::end();
    return true;
}

// On PostgreSQL the count triggers are off for the load and the counts taken
// again once at its end: a count row updated by every statement of one
// transaction keeps every old version of itself until the commit, and each
// update reads through all of them. On SQLite only the knowledge base's
// term triggers are off (they cut every call's words one row at a time),
// and its term counts are taken once at the end.
bool generate(Transaction& t, const GenerateOptions& o, GenerateCounts& c, std::string* e) {
    // Every host builds its sets of calls again rather than read the load
    // from the change log (which PostgreSQL's load does not write).
    if (t.dialect() != platform::db::Dialect::PostgreSQL)
        return load_without_kb_term_triggers(t, [&](std::string* err) { return generate_rows(t, o, c, err); }, e) &&
               reset_call_changes(t, e);
    std::vector<std::string> indexes;
    return drop_call_indexes(t, indexes, e) && rows::run(t, "ALTER TABLE LOGGED_CALLS DISABLE TRIGGER USER", {}, e) &&
           generate_rows(t, o, c, e) && rows::run(t, "ALTER TABLE LOGGED_CALLS ENABLE TRIGGER USER", {}, e) &&
           recount_call_counts(t, e) && recreate_indexes(t, indexes, e) && reset_call_changes(t, e);
}

bool generate_rows(Transaction& t, const GenerateOptions& o, GenerateCounts& c, std::string* e) {
    gen::Keys k;
    if (!read_keys(t, k, e) || !demo::load_lookups(t, e) || !contract_types(t, e)) return false;
    // The data runs up to now (or to the end of the day given), so that a
    // search of the last days finds today's calls as it would on a live desk.
    World w;
    if (o.today.year > 0) {
        w.end = gen::to_seconds(o.today) + 86400;
    } else {
        const platform::DateTime now = platform::now_local();
        w.end = gen::to_seconds(now.date) + now.time.hour * 3600 + now.time.minute * 60 + now.time.second;
    }
    w.start = w.end - static_cast<int64_t>(o.years) * 365 * 86400;
    Rng r(o.seed);
    const Texts x;
    const long first_user = k.user + 1;
    if (!(products(t, o, w, k, r, x, c, e) && technicians(t, o, w, k, r, x, c, e) &&
          customer_rows(t, o, w, k, r, x, c, e)))
        return false;
    if (o.users_password && !gen::set_passwords(t, first_user, k.user, *o.users_password, e)) return false;
    if (w.technicians.empty()) return rows::fail(e, "At least one technician is needed (--technicians).");
    if (!gen::write_calls(t, o, w, k, r, x, c, e)) return false;
    return raise_counter(t, "logged_calls", "call_no", k.call, e) &&
           raise_counter(t, "additional_calls", "additional_call_no", k.additional_call, e) &&
           raise_counter(t, "call_activity", "call_activity_id", k.activity, e) &&
           raise_counter(t, "customers", "cust_no", k.customer, e) &&
           raise_counter(t, "products", "product_no", k.product, e);
}

// Statistics for the planner over the tables the load filled. PostgreSQL's
// VACUUM also marks the pages all-visible, so that index-only scans need
// not visit the table, as they would not after autovacuum.
bool analyze(Transaction& t, std::string* e) {
    const bool sqlite = t.dialect() == platform::db::Dialect::SQLite;
    progress::begin("Taking the statistics", sqlite ? 0 : static_cast<long>(schema_tables().size()));
    if (sqlite) {
        const bool ok = t.execute_immediate("ANALYZE") >= 0 || rows::fail(e, "ANALYZE failed: " + t.sqlerrtext);
        progress::end();
        return ok;
    }
    long done = 0;
    for (const TableDef& table : schema_tables()) {
        if (t.execute_immediate("VACUUM (ANALYZE) " + table.name) < 0)
            return rows::fail(e, "VACUUM (ANALYZE) " + table.name + " failed: " + t.sqlerrtext);
        progress::advance(++done);
    }
    progress::end();
    return true;
}

}  // namespace

bool generate_data(Transaction& t, const GenerateOptions& o, GenerateCounts& counts, std::string* error) {
    if (o.calls < 0 || o.customers < 1 || o.products < 1 || o.technicians < 1 || o.years < 1 || o.open_percent < 0 ||
        o.open_percent > 100)
        return rows::fail(error,
                          "Needs at least one customer, product, technician and year, no negative call "
                          "count and an open share of 0 to 100 percent.");
    if (t.dialect() == platform::db::Dialect::SQLite) {
        // One connection loads: no other reader needs the commit to be durable
        // at every page, and a large cache keeps the indexes in memory.
        // Speed settings only: the load is correct without them.
        (void)t.execute_immediate("PRAGMA synchronous = OFF");
        (void)t.execute_immediate("PRAGMA cache_size = -524288");
    } else {
        (void)t.execute_immediate("SET synchronous_commit = off");
        (void)t.execute_immediate("SET maintenance_work_mem = '256MB'");  // the indexes made again
        // Making the trigram indexes of a million calls takes minutes: no
        // time limit for the load's statements (the server's and the layer's).
        t.statement_timeout_seconds = 0;
    }
    counts = {};
    if (!rows::in_transaction(t, error, [&](std::string* e) { return generate(t, o, counts, e); })) return false;
    // The new users' name keys now, not at the first logon.
    if (fill_user_name_keys(t) < 0) return rows::fail(error, "Computing the user names' keys failed: " + t.sqlerrtext);
    return !o.analyze || analyze(t, error);
}

}  // namespace config
