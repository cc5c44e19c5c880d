// What the mixed-load benchmark reads from the database before the load: the
// users who can log on (the generated users and any demo user given a
// password: all share the benchmark's password) and keys the pages are
// asked for. Nothing is read while the load runs.
#pragma once

#include <string>
#include <vector>

namespace mixed {

struct User {
    std::string name;
    long id = 0;
    long cust_no = 0;  // 0 for a technician
};

struct Keys {
    std::vector<User> technicians, customers;  // in use, database logon, a password set
    std::vector<long> open_calls;   // the newest open calls: technicians edit them
    std::vector<long> calls;        // calls of the whole range: technicians view them
    std::vector<long> customer_nos;  // customers in use
    std::vector<long> products;     // products in use
    std::vector<long> technician_ids;  // users calls may be assigned to
};

// Reads the keys over the ODBC connection string; false with error set.
[[nodiscard]] bool read_keys(const std::string& connect, Keys& out, std::string* error);

}  // namespace mixed
