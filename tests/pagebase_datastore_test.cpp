// nv_datastore: service-class registration, event forwarding and the
// combining of answers, database errors kept and logged.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nv_datastore.h"
#include "engine/page_log.h"
#include "test_db.h"

namespace {

using platform::dw::Buffer;
using platform::dw::SqlKind;

// What the test services saw, in call order.
std::vector<std::string>& calls() {
    // Shared by every test and every service instance; SetUp empties it, and
    // CombinesAnswersAndCallsEveryService empties it again in each case so that only the event's
    // own calls are counted.
    static std::vector<std::string> v;
    return v;
}

// Each test service answers what the test set for its name.
std::optional<long>& answer_of(const std::string& name) {
    // operator[] inserts an empty optional for a name nobody has set, so a service whose answer
    // was never assigned answers nothing; the returned reference lets a test assign the answer in
    // place.
    static std::map<std::string, std::optional<long>> m;
    return m[name];
}

// Name points to a namespace-scope constexpr array, so each distinct array gives a distinct class;
// its text is both the prefix of every logged call and the key into answer_of.
template <const char* Name>
class t_service : public nv_serviceclass {
public:
    std::optional<long> retrievestart(nv_datastore&) override { return note("retrievestart"); }
    // Adds 100 after logging so the next service sees the change: with 3 from the engine, the
    // first logs 3 and the second logs 103.
    std::optional<long> retrieveend(long& rowcount, nv_datastore&) override {
        calls().push_back(std::string(Name) + " retrieveend " + std::to_string(rowcount));
        rowcount += 100;
        return answer_of(Name);
    }
    // The appended marker lets a later service's log show the earlier service's edit, while the
    // test checks that the caller's own sql string stays "SELECT 1".
    std::optional<long> sqlpreview(nv_sqlrequest& request, SqlKind& kind, std::string& sql, Buffer&,
                                   long&, nv_datastore&) override {
        calls().push_back(std::string(Name) + " sqlpreview " + sql);
        sql += " /*" + std::string(Name) + "*/";
        return answer_of(Name);
    }
    std::optional<long> updatestart(nv_datastore&) override { return note("updatestart"); }
    // Overwriting action with the service's name makes the second service log "t_first_service"
    // instead of "Update".
    std::optional<long> htmlcontextapplied(std::string& action, nv_datastore&) override {
        calls().push_back(std::string(Name) + " htmlcontextapplied " + action);
        action = Name;
        return answer_of(Name);
    }
    // Also logs the DataStore's last error text, which shows whether the error was stored before
    // the services ran: "42 abc abc" in DatabaseErrorsAreLoggedKeptAndForwarded.
    std::optional<long> dberror(long& code, std::string& text, std::string&, Buffer&, long&,
                                nv_datastore& ds) override {
        calls().push_back(std::string(Name) + " dberror " + std::to_string(code) + " " + text + " " +
                          ds.getlasterrorstring());
        return answer_of(Name);
    }

private:
    // Shared body for the events that carry no arguments: log the event under this service's name,
    // then give the configured answer.
    std::optional<long> note(const char* event) {
        calls().push_back(std::string(Name) + " " + event);
        return answer_of(Name);
    }
};

// Implements nothing: every event gives no answer.
class t_silent_service : public nv_serviceclass {};

// The constructor throws whenever any answer is set for "t_throwing_ctor", standing for a factory
// that fails; updatestart throws on every call.
class t_throwing_service : public nv_serviceclass {
public:
    t_throwing_service() {
        if (answer_of("t_throwing_ctor")) throw std::runtime_error("refused");
    }
    std::optional<long> updatestart(nv_datastore&) override { throw std::runtime_error("broken"); }
};

// The texts equal the class names the tests pass to setserviceclasses, so answer_of(kFirst) sets
// the answer of the service registered as t_first_service.
constexpr char kFirst[] = "t_first_service";
constexpr char kSecond[] = "t_second_service";
using t_first_service = t_service<kFirst>;
using t_second_service = t_service<kSecond>;

// Registered at namespace scope, so the classes exist before any test runs;
// ANameRegisteredTwiceIsRefused checks that t_first_service is still creatable afterwards.
HD_REGISTER_SERVICECLASS(t_first_service);
HD_REGISTER_SERVICECLASS(t_second_service);
HD_REGISTER_SERVICECLASS(t_silent_service);
HD_REGISTER_SERVICECLASS(t_throwing_service);

class NvDatastore : public ::testing::Test {
protected:
    // calls() and answer_of are statics that outlive each test, so they are reset here; reset()
    // leaves each entry empty, meaning no answer.
    void SetUp() override {
        calls().clear();
        for (const char* n : {kFirst, kSecond, "t_throwing_ctor"}) answer_of(n).reset();
    }
    // The engine's view of the DataStore: what it raises events on.
    static platform::dw::DataStoreEvents& events(nv_datastore& ds) { return *ds.events(); }
};

// All cases run on one DataStore, so each count is what remains after that call: names are
// trimmed, empty segments between ";" are skipped, matching ignores case, and a blank or empty
// list leaves 0 services.
TEST_F(NvDatastore, RegistersTrimmedNamesInOrder) {
    struct Case {
        const char* names;
        int16_t rc;
        const char* notfound;
        size_t count;  // services in force afterwards
    } cases[] = {
        {" t_first_service ;; t_second_service ", 1, "", 2},
        {"T_SECOND_SERVICE;t_first_service;", 1, "", 2},
        {"t_first_service;no_such_class; other ;", -1, "no_such_class;other;", 2},
        {"t_silent_service", 1, "", 1},
        {"   ", 1, "", 0},
        {"t_first_service", 1, "", 1},
        {"", 1, "", 0},
    };
    nv_datastore ds;
    for (const auto& c : cases) {
        // Starting from "stale" shows that notfound is overwritten on every call, including with
        // "" on success, rather than appended to.
        std::string notfound = "stale";
        // The third case returns -1 and lists each unknown name trimmed and followed by ";", while
        // the count stays at the 2 services of the case before.
        EXPECT_EQ(ds.setserviceclasses(c.names, notfound), c.rc) << c.names;
        EXPECT_EQ(notfound, c.notfound) << c.names;
        EXPECT_EQ(ds.serviceobject_count(), c.count) << c.names;
    }
}

TEST_F(NvDatastore, AFailedRegistrationKeepsTheServicesBefore) {
    nv_datastore ds;
    std::string notfound;
    // Establishes the set that the failing call below must leave in place.
    ASSERT_EQ(ds.setserviceclasses("t_first_service", notfound), 1);
    // t_second_service is found, yet with the unknown "missing" in the same list it is not added:
    // only the earlier t_first_service receives updatestart.
    EXPECT_EQ(ds.setserviceclasses("t_second_service;missing", notfound), -1);
    events(ds).updatestart();
    EXPECT_EQ(calls(), std::vector<std::string>{"t_first_service updatestart"});

    // Any non-empty answer triggers the throw; the failed construction is then reported in
    // notfound just like an unknown name.
    answer_of("t_throwing_ctor") = 1;  // a constructor that fails counts as missing
    EXPECT_EQ(ds.setserviceclasses("t_throwing_service", notfound), -1);
    EXPECT_EQ(notfound, "t_throwing_service;");
}

TEST_F(NvDatastore, ANameRegisteredTwiceIsRefused) {
    auto make = []() -> std::unique_ptr<nv_serviceclass> { return std::make_unique<t_silent_service>(); };
    // A fresh name with a factory registers, and create_serviceclass builds an instance from it.
    EXPECT_TRUE(register_serviceclass("t_doubled_service", make));
    EXPECT_NE(create_serviceclass("t_doubled_service"), nullptr);
    // Names compare without case, so this second spelling is a duplicate, and afterwards neither
    // spelling can be created.
    EXPECT_FALSE(register_serviceclass("T_Doubled_Service", make));
    EXPECT_EQ(create_serviceclass("t_doubled_service"), nullptr) << "neither copy is guessed";
    // A leading digit or a space fails the identifier check, and a null factory is refused; each
    // refusal adds a line to serviceclass_faults.
    EXPECT_FALSE(register_serviceclass("1bad name", make));
    EXPECT_FALSE(register_serviceclass("t_no_factory", nullptr));
    std::string faults = serviceclass_faults();
    EXPECT_NE(faults.find("\"T_Doubled_Service\" is registered twice"), std::string::npos) << faults;
    EXPECT_NE(faults.find("\"1bad name\" is not an identifier"), std::string::npos) << faults;
    EXPECT_NE(faults.find("\"t_no_factory\" has no factory"), std::string::npos) << faults;
    // The other classes are unaffected.
    EXPECT_NE(create_serviceclass("t_first_service"), nullptr);
}

// From the table: two empty answers give 0; in the retrievestart, sqlpreview, updatestart and
// htmlcontextapplied rows an answer 1 from either service gives 1; 2 is kept only in the
// retrievestart and sqlpreview rows; dberror with 1 and 1 gives 0.
TEST_F(NvDatastore, CombinesAnswersAndCallsEveryService) {
    struct Case {
        const char* event;
        std::optional<long> first, second;
        long combined;
    } cases[] = {
        {"retrievestart", 2, 1, 1},         {"retrievestart", 2, 0, 2},
        {"retrievestart", std::nullopt, std::nullopt, 0},
        {"retrievestart", 1, 2, 1},         {"sqlpreview", std::nullopt, 2, 2},
        {"sqlpreview", 2, 1, 1},            {"updatestart", 0, 1, 1},
        {"updatestart", 2, 0, 0},           {"htmlcontextapplied", 2, 2, 0},
        {"htmlcontextapplied", 1, 0, 1},    {"dberror", 1, 1, 0},
    };
    for (const auto& c : cases) {
        nv_datastore ds;
        std::string notfound;
        // t_silent_service sits between the two logging services; it neither logs nor answers, so
        // each event leaves exactly two calls.
        ASSERT_EQ(ds.setserviceclasses("t_first_service;t_silent_service;t_second_service", notfound), 1);
        answer_of(kFirst) = c.first;
        answer_of(kSecond) = c.second;
        calls().clear();
        std::string sql = "SELECT 1";
        std::string ev = c.event;
        long got = 0;
        // Only the branch named by the case's event runs; got stays 0 if the name matched none of
        // them.
        if (ev == "retrievestart") got = events(ds).retrievestart();
        if (ev == "sqlpreview") got = events(ds).sqlpreview(SqlKind::Select, sql, Buffer::Primary, 0);
        if (ev == "updatestart") got = events(ds).updatestart();
        if (ev == "htmlcontextapplied") got = events(ds).htmlcontextapplied("Update");
        if (ev == "dberror") got = events(ds).dberror(1, "x", "", Buffer::Primary, 0);
        EXPECT_EQ(got, c.combined) << ev << " " << c.first.value_or(-9) << "," << c.second.value_or(-9);
        // A 1 from the first service does not stop the chain: the second service is still called.
        EXPECT_EQ(calls().size(), 2u) << ev;  // also after an answer 1
        EXPECT_EQ(sql, "SELECT 1") << "changes never reach the engine";
    }
}

// Services run in list order, each receiving the values as changed by the one before it.
TEST_F(NvDatastore, LaterServicesSeeEarlierChanges) {
    nv_datastore ds;
    std::string notfound;
    ASSERT_EQ(ds.setserviceclasses("t_first_service;t_second_service", notfound), 1);
    events(ds).retrieveend(3);
    std::string sql = "SELECT 1";
    events(ds).sqlpreview(SqlKind::Select, sql, Buffer::Primary, 0);
    events(ds).htmlcontextapplied("Update");
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "t_first_service retrieveend 3",
                           "t_second_service retrieveend 103",
                           "t_first_service sqlpreview SELECT 1",
                           "t_second_service sqlpreview SELECT 1 /*t_first_service*/",
                           "t_first_service htmlcontextapplied Update",
                           "t_second_service htmlcontextapplied t_first_service",
                       }));
}

