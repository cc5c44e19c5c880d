// The web-user logon component on both databases: password and account
// paths, the login date, connection ids with gaps, the bounded retry and
// log-off.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "component_test_util.h"
#include "config/password.h"
#include "config/schema/schema.h"
#include "guard/nv_webuser.h"
#include "install_test_util.h"
#include "platform/automation/object.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;

class WebUserTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
        set_password("TECH", "tech-secret");
        set_password("CUSTOMER", "cust-secret");
    }
    void TearDown() override {
        user_.reset();
        instance_.reset();
        DbTest::TearDown();
    }

    void set_password(const std::string& user, const std::string& pw) {
        std::string error;
        ASSERT_TRUE(config::set_user_password(trans(), user, pw, &error)) << error;
    }
    // A fresh component in a fresh runtime instance (its own SQLCA).
    nv_webuser& fresh() {
        user_.reset();
        instance_ = std::make_unique<platform::automation::Instance>("hdcalls");
        platform::automation::InstanceScope scope(instance_.get());
        user_ = std::make_unique<nv_webuser>();
        return *user_;
    }
    int16_t validate(const std::string& name, const std::string& pw) {
        platform::automation::InstanceScope scope(instance_.get());
        return user_->of_validateuser(name, pw);
    }
    std::vector<long> connection_ids() {
        std::vector<long> ids;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT CONNECTION_ID FROM SYS_CONNECTIONS ORDER BY CONNECTION_ID", {}, want,
                                [&](const std::vector<Value>& row) {
                                    ids.push_back(static_cast<long>(row[0].num()));
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return ids;
    }
    void add_connection(long id) {
        db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, WEB_CONNECTION) "
                  "VALUES (" + std::to_string(id) + ", 'DESK', 1, 'PC', 0)");
    }
    std::string log() const { return hdtest::read_text(dir_.file("Pelto.log")); }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
    std::unique_ptr<platform::automation::Instance> instance_;
    std::unique_ptr<nv_webuser> user_;
};

TEST(WebUserPassword, HashAndVerify) {
    std::optional<std::string> stored = config::password_hash("s3cret");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("$argon2id$", 0), 0u);
    EXPECT_NE(*stored, *config::password_hash("s3cret"));  // salted
    EXPECT_TRUE(config::password_verify("s3cret", *stored));
    EXPECT_FALSE(config::password_verify("s3cre", *stored));
    EXPECT_FALSE(config::password_verify("", *stored));
    EXPECT_FALSE(config::password_verify("s3cret", ""));
    EXPECT_FALSE(config::password_verify("s3cret", "s3cret"));  // a plain stored text never matches
    EXPECT_FALSE(config::password_hash(""));
    EXPECT_FALSE(config::password_hash(std::string(config::kMaxPasswordLength + 1, 'x')));
    EXPECT_FALSE(config::password_verify(std::string(config::kMaxPasswordLength + 1, 'x'), *stored));
    EXPECT_FALSE(config::password_verify("s3cret", std::string(*stored).append(1, '\0')));
}

TEST(WebUserPassword, TheCostIsASettingAndEveryStoredFormKeepsVerifying) {
    const config::HashCost defaults;
    EXPECT_GE(defaults.memory_mib, 19u) << "at least OWASP's argon2id minimum";
    EXPECT_GE(defaults.passes, 2u);
    struct Case {
        const char* memory;
        const char* passes;
        unsigned want_memory, want_passes;
    } cases[] = {
        {"", "", 19, 2},        {"64", "3", 64, 3},   {" 46 ", "1", 46, 1},     {"8", "16", 8, 16},
        {"7", "0", 19, 2},      {"4097", "17", 19, 2}, {"x", "2x", 19, 2},      {"-19", "+2", 19, 2},
        {"99999999999", "2.5", 19, 2},
    };
    for (const Case& c : cases) {
        const config::HashCost cost = config::parse_hash_cost(c.memory, c.passes);
        EXPECT_EQ(cost.memory_mib, c.want_memory) << c.memory;
        EXPECT_EQ(cost.passes, c.want_passes) << c.passes;
    }
    const std::optional<std::string> cheap = config::password_hash("s3cret", {8, 1});
    const std::optional<std::string> dear = config::password_hash("s3cret", {32, 3});
    ASSERT_TRUE(cheap && dear);
    EXPECT_NE(cheap->find("$m=8192,t=1,"), std::string::npos) << *cheap;
    EXPECT_NE(dear->find("$m=32768,t=3,"), std::string::npos) << *dear;
    EXPECT_TRUE(config::password_verify("s3cret", *cheap));
    EXPECT_TRUE(config::password_verify("s3cret", *dear));
    EXPECT_FALSE(config::password_verify("s3cre", *dear));
}

