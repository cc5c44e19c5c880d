// Helpers for tests of the component libraries: a client with one library
// registered, a database with the schema and demo data, and the install
// folder's tressa.ini pointing at the test database.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "config/schema/schema.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/value.h"

namespace hdtest {

inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The local time now as the database's text, "YYYY-MM-DD hh:mm:ss".
inline std::string local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The names of a component's members in declaration order.
inline std::vector<std::string> member_names(const hd_type_info& t) {
    std::vector<std::string> names;
    for (size_t i = 0; i < t.nmembers; ++i) names.emplace_back(t.members[i].name);
    return names;
}

// The automation client of the test program with `library` registered on
// the first call; later calls return the same client (one library a program).
inline platform::automation::Client& library_client(const char* library) {
    static TempFolder dir;
    static platform::automation::Client* c = [library] {
        auto* cl = new platform::automation::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(library), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// Creates the schema and its fixed rows; fails with the database's message.
inline ::testing::AssertionResult schema_and_seed(platform::db::Transaction& trans) {
    std::string error;
    if (!config::create_schema(trans, &error)) return ::testing::AssertionFailure() << "schema: " << error;
    if (!config::seed(trans, &error)) return ::testing::AssertionFailure() << "seed: " << error;
    return ::testing::AssertionSuccess();
}

// The schema, its fixed rows and the demo data dated around `now`.
inline ::testing::AssertionResult demo_database(platform::db::Transaction& trans,
                                                const platform::DateTime& now = platform::now_local()) {
    if (auto made = schema_and_seed(trans); !made) return made;
    std::string error;
    if (!config::load_demo(trans, now, &error)) return ::testing::AssertionFailure() << "demo: " << error;
    return ::testing::AssertionSuccess();
}

// Writes <dir>/tressa.ini naming the database of `dbparm`.
inline void write_tressa(const TempFolder& dir, const std::string& dbparm) {
    write_text(dir.file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" + dbparm + "\n");
}

// The duration formats a page must handle as stored (SQL literals), and
// whether each draws the plain duration ("standard" in any letter case).
struct DurationFormat {
    const char* name;
    const char* sql;
    bool standard;
};
inline constexpr DurationFormat kDurationFormats[] = {
    {"hms", "'hh:mm:ss'", false},     {"Standard", "'Standard'", true}, {"standard", "'standard'", true},
    {"STANDARD", "'STANDARD'", true}, {"null", "NULL", false},          {"empty", "''", false},
};

}  // namespace hdtest
