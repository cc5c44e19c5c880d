// Demo reference data: lookup lists, products, customers with contacts,
// products and contracts, custom fields and the users; then the calls
// (schema_demo_calls.cpp) and the key counters.
#include <chrono>

#include "config/schema/schema.h"
#include "config/schema/schema_demo.h"
#include "config/schema/schema_rows.h"

namespace config {

using platform::DateTime;
using platform::Value;
using rows::Row;

namespace {

const Value null;
Value v(const char* s) { return Value(s); }
Value n(long i) { return Value(i); }

}  // namespace

namespace demo {

// Moves now's calendar date by days through std::chrono's civil calendar, so month, year and
// leap-day ends carry over (from the 30th of January, 3 days gives the 2nd of February). The time
// of day becomes hour:minute with the seconds and the fourth time field at 0; now's own time is
// not used.
DateTime day_at(const DateTime& now, int days, int hour, int minute) {
    namespace ch = std::chrono;
    const ch::year_month_day ymd{ch::year{now.date.year}, ch::month{static_cast<unsigned>(now.date.month)},
                                 ch::day{static_cast<unsigned>(now.date.day)}};
    const ch::year_month_day shifted{ch::sys_days{ymd} + ch::days{days}};
    DateTime out;
    out.date = {static_cast<int>(shifted.year()), static_cast<int>(static_cast<unsigned>(shifted.month())),
                static_cast<int>(static_cast<unsigned>(shifted.day()))};
    out.time = {hour, minute, 0, 0};
    return out;
}

// Adds minutes across midnight in either direction and keeps dt's seconds, while day_at resets the
// fourth time field to 0.
DateTime plus_minutes(const DateTime& dt, long minutes) {
    const long total = dt.time.hour * 60L + dt.time.minute + minutes;
    // Floors the day count for negative totals so that rest stays within 0 to 1439. For 00:10
    // minus 30 minutes, total is -20, days is -((20 + 1439) / 1440) = -1 and rest is 1420, giving
    // 23:40 on the day before. For 23:30 plus 45, total is 1455, days is 1 and rest is 15, giving
    // 00:15 on the next day.
    const long days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
    const long rest = total - days * 1440;
    DateTime out = day_at(dt, static_cast<int>(days), static_cast<int>(rest / 60), static_cast<int>(rest % 60));
    out.time.second = dt.time.second;
    return out;
}

// Inserts the lookup lists in a fixed order, and the && chain stops at the first failed insert.
// Six lists share the key, DESCRIPTION and OUT_OF_USE shape through list; the rest name their own
// columns.
bool load_lookups(platform::db::Transaction& t, std::string* e) {
    // The first column name is a placeholder that each call of list replaces with its table's key
    // column.
    const std::vector<std::string> cols = {"", "DESCRIPTION", "OUT_OF_USE"};
    auto list = [&](const char* table, const char* key, std::vector<Row> rows) {
        std::vector<std::string> c = cols;
        c[0] = key;
        return rows::insert(t, table, c, rows, e);
    };
    // Training is the only call type marked out of use. Further down, CATEGORY_SUB_CATEGORIES
    // places each sub-category under one category, for example Printer, Laptop and Server under
    // Hardware, and VPN under Network.
    return list("CALL_TYPES", "CALL_TYPE",
                {{n(1), v("Fault"), n(0)}, {n(2), v("Question"), n(0)}, {n(3), v("Request"), n(0)},
                 {n(4), v("Complaint"), n(0)}, {n(5), v("Training"), n(1)}}) &&
           list("CALL_CATEGORIES", "CALL_CATEGORY",
                {{n(1), v("Hardware"), n(0)}, {n(2), v("Software"), n(0)}, {n(3), v("Network"), n(0)},
                 {n(4), v("Accounts"), n(0)}}) &&
           list("SUB_CATEGORIES", "SUB_CATEGORY_ID",
                {{n(1), v("Printer"), n(0)}, {n(2), v("Laptop"), n(0)}, {n(3), v("Server"), n(0)},
                 {n(4), v("Installation"), n(0)}, {n(5), v("Licence"), n(0)}, {n(6), v("Bug"), n(0)},
                 {n(7), v("Wi-Fi"), n(0)}, {n(8), v("VPN"), n(0)}, {n(9), v("Invoice"), n(0)}}) &&
           rows::insert(t, "CATEGORY_SUB_CATEGORIES", {"CALL_CATEGORY", "SUB_CATEGORY_ID"},
                        {{n(1), n(1)}, {n(1), n(2)}, {n(1), n(3)}, {n(2), n(4)}, {n(2), n(5)}, {n(2), n(6)},
                         {n(3), n(7)}, {n(3), n(8)}, {n(4), n(9)}},
                        e) &&
           // Colours are red + 256 * green + 65536 * blue.
           rows::insert(t, "CALL_STATUS", {"STATUS_NO", "DESCRIPTION", "STATUS_COLOUR", "ICON", "OUT_OF_USE"},
                        {{n(1), v("New"), n(13434879), null, n(0)},
                         {n(2), v("In Progress"), n(16777215), null, n(0)},
                         {n(3), v("Awaiting Customer"), n(16770508), null, n(0)},
                         {n(4), v("Resolved"), n(13434828), null, n(0)},
                         {n(5), v("Closed"), n(15658734), null, n(0)}},
                        e) &&
           list("CALL_PRIORITY", "PRIORITY_NO",
                {{n(1), v("Low"), n(0)}, {n(2), v("Normal"), n(0)}, {n(3), v("High"), n(0)},
                 {n(4), v("Urgent"), n(0)}}) &&
           list("CUSTOMER_GROUPS", "GROUP_NO",
                {{n(1), v("Retail"), n(0)}, {n(2), v("Manufacturing"), n(0)}, {n(3), v("Public Sector"), n(0)}}) &&
           list("CUSTOMER_STATUS", "STATUS_NO",
                {{n(1), v("Active"), n(0)}, {n(2), v("On Hold"), n(0)}, {n(3), v("Former"), n(0)}}) &&
           rows::insert(t, "PRODUCT_STATUS", {"STATUS_NO", "DESCRIPTION", "ICON", "OUT_OF_USE"},
                        {{n(1), v("Supported"), null, n(0)},
                         {n(2), v("Under Warranty"), null, n(0)},
                         {n(3), v("End of Life"), null, n(0)}},
                        e) &&
           rows::insert(t, "CONTRACTS", {"CONTRACT_NO", "DESCRIPTION"},
                        {{n(1), v("Gold Support")}, {n(2), v("Silver Support")}, {n(3), v("Pay As You Go")}}, e);
}

}  // namespace demo

namespace {

// Creates five products, each stamped created and modified at stamp by user 1. Only the fax server
// is out of use, with status 3 (End of Life). Contract 1 then covers products 1 to 4, contract 2
// covers products 1 and 3, and contract 3 covers only product 3.
bool products(platform::db::Transaction& t, const Value& stamp, std::string* e) {
    // The row's values follow the order of the PRODUCTS column list below, so the two lists must
    // change together.
    auto p = [&](long no, const char* ref, const char* desc, long status, Value notes, long out_of_use) {
        return Row{n(no), v(ref), v(desc), n(status), std::move(notes), stamp, n(1), stamp, n(1), n(out_of_use)};
    };
    return rows::insert(t, "PRODUCTS",
                        {"PRODUCT_NO", "PRODUCT_REF", "DESCRIPTION", "STATUS_NO", "NOTES", "DATE_CREATED",
                         "USER_CREATED", "DATE_MODIFIED", "USER_MODIFIED", "OUT_OF_USE"},
                        {p(1, "LJ-400", "LaserJet 400 Printer", 1, v("Spare rollers are kept in the stores."), 0),
                         p(2, "PB-15", "ProBook 15 Laptop", 2, null, 0),
                         p(3, "ACC-24", "Ledger Accounts Suite", 1, v("Licences renew every April."), 0),
                         p(4, "RT-1", "Office Router", 1, null, 0),
                         p(5, "FX-9", "Legacy Fax Server", 3, null, 1)},
                        e) &&
           rows::insert(t, "CONTRACT_PRODUCTS", {"CONTRACT_NO", "PRODUCT_NO"},
                        {{n(1), n(1)}, {n(1), n(2)}, {n(1), n(3)}, {n(1), n(4)}, {n(2), n(1)}, {n(2), n(3)},
                         {n(3), n(3)}},
                        e);
}

// Creates four customers. ADDRESS_2 to ADDRESS_5 and FAX_NO are empty strings, and
// demo::kTechnician is every customer's account manager. CUST_REF is built from the number, so
// customer 3 gets C1003. Customer 4 is out of use with status 3.
bool customers(platform::db::Transaction& t, const Value& stamp, std::string* e) {
    auto c = [&](long no, const char* name, const char* addr1, const char* town, const char* web, long group,
                 long status, const char* phone, Value notes, long out_of_use, long warning) {
        return Row{n(no),   v(name), v(addr1), v(town), v(""),    v(""),  v(""),  v(web),  n(group),
                   n(status), Value("C" + std::to_string(1000 + no)), v(phone), v(""), n(demo::kTechnician),
                   stamp,   n(1),    stamp,    n(1),    n(out_of_use), std::move(notes), n(warning)};
    };
    return rows::insert(
        t, "CUSTOMERS",
        {"CUST_NO",  "CUST_NAME", "ADDRESS_1",      "ADDRESS_2",    "ADDRESS_3",     "ADDRESS_4",
         "ADDRESS_5", "WEBSITE",  "GROUP_NO",       "STATUS_NO",    "CUST_REF",      "PHONE_NO",
         "FAX_NO",   "ACCOUNT_MANAGER", "DATE_CREATED", "USER_CREATED", "DATE_MODIFIED", "USER_MODIFIED",
         "OUT_OF_USE", "NOTES",   "CONTRACT_WARNING_OPTION"},
        {c(1, "Harbour Bakery Ltd", "4 Quay Street", "Portwell", "www.harbourbakery.example", 1, 1, "01632 960101",
           v("Opens at 5am; call the office after 9am."), 0, 1),
         c(2, "Northfield Engineering", "Unit 7, Northfield Park", "Bramley", "www.northfield.example", 2, 1,
           "01632 960202", null, 0, 1),
         c(3, "Riverside Council", "Town Hall, River Road", "Riverside", "www.riverside.example", 3, 1,
           "01632 960303", v("Purchase orders are required for chargeable work."), 0, 0),
         c(4, "Old Mill Crafts", "The Old Mill", "Millbrook", "", 1, 3, "01632 960404", null, 1, 0)},
        e);
}

// Adds contacts with an empty mobile number, mail merge on and mail shots off. Customer 2 has
// three contacts, one of them a shared Workshop line with no title or email.
bool contacts(platform::db::Transaction& t, const Value& stamp, std::string* e) {
    auto c = [&](long cust, const char* name, const char* title, const char* phone, const char* email) {
        return Row{n(cust), v(name), v(title), v(phone), v(""), v(email), stamp, n(1), stamp, n(1), v(""), n(1), n(0)};
    };
    return rows::insert(t, "CONTACTS",
                        {"CUST_NO", "CONTACT_NAME", "CONTACT_TITLE", "PHONE_NO", "FAX_NO", "EMAIL", "DATE_CREATED",
                         "USER_CREATED", "DATE_MODIFIED", "USER_MODIFIED", "MOBILE_NO", "INCLUDE_IN_MAIL_MERGE",
                         "INCLUDE_IN_MAIL_SHOTS"},
                        {c(1, "Carol Baker", "Office Manager", "01632 960111", "carol@harbourbakery.example"),
                         c(1, "Tom Flour", "Owner", "01632 960112", "tom@harbourbakery.example"),
                         c(2, "Dan North", "IT Coordinator", "01632 960211", "dan@northfield.example"),
                         c(2, "Priya Shah", "Finance Director", "01632 960212", "priya@northfield.example"),
                         c(2, "Workshop", "", "01632 960213", ""),
                         c(3, "Helen Rivers", "ICT Officer", "01632 960311", "helen.rivers@riverside.example"),
                         c(3, "Front Desk", "", "01632 960300", "frontdesk@riverside.example"),
                         c(4, "Mo Miller", "Owner", "01632 960411", "")},
                        e);
}

// Sets expiry dates relative to now. Customer 3's printer LJ4-3001 expired 20 days ago and
// customer 4's fax 400 days ago. Only the two laptops (status 2) and the fax (status 3) carry a
// holding status; the rest are null.
bool holdings(platform::db::Transaction& t, const DateTime& now, const Value& stamp, std::string* e) {
    auto h = [&](long cust, long product, const char* serial, Value status, int expiry_days) {
        return Row{n(cust), n(product), v(serial), std::move(status), Value(demo::day_at(now, expiry_days, 0, 0)),
                   null,    n(1),       n(1),      stamp,             stamp};
    };
    return rows::insert(t, "CUSTOMER_PRODUCTS",
                        {"CUST_NO", "PRODUCT_NO", "SERIAL_NO", "STATUS_NO", "EXPIRY_DATE", "NOTES", "USER_CREATED",
                         "USER_MODIFIED", "DATE_CREATED", "DATE_MODIFIED"},
                        {h(1, 1, "LJ4-1001", null, 200), h(1, 3, "", null, 120), h(2, 2, "PB-2001", n(2), 400),
                         h(2, 2, "PB-2002", n(2), 400), h(2, 4, "", null, 30), h(3, 1, "LJ4-3001", null, -20),
                         h(3, 3, "", null, 300), h(3, 4, "RT-3001", null, 90), h(4, 5, "", n(3), -400)},
                        e);
}

// Sets contract periods relative to now. Contracts 1 to 3 run across today with allowance types C,
// H and U, worth 20, 40 and 100. Contract 4 is an earlier contract for customer 1, from 730 to 366
// days ago, with allowance 0.
bool customer_contracts(platform::db::Transaction& t, const DateTime& now, std::string* e) {
    auto c = [&](long no, long cust, long contract, int from, int to, const char* notes, long allowance,
                 const char* type, long value) {
        return Row{n(no), n(cust), n(contract), Value(demo::day_at(now, from, 0, 0)), Value(demo::day_at(now, to, 0, 0)),
                   v(notes), n(allowance), v(type), n(value)};
    };
    return rows::insert(t, "CUSTOMER_CONTRACTS",
                        {"CUSTOMER_CONTRACT_NO", "CUST_NO", "CONTRACT_NO", "DATE_FROM", "DATE_TO", "NOTES",
                         "CONTRACT_ALLOWANCE", "ALLOWANCE_TYPE", "ALLOWANCE_VALUE"},
                        {c(1, 1, 1, -180, 185, "Twenty calls a year, all products.", 1, "C", 20),
                         c(2, 2, 2, -90, 275, "Forty hours a year.", 1, "H", 40),
                         c(3, 3, 3, -365, 365, "Units bought in advance.", 1, "U", 100),
                         c(4, 1, 2, -730, -366, "Previous contract.", 0, "C", 0)},
                        e);
}

// Custom fields: calls have a text, a list and a date field; customers a
// text and a number field; products one text field.
bool custom_fields(platform::db::Transaction& t, const DateTime& now, std::string* e) {
    // Columns of SYS_FIELDS: SYSTEM_TYPE, then 20 labels, 20 data types and 20 choose flags, then
    // TABNAME, 62 in all.
    std::vector<std::string> cols = {"SYSTEM_TYPE"};
    for (const char* prefix : {"LABEL_", "DATATYPE_", "CHOOSE_FIELD_"})
        for (int i = 1; i <= 20; ++i) cols.push_back(prefix + std::to_string(i));
    cols.push_back("TABNAME");
    struct Field {
        const char* label;
        long type;
    };
    // Builds one row per record kind. Slots up to fields.size() get a label, a type and a choose
    // flag of 1; later slots get null, null and 0. For the call kind with three fields, the labels
    // are slots 1 to 3, the types are 1, 4 and 3, and slots 4 to 20 are unused.
    auto row = [&](const char* kind, std::vector<Field> fields, const char* tab) {
        Row r{v(kind)};
        for (int i = 0; i < 20; ++i) r.push_back(i < static_cast<int>(fields.size()) ? v(fields[i].label) : null);
        for (int i = 0; i < 20; ++i) r.push_back(i < static_cast<int>(fields.size()) ? n(fields[i].type) : null);
        for (int i = 0; i < 20; ++i) r.push_back(n(i < static_cast<int>(fields.size()) ? 1 : 0));
        r.push_back(v(tab));
        return r;
    };
    // Gives call 30 values for the three call fields: a tag, a site that matches one of the Site
    // field's dropdown entries, and a date seven days ahead. Customer 1 gets a VAT number and 25
    // employees.
    std::vector<std::string> values = {"SYSTEM_TYPE", "SYSTEM_NO", "VALUE_1", "VALUE_2", "DATE_VALUE_3"};
    return rows::insert(t, "SYS_FIELDS", cols,
                        {row("L", {{"Asset Tag", 1}, {"Site", 4}, {"Follow-up Date", 3}}, "Call Extras"),
                         row("C", {{"VAT Number", 1}, {"Employees", 2}}, "Customer Extras"),
                         row("P", {{"Supplier", 1}}, "Product Extras")},
                        e) &&
           rows::insert(t, "SYS_FIELDS_DROPDOWNS", {"SYSTEM_TYPE", "SYS_FIELD_NO", "DISPLAY_VALUE"},
                        {{v("L"), n(2), v("Head Office")}, {v("L"), n(2), v("Warehouse")}, {v("L"), n(2), v("Branch")}},
                        e) &&
           rows::insert(t, "SYS_FIELDS_VALUES", values,
                        {{v("L"), n(30), v("TAG-0030"), v("Head Office"), Value(demo::day_at(now, 7, 0, 0))}}, e) &&
           rows::insert(t, "SYS_FIELDS_VALUES", {"SYSTEM_TYPE", "SYSTEM_NO", "VALUE_1", "NUM_VALUE_2"},
                        {{v("C"), n(1), v("GB123456789"), n(25)}}, e);
}

// Creates two technicians, who may have calls assigned, and two customer users linked to a
// customer and a contact. USER_PASSWORD is null for all four. The row's values follow the USERS
// column list below.
bool users(platform::db::Transaction& t, const Value& stamp, std::string* e) {
    auto u = [&](long id, std::string_view name, const char* full, long profile, long type, Value cust,
                 Value contact, const char* email, long assign, long user_calls) {
        return Row{n(id),   Value(name), v(full), null,   n(profile), n(type),       std::move(cust), std::move(contact),
                   v(email), n(0),       v(""),   n(0),   n(1),       n(0),          n(assign),       n(user_calls),
                   n(0),    stamp,       n(0)};
    };
    return rows::insert(
        t, "USERS",
        {"USER_ID",    "USER_NAME",      "USER_FULLNAME",   "USER_PASSWORD",        "PROFILE_NO",
         "USER_TYPE",  "CUST_NO",        "CONTACT_NAME",    "USER_EMAIL",           "LOGIN_TYPE",
         "SERVER_NAME", "OUT_OF_USE",    "CHANGE_PASSWORD", "AUTO_LOGIN",           "ALLOWED_ASSIGN_CALLS",
         "USER_CALLS", "WEB_CALLS",      "DATE_CREATED",    "USER_CREATED"},
        {u(demo::kTechnician, kDemoTechnician, "Terry Tech", kTechnicianProfile, 1, null, null,
           "terry@helpdesk.example", 1, 0),
         u(demo::kSecondTechnician, "SUPPORT", "Sam Support", kTechnicianProfile, 1, null, null,
           "sam@helpdesk.example", 1, 0),
         // Sees every call of the bakery.
         u(demo::kCustomerUser, kDemoCustomer, "Carol Baker", kCustomerProfile, 2, n(1), v("Carol Baker"),
           "carol@harbourbakery.example", 0, 0),
         // Sees only the calls he logged himself, and only open ones.
         u(demo::kSecondCustomerUser, "NORTHFIELD", "Dan North", kCustomerOpenCallsProfile, 2, n(2),
           v("Dan North"), "dan@northfield.example", 0, 1)},
        e);
}

// Only raises a counter: a row whose NEXT_ID is already last or higher is left unchanged, so keys
// taken before are not handed out again.
bool raise_counter(platform::db::Transaction& t, const char* table, const char* column, long last, std::string* e) {
    return rows::run(t, "UPDATE NEXT_ID SET NEXT_ID = ? WHERE TABLE_NAME = ? AND COLUMN_NAME = ? AND NEXT_ID < ?",
                     {Value(last), Value(table), Value(column), Value(last)}, e);
}

// Loads the demo rows in dependency order: lookups, products, customers, contacts, holdings,
// contracts, custom fields and users, then the calls, which name them. The first failure returns
// false.
bool load(platform::db::Transaction& t, const DateTime& now, std::string* e) {
    std::vector<Value> found;
    // Fails unless NEXT_ID already holds at least five rows, which the seed is expected to have
    // written.
    if (t.select_into("SELECT COUNT(*) FROM NEXT_ID", {}, found) < 0)
        return rows::fail(e, "Reading NEXT_ID failed: " + t.sqlerrtext);
    if (found.empty() || found[0].is_null() || found[0].num() < 5)
        return rows::fail(e, "The seed rows are missing: seed the database before loading the demo data.");
    // One shared creation and modification time, 200 days before now at 09:00, used for every
    // reference row.
    const Value stamp(demo::day_at(now, -200, 9, 0));
    // Filled by demo::load_calls with the highest keys it used, which raise the matching counters
    // below.
    demo::CallKeys keys;
    if (!(demo::load_lookups(t, e) && products(t, stamp, e) && customers(t, stamp, e) && contacts(t, stamp, e) &&
          holdings(t, now, stamp, e) && customer_contracts(t, now, e) && custom_fields(t, now, e) &&
          users(t, stamp, e) && demo::load_calls(t, now, keys, e)))
        return false;
    // Customers' calls take the question defaults, assigned to the first
    // technician, unless someone has set them already.
    if (!rows::run(t,
                   "UPDATE WEB_DEFAULTS SET CALL_TYPE = 2, ASSIGNED_TO = 1, CALL_CATEGORY = 2, CALL_STATUS = 1 "
                   "WHERE SYSTEM_TYPE = 'L' AND SYSTEM_NO = 0 AND CALL_TYPE IS NULL AND ASSIGNED_TO IS NULL "
                   "AND CALL_CATEGORY IS NULL AND CALL_STATUS IS NULL",
                   {}, e))
        return false;
    // Brings each key counter up to the highest key inserted, for example 4 customers and 5
    // products.
    return raise_counter(t, "logged_calls", "call_no", keys.calls, e) &&
           raise_counter(t, "additional_calls", "additional_call_no", keys.additional_calls, e) &&
           raise_counter(t, "call_activity", "call_activity_id", keys.activities, e) &&
           raise_counter(t, "customers", "cust_no", 4, e) && raise_counter(t, "products", "product_no", 5, e);
}

}  // namespace

// Runs the whole demo load through rows::in_transaction and returns false with error set when any
// step fails.
bool load_demo(platform::db::Transaction& t, const DateTime& now, std::string* error) {
    return rows::in_transaction(t, error, [&](std::string* e) { return load(t, now, e); });
}

}  // namespace config