TEST(WebUserPassword, AtMostOneHashPerCoreRunsAtOnce) {
    const std::optional<std::string> stored = config::password_hash("s3cret", {8, 1});
    ASSERT_TRUE(stored);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 4 * cores; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(config::password_verify("s3cret", *stored));
        });
    for (std::thread& t : threads) t.join();
    EXPECT_GE(config::password_hashes_at_once(), 1u);
    EXPECT_LE(config::password_hashes_at_once(), cores);
}

TEST_P(WebUserTest, TheInstallsCostSettingHashesNewPasswords) {
    auto stored = [&] {
        std::string text;
        const platform::db::Want want[] = {platform::db::Want::String};
        EXPECT_GE(trans().query("SELECT USER_PASSWORD FROM USERS WHERE USER_NAME = 'TECH'", {}, want,
                                [&](const std::vector<Value>& row) {
                                    text = row[0].str();
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return text;
    };
    const std::string tressa = hdtest::read_text(dir_.file("tressa.ini"));
    hdtest::write_text(dir_.file("tressa.ini"), tressa + "[Logon]\nHashMemoryMiB=8\nHashPasses=1\n");
    set_password("TECH", "tech-secret");
    EXPECT_NE(stored().find("$m=8192,t=1,"), std::string::npos) << stored();
    hdtest::write_text(dir_.file("tressa.ini"), tressa + "[Logon]\nHashMemoryMiB=24\nHashPasses=3\n");
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1) << "stored at the old cost, verified after the change";
    set_password("TECH", "tech-secret");
    EXPECT_NE(stored().find("$m=24576,t=3,"), std::string::npos) << stored();
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1);
}

// An unknown name, a user without a stored hash and a wrong password each
// cost one hash, like a right one: answer times do not tell names apart.
TEST_P(WebUserTest, EveryLogonCostsOneHash) {
    config::password_verify_nothing("warm-up");  // the form that matches nothing is made once
    struct Case {
        const char* name;
        const char* typed;
        const char* stored_sql;
        int expect;
    } cases[] = {
        {"TECH", "tech-secret", "", 1},
        {"TECH", "wrong", "", -1},
        {"NOBODY", "tech-secret", "", -1},
        {"TECH", "tech-secret", "UPDATE USERS SET USER_PASSWORD = NULL WHERE USER_NAME = 'TECH'", -1},
        {"TECH", "tech-secret", "UPDATE USERS SET USER_PASSWORD = 'tech-secret' WHERE USER_NAME = 'TECH'", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.typed + " / " + c.stored_sql);
        set_password("TECH", "tech-secret");
        if (*c.stored_sql) db().exec(c.stored_sql);
        fresh();
        const uint64_t before = config::password_verifications();
        EXPECT_EQ(validate(c.name, c.typed), c.expect);
        EXPECT_EQ(config::password_verifications() - before, 1u);
    }
}

TEST_P(WebUserTest, PasswordCases) {
    struct Case {
        const char* name;
        const char* typed;
        const char* stored_sql;  // "" keeps the stored hash
        int expect;
    } cases[] = {
        {"TECH", "tech-secret", "", 1},
        {"tech", "tech-secret", "", 1},  // the name as typed, any case
        {"TECH", "tech-secreT", "", -1},
        {"TECH", "", "", -1},
        {"TECH", "tech-secret", "UPDATE USERS SET USER_PASSWORD = NULL WHERE USER_NAME = 'TECH'", -1},
        {"TECH", "", "UPDATE USERS SET USER_PASSWORD = '' WHERE USER_NAME = 'TECH'", -1},
        {"TECH", "tech-secret", "UPDATE USERS SET USER_PASSWORD = 'tech-secret' WHERE USER_NAME = 'TECH'", -1},
        {"NOBODY", "tech-secret", "", -1},
        {"TECH\r\nX", "tech-secret", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.typed + " / " + c.stored_sql);
        set_password("TECH", "tech-secret");
        if (*c.stored_sql) db().exec(c.stored_sql);
        fresh();
        EXPECT_EQ(validate(c.name, c.typed), c.expect);
        EXPECT_EQ(user_->of_getsqldbcode(), 0);
        EXPECT_EQ(user_->of_getfailure(), c.expect == 1 ? nv_webuser::none : nv_webuser::refused)
            << "only the user's own mistakes count as refusals";
        if (c.expect == 1) {
            EXPECT_EQ(user_->of_getuserid(), 1);
            EXPECT_EQ(log().find(std::string(c.name) + " logged in on ") != std::string::npos, true);
        } else {
            EXPECT_EQ(user_->of_getuserid(), 0);
            EXPECT_EQ(user_->of_getconnectionid(), 0);
            EXPECT_NE(log().find(" attempted to log in on "), std::string::npos);
        }
    }
}

TEST_P(WebUserTest, SetUserPasswordRefusals) {
    std::string error;
    EXPECT_FALSE(config::set_user_password(trans(), "NOBODY", "x", &error));
    EXPECT_NE(error.find("NOBODY"), std::string::npos);
    EXPECT_FALSE(config::set_user_password(trans(), "TECH", "", &error));
    EXPECT_EQ(error, "the password is empty");
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1);  // the stored hash is unchanged

    // hdadmin finds the user as the logon does: any spelling of the name.
    std::string stored;
    ASSERT_TRUE(config::set_user_password(trans(), "\uff54e\u00adch\ufff9", "spelt", &error, &stored)) << error;
    EXPECT_EQ(stored, "TECH");
    fresh();
    EXPECT_EQ(validate("TECH", "spelt"), 1);
}

