// The session check-in and the user type on both databases: a connection id
// passes only as the one web connection of the request's user, expired
// sessions end, and the check-in leaves nothing locked or pending.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "config/web_session.h"
#include "pageservice_util.h"
#include "test_db.h"

namespace {

using hdtest::ProbeInInstance;
using hdtest::ServiceInstall;

// Local time "yyyy-mm-dd hh:mm:ss", the clock the check-in uses.
using hdtest::local_now;

// Users 3 to 5 have types 70000, NULL and 0. 70000 is beyond the int16_t range the UserType cases
// compare against, and all three read back as 0.
class PageSession : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (1, 'TECH', 1)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (2, 'Customer', 2)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (3, 'ODD', 70000)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (4, 'NOTYPE', NULL)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (5, 'ZERO', 0)");
        install_ = std::make_unique<ServiceInstall>(db().dbparm());
    }
    void TearDown() override {
        install_.reset();
        DbTest::TearDown();
    }
    // The one time fills both LOGIN_DATE and LAST_CHECKIN, and USER_TYPE is always 1. An empty
    // token is stored as NULL, not '', so tokenless rows are null.
    void connection(int id, const std::string& user, int web, const std::string& last_checkin,
                    const std::string& token = "") {
        db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, "
                  "LOGIN_DATE, LAST_CHECKIN, WEB_CONNECTION, SESSION_TOKEN) VALUES (" +
                  std::to_string(id) + ", '" + user + "', 1, ' ', '" + last_checkin + "', '" + last_checkin +
                  "', " + std::to_string(web) + ", " + (token.empty() ? "NULL" : "'" + token + "'") + ")");
    }
    // A page of a new request: configuration read, SQLCA connected, the
    // session's token given as the web host gives it.
    std::unique_ptr<ProbeInInstance> request(const std::string& token = "") {
        // A fresh page, with the token given before the settings are read and the SQLCA connects.
        auto page = std::make_unique<ProbeInInstance>();
        (*page)->of_setsessiontoken(token);
        (*page)->of_setappinifile();
        EXPECT_EQ((*page)->of_settrans(), "");
        return page;
    }
    // where is spliced into the statement as it stands. The row is given one number slot for the
    // count.
    long count_rows(const std::string& where) {
        std::vector<platform::Value> row{platform::Value(0)};
        EXPECT_GE(trans().select_into("SELECT COUNT(1) FROM SYS_CONNECTIONS WHERE " + where, {}, row,
                                      std::vector<platform::db::Want>{platform::db::Want::Number}),
                  0);
        return static_cast<long>(row[0].num());
    }
    std::unique_ptr<ServiceInstall> install_;
};

TEST_P(PageSession, CheckinAcceptsOnlyTheUsersOneWebConnection) {
    const std::string now = local_now();
    connection(7, "TECH", 1, now);
    connection(8, "tech", 1, now);  // user names compare without regard to case
    connection(9, "TECH", 0, now);  // a desktop session
    connection(10, "Customer", 1, now);
    // With the default timeout this row is stale, and checking it in removes it, as the count
    // below confirms.
    connection(11, "TECH", 1, "2000-01-01 00:00:00");  // expired long ago
    struct Case {
        int32_t connection, user;
        int16_t expected;
        const char* what;
    } cases[] = {
        {7, 1, 1, "the user's web connection"},
        {8, 1, 1, "the name in other letter case"},
        {10, 2, 1, "a customer's own connection"},
        {12, 1, -1, "no such row"},
        {9, 1, -1, "a desktop row"},
        {10, 1, -1, "another user's row"},
        {7, 2, -1, "another user's id"},
        {7, 999, -1, "a user that does not exist"},
        {11, 1, -1, "expired"},
        {0, 1, -1, "no connection id in the arguments"},
    };
    // A new page for each case, so no check-in state carries over from one case to the next.
    for (const Case& c : cases) {
        auto page = request();
        EXPECT_EQ((*page)->of_checkinuser(c.connection, c.user), c.expected) << c.what;
    }
    EXPECT_EQ(count_rows("CONNECTION_ID = 11"), 0) << "the expired session was removed";
    EXPECT_EQ(count_rows("CONNECTION_ID = 9"), 1) << "desktop rows stay";
}

// Within one page, of_checkin reuses the user of the last successful of_checkinuser. Before that
// call, the id alone is refused.
TEST_P(PageSession, CheckinWithoutTheUserFails) {
    connection(7, "TECH", 1, local_now());
    auto page = request();
    EXPECT_EQ((*page)->of_checkin(7), -1) << "a connection id alone proves nothing";
    EXPECT_EQ((*page)->of_checkinuser(7, 1), 1);
    EXPECT_EQ((*page)->of_checkin(7), 1) << "the user of the last of_checkinuser";
}

