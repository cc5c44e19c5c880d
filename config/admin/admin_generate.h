// The data generator of hdadmin: fills an install's database with a large,
// realistic and repeatable data set (customers with contacts, products and
// contracts, users of both kinds, calls with further calls and activity) for
// load tests and benchmarks. docs/schema.md describes the shape of the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config {

struct GenerateOptions {
    long calls = 1000000;
    long customers = 2000;
    long products = 300;
    long technicians = 40;
    int years = 5;          // calls are dated over this many years up to now
    int open_percent = 20;  // share of calls left open
    uint64_t seed = 1;      // the same seed on the same database gives the same rows
    // The last day of the data; year 0 (the default: a Date of its own
    // would say 1900) = up to now.
    platform::Date today{0, 0, 0};
    bool analyze = true;    // refresh the planner's statistics afterwards
    // Rows are written in multi-row INSERTs of about this many values. Tests
    // take small ones: under AddressSanitizer the SQLite driver copies its
    // parameter array at every value it binds.
    size_t values_per_statement = 1000;
    // Every generated user logs on by database password (LOGIN_TYPE 0).
    // With a password here each gets it, stored as its own salted hash (the
    // install's hash cost), so that a load test can log many users on;
    // without one they cannot log on until one is set (hdadmin password).
    std::optional<std::string> users_password;
};

// What the generator wrote, for the command to print.
struct GenerateCounts {
    long customers = 0, contacts = 0, products = 0, customer_products = 0, customer_contracts = 0, users = 0;
    long calls = 0, additional_calls = 0, activities = 0, published = 0, open = 0;
};

// Adds the data set to a seeded database: lookup lists where missing (the
// demo's), then new rows whose keys follow the highest ones present, so it
// may run on an empty install or on the demo data alike; the NEXT_ID
// counters are moved past the highest keys. One transaction: on failure
// nothing is left behind. False with error set on failure.
[[nodiscard]] bool generate_data(platform::db::Transaction& t, const GenerateOptions& options, GenerateCounts& counts,
                                 std::string* error);

}  // namespace config