TEST_P(WebUserTest, AcceptedLogonStampsDatesAndIssuesConnection) {
    nv_webuser& u = fresh();
    EXPECT_EQ(u.of_getuserid(), 0);
    EXPECT_EQ(u.of_getcustomer(), 0);
    EXPECT_EQ(u.of_getcustomername(), "");
    EXPECT_EQ(u.of_getconnectionid(), 0);
    ASSERT_EQ(validate("customer", "cust-secret"), 1);
    EXPECT_EQ(u.of_getuserid(), 3);
    EXPECT_GT(u.of_getcustomer().value_or(0), 0);
    EXPECT_FALSE(u.of_getcustomername().value_or("").empty());
    EXPECT_EQ(u.of_getconnectionid(), 1);

    using W = platform::db::Want;
    const W wants[] = {W::String, W::Number, W::String, W::Number, W::DateTime, W::DateTime, W::DateTime};
    std::vector<Value> row;
    const Param id[] = {{"id", Value(1L)}};
    ASSERT_EQ(trans().select_into(
                  "SELECT SYS_CONNECTIONS.USER_NAME, SYS_CONNECTIONS.USER_TYPE, SYS_CONNECTIONS.COMPUTER_NAME, "
                  "SYS_CONNECTIONS.WEB_CONNECTION, SYS_CONNECTIONS.LOGIN_DATE, USERS.LOGIN_DATE, "
                  "SYS_CONNECTIONS.LAST_CHECKIN FROM SYS_CONNECTIONS, USERS WHERE USERS.USER_ID = 3 AND "
                  "SYS_CONNECTIONS.CONNECTION_ID = :id",
                  id, row, wants),
              0)
        << trans().sqlerrtext;
    EXPECT_GE(trans().commit(), 0);
    EXPECT_EQ(row[0].str(), "CUSTOMER");  // as stored, not as typed
    EXPECT_EQ(row[1].num(), 2);
    EXPECT_EQ(row[2].str(), " ");
    EXPECT_EQ(row[3].num(), 1);
    EXPECT_EQ(row[4], row[5]);
    EXPECT_FALSE(row[5].is_null());
    EXPECT_GE(row[6].datetime(), row[4].datetime());

    // A technician has no customer: the number is null and the name keeps
    // its initial value.
    fresh();
    ASSERT_EQ(validate("TECH", "tech-secret"), 1);
    EXPECT_EQ(user_->of_getcustomer(), std::nullopt);
    EXPECT_EQ(user_->of_getcustomername(), "");
    EXPECT_EQ(user_->of_getconnectionid(), 2);

    // A customer number that names no customer row (possible in a database
    // without the schema's foreign key): the name is null.
    if (trans().dialect() == platform::db::Dialect::SQLite) {
        db().exec("PRAGMA foreign_keys = OFF");  // this connection only
    } else {
        std::vector<Value> name;
        const platform::db::Want want[] = {platform::db::Want::String};
        ASSERT_EQ(trans().select_into(
                      "SELECT tc.constraint_name FROM information_schema.table_constraints tc "
                      "JOIN information_schema.key_column_usage k ON k.constraint_name = tc.constraint_name "
                      "AND k.table_schema = tc.table_schema WHERE tc.table_schema = current_schema() "
                      "AND tc.table_name = 'users' AND tc.constraint_type = 'FOREIGN KEY' AND k.column_name = 'cust_no'",
                      {}, name, want),
                  0)
            << trans().sqlerrtext;
        EXPECT_GE(trans().commit(), 0);
        db().exec("ALTER TABLE USERS DROP CONSTRAINT " + name.at(0).str());
    }
    db().exec("UPDATE USERS SET CUST_NO = 9999 WHERE USER_NAME = 'CUSTOMER'");
    fresh();
    ASSERT_EQ(validate("CUSTOMER", "cust-secret"), 1);
    EXPECT_EQ(user_->of_getcustomer(), 9999);
    EXPECT_EQ(user_->of_getcustomername(), std::nullopt);
}

