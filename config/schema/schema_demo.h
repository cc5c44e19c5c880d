// The demo data set in two halves (private to config/): reference data
// (schema_demo.cpp) and the calls with their further calls and activity
// (schema_demo_calls.cpp).
#pragma once

#include <string>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config::demo {

// Demo user ids.
inline constexpr long kTechnician = 1;
inline constexpr long kSecondTechnician = 2;
inline constexpr long kCustomerUser = 3;
inline constexpr long kSecondCustomerUser = 4;

// The date days after now's date (before it when negative) at hour:minute.
platform::DateTime day_at(const platform::DateTime& now, int days, int hour, int minute);
// dt moved by the given minutes.
platform::DateTime plus_minutes(const platform::DateTime& dt, long minutes);

// The lookup lists (call types, categories and sub-categories, statuses,
// priorities, customer groups and statuses, product statuses, contract
// types), where missing.
bool load_lookups(platform::db::Transaction& t, std::string* error);

// Writes the calls, further calls and activity; answers the highest keys
// used so that the counters can be raised above them.
struct CallKeys {
    long calls = 0;
    long additional_calls = 0;
    long activities = 0;
};
bool load_calls(platform::db::Transaction& t, const platform::DateTime& now, CallKeys& keys, std::string* error);

}  // namespace config::demo