TEST_P(PageSession, TwoRowsWithOneIdFail) {
    // A desktop product's table may lack the key.
    db().exec("DROP TABLE SYS_CONNECTIONS");
    // The schema's own SYS_CONNECTIONS definition, rebuilt without its key, so two rows can share
    // id 7.
    config::TableDef def = *config::find_table("SYS_CONNECTIONS");
    def.key.clear();
    db().exec(config::create_table_sql(def, trans().dialect()));
    const std::string now = local_now();
    connection(7, "TECH", 1, now);
    connection(7, "TECH", 1, now);
    auto page = request();
    // Two matching rows give -1 even though each one would pass on its own.
    EXPECT_EQ((*page)->of_checkinuser(7, 1), -1);
}

TEST_P(PageSession, SessionTimeoutComesFromTressaIni) {
    connection(11, "TECH", 1, "2000-01-01 00:00:00");
    // With a timeout of 0, a row last stamped in 2000 still passes.
    install_->write_tressa(db().dbparm(), "SessionTimeout=0");
    EXPECT_EQ((*request())->of_checkinuser(11, 1), 1) << "0 ends no session";

    // "thirty" is not a number and is logged. The row still passes because the check-in just
    // before had stamped it.
    install_->write_tressa(db().dbparm(), "SessionTimeout=thirty");
    EXPECT_EQ((*request())->of_checkinuser(11, 1), 1) << "stamped by the last check-in";
    EXPECT_NE(install_->log().find("SessionTimeout \"thirty\" is not a whole number"), std::string::npos)
        << install_->log();
}

TEST_P(PageSession, CheckinCommitsAtOnce) {
    connection(7, "TECH", 1, "2000-01-01 00:00:00");
    // Timeout 0, so the 2000 stamp does not end the session.
    install_->write_tressa(db().dbparm(), "SessionTimeout=0");
    auto page = request();
    ASSERT_EQ((*page)->of_checkinuser(7, 1), 1);
    // Another connection sees the stamp and can write at once: no lock left.
    EXPECT_EQ(count_rows("CONNECTION_ID = 7 AND LAST_CHECKIN > '2001-01-01 00:00:00'"), 1);
    auto other = db().connect_another();
    // The other connection deletes the row without waiting on a lock left by the check-in. The
    // page's next check-in then finds no row.
    EXPECT_GE(other->execute("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = 7"), 0);
    EXPECT_EQ(other->sqlcode, 0) << other->sqlerrtext;
    EXPECT_EQ((*page)->of_checkinuser(7, 1), -1) << "logged off";
}

TEST_P(PageSession, DroppedTablesEndTheSessionWithALogLine) {
    connection(7, "TECH", 1, local_now());
    auto page = request();
    // The page connected before the table was dropped, so the check-in itself fails and writes the
    // log line.
    db().exec("DROP TABLE SYS_CONNECTIONS");
    EXPECT_EQ((*page)->of_checkinuser(7, 1), -1);
    EXPECT_NE(install_->log().find("Check-in of connection 7 failed: "), std::string::npos) << install_->log();
}

// Ids are reused: a session is its row's id and token together.
TEST_P(PageSession, CheckinAcceptsOnlyTheSessionsOwnRow) {
    const std::string now = local_now();
    connection(7, "TECH", 1, now, "tok-a");
    // This row's token is NULL, because connection() stores an empty token that way.
    connection(8, "TECH", 1, now);  // written by a program that knows no tokens
    struct Case {
        int32_t connection;
        const char* token;
        int16_t expected;
        const char* what;
    } cases[] = {
        {7, "tok-a", 1, "the row's own token"},
        {7, "tok-b", -1, "another logon's token under the reused id"},
        {7, "", -1, "no token for a row that has one"},
        {7, "TOK-A", -1, "tokens compare exactly"},
        {8, "", 1, "no token on either side"},
        {8, "tok-a", -1, "a token for a row without one"},
    };
    for (const Case& c : cases) {
        auto page = request(c.token);
        EXPECT_EQ((*page)->of_checkinuser(c.connection, 1), c.expected) << c.what;
        // A refused token is a refusal, not a lost database.
        EXPECT_FALSE((*page)->of_databaseunreachable()) << c.what;
    }
    EXPECT_EQ(count_rows("CONNECTION_ID IN (7, 8)"), 2) << "a refused check-in ends nobody";
}