TEST_P(WebUserTest, LowestFreeConnectionId) {
    struct Case {
        std::vector<long> existing;
        int expect;
    } cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{1, 2, 3}, 4}, {{5}, 1}, {{2, 3}, 1}, {{-1, 1}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.existing));
        EXPECT_GE(trans().execute("DELETE FROM SYS_CONNECTIONS"), 0);  // 100 when already empty
        EXPECT_GE(trans().commit(), 0);
        for (long id : c.existing) add_connection(id);
        fresh();
        ASSERT_EQ(validate("TECH", "tech-secret"), 1);
        EXPECT_EQ(user_->of_getconnectionid(), c.expect);
        EXPECT_EQ(connection_ids().size(), c.existing.size() + 1);
    }
}

// A row that every new one collides with (here a unique web connection)
// makes every attempt insert nothing: the retry ends at its bound and the
// logon answers 0, without an error.
TEST_P(WebUserTest, RetryIsBounded) {
    db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, WEB_CONNECTION) "
              "VALUES (1, 'WEB', 1, 'PC', 1)");
    db().exec("CREATE UNIQUE INDEX UX_ONE_WEB ON SYS_CONNECTIONS (WEB_CONNECTION)");
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 0);
    EXPECT_EQ(user_->of_getconnectionid(), -1);
    EXPECT_EQ(user_->of_getuserid(), 1);
    EXPECT_EQ(connection_ids(), (std::vector<long>{1}));
    EXPECT_EQ(log().find("could not be given a session"), std::string::npos) << log();
}

// Logons at once read the same lowest free id: the one that finds it taken
// by the time it inserts (here a trigger drops every row of id 1, as if
// another logon had just inserted it) passes over it without an error, and
// the next attempt takes another.
TEST_P(WebUserTest, AnIdTakenMeanwhileIsPassedOverQuietly) {
    if (trans().dialect() == platform::db::Dialect::SQLite) {
        db().exec("CREATE TRIGGER T_TAKEN BEFORE INSERT ON SYS_CONNECTIONS WHEN NEW.CONNECTION_ID = 1 "
                  "BEGIN SELECT RAISE(IGNORE); END");
    } else {
        db().exec("CREATE FUNCTION t_taken() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.connection_id = 1 THEN RETURN NULL; END IF; RETURN NEW; END $$");
        db().exec("CREATE TRIGGER t_taken BEFORE INSERT ON SYS_CONNECTIONS FOR EACH ROW EXECUTE FUNCTION t_taken()");
    }
    nv_webuser& u = fresh();
    ASSERT_EQ(validate("TECH", "tech-secret"), 1) << u.of_getsqlerrtext();
    EXPECT_GE(u.of_getconnectionid(), 2);
    EXPECT_EQ(connection_ids(), (std::vector<long>{u.of_getconnectionid()}));
    EXPECT_EQ(u.of_getfailure(), nv_webuser::none);
}

// SQLite: while another connection holds the write lock longer than the
// logon may wait (a short Timeout here), the logon's writes are busy, not
// failed: no row, and the answer says the database was busy rather than
// "accepted without a connection" or "cannot be reached".
TEST_P(WebUserTest, ABusyDatabaseIsToldAsBusy) {
    if (trans().dialect() != platform::db::Dialect::SQLite) GTEST_SKIP() << "SQLite's one writer";
    hdtest::write_tressa(dir_, db().dbparm_with_lock_wait(20));
    auto holder = db().connect_another();
    ASSERT_EQ(holder->begin(), 0);
    ASSERT_EQ(holder->execute("UPDATE USERS SET USER_NAME = USER_NAME WHERE USER_ID = 1"), 0) << holder->sqlerrtext;
    nv_webuser& u = fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 0);
    EXPECT_EQ(u.of_getfailure(), nv_webuser::busy);
    ASSERT_EQ(holder->commit(), 0) << holder->sqlerrtext;
    EXPECT_EQ(connection_ids(), std::vector<long>{});
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1) << "the same logon once the lock is released";
}

// A check-in of the new session that fails (here: an ended session cannot
// be removed) may take the new row with it: the logon is refused with the
// database's error rather than accepted with a session the first page would
// find missing, and no row is left behind.
TEST_P(WebUserTest, AFailedCheckInOfTheNewSessionRefusesTheLogon) {
    platform::DateTime old = platform::now_local();
    old.date.year = 2000;
    const Param ended[] = {{"at", Value(old)}};
    ASSERT_EQ(trans().execute("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, "
                              "LAST_CHECKIN, WEB_CONNECTION) VALUES (5, 'OLD', 1, ' ', :at, 1)",
                              ended),
              0)
        << trans().sqlerrtext;
    ASSERT_EQ(trans().commit(), 0);
    if (trans().dialect() == platform::db::Dialect::SQLite) {
        db().exec("CREATE TRIGGER T_KEEP BEFORE DELETE ON SYS_CONNECTIONS WHEN OLD.CONNECTION_ID = 5 "
                  "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    } else {
        db().exec("CREATE FUNCTION t_keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF OLD.connection_id = 5 THEN RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $$");
        db().exec("CREATE TRIGGER t_keep BEFORE DELETE ON SYS_CONNECTIONS FOR EACH ROW EXECUTE FUNCTION t_keep()");
    }
    nv_webuser& u = fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), -1);
    EXPECT_NE(u.of_getsqlerrtext().find("kept"), std::string::npos) << u.of_getsqlerrtext();
    EXPECT_EQ(connection_ids(), (std::vector<long>{5}));
    EXPECT_NE(log().find("TECH could not be given a session: "), std::string::npos) << log();
    EXPECT_EQ(log().find("TECH logged in on"), std::string::npos) << log();
}