// Captures what the DataStore writes to the log: one entry per write, its
// lines joined with "|".
std::mutex g_log_mu;
// Written by capture under g_log_mu and cleared by each test that installs capture.
std::vector<std::string> g_log;
// Joins the lines of one write with "|" between them, so {"42", "abc"} is stored as the single
// entry "42|abc"; it returns that entry's length.
int capture(std::span<const std::string_view> lines) {
    std::lock_guard lk(g_log_mu);
    std::string write;
    for (std::string_view line : lines) write.append(write.empty() ? "" : "|").append(line);
    g_log.push_back(write);
    return static_cast<int>(write.size());
}

// The throwing service comes first: its exception is caught, logged once with the event name and
// message, and counted as no answer, so the result is t_first_service's 0.
TEST_F(NvDatastore, AThrowingServiceGivesNoAnswerAndIsLogged) {
    engine::set_page_log_writer(capture);
    g_log.clear();
    nv_datastore ds;
    std::string notfound;
    ASSERT_EQ(ds.setserviceclasses("t_throwing_service;t_first_service", notfound), 1);
    answer_of(kFirst) = 0;
    EXPECT_EQ(events(ds).updatestart(), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"t_first_service updatestart"});
    EXPECT_EQ(g_log, std::vector<std::string>{"Service class failed in updatestart: broken"});
    // Removing the writer keeps later tests from writing into g_log.
    engine::set_page_log_writer(nullptr);
}

