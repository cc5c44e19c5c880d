// Demo calls: thirty calls over the last two months, the older twelve closed
// (every other one published to the knowledge base), with further calls and
// technician activity. Everything is derived from the call number so that
// the set is the same on every load.
#include <array>

#include "config/schema/schema_demo.h"
#include "config/schema/schema_rows.h"

namespace config::demo {
namespace {

using platform::DateTime;
using platform::Value;
using rows::Row;

// Call numbers run from 1 to kCalls. Call no is logged 2 * (31 - no) days before now, so call 1 is
// 60 days back and call 30 is two days back.
constexpr int kCalls = 30;
// Calls 1 to 12, the oldest (60 to 38 days back), are closed; the rest stay open.
constexpr int kClosedCalls = 12;

// One stock call text. The call type, category and sub-category ids go into the call row with it;
// the solution is written only for closed calls.
struct Story {
    const char* description;
    const char* problem;
    const char* solution;
    long call_type;
    long category;
    long sub_category;
};

// Stories per product (1 printer, 2 laptop, 3 accounts suite, 4 router).
const std::array<std::array<Story, 3>, 4> kStories = {{
    {{{"Printer jams on every page", "The printer jams on every second page when printing double-sided.",
       "Replaced the worn pickup roller and cleaned the paper path.", 1, 1, 1},
      {"Printer prints blank pages", "Pages come out blank since the toner cartridge was changed.",
       "Removed the sealing tape left on the new toner cartridge.", 1, 1, 1},
      {"How to scan to email", "How do we set up scanning to email on the printer?",
       "Configured the mail server in the printer's settings and sent the customer the guide.", 2, 1, 1}}},
    {{{"Laptop will not start", "The laptop shows a black screen and the power light blinks three times.",
       "Reseated the memory module; the laptop starts normally.", 1, 1, 2},
      {"Battery drains quickly", "The battery lasts under an hour since the last update.",
       "Updated the firmware and reset the power plan.", 1, 1, 2},
      {"Docking station quote", "Please quote for docking stations for the new laptops.",
       "Quote sent for two docking stations.", 3, 1, 2}}},
    {{{"Install on a new PC", "We need the accounts suite installed on a new PC in the finance office.",
       "Installed and activated the suite; restored the company file.", 3, 2, 4},
      {"Licence expired message", "The accounts suite says the licence has expired although we renewed it.",
       "Entered the renewed licence key and refreshed the activation.", 1, 2, 5},
      {"VAT report total wrong", "The quarterly VAT report differs from the ledger by a few pence.",
       "Changed rounding to per line; the report now matches the ledger.", 1, 2, 6}}},
    {{{"Wi-Fi drops in the afternoon", "The office Wi-Fi drops several times every afternoon.",
       "Moved the router to a quieter channel and updated its firmware.", 1, 3, 7},
      {"VPN will not connect from home", "Staff cannot connect to the VPN from home since Monday.",
       "Renewed the expired VPN certificate on the router.", 1, 3, 8},
      {"Engineer visit was late", "The engineer arrived two days later than promised.",
       "Apologised and agreed a priority visit slot for future faults.", 4, 3, 7}}},
}};

// The product id picks the story list as kStories[product - 1]. An empty serial is written as
// null.
struct Holding {
    long product;
    const char* serial;
};

// What each of the first three customers holds (CUSTOMER_PRODUCTS).
const std::array<std::array<Holding, 3>, 3> kHoldings = {{
    {{{1, "LJ4-1001"}, {3, ""}, {1, "LJ4-1001"}}},
    {{{2, "PB-2001"}, {2, "PB-2002"}, {4, ""}}},
    {{{1, "LJ4-3001"}, {3, ""}, {4, "RT-3001"}}},
}};

// Contact names per customer, chosen by no % 2 when a technician logged the call.
const std::array<std::array<const char*, 2>, 3> kContacts = {{
    {{"Carol Baker", "Tom Flour"}},
    {{"Dan North", "Priya Shah"}},
    {{"Helen Rivers", "Front Desk"}},
}};

// The customer's current contract.
constexpr std::array<long, 3> kContracts = {1, 2, 3};

// The values derived from the call number that both call_row and load_calls read. closed_at is
// always three days after logged, but it is written only for closed calls.
struct Call {
    long no;
    long cust;
    long logged_by;
    long technician;
    bool closed;
    bool web;
    DateTime logged;
    DateTime closed_at;
};

// Example for no = 7: cust = 1 + 7 % 3 = 2; closed, because 7 <= 12; odd, so kTechnician; logged
// 48 days back at 16:49 (9 + 7 % 8, 7 * 7 % 60). Customer 2 needs no % 4 == 0, so the technician
// logs it, and 7 % 5 != 0 leaves web false.
Call shape(const DateTime& now, long no) {
    Call c;
    c.no = no;
    c.cust = 1 + no % 3;
    c.closed = no <= kClosedCalls;
    c.technician = no % 2 ? kTechnician : kSecondTechnician;
    c.logged = day_at(now, -2 * static_cast<int>(kCalls + 1 - no), 9 + static_cast<int>(no % 8),
                      static_cast<int>(no * 7 % 60));
    c.closed_at = plus_minutes(c.logged, 3 * 24 * 60);
    // Customer users log some calls of their own firms on the web.
    c.logged_by = c.cust == 1 && no % 2 == 0   ? kCustomerUser
                  : c.cust == 2 && no % 4 == 0 ? kSecondCustomerUser
                                               : c.technician;
    // Every fifth call counts as a web call whoever logged it.
    c.web = c.logged_by == kCustomerUser || c.logged_by == kSecondCustomerUser || no % 5 == 0;
    return c;
}

// Returns the 28 values in the order of kCallColumns. Example for no = 7: the holding index (7 /
// 3) % 3 = 2 gives customer 2's router, and the story index (2 + 0) % 3 = 2 gives "Engineer visit
// was late".
Row call_row(const Call& c, const DateTime& now) {
    const Value null;
    // The customer is no % 3, so holding and story vary with no / 3.
    const Holding& h = kHoldings[c.cust - 1][(c.no / 3) % 3];
    const Story& s = kStories[h.product - 1][(c.no / 3 + c.no / 9) % 3];
    const char* contact = c.logged_by == kCustomerUser        ? "Carol Baker"
                          : c.logged_by == kSecondCustomerUser ? "Dan North"
                                                               : kContacts[c.cust - 1][c.no % 2];
    // 300 to 780 in steps of 120; the total adds 1800 when closed and 600 when open.
    const long duration = 300 + (c.no % 5) * 120;
    // Only open calls use this; closed calls get status 5.
    const long open_status = 1 + c.no % 3;  // new, in progress, awaiting customer
    const Value serial = *h.serial ? Value(h.serial) : null;
    // Only open calls whose number divides by 3 get a due date, 1 to 5 days ahead at 17:00; for no
    // = 15 that is tomorrow at 17:00.
    const Value due = !c.closed && c.no % 3 == 0 ? Value(day_at(now, 1 + static_cast<int>(c.no % 5), 17, 0)) : null;
    // Every seventh call is out of hours, every fourth is unassigned, and the priority cycles 1 to
    // 4. Only the odd closed calls (1, 3, …, 11, six in all) are published. The modified date is
    // the closing date or, for open calls, the logging date.
    return Row{Value(c.no),
               Value(c.logged_by),
               Value(c.logged),
               Value(c.cust),
               Value(h.product),
               serial,
               Value(s.description),
               Value(contact),
               Value(s.problem),
               c.closed ? Value(s.solution) : null,
               Value(c.no % 7 == 0 ? 1 : 0),
               Value(c.closed ? 1 : 0),
               c.closed ? Value(c.technician) : null,
               c.closed ? Value(c.closed_at) : null,
               Value(duration),
               Value(duration + (c.closed ? 1800 : 600)),
               Value(s.call_type),
               Value(s.category),
               Value(s.sub_category),
               Value(c.closed ? 5 : open_status),
               Value(1 + c.no % 4),
               c.no % 4 == 0 ? null : Value(c.technician),
               Value(kContracts[c.cust - 1]),
               due,
               Value(c.web ? 1 : 0),
               Value(c.closed && c.no % 2 == 1 ? 1 : 0),
               Value(c.closed ? c.closed_at : c.logged),
               Value(c.logged_by)};
}

// Keep this list in the same order as the values call_row returns; there are 28 of each.
const std::vector<std::string> kCallColumns = {
    "CALL_NO",         "LOGGED_BY",     "DATE_LOGGED",     "CUST_NO",           "PRODUCT_NO",
    "SERIAL_NO",       "CALL_DESCRIPTION", "CONTACT_NAME", "PROBLEM",           "SOLUTION",
    "OUT_OF_HOURS",    "CALL_CLOSED",   "CLOSED_BY",       "DATE_CLOSED",       "CALL_DURATION",
    "TOTAL_DURATION",  "CALL_TYPE",     "CALL_CATEGORY",   "SUB_CATEGORY_ID",   "STATUS_NO",
    "PRIORITY_NO",     "ASSIGNED_TO",   "CUSTOMER_CONTRACT_NO", "DUE_DATE",     "WEB_CALL",
    "PUBLISH_TO_WEB",  "DATE_MODIFIED", "USER_MODIFIED"};

// Indexed by (no + k) % 4, so it needs at least four entries.
const char* const kFollowUps[] = {
    "Customer rang to ask for an update.",
    "Engineer booked for a site visit.",
    "Customer confirmed the workaround helps for now.",
    "Parts ordered; delivery expected in two days.",
};

// Indexed by no % 3, so it needs at least three entries.
const char* const kActivities[] = {
    "Remote session to look at the settings.",
    "Tested the fix with the customer on the phone.",
    "Researched the error in the vendor's knowledge base.",
};

}  // namespace

// Builds every row in memory first, then inserts the calls, further calls and activity in that
// order. The && stops at the first failed insert, and the error text is the one that insert left.
bool load_calls(platform::db::Transaction& t, const DateTime& now, CallKeys& keys, std::string* error) {
    std::vector<Row> calls, further, activity;
    for (long no = 1; no <= kCalls; ++no) {
        const Call c = shape(now, no);
        calls.push_back(call_row(c, now));
        // Further calls fall between logging and closing: 4 and 26 hours on.
        const int count = no % 6 == 0 ? 2 : no % 2 == 0 ? 1 : 0;
        // Set again for each call, so an activity links only to its own call's first further call,
        // or to none (null).
        long first_further = 0;
        for (int k = 0; k < count; ++k) {
            // Ids run from 1 with no gaps across all calls, so the highest id equals the row
            // count.
            const long id = static_cast<long>(further.size()) + 1;
            if (k == 0) first_further = id;
            // Only the first further call of a call that kCustomerUser logged is the customer's
            // own. It has zero duration, no assignee and the web flag set.
            const bool by_customer = c.logged_by == kCustomerUser && k == 0;
            further.push_back(Row{Value(id), Value(no), Value(by_customer ? kCustomerUser : c.technician),
                                  Value(plus_minutes(c.logged, k == 0 ? 4 * 60 : 26 * 60)),
                                  Value(by_customer ? 0 : 120 + 60 * k), Value(kFollowUps[(no + k) % 4]),
                                  by_customer ? Value() : Value(c.technician), Value(by_customer ? 1 : 0)});
        }
        // Calls with no % 3 == 1 get no activity, which leaves 20 of the 30 calls with one entry
        // each, dated five hours after logging.
        if (no % 3 != 1) {
            const long id = static_cast<long>(activity.size()) + 1;
            activity.push_back(Row{Value(id), Value(plus_minutes(c.logged, 5 * 60)), Value(no), Value(c.technician),
                                   Value(600 + 300 * (no % 4)), first_further ? Value(first_further) : Value(),
                                   Value(kActivities[no % 3])});
        }
    }
    // Since every id runs from 1 to the row count, the highest keys here are 30, 20 and 20.
    keys.calls = kCalls;
    keys.additional_calls = static_cast<long>(further.size());
    keys.activities = static_cast<long>(activity.size());
    return rows::insert(t, "LOGGED_CALLS", kCallColumns, calls, error) &&
           rows::insert(t, "ADDITIONAL_CALLS",
                        {"ADDITIONAL_CALL_NO", "CALL_NO", "LOGGED_BY", "DATE_LOGGED", "CALL_DURATION", "COMMENTS",
                         "ASSIGNED_TO", "WEB_ADDITIONAL_CALL"},
                        further, error) &&
           rows::insert(t, "CALL_ACTIVITY",
                        {"CALL_ACTIVITY_ID", "ACTIVITY_DATE", "CALL_NO", "USER_ID", "ACTIVITY_DURATION",
                         "ADDITIONAL_CALL_NO", "ACTIVITY_COMMENT"},
                        activity, error);
}

}  // namespace config::demo