// Two accounts whose names are one spelling (the same name where the
// unique index is gone, or a full-width twin SQLite's NOCASE tells apart):
// neither logs on, whatever the password, at the cost of one hash; the log
// says why, and hdadmin refuses to choose.
TEST_P(WebUserTest, TwoAccountsOfOneSpellingLogOnNeither) {
    db().exec("DROP INDEX UX_USERS_USER_NAME");
    for (const char* twin : {"TECH", "\uff34\uff25\uff23\uff28"}) {
        SCOPED_TRACE(twin);
        EXPECT_GE(trans().execute("DELETE FROM USERS WHERE USER_ID = 90"), 0);  // 100 at first
        const Param name[] = {{"name", Value(std::string(twin))}};
        ASSERT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, PROFILE_NO, LOGIN_TYPE) "
                                  "VALUES (90, :name, 1, 1, 0)",
                                  name),
                  0)
            << trans().sqlerrtext;
        const Param pw[] = {{"pw", Value(*config::password_hash("second"))}};
        ASSERT_EQ(trans().execute("UPDATE USERS SET USER_PASSWORD = :pw WHERE USER_ID = 90", pw), 0);
        EXPECT_GE(trans().commit(), 0);
        for (const char* password : {"second", "tech-secret", "neither"}) {
            fresh();
            const uint64_t hashes = config::password_verifications();
            EXPECT_EQ(validate("TECH", password), -1) << password;
            EXPECT_EQ(config::password_verifications() - hashes, 1u);
            EXPECT_EQ(user_->of_getfailure(), nv_webuser::refused);
        }
        EXPECT_NE(log().find("The users 1 and 90 have names that are one spelling apart"), std::string::npos) << log();
        std::string error;
        EXPECT_FALSE(config::set_user_password(trans(), "tech", "third", &error));
        EXPECT_NE(error.find("one spelling apart"), std::string::npos) << error;
    }
}

// A made-up name is checked as a known one is: the same statements, one
// hash of the same cost (the decoy), the same refusal, the connection kept;
// so are a user without a stored password and a stored form that is no
// hash.
TEST_P(WebUserTest, AMadeUpNameDoesTheWorkOfAKnownOne) {
    config::prepare_password_decoy();
    struct Run {
        uint64_t hashes = 0, statements = 0, commits = 0;
        int16_t answer = 0, failure = 0;
        bool connected = false;
        bool operator==(const Run&) const = default;
    };
    auto check = [&](const std::string& name) {
        nv_webuser& u = fresh();
        platform::automation::InstanceScope scope(instance_.get());
        platform::db::Transaction& t = instance_->sqlca();
        EXPECT_EQ(u.of_connectdb(), 1);
        Run r;
        const uint64_t hashes = config::password_verifications();
        const unsigned long long statements = t.statements_sent(), commits = t.commit_count();
        r.answer = u.of_checkuser(name, "wrong-password");
        r.hashes = config::password_verifications() - hashes;
        r.statements = t.statements_sent() - statements;
        r.commits = t.commit_count() - commits;
        r.failure = u.of_getfailure();
        r.connected = t.dbhandle() != 0;
        return r;
    };
    const Run known = check("TECH");
    EXPECT_EQ(known.answer, -1);
    EXPECT_EQ(known.failure, nv_webuser::refused);
    EXPECT_EQ(known.hashes, 1u);
    EXPECT_GT(known.statements, 0u);
    EXPECT_TRUE(known.connected);
    EXPECT_TRUE(check("NOBODY") == known) << "a made-up name";
    EXPECT_TRUE(check("t\u00adech\u200d") == known) << "a spelling of a known name";
    db().exec("UPDATE USERS SET USER_PASSWORD = NULL WHERE USER_NAME = 'CUSTOMER'");
    EXPECT_TRUE(check("CUSTOMER") == known) << "no stored password";
    db().exec("UPDATE USERS SET USER_PASSWORD = 'plain' WHERE USER_NAME = 'CUSTOMER'");
    EXPECT_TRUE(check("CUSTOMER") == known) << "a stored form that is no hash";
}

