// Which drop-down lists one request of the call page reads, counted from
// the ODBC driver manager's trace of this test program (every library's
// statements pass through the one driver manager): a save that goes on to
// the next page reads only the lists of the codes it must check, and a code
// the page never offered is still refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "test_db.h"

// Turns on the ODBC driver manager's trace by writing a private copy of odbcinst.ini and pointing
// ODBCSYSINI at it during static initialization, then parses the trace log back into the SQL text
// of each executed statement. Each test notes the log's size, sends one request to the page
// component through the shared automation client, and examines only the statements logged after
// that offset. Statements are mapped to list names by a marker in their text, and the sets of
// names are compared as sorted, joined strings. Before each test, the fixture loads the demo
// database, inserts a technician connection and a customer connection, and writes an ini with the
// list cache turned off.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using hdtest::has;

// The driver manager reads its trace setting when the first environment
// handle is made: the copy of odbcinst.ini that turns it on is in place
// before main.
const std::string& trace_file() {
    // Built once, on the first call, which the initializer of trace_on forces. It is an empty
    // string when no temporary folder can be made, and that makes every SetUp fail on trace_on.
    static const std::string file = [] {
        const char* sys = std::getenv("ODBCSYSINI");
        // The existing settings are copied from ODBCSYSINI, or from /etc when that is unset or
        // empty, so drivers defined there still resolve from the new folder.
        const std::string source = std::string(sys && *sys ? sys : "/etc") + "/odbcinst.ini";
        char folder[] = "/tmp/hd-odbc-trace-XXXXXX";
        if (!mkdtemp(folder)) return std::string();
        std::ifstream in(source);
        std::ofstream out(std::string(folder) + "/odbcinst.ini");
        out << in.rdbuf() << "\n[ODBC]\nTrace=Yes\nTraceFile=" << folder << "/trace.log\n";
        // Overwrite is 1, so any value inherited from the environment is replaced by the folder
        // holding the traced copy.
        setenv("ODBCSYSINI", folder, 1);
        return std::string(folder) + "/trace.log";
    }();
    return file;
}
const bool trace_on = !trace_file().empty();

// The statements executed in the trace from byte `from` on: a prepared
// statement executed again is named by its handle.
std::vector<std::string> executed_since(std::streamoff from) {
    std::ifstream in(trace_file());
    std::vector<std::string> out;
    std::map<std::string, std::string> prepared;
    std::string line, kind, handle;
    bool entry = false;
    // The whole log is read from the start because a statement prepared before `from` can still be
    // executed after it, and its text is known only from the Prepare entry.
    in.seekg(0);
    std::streamoff at = 0;
    while (std::getline(in, line)) {
        // Whether a line counts depends on the offset where it starts; `at` then moves past the
        // line and its newline.
        const bool counted = at >= from;
        at += static_cast<std::streamoff>(line.size()) + 1;
        // A line beginning with "[ODBC]" opens a new entry; only SQLPrepare, SQLExecDirect and
        // SQLExecute entries, narrow or W, are followed.
        if (line.rfind("[ODBC]", 0) == 0) {
            entry = false;
            for (const char* k : {"Prepare", "ExecDirect", "Execute"})
                if (has(line, std::string("[SQL") + k + ".c]") || has(line, std::string("[SQL") + k + "W.c]")) {
                    kind = k;
                    entry = true;
                    handle.clear();
                    break;
                }
            continue;
        }
        if (!entry) continue;
        // For Execute, the handle line ends the entry and the text stored at Prepare is pushed.
        // For example, a Prepare on handle H records "SELECT …", and each later Execute on H
        // pushes that same text. An unknown handle pushes an empty string.
        if (const size_t s = line.find("Statement = "); s != std::string::npos) {
            // 12 is the length of "Statement = ".
            handle = line.substr(s + 12);
            if (kind == "Execute") {
                if (counted) out.push_back(prepared[handle]);
                entry = false;
            }
        } else if (const size_t q = line.find("SQL = ["); q != std::string::npos) {
            // 7 is the length of "SQL = ["; cutting at the last "][length" drops the trailing
            // length field, and when that is absent, rfind gives npos and the whole rest is kept.
            std::string text = line.substr(q + 7);
            text = text.substr(0, text.rfind("][length"));
            // A Prepare only records the text under its handle; it is counted when executed.
            if (kind == "Prepare") prepared[handle] = text;
            else if (counted) out.push_back(text);
            entry = false;
        }
    }
    return out;
}

std::streamoff trace_size() {
    std::error_code ec;
    // The error-code overload returns 0 for a log not yet created instead of throwing.
    const auto size = std::filesystem::file_size(trace_file(), ec);
    return ec ? 0 : static_cast<std::streamoff>(size);
}