// One dberror event writes code and text to the log in one call, stores them as the last error,
// bumps dberror_count, then forwards the error to the services.
TEST_F(NvDatastore, DatabaseErrorsAreLoggedKeptAndForwarded) {
    engine::set_page_log_writer(capture);
    g_log.clear();
    nv_datastore ds;
    EXPECT_EQ(ds.getlasterrorstring(), "");
    EXPECT_EQ(ds.getlasterror(), 0);
    std::string notfound;
    ASSERT_EQ(ds.setserviceclasses("t_first_service", notfound), 1);
    EXPECT_EQ(events(ds).dberror(42, "abc", "SELECT", Buffer::Primary, 1), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"42|abc"})) << "the two lines in one write";
    EXPECT_EQ(ds.getlasterror(), 42);
    EXPECT_EQ(ds.getlasterrorstring(), "abc");
    EXPECT_EQ(ds.dberror_count(), 1);
    // The service runs after the error is kept.
    EXPECT_EQ(calls(), std::vector<std::string>{"t_first_service dberror 42 abc abc"});
    // An event after the error leaves the stored text in place.
    events(ds).retrievestart();
    EXPECT_EQ(ds.getlasterrorstring(), "abc") << "never cleared";
    engine::set_page_log_writer(nullptr);
    // With no writer installed, page_log returns -1.
    EXPECT_EQ(engine::page_log("dropped"), -1);
}