// The keys follow the names whoever writes USERS: a rename by hand ends
// the old name's logon and starts the new one's, a key copied into a new
// row or written wrong by hand never finds the wrong account, and a key
// found wrong is mended by the next logon.
TEST_P(WebUserTest, NameKeysFollowTheNamesWhoeverWritesThem) {
    auto key_of = [&](long id) {
        std::vector<Value> row{Value()};
        const Param p[] = {{"id", Value(id)}};
        EXPECT_EQ(trans().select_into("SELECT USER_NAME_KEY FROM USERS WHERE USER_ID = :id", p, row), 0);
        EXPECT_GE(trans().commit(), 0);
        return row[0].is_null() ? std::string("(null)") : row[0].to_text();
    };
    EXPECT_EQ(key_of(1), "tech") << "filled by the schema";
    db().exec("UPDATE USERS SET USER_NAME = 'TECHNICIAN' WHERE USER_ID = 1");
    EXPECT_EQ(key_of(1), "(null)") << "a new name without its key";
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), -1) << "the old name";
    EXPECT_EQ(key_of(1), "technician") << "filled before the lookup";
    fresh();
    EXPECT_EQ(validate("technician", "tech-secret"), 1);
    db().exec("UPDATE USERS SET USER_NAME = 'Technician' WHERE USER_ID = 1");
    EXPECT_EQ(key_of(1), "(null)") << "any change of the name's bytes";

    // A row inserted with another's key, and a key written wrong by hand.
    db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_NAME_KEY, USER_TYPE, PROFILE_NO, LOGIN_TYPE) "
              "VALUES (91, 'COPY', 'customer', 1, 1, 0)");
    EXPECT_EQ(key_of(91), "(null)") << "a key nobody computed is not taken";
    fresh();
    EXPECT_EQ(validate("customer", "cust-secret"), 1);
    EXPECT_EQ(user_->of_getuserid(), 3);
    db().exec("UPDATE USERS SET USER_NAME_KEY = 'customer' WHERE USER_ID = 1");
    fresh();
    EXPECT_EQ(validate("customer", "tech-secret"), -1) << "never the wrong account";
    fresh();
    EXPECT_EQ(validate("customer", "cust-secret"), 1);
    EXPECT_EQ(user_->of_getuserid(), 3);
    EXPECT_NE(log().find("The name key of user 1 was wrong: cleared"), std::string::npos) << log();
    fresh();
    EXPECT_EQ(validate("TECHNICIAN", "tech-secret"), 1) << "mended by the next fill";
}

// A stored form of another cost than the install's is made anew at a
// successful logon (never at a refused one), so that the account's checks
// come to cost what a made-up name's do; a password changed meanwhile is
// kept.
TEST_P(WebUserTest, AnOldCostIsMadeAnewAtTheNextLogon) {
    auto stored = [&] {
        std::vector<Value> row{Value()};
        EXPECT_EQ(trans().select_into("SELECT USER_PASSWORD FROM USERS WHERE USER_ID = 1", {}, row), 0);
        EXPECT_GE(trans().commit(), 0);
        return row[0].to_text();
    };
    const std::string tressa = hdtest::read_text(dir_.file("tressa.ini"));
    hdtest::write_text(dir_.file("tressa.ini"), tressa + "[Logon]\nHashMemoryMiB=8\nHashPasses=1\n");
    set_password("TECH", "tech-secret");
    const std::string old = stored();
    hdtest::write_text(dir_.file("tressa.ini"), tressa + "[Logon]\nHashMemoryMiB=9\nHashPasses=1\n");
    fresh();
    EXPECT_EQ(validate("TECH", "wrong"), -1);
    EXPECT_EQ(stored(), old) << "not at a refusal";
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1);
    EXPECT_NE(stored().find("$m=9216,t=1,"), std::string::npos) << stored();
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1) << "the new form verifies";
    EXPECT_FALSE(config::password_rehash("tech-secret", stored())) << "once";
    EXPECT_TRUE(config::password_rehash("tech-secret", old));
}

// A user whose login type is not 0 (null included) is tested by the account
// logon only; the stored password is not consulted.
TEST_P(WebUserTest, AccountLogonRefusesUnknownAccount) {
    for (const char* type : {"1", "NULL"}) {
        SCOPED_TRACE(type);
        db().exec(std::string("UPDATE USERS SET LOGIN_TYPE = ") + type +
                  ", USER_NAME = 'hd-no-such-account-x' WHERE USER_ID = 1");
        set_password("hd-no-such-account-x", "tech-secret");
        fresh();
        EXPECT_EQ(validate("hd-no-such-account-x", "tech-secret"), -1);
    }
    uint32_t token = 7;
    EXPECT_FALSE(fresh().logonusera("", "", "x", 2, 0, token));
    EXPECT_EQ(token, 0u);
    EXPECT_FALSE(user_->logonusera("root\n", "", "x", 2, 0, token));
    EXPECT_FALSE(user_->logonusera("root", "", "", 2, 0, token));
}