// The call form's lists, known by the first column of their SELECT.
const std::vector<std::pair<std::string, std::string>> kLists = {
    {"customers", "-1 as cust_no"},          {"call types", "-1 as call_type,"},
    {"categories", "-1 as call_category,"},  {"sub-categories", "-1 as sub_category,"},
    {"products", "-1 as product_no"},        {"serial numbers", "as drop_down_serial_no"},
    {"statuses", "-1 as status_no"},         {"priorities", "-1 as priority_no"},
    {"contracts", "-1 as contract_no"},      {"users", "-1 as user_id"},
};

// Each statement is lower-cased so the lower-case marks match however the SQL is spelled. A
// statement containing "-1 as cust_no" adds "customers"; the set collapses repeated reads of the
// same list.
std::set<std::string> lists_read(const std::vector<std::string>& statements) {
    std::set<std::string> out;
    for (const std::string& s : statements) {
        std::string lower = s;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& [name, mark] : kLists)
            if (has(lower, mark)) out.insert(name);
    }
    return out;
}

std::string joined(const std::set<std::string>& names) {
    std::string out;
    // A set iterates in sorted order, so {"products", "customers"} gives "customers, products",
    // and an empty set gives "".
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The connection ids are the SYS_CONNECTIONS rows SetUp inserts; the user ids go into the request
// arguments beside them.
constexpr int kTech = 1, kCustomer = 3, kTechConn = 10, kCustomerConn = 11;

class CallPageLists : public hdtest::DbTest {
protected:
    void SetUp() override {
        // Checked first, so a missing trace fails the test instead of yielding an empty statement
        // list.
        ASSERT_TRUE(trace_on);
        DbTest::SetUp();
        client();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = hdtest::local_now();
        // USER_TYPE 1 is inserted for the technician connection and 2 for the customer connection,
        // each checked in now.
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        // The registry points at dir_, where the two ini files are written below.
        registry_.install_dir(dir_.path());
        // Without the list cache every list read is a statement.
        hdtest::write_text(dir_.file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" +
                                                        db().dbparm() + "\nListCache=0\n");
        hdtest::write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }
    // One client is made for all tests and never deleted; a failed registration is reported by
    // EXPECT_EQ and does not stop creation.
    static pa::Client& client() {
        static hdtest::TempFolder dir;
        static pa::Client* c = [] {
            hdtest::use_private_secret();
            auto* cl = new pa::Client(dir.file("registry.tsv"));
            EXPECT_EQ(cl->register_library(HD_TEST_LIB_HDCALLS), 0) << cl->last_error();
            return cl;
        }();
        return *c;
    }
    std::string request(const std::string& args, const std::string& action = "", const std::string& context = "") {
        pa::Component page;
        EXPECT_EQ(client().create("Pelto.nv_logged_calls", page), 0) << client().last_error();
        std::vector<pa::Variant> a = {pa::Variant("dwClient"), pa::Variant(args), pa::Variant("Mozilla/5.0"),
                                      pa::Variant("qvLogACall.asp"), pa::Variant(""), pa::Variant(action),
                                      pa::Variant(context)};
        pa::Variant result;
        const int32_t rc = page.call("onetripex", a, &result);
        // A failed call comes back as "failure <rc>", so it shows up in the text comparisons
        // instead of aborting.
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }
    // Counts LOGGED_CALLS rows through the fixture's transaction; a count taken before and after a
    // save shows whether one row was added.
    long calls() {
        std::vector<platform::Value> row{platform::Value()};
        EXPECT_EQ(trans().select_into("SELECT COUNT(*) FROM LOGGED_CALLS", {}, row,
                                      std::vector<platform::db::Want>{platform::db::Want::Number}),
                  0);
        return static_cast<long>(row[0].num());
    }
    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// Four newline-separated fields; kTechArgs is "0\n1\n10\n0".
const std::string kTechArgs = "0\n" + std::to_string(kTech) + "\n" + std::to_string(kTechConn) + "\n0";
const std::string kCustomerArgs = "1\n" + std::to_string(kCustomer) + "\n" + std::to_string(kCustomerConn) + "\n0";

TEST_P(CallPageLists, ASaveReadsOnlyTheListsOfThePostedCodes) {
    struct Case {
        const char* why;
        std::string args;
        std::string posted;
        bool saved;
        std::set<std::string> lists;
    } cases[] = {
        {"technician, the customer alone", kTechArgs, "cust_name_0=1&call_description_0=x", true, {"customers"}},
        {"technician, customer, product and type", kTechArgs,
         "cust_name_0=1&product_description_0=1&call_type_description_0=2&call_description_0=x", true,
         {"customers", "products", "call types"}},
        {"technician, a type never offered", kTechArgs,
         "cust_name_0=1&call_type_description_0=77&call_description_0=x", false, {"customers", "call types"}},
        {"technician, a priority never offered", kTechArgs,
         "cust_name_0=1&call_priority_description_0=99&call_description_0=x", false, {"customers", "priorities"}},
        {"customer, nothing chosen", kCustomerArgs, "call_description_0=x", true, {}},
        {"customer, the own product", kCustomerArgs, "product_description_0=3&call_description_0=x", true,
         {"products"}},
        {"customer, another customer's product", kCustomerArgs, "product_description_0=4&call_description_0=x",
         false, {"products"}},
    };
    // Each case loads a fresh form for its context, then posts Update with "row=1&", the case's
    // fields and "problem_0=p".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string form = request(c.args);
        const std::string context = hdtest::context_of(form);
        ASSERT_FALSE(context.empty()) << form.substr(0, 300);
        const long before = calls();
        // The offset is taken after calls(), so its COUNT query is not counted among the save's
        // statements.
        const std::streamoff from = trace_size();
        const std::string result = request(c.args, "Update", context + "|row=1&" + c.posted + "&problem_0=p");
        const std::vector<std::string> statements = executed_since(from);
        ASSERT_FALSE(statements.empty()) << "the trace shows the request";
        EXPECT_EQ(joined(lists_read(statements)), joined(c.lists));
        // A refused code must add no row, and a saved one exactly one.
        EXPECT_EQ(calls(), before + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(result, "") << result.substr(0, 300);
        } else {
            EXPECT_TRUE(has(result, "Please choose one of the values offered for")) << result.substr(0, 300);
        }
    }
}

// The form reads the lists it shows, and no statement twice.
TEST_P(CallPageLists, TheFormReadsTheListsItShowsOnce) {
    struct Case {
        const char* who;
        std::string args;
        std::set<std::string> lists;
    } cases[] = {
        {"technician", kTechArgs,
         {"customers", "call types", "categories", "sub-categories", "products", "serial numbers", "statuses",
          "priorities", "contracts", "users"}},
        // The demo's customer view hides the sub-category and the technician.
        {"customer", kCustomerArgs, {"call types", "categories", "products", "statuses"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const std::streamoff from = trace_size();
        const std::string form = request(c.args);
        ASSERT_TRUE(has(form, "<select")) << form.substr(0, 300);
        const std::vector<std::string> statements = executed_since(from);
        std::map<std::string, int> seen;
        // A statement prepared once and executed twice appears twice with the same text, so it is
        // also caught here.
        for (const std::string& s : statements) ++seen[s];
        for (const auto& [text, n] : seen) EXPECT_EQ(n, 1) << "run twice: " << text;
        EXPECT_EQ(joined(lists_read(statements)), joined(c.lists));
    }
}

// Savepoints are taken only by callers that go on after a failed statement:
// the form runs no transaction at all (so the driver has none to put its own
// savepoints in either) and the save's one transaction takes none.
TEST_P(CallPageLists, NeitherTheFormNorASaveTakesASavepoint) {
    // Counts statements containing the word after upper-casing, not the number of occurrences.
    const auto count = [](const std::vector<std::string>& statements, const std::string& word) {
        int n = 0;
        for (std::string s : statements) {
            for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            n += has(s, word) ? 1 : 0;
        }
        return n;
    };
    std::streamoff from = trace_size();
    const std::string form = request(kTechArgs);
    std::vector<std::string> statements = executed_since(from);
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(count(statements, "SAVEPOINT"), 0);
    // BEGIN is checked for the form only when the parameter is "postgres".
    if (GetParam() == "postgres") {
        EXPECT_EQ(count(statements, "BEGIN"), 0);
    }
    const std::string context = hdtest::context_of(form);
    ASSERT_FALSE(context.empty()) << form.substr(0, 300);
    const long before = calls();
    // Taken again after calls() for the same reason as in the first test: the count query stays
    // outside the save's statements.
    from = trace_size();
    EXPECT_EQ(request(kTechArgs, "Update", context + "|row=1&cust_name_0=1&call_description_0=x&problem_0=p"), "");
    statements = executed_since(from);
    EXPECT_EQ(calls(), before + 1);
    EXPECT_EQ(count(statements, "SAVEPOINT"), 0);
    EXPECT_GE(count(statements, "BEGIN"), 1) << "the save writes in a transaction";
}

// Runs every test once for each database parameter the macro provides; GetParam() is compared
// against "postgres" above.
HD_INSTANTIATE_DB_TEST(CallPageLists);

}  // namespace