class NvDatastoreDb : public hdtest::DbTest {};

// Runs once per database configuration from test_db.h; retrieving from a table that does not exist
// must take the same logging and storing path as the simulated dberror above.
TEST_P(NvDatastoreDb, ARealDatabaseErrorReachesTheServices) {
    engine::set_page_log_writer(capture);
    g_log.clear();
    calls().clear();
    nv_datastore ds;
    ASSERT_TRUE(ds.set_dataobject("t_pb_calls"));
    ASSERT_EQ(ds.set_trans_object(&trans()), 1);
    std::string notfound;
    ASSERT_EQ(ds.setserviceclasses("t_first_service", notfound), 1);
    platform::db::Param args[] = {platform::Value(1.0), platform::Value("x")};
    // The two arguments are bound as retrieve parameters; the failure itself comes from the table
    // being absent.
    EXPECT_EQ(ds.retrieve(args), -1);  // the table does not exist
    EXPECT_NE(ds.getlasterrorstring(), "");
    ASSERT_EQ(g_log.size(), 1u) << "one write";
    // The one log entry is the stored code and text joined by "|", whatever the database reported.
    EXPECT_EQ(g_log[0], std::to_string(ds.getlasterror()) + "|" + ds.getlasterrorstring());
    // retrievestart reached the service before the database failed.
    EXPECT_EQ(calls().front(), "t_first_service retrievestart");
    engine::set_page_log_writer(nullptr);
}

HD_INSTANTIATE_DB_TEST(NvDatastoreDb);

}  // namespace