TEST_P(WebUserTest, DeleteConnection) {
    add_connection(1);
    add_connection(2);
    add_connection(70000);  // beyond 16 bits: ids are 32-bit
    nv_webuser& u = fresh();
    platform::automation::InstanceScope scope(instance_.get());
    EXPECT_EQ(u.of_deleteconnection(2), 0);
    EXPECT_EQ(u.of_deleteconnection(2), 100);
    EXPECT_EQ(u.of_deleteconnection(7), 100);
    EXPECT_EQ(u.of_deleteconnection(70000 - 65536), 100) << "no narrowing onto a small id";
    EXPECT_EQ(u.of_deleteconnection(70000), 0);
    EXPECT_EQ(connection_ids(), (std::vector<long>{1}));  // committed: another connection sees it
}

TEST_P(WebUserTest, ConnectFailureAndMessages) {
    nv_webuser& u = fresh();
    EXPECT_EQ(u.of_getdbmessage(0), "Either the username and/or password entered are incorrect.");
    hdtest::write_text(dir_.file("language.ini"), "[logon]\nincorrect=Wrong.\n");
    EXPECT_EQ(u.of_getdbmessage(0), "Wrong.");
    hdtest::write_text(dir_.file("tressa.ini"),
                       "[Database1]\nDBParm=ConnectString='DRIVER={No Such Driver};UID=a;PWD=b'\n");
    EXPECT_EQ(validate("TECH", "tech-secret"), -1);
    // A missing driver has no native code; the text tells what failed.
    EXPECT_FALSE(u.of_getsqlerrtext().empty());
    EXPECT_NE(log().find("Could not connect to database.\\nDBCode : "), std::string::npos) << log();
    const std::string msg = u.of_getdbmessage(17);
    EXPECT_EQ(msg.rfind("Could not connect to database.<BR><BR>DBCode : 17<BR><BR>", 0), 0u);
    EXPECT_EQ(msg.substr(msg.rfind("<BR>") + 4), u.of_getsqlerrtext());
    platform::automation::InstanceScope scope(instance_.get());
    EXPECT_EQ(u.of_deleteconnection(1), -1);
}

// Connection ids are reused; the token tells one logon's row from the next.
TEST_P(WebUserTest, EachLogonsRowHoldsItsOwnToken) {
    const auto token_of = [&](long id) {
        std::vector<Value> row{Value()};
        const Param p[] = {{"id", Value(id)}};
        EXPECT_GE(trans().select_into("SELECT SESSION_TOKEN FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id", p, row), 0)
            << trans().sqlerrtext;
        EXPECT_EQ(trans().commit(), 0) << trans().sqlerrtext;
        return row[0].is_null() ? std::string("(null)") : row[0].to_text();
    };
    nv_webuser& first = fresh();
    EXPECT_EQ(first.of_getsessiontoken(), "");
    ASSERT_EQ(validate("TECH", "tech-secret"), 1);
    const std::string old_token = first.of_getsessiontoken();
    EXPECT_EQ(old_token.size(), 32u);
    EXPECT_EQ(old_token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(token_of(1), old_token);
    {
        platform::automation::InstanceScope scope(instance_.get());
        EXPECT_EQ(first.of_deletesession(1, old_token), 0) << "log-off";
    }

    nv_webuser& second = fresh();
    ASSERT_EQ(validate("TECH", "tech-secret"), 1);
    ASSERT_EQ(second.of_getconnectionid(), 1) << "the lowest free id again";
    EXPECT_NE(second.of_getsessiontoken(), old_token);
    platform::automation::InstanceScope scope(instance_.get());
    struct Case {
        const std::string token;
        int16_t expected;
        const char* what;
    } cases[] = {
        {old_token, 100, "the logged-off session's token ends nobody"},
        {"", 100, "no token"},
        {second.of_getsessiontoken(), 0, "the session's own token"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(second.of_deletesession(1, c.token), c.expected) << c.what;
        EXPECT_EQ(second.of_getfailure(), nv_webuser::none) << c.what;
    }
    EXPECT_TRUE(connection_ids().empty());
}

TEST_P(WebUserTest, AUserOutOfUseCannotLogOn) {
    db().exec("UPDATE USERS SET OUT_OF_USE = 1 WHERE USER_NAME = 'TECH'");
    nv_webuser& u = fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), -1);
    EXPECT_EQ(u.of_getfailure(), nv_webuser::refused);
    EXPECT_EQ(u.of_getuserid(), 0);
    EXPECT_TRUE(connection_ids().empty());
    EXPECT_NE(log().find("TECH attempted to log in on "), std::string::npos);
    EXPECT_EQ(u.of_getdbmessage(u.of_getsqldbcode()), "Either the username and/or password entered are incorrect.")
        << "the same answer as a wrong password";
    db().exec("UPDATE USERS SET OUT_OF_USE = 0 WHERE USER_NAME = 'TECH'");
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), 1);
}

