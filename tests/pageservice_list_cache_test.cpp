// The session statement and the versioned list cache through a page's own
// requests on both databases: a request checks in with one statement, reads
// its user from it, serves unchanged lists without the database, and sees a
// change made by any connection (another program, another host) at its next
// request. A rolled-back change, a missing version table or trigger, and the
// setting turned off never leave a stale list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/list_versions.h"
#include "config/schema/schema.h"
#include "config/web_session.h"
#include "engine/page_class.h"
#include "install_test_util.h"
#include "pageservice_util.h"
#include "platform/automation/library.h"
#include "platform/db/list_cache.h"
#include "test_db.h"

namespace {

using hdtest::ProbeInInstance;
using hdtest::ServiceInstall;
using platform::Value;
using platform::db::Want;

constexpr const char* kCallTypes =
    "SELECT CALL_TYPES.DESCRIPTION FROM CALL_TYPES WHERE CALL_TYPES.OUT_OF_USE = 0 ORDER BY CALL_TYPES.CALL_TYPE";

// A page run inside another one's request (of_embedpage), as the search
// panel runs inside the call lists: it checks in as session 7's user and
// answers its type, its rights and the call types.
class t_sv_embedded : public nv_remote_datawindow {
public:
    std::string onetripex(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&, const std::string&) override {
        of_setappinifile();
        if (of_checkinuser(7, 1) != 1) return "SessionEnded";
        std::string out = std::to_string(of_getusertype(1)) + " " + of_getrights(1);
        const Want w[] = {Want::String};
        if (of_sqlca()->query(kCallTypes, {}, w, [&](const std::vector<Value>& row) {
                out += " " + row[0].str();
                return true;
            }) != 0)
            return "failed";
        return out;
    }
};

HD_REGISTER_CLASS(page_class<t_sv_embedded>("t_sv_embedded")
                      .method("onetripex", &t_sv_embedded::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                               "as_action", "as_context"})
                      .build());

class PageListCache : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        db().exec("INSERT INTO PROFILES (PROFILE_NO, DESCRIPTION, ACCESS_RIGHTS) VALUES (1, 'All', '10101')");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, PROFILE_NO) VALUES (1, 'TECH', 1, 1)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (2, 'Customer', 2)");
        db().exec("INSERT INTO CALL_TYPES (CALL_TYPE, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Fault', 0)");
        db().exec("INSERT INTO CALL_TYPES (CALL_TYPE, DESCRIPTION, OUT_OF_USE) VALUES (2, 'Question', 0)");
        const std::string now = hdtest::local_now();
        db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, LOGIN_DATE, "
                  "LAST_CHECKIN, WEB_CONNECTION, SESSION_TOKEN) VALUES (7, 'TECH', 1, ' ', '" + now + "', '" + now +
                  "', 1, 'tok')");
        install_ = std::make_unique<ServiceInstall>(db().dbparm());
        platform::db::clear_list_cache();
    }
    void TearDown() override {
        page_.reset();
        install_.reset();
        DbTest::TearDown();
    }
    void settings(const std::string& database1) {
        hdtest::write_text(install_->file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" +
                                                             db().dbparm() + "\n" + database1 + "\n");
    }
    platform::db::Transaction& sqlca() { return *(*page_)->sqlca(); }
    // A new request of session 7 on the page (the page object and its
    // connection are kept between requests, as a worker keeps them); the
    // check-in must pass.
    void request() {
        if (!page_) page_ = std::make_unique<ProbeInInstance>();
        (*page_)->of_setsessiontoken("tok");
        (*page_)->of_setappinifile();
        ASSERT_EQ((*page_)->of_settrans(), "");
        ASSERT_EQ((*page_)->of_checkinuser(7, 1), 1);
    }
    std::vector<std::string> call_types() {
        std::vector<std::string> out;
        const Want w[] = {Want::String};
        EXPECT_EQ(sqlca().query(kCallTypes, {}, w,
                                [&](const std::vector<Value>& row) {
                                    out.push_back(row[0].str());
                                    return true;
                                }),
                  0)
            << sqlca().sqlerrtext;
        return out;
    }
    template <class F>
    unsigned long long sent(F f) {
        const unsigned long long before = sqlca().statements_sent();
        f();
        return sqlca().statements_sent() - before;
    }
    // A statement through a connection of its own, as another program.
    void elsewhere(const std::string& sql) {
        auto other = db().connect_another();
        ASSERT_EQ(other->execute(sql), 0) << sql << ": " << other->sqlerrtext;
    }
    long long version(const std::string& table) {
        std::vector<Value> row{Value(0)};
        const platform::db::Param p[] = {platform::db::Param("t", Value(table))};
        EXPECT_EQ(trans().select_into("SELECT VERSION FROM CACHE_VERSIONS WHERE TABLE_NAME = :t", p, row,
                                      std::vector<Want>{Want::Number}),
                  0);
        return static_cast<long long>(row[0].num());
    }
    size_t count(const std::string& text) const {
        const std::string log = install_->log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    std::unique_ptr<ServiceInstall> install_;
    std::unique_ptr<ProbeInInstance> page_;
    const std::vector<std::string> kBoth{"Fault", "Question"};
};