TEST_P(PageSession, AStaleCheckinNeverKeepsAnotherSessionAlive) {
    connection(7, "TECH", 1, "2000-01-01 00:00:00", "tok-a");
    install_->write_tressa(db().dbparm(), "SessionTimeout=0");
    // A wrong token under the right id fails, and LAST_CHECKIN keeps its 2000 value.
    EXPECT_EQ((*request("tok-old"))->of_checkinuser(7, 1), -1);
    EXPECT_EQ(count_rows("CONNECTION_ID = 7 AND LAST_CHECKIN = '2000-01-01 00:00:00'"), 1) << "not stamped";
    EXPECT_EQ((*request("tok-a"))->of_checkinuser(7, 1), 1);
    EXPECT_EQ(count_rows("CONNECTION_ID = 7 AND LAST_CHECKIN = '2000-01-01 00:00:00'"), 0) << "stamped";
    // Other programs' form of the call stamps by id, as it always did.
    db().exec("UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = '2000-01-01 00:00:00'");
    // The timeout is set to 0 on the fixture's transaction, so SP_CHECKIN with the id alone stamps
    // the one row.
    trans().checkin_timeout_minutes = 0;
    db().exec("EXECUTE SP_CHECKIN(7)");
    EXPECT_EQ(trans().sqlnrows, 1);
    EXPECT_EQ(count_rows("CONNECTION_ID = 7 AND LAST_CHECKIN = '2000-01-01 00:00:00'"), 0);
}

TEST_P(PageSession, AUserOutOfUseIsEndedAtTheNextRequest) {
    const std::string now = local_now();
    connection(7, "TECH", 1, now, "tok-a");
    connection(10, "Customer", 1, now, "tok-c");
    ASSERT_EQ((*request("tok-a"))->of_checkinuser(7, 1), 1);
    db().exec("UPDATE USERS SET OUT_OF_USE = 1 WHERE USER_ID = 1");
    // Once the user is out of use, the check-in fails and deletes the session's row.
    EXPECT_EQ((*request("tok-a"))->of_checkinuser(7, 1), -1);
    EXPECT_EQ(count_rows("CONNECTION_ID = 7"), 0) << "the session's row is gone";
    EXPECT_EQ((*request("tok-c"))->of_checkinuser(10, 2), 1) << "other users work on";
    db().exec("UPDATE USERS SET OUT_OF_USE = 0 WHERE USER_ID = 1");
    // Putting the user back in use does not restore the row, so the old session stays ended.
    EXPECT_EQ((*request("tok-a"))->of_checkinuser(7, 1), -1) << "back in use, but this session has ended";
}

TEST_P(PageSession, EndingSessionsTouchesOnlyTheirOwnRows) {
    const std::string now = local_now();
    connection(1, "TECH", 1, now, "tok-1");
    connection(2, "tech", 1, now, "tok-2");
    connection(3, "TECH", 0, now);  // the desktop product's
    connection(4, "Customer", 1, now, "tok-4");
    struct Case {
        int32_t id;
        const char* token;
        long expected;
        const char* what;
    } cases[] = {
        {1, "tok-2", 100, "the id with another session's token"},
        {4, "", 100, "no token"},
        {1, "tok-1", 0, "the session's own row"},
        {1, "tok-1", 100, "ended already"},
    };
    // 100 means nothing was deleted and 0 means the row went. The id needs its own token, and a
    // second delete finds nothing. Rows 2, 3 and 4 remain.
    for (const Case& c : cases)
        EXPECT_EQ(config::delete_session(trans(), c.id, c.token), c.expected) << c.what;
    EXPECT_EQ(count_rows("1 = 1"), 3);

    // A password change: all the user's web sessions but the one kept end.
    connection(1, "TECH", 1, now, "tok-1");
    std::string error;
    // The user name matches in any case. Row 1 ends, row 2's kept token saves it, and the desktop
    // row 3 and the customer's row 4 are not touched.
    ASSERT_TRUE(config::end_user_sessions(trans(), "Tech", std::string("tok-2"), &error)) << error;
    EXPECT_EQ(count_rows("CONNECTION_ID IN (1, 2, 3, 4)"), 3) << "2 kept, desktop 3 and the customer's 4 stay";
    // With no token kept, row 2 ends as well, leaving only rows 3 and 4.
    ASSERT_TRUE(config::end_user_sessions(trans(), "TECH", std::nullopt, &error)) << error;
    EXPECT_EQ(count_rows("CONNECTION_ID IN (3, 4)"), 2);
    EXPECT_EQ(count_rows("1 = 1"), 2);
}

TEST_P(PageSession, UserType) {
    struct Case {
        int32_t user;
        int16_t expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {999, 0}};
    auto page = request();
    for (const Case& c : cases) EXPECT_EQ((*page)->of_getusertype(c.user), c.expected) << c.user;
}

HD_INSTANTIATE_DB_TEST(PageSession);

}  // namespace