// A refused password leaves the connection open, nothing held on it, so
// that the count written next takes no new connection, whatever the name;
// the contract's of_validateuser still closes it.
TEST_P(WebUserTest, ARefusedPasswordKeepsTheConnection) {
    nv_webuser& u = fresh();
    platform::automation::InstanceScope scope(instance_.get());
    platform::db::Transaction& t = instance_->sqlca();
    ASSERT_EQ(u.of_checkuser("TECH", "wrong"), -1);
    EXPECT_EQ(u.of_getfailure(), nv_webuser::refused);
    const std::intptr_t open = t.dbhandle();
    EXPECT_NE(open, 0);
    EXPECT_FALSE(t.in_transaction());
    EXPECT_EQ(u.of_getdbmessage(u.of_getsqldbcode()), "Either the username and/or password entered are incorrect.");
    EXPECT_EQ(u.of_guesssettle("TECH", "10.0.0.1", 1), 1);
    EXPECT_EQ(t.dbhandle(), open) << "the same connection";
    ASSERT_EQ(u.of_checkuser("NOBODY", "wrong"), -1);
    EXPECT_EQ(u.of_getfailure(), nv_webuser::refused);
    EXPECT_EQ(t.dbhandle(), open) << "a made-up name's refusal keeps it too";
    EXPECT_FALSE(t.in_transaction());

    EXPECT_EQ(u.of_validateuser("TECH", "wrong"), -1);
    EXPECT_EQ(t.dbhandle(), 0) << "the contract's logon closes it";
}

// A failing database is never the user's refusal.
TEST_P(WebUserTest, DatabaseFailuresAreToldApart) {
    db().exec("ALTER TABLE USERS RENAME TO USERS_AWAY");
    nv_webuser& u = fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), -1);
    EXPECT_EQ(u.of_getfailure(), nv_webuser::database_error);
    db().exec("ALTER TABLE USERS_AWAY RENAME TO USERS");

    hdtest::write_text(dir_.file("tressa.ini"),
                       "[Database1]\nDBParm=ConnectString='DRIVER={No Such Driver};UID=a;PWD=b'\n");
    fresh();
    EXPECT_EQ(validate("TECH", "tech-secret"), -1);
    EXPECT_EQ(user_->of_getfailure(), nv_webuser::unreachable);
    platform::automation::InstanceScope scope(instance_.get());
    EXPECT_EQ(user_->of_deletesession(1, "x"), -1);
    EXPECT_EQ(user_->of_getfailure(), nv_webuser::unreachable);
}

// The web host's guess counts through the component (default limits: 5
// failures, then 30 s): admitted, refused with the time left, busy while
// others are checked; without the database a failure that says why.
TEST_P(WebUserTest, GuessMembersCountInTheDatabase) {
    {
        nv_webuser& u = fresh();
        platform::automation::InstanceScope scope(instance_.get());
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(u.of_guessbegin("TECH", "10.0.0.1"), 0) << i;
            EXPECT_EQ(u.of_guesssettle("TECH", "10.0.0.1", 1), 1);
        }
        const int32_t wait = u.of_guessbegin("tech", "10.0.0.2");
        EXPECT_GT(wait, 0);
        EXPECT_LE(wait, 30000);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(u.of_guessbegin("CUSTOMER", "10.0.1." + std::to_string(i)), 0);
        EXPECT_EQ(u.of_guessbegin("CUSTOMER", "10.0.1.9"), nv_webuser::kGuessBusy);
        EXPECT_EQ(u.of_guesssettle("CUSTOMER", "10.0.1.0", 2), 1);
        EXPECT_EQ(u.of_guessbegin("CUSTOMER", "10.0.1.9"), 0) << "a success gave its place back";
        EXPECT_EQ(u.of_getfailure(), nv_webuser::none);
    }
    hdtest::write_text(dir_.file("tressa.ini"),
                       "[Database1]\nDBParm=ConnectString='DRIVER={No Such Driver};UID=a;PWD=b'\n");
    nv_webuser& down = fresh();
    platform::automation::InstanceScope scope(instance_.get());
    EXPECT_EQ(down.of_guessbegin("TECH", "10.0.0.1"), nv_webuser::kGuessFailed);
    EXPECT_EQ(down.of_getfailure(), nv_webuser::unreachable);
    EXPECT_EQ(down.of_guesssettle("TECH", "10.0.0.1", 1), -1);
}

TEST_P(WebUserTest, IniFileMembers) {
    nv_webuser& u = fresh();
    std::string out = "kept";
    EXPECT_EQ(u.of_getinifile(dir_.file("missing.ini"), out), -1);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(u.of_getinifile(dir_.file("tressa.ini"), out), 1);
    EXPECT_EQ(out, dir_.file("tressa.ini"));
    EXPECT_EQ(u.of_getinifilepath(), dir_.path());
}

HD_INSTANTIATE_DB_TEST(WebUserTest);

}  // namespace