TEST_P(PageListCache, TheCheckInIsOneStatementAndBringsTheUser) {
    request();  // stamps the session when due
    unsigned long long statements = sent([&] { request(); });
    EXPECT_EQ(statements, 1u) << "check-in, session, user type, rights and versions in one round trip";
    EXPECT_TRUE(sqlca().has_table_versions());
    EXPECT_EQ(sent([&] {
                  EXPECT_EQ((*page_)->of_getusertype(1), 1);
                  EXPECT_EQ((*page_)->of_getrights(1), "10101");
                  EXPECT_EQ((*page_)->of_gettechnicianrights(1), "10101");
              }),
              0u);
    EXPECT_EQ((*page_)->of_getusertype(2), 2) << "another user is read as before";
    EXPECT_EQ((*page_)->of_getrights(2), "");
}

TEST_P(PageListCache, AChangeByAnotherConnectionShowsOnTheNextRequest) {
    request();
    EXPECT_EQ(call_types(), kBoth);
    request();
    EXPECT_EQ(sent([&] { EXPECT_EQ(call_types(), kBoth); }), 0u) << "nothing changed: no statement";
    elsewhere("UPDATE CALL_TYPES SET DESCRIPTION = 'Breakdown' WHERE CALL_TYPE = 1");
    request();
    EXPECT_EQ(call_types(), (std::vector<std::string>{"Breakdown", "Question"}));
    elsewhere("DELETE FROM CALL_TYPES WHERE CALL_TYPE = 2");
    request();
    EXPECT_EQ(call_types(), (std::vector<std::string>{"Breakdown"}));
}

// A page embedded in the request takes its check-in: its user, its rights
// and its lists come without a statement, and the page around it reads on
// from the cache afterwards. A change elsewhere shows at the next request.
TEST_P(PageListCache, AnEmbeddedPageReadsItsListsFromTheCache) {
    const auto embed = [&] {
        platform::automation::InstanceScope scope(&page_->instance);
        return (*page_)->embed("t_sv_embedded");
    };
    request();
    EXPECT_EQ(embed(), "1 10101 Fault Question");
    request();
    EXPECT_EQ(sent([&] { EXPECT_EQ(embed(), "1 10101 Fault Question"); }), 0u);
    EXPECT_TRUE(sqlca().has_table_versions()) << "the page around it keeps its versions";
    EXPECT_EQ(sent([&] { EXPECT_EQ(call_types(), kBoth); }), 0u);

    elsewhere("UPDATE CALL_TYPES SET DESCRIPTION = 'Breakdown' WHERE CALL_TYPE = 1");
    elsewhere("UPDATE PROFILES SET ACCESS_RIGHTS = '10100' WHERE PROFILE_NO = 1");
    request();
    EXPECT_EQ(embed(), "1 10100 Breakdown Question");
    // A write of the request: the embedded page reads its own change.
    ASSERT_EQ(sqlca().execute("UPDATE CALL_TYPES SET OUT_OF_USE = 1 WHERE CALL_TYPE = 2"), 0);
    EXPECT_EQ(embed(), "1 10100 Breakdown");
}

TEST_P(PageListCache, ARequestThatWritesReadsItsOwnChange) {
    request();
    EXPECT_EQ(call_types(), kBoth);
    ASSERT_EQ(sqlca().execute("UPDATE CALL_TYPES SET OUT_OF_USE = 1 WHERE CALL_TYPE = 2"), 0);
    EXPECT_EQ(call_types(), (std::vector<std::string>{"Fault"})) << "in the same request";
}

// Two hosts over one database each keep their own lists (here two
// connections with their own connection strings, so their kept answers
// are apart as two processes' are).
TEST_P(PageListCache, TwoHostsSeeEachOthersChangesOnTheirNextRequest) {
    const std::string item = GetParam() == "sqlite" ? ";Timeout=5000" : ";CommLog=0";
    std::string other_dbparm = db().dbparm();
    other_dbparm.insert(other_dbparm.rfind('\''), item);
    platform::db::Transaction b;
    b.dbparm = other_dbparm;
    ASSERT_EQ(b.connect(), 0) << b.sqlerrtext;
    const std::string ini = install_->file("tressa.ini");
    const auto b_request = [&] {
        ASSERT_EQ(config::check_session(b, 7, 1, "tok", ini).state, config::session_state::open);
        ASSERT_TRUE(b.has_table_versions());
    };
    const auto b_call_types = [&] {
        std::vector<std::string> out;
        const Want w[] = {Want::String};
        EXPECT_EQ(b.query(kCallTypes, {}, w, [&](const std::vector<Value>& row) {
                      out.push_back(row[0].str());
                      return true;
                  }),
                  0);
        return out;
    };
    request();
    b_request();
    EXPECT_EQ(call_types(), kBoth);
    EXPECT_EQ(b_call_types(), kBoth);

    ASSERT_EQ(sqlca().execute("UPDATE CALL_TYPES SET DESCRIPTION = 'From A' WHERE CALL_TYPE = 1"), 0);
    b_request();
    EXPECT_EQ(b_call_types(), (std::vector<std::string>{"From A", "Question"}));
    ASSERT_EQ(b.execute("UPDATE CALL_TYPES SET DESCRIPTION = 'From B' WHERE CALL_TYPE = 2"), 0);
    request();
    EXPECT_EQ(call_types(), (std::vector<std::string>{"From A", "From B"}));
    b_request();
    const unsigned long long before = b.statements_sent();
    EXPECT_EQ(b_call_types(), (std::vector<std::string>{"From A", "From B"}));
    EXPECT_EQ(b.statements_sent(), before + 1) << "B's own answer was from before its change";
    ASSERT_EQ(b.disconnect(), 0);
}

TEST_P(PageListCache, ARolledBackChangeLeavesNoStaleVersion) {
    request();
    EXPECT_EQ(call_types(), kBoth);
    const long long before = version("CALL_TYPES");
    auto other = db().connect_another();
    ASSERT_EQ(other->begin(), 0);
    ASSERT_EQ(other->execute("UPDATE CALL_TYPES SET DESCRIPTION = 'Never' WHERE CALL_TYPE = 1"), 0);
    request();
    EXPECT_EQ(call_types(), kBoth) << "not committed";
    ASSERT_EQ(other->rollback(), 0);
    EXPECT_EQ(version("CALL_TYPES"), before);
    request();
    EXPECT_EQ(sent([&] { EXPECT_EQ(call_types(), kBoth); }), 0u) << "the kept list is still right";
    ASSERT_EQ(other->begin(), 0);
    ASSERT_EQ(other->execute("UPDATE CALL_TYPES SET DESCRIPTION = 'Kept' WHERE CALL_TYPE = 1"), 0);
    ASSERT_EQ(other->commit(), 0);
    EXPECT_GT(version("CALL_TYPES"), before);
    request();
    EXPECT_EQ(call_types(), (std::vector<std::string>{"Kept", "Question"}));
}

// Without its version table or one of its triggers the cache cannot know
// what changed: it turns off (one log line) and every list is read.
TEST_P(PageListCache, AMissingVersionTableOrTriggerTurnsTheCacheOff) {
    const bool pg = GetParam() == "postgres";
    struct Case {
        const char* what;
        std::string breaks;
        const char* line;
    } cases[] = {
        {"the version table dropped", "DROP TABLE CACHE_VERSIONS", "The list cache is off: the version table"},
        {"a trigger dropped", pg ? "DROP TRIGGER hd_cache_bump ON CALL_TYPES" : "DROP TRIGGER HD_CACHE_CALL_TYPES_U",
         "The list cache is off: a trigger"},
        {"a trigger disabled", pg ? "ALTER TABLE CALL_TYPES DISABLE TRIGGER hd_cache_bump" : "",
         "The list cache is off: a trigger"},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.breaks.empty()) continue;
        const std::string name = "Type " + std::to_string(++n);
        std::string error;
        ASSERT_TRUE(config::install_list_versions(trans(), &error)) << error;
        request();
        (void)call_types();
        request();
        ASSERT_TRUE(sqlca().has_table_versions()) << c.what;
        const size_t lines = count(c.line);
        db().exec(c.breaks);
        request();
        EXPECT_FALSE(sqlca().has_table_versions()) << c.what;
        // Another program's change, which no version records now.
        elsewhere("UPDATE CALL_TYPES SET DESCRIPTION = '" + name + "' WHERE CALL_TYPE = 1");
        for (int i = 0; i < 2; ++i) {
            request();
            EXPECT_FALSE(sqlca().has_table_versions()) << c.what;
            EXPECT_EQ(call_types(), (std::vector<std::string>{name, "Question"})) << c.what;
            EXPECT_EQ((*page_)->of_getusertype(1), 1) << c.what;
        }
        EXPECT_EQ(count(c.line), lines + 1) << c.what << ": logged once\n" << install_->log();
        if (pg && std::string(c.breaks).find("DISABLE") != std::string::npos)
            db().exec("ALTER TABLE CALL_TYPES ENABLE TRIGGER hd_cache_bump");
        // Mended by the installation: the cache works again.
        ASSERT_TRUE(config::install_list_versions(trans(), &error)) << error;
        request();
        EXPECT_TRUE(sqlca().has_table_versions()) << c.what;
        EXPECT_EQ(call_types(), (std::vector<std::string>{name, "Question"})) << c.what;
    }
}

TEST_P(PageListCache, TheSettingTurnsTheCacheOff) {
    struct Case {
        const char* setting;
        bool on;
    } cases[] = {{"ListCache=0", false}, {"ListCache=no", false}, {"ListCache=1", true}, {"", true}};
    for (const Case& c : cases) {
        settings(c.setting);
        request();
        (void)call_types();
        request();
        EXPECT_EQ(sqlca().has_table_versions(), c.on) << c.setting;
        EXPECT_EQ(sent([&] { EXPECT_EQ(call_types(), kBoth); }), c.on ? 0u : 1u) << c.setting;
    }
}

TEST_P(PageListCache, ADatabaseWithoutTheSessionStatementChecksInStatementByStatement) {
    if (GetParam() != "postgres") return;  // SQLite's statement needs nothing of the schema's own
    db().exec("DROP FUNCTION hd_session_check(BIGINT, TIMESTAMP, TIMESTAMP, VARCHAR, BIGINT)");
    request();
    EXPECT_FALSE(sqlca().has_table_versions());
    EXPECT_EQ((*page_)->of_getusertype(1), 1);
    EXPECT_EQ((*page_)->of_getrights(1), "10101");
    EXPECT_EQ(count("the session check runs statement by statement"), 1u) << install_->log();
}

// The customer record's group and status lists are kept like the others.
TEST_P(PageListCache, CustomerGroupsAndStatusesAreKept) {
    for (const std::string table : {"CUSTOMER_GROUPS", "CUSTOMER_STATUS"}) {
        SCOPED_TRACE(table);
        const std::string key = table == "CUSTOMER_GROUPS" ? "GROUP_NO" : "STATUS_NO";
        const std::string select = "SELECT " + table + ".DESCRIPTION FROM " + table + " ORDER BY " + table + "." + key;
        db().exec("INSERT INTO " + table + " (" + key + ", DESCRIPTION, OUT_OF_USE) VALUES (1, 'First', 0)");
        const auto read = [&] {
            std::vector<std::string> out;
            const Want w[] = {Want::String};
            EXPECT_EQ(sqlca().query(select, {}, w,
                                    [&](const std::vector<Value>& row) {
                                        out.push_back(row[0].str());
                                        return true;
                                    }),
                      0)
                << sqlca().sqlerrtext;
            return out;
        };
        request();
        (void)read();
        request();
        EXPECT_EQ(sent([&] { EXPECT_EQ(read(), std::vector<std::string>{"First"}); }), 0u);
        elsewhere("UPDATE " + table + " SET DESCRIPTION = 'Changed' WHERE " + key + " = 1");
        request();
        EXPECT_EQ(sent([&] { EXPECT_EQ(read(), std::vector<std::string>{"Changed"}); }), 1u);
    }
}

// The session statement fails and the check goes on by other statements
// (PostgreSQL: statement by statement; SQLite: without the versions): in a
// transaction the caller left open, its work is kept and commits.
TEST_P(PageListCache, AFailedSessionStatementLeavesTheCallersWork) {
    const bool pg = GetParam() == "postgres";
    db().exec(pg ? "DROP FUNCTION hd_session_check(BIGINT, TIMESTAMP, TIMESTAMP, VARCHAR, BIGINT)"
                 : "DROP TABLE CACHE_VERSIONS");
    ASSERT_EQ(trans().begin(), 0);
    ASSERT_EQ(trans().execute("INSERT INTO PROFILES (PROFILE_NO, DESCRIPTION, ACCESS_RIGHTS) VALUES (2, 'Kept', '1')"),
              0)
        << trans().sqlerrtext;
    const config::session_check check = config::check_session(trans(), 7, 1, "tok", install_->file("tressa.ini"));
    EXPECT_EQ(check.state, config::session_state::open);
    if (trans().in_transaction()) {
        ASSERT_EQ(trans().commit(), 0) << trans().sqlerrtext;
    }
    auto other = db().connect_another();
    std::vector<Value> row;
    ASSERT_EQ(other->select_into("SELECT DESCRIPTION FROM PROFILES WHERE PROFILE_NO = 2", {}, row), 0)
        << other->sqlerrtext;
    EXPECT_EQ(row.at(0).to_text(), "Kept");
}

HD_INSTANTIATE_DB_TEST(PageListCache);

}  // namespace
