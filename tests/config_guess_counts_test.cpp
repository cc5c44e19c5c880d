// Password guesses counted in the database (config/guess_counts.h), on both
// databases, with a clock the tests move: the limits per name and address,
// attempts counted before their password is checked, rows that go once they
// no longer matter, and several connections (hosts) counting at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/guess_counts.h"
#include "config/schema/schema.h"
#include "platform/guess_throttle.h"
#include "test_db.h"

namespace {

using config::guess_counter;
using config::guess_outcome;
using platform::GuessAdmission;
using platform::Value;

constexpr int64_t kBase = 1700000000000;  // a day in 2023, in milliseconds

int64_t at(int seconds) { return kBase + seconds * 1000LL; }

platform::ThrottleLimits small_limits() {
    platform::ThrottleLimits l;
    l.failures = 3;
    l.window = std::chrono::minutes(10);
    l.first_delay = std::chrono::seconds(30);
    l.max_delay = std::chrono::seconds(120);
    return l;
}

class GuessCounts : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    }

    GuessAdmission begin(const std::string& name, const std::string& address, int64_t now) {
        const std::optional<GuessAdmission> a =
            config::begin_guess(trans(), guess_counter::logon, name, address, limits_, now);
        EXPECT_TRUE(a) << trans().sqlerrtext;
        return a.value_or(GuessAdmission{});
    }
    void settle(const std::string& name, const std::string& address, guess_outcome outcome, int64_t now) {
        EXPECT_TRUE(config::settle_guess(trans(), guess_counter::logon, name, address, outcome, limits_, now))
            << trans().sqlerrtext;
    }
    void failed(const std::string& name, const std::string& address, int64_t now) {
        settle(name, address, guess_outcome::failed, now);
    }
    // Whole seconds still to wait, as an attempt would be told.
    long wait_s(const std::string& name, const std::string& address, int64_t now) {
        const std::optional<int64_t> ms = config::guess_wait(trans(), guess_counter::logon, name, address, now);
        EXPECT_TRUE(ms) << trans().sqlerrtext;
        return static_cast<long>(ms.value_or(-1000) / 1000);
    }
    long rows() {
        std::vector<Value> row(1);
        EXPECT_EQ(trans().select_into("SELECT COUNT(*) FROM GUESS_COUNTS", {}, row), 0) << trans().sqlerrtext;
        return row[0].is_null() ? -1 : static_cast<long>(row[0].num());
    }

    platform::ThrottleLimits limits_ = small_limits();
};

TEST_P(GuessCounts, CountsPerNameWithoutCaseAndPerAddress) {
    failed("Tech", "10.0.0.1", at(0));
    failed("TECH", "10.0.0.2", at(1));
    EXPECT_EQ(wait_s("tech", "10.0.0.9", at(2)), 0);
    failed("tech", "10.0.0.3", at(2));  // third for the name, first for this address
    EXPECT_EQ(wait_s("TeCh", "10.0.0.9", at(2)), 30);
    EXPECT_EQ(wait_s("other", "10.0.0.3", at(2)), 0);
    EXPECT_EQ(wait_s("", "10.0.0.1", at(2)), 0);

    // An unnamed failure still counts for its address.
    failed("", "10.0.0.1", at(3));
    failed("someone", "10.0.0.1", at(4));
    EXPECT_EQ(wait_s("nobody-yet", "10.0.0.1", at(4)), 30);
    EXPECT_EQ(wait_s("someone", "10.0.0.4", at(4)), 0);

    // The change-password page's counts are its own.
    EXPECT_EQ(config::guess_wait(trans(), guess_counter::password, "tech", "", at(4)).value_or(-1), 0);
}

TEST_P(GuessCounts, TheDelayGrowsToItsCapAndEnds) {
    const struct {
        int at;
        long wait;  // right after the failure
    } steps[] = {{0, 0}, {1, 0}, {2, 30}, {40, 60}, {110, 120}, {300, 120}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        failed("tech", "10.0.0.1", at(s.at));
        EXPECT_EQ(wait_s("tech", "10.0.0.1", at(s.at)), s.wait);
    }
    EXPECT_EQ(wait_s("tech", "10.0.0.1", at(419)), 1);
    EXPECT_EQ(wait_s("tech", "10.0.0.1", at(420)), 0);
}

TEST_P(GuessCounts, QuietTimeAndSuccessForget) {
    failed("tech", "10.0.0.1", at(0));
    failed("tech", "10.0.0.1", at(1));
    failed("tech", "10.0.0.1", at(602));  // more than ten quiet minutes: counting starts again
    EXPECT_EQ(wait_s("tech", "10.0.0.1", at(602)), 0);

    failed("tech", "10.0.0.1", at(603));
    failed("tech", "10.0.0.1", at(604));
    EXPECT_GT(wait_s("tech", "10.0.0.2", at(604)), 0);
    settle("TECH", "10.0.0.2", guess_outcome::succeeded, at(604));
    EXPECT_EQ(wait_s("tech", "10.0.0.2", at(604)), 0) << "the name is forgiven";
    EXPECT_GT(wait_s("tech", "10.0.0.1", at(604)), 0) << "the address is not";
    failed("tech", "10.0.0.2", at(700));
    EXPECT_EQ(wait_s("tech", "10.0.0.2", at(700)), 0) << "one failure after the reset";
}

// A count is deleted once it no longer matters: every failure clears out
// the others past their time, so guesses spread over ever new names leave
// no more rows than the last window's.
TEST_P(GuessCounts, CountsThatNoLongerMatterAreDeleted) {
    for (int i = 0; i < 3; ++i) failed("old", "10.0.0.1", at(i));
    for (int i = 0; i < 40; ++i) failed("n" + std::to_string(i), "10.1.0." + std::to_string(i), at(10));
    EXPECT_EQ(rows(), 82);
    // Ten minutes after its last failure a count is forgotten; the refusal of
    // "old" ran out long before.
    failed("new", "10.2.0.1", at(10 + 601));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(wait_s("old", "10.0.0.1", at(612)), 0);

    // Attempts that settle without failing leave nothing behind.
    for (guess_outcome outcome : {guess_outcome::succeeded, guess_outcome::withdrawn}) {
        ASSERT_TRUE(begin("quiet", "10.3.0.1", at(620)).admitted);
        settle("quiet", "10.3.0.1", outcome, at(620));
    }
    EXPECT_EQ(rows(), 2);
}

TEST_P(GuessCounts, AttemptsAreCountedBeforeTheirPasswordIsChecked) {
    // Three at once for one name: each takes a place; a fourth waits for them.
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        EXPECT_TRUE(begin("tech", address, at(0)).admitted) << address;
    const GuessAdmission fourth = begin("TECH", "10.0.0.4", at(0));
    EXPECT_FALSE(fourth.admitted);
    EXPECT_EQ(fourth.wait_ms, 0) << "refused while the others are checked, with no refusal running";

    // Two fail, one was not checked after all: its place is free again.
    failed("tech", "10.0.0.1", at(1));
    failed("tech", "10.0.0.2", at(1));
    settle("tech", "10.0.0.3", guess_outcome::withdrawn, at(1));
    EXPECT_TRUE(begin("tech", "10.0.0.4", at(2)).admitted);
    EXPECT_FALSE(begin("tech", "10.0.0.5", at(2)).admitted);
    failed("tech", "10.0.0.4", at(3));  // the third failure
    const GuessAdmission refused = begin("tech", "10.0.0.6", at(4));
    EXPECT_FALSE(refused.admitted);
    EXPECT_EQ(refused.wait_ms, 29000);

    // Once the refusal has run out: one attempt at a time.
    EXPECT_TRUE(begin("tech", "10.0.0.7", at(33)).admitted);
    EXPECT_FALSE(begin("tech", "10.0.0.8", at(33)).admitted);
    settle("tech", "10.0.0.7", guess_outcome::succeeded, at(34));
    EXPECT_TRUE(begin("tech", "10.0.0.8", at(34)).admitted) << "success forgets the name";
    EXPECT_TRUE(begin("tech", "10.0.0.9", at(34)).admitted);
}

// A host that stopped while checking never gives its places back: they are
// forgotten after two minutes.
TEST_P(GuessCounts, PlacesOfAStoppedHostAreForgotten) {
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        ASSERT_TRUE(begin("tech", address, at(0)).admitted);
    EXPECT_FALSE(begin("tech", "10.0.0.4", at(120)).admitted);
    EXPECT_TRUE(begin("tech", "10.0.0.4", at(121)).admitted);
}

// A host started again lets go of every place of its earlier run before it
// begins anything, whatever their timing: the other threads' attempts, and
// another host's, taken since the restart, move nothing. Another living
// host's places stay; a failure of the dead run that settles late still
// counts.
TEST_P(GuessCounts, ARestartedHostReleasesItsEarlierRunsPlaces) {
    const config::GuessRun killed{"web1 0.0.0.0:8080", "run-a"}, again{"web1 0.0.0.0:8080", "run-b"},
        other{"web2 0.0.0.0:8080", "run-c"};
    auto begin_as = [&](const char* name, const std::string& address, int64_t now, const config::GuessRun& run) {
        const auto a = config::begin_guess(trans(), guess_counter::logon, name, address, limits_, now, {}, run);
        EXPECT_TRUE(a) << trans().sqlerrtext;
        return a && a->admitted;
    };
    ASSERT_TRUE(begin_as("support", "10.0.0.1", at(0), killed));
    ASSERT_TRUE(begin_as("support", "10.0.0.2", at(0), killed));
    ASSERT_TRUE(begin_as("support", "10.0.0.3", at(1), other));
    // Attempts of the new run and of the other host come first and move
    // the count's latest start past the restart.
    ASSERT_FALSE(begin_as("support", "10.0.0.4", at(5), again)) << "three places taken";
    ASSERT_TRUE(config::release_guess_places(trans(), again)) << trans().sqlerrtext;
    EXPECT_TRUE(begin_as("support", "10.0.0.4", at(6), again));
    EXPECT_TRUE(begin_as("support", "10.0.0.5", at(6), other));
    EXPECT_FALSE(begin_as("support", "10.0.0.6", at(7), again)) << "the other host's places and the new ones stay";
    ASSERT_TRUE(config::release_guess_places(trans(), again)) << trans().sqlerrtext;
    EXPECT_FALSE(begin_as("support", "10.0.0.6", at(7), again)) << "a second release keeps this run's own";
    // The dead run's wrong guess settles late (owed): counted, no place given back twice.
    ASSERT_TRUE(config::settle_guess(trans(), guess_counter::logon, "support", "10.0.0.1", guess_outcome::failed,
                                     limits_, at(8), {}, killed));
    EXPECT_FALSE(begin_as("support", "10.0.0.7", at(8), again)) << "1 failure and 3 being checked";
    ASSERT_TRUE(config::settle_guess(trans(), guess_counter::logon, "support", "10.0.0.4",
                                     guess_outcome::withdrawn, limits_, at(9), {}, again));
    EXPECT_FALSE(begin_as("support", "10.0.0.7", at(9), again)) << "1 failure and 2 being checked";
}

// A host that stopped for good (never started again) loses its places two
// minutes after it last took one, however busy the name stays with others.
TEST_P(GuessCounts, ADeadRunsPlacesGoWhileOthersKeepTheNameBusy) {
    const config::GuessRun dead{"web1 0.0.0.0:8080", "run-a"}, live{"web2 0.0.0.0:8080", "run-b"};
    for (const char* address : {"10.0.0.1", "10.0.0.2"})
        ASSERT_TRUE(config::begin_guess(trans(), guess_counter::logon, "tech", address, limits_, at(0), {}, dead)
                        .value_or(GuessAdmission{})
                        .admitted);
    auto begin_live = [&](const char* address, int seconds) {
        const auto a = config::begin_guess(trans(), guess_counter::logon, "tech", address, limits_, at(seconds), {},
                                           live);
        EXPECT_TRUE(a) << trans().sqlerrtext;
        return a && a->admitted;
    };
    auto give_back = [&](const char* address, int seconds) {
        EXPECT_TRUE(config::settle_guess(trans(), guess_counter::logon, "tech", address, guess_outcome::withdrawn,
                                         limits_, at(seconds), {}, live));
    };
    // The living host has one logon of the name being checked at every
    // moment that matters (each begins as the last settles): a further
    // attempt finds the three places full until the dead ones are two
    // minutes old.
    std::string held;
    for (int s = 10; s <= 150; s += 10) {
        if (!held.empty()) give_back(held.c_str(), s);
        held = "10.0.1." + std::to_string(s);
        ASSERT_TRUE(begin_live(held.c_str(), s)) << s;
        const bool third = begin_live("10.0.2.1", s);
        EXPECT_EQ(third, s > 120) << s;
        if (third) give_back("10.0.2.1", s);
    }
}

// A known device is counted on its own: guesses at its name from elsewhere
// do not keep it out, and its own failures refuse it alone.
TEST_P(GuessCounts, AKnownDeviceHasItsOwnCount) {
    for (int i = 0; i < 3; ++i) failed("tech", "10.0.0." + std::to_string(i), at(i));
    EXPECT_FALSE(begin("tech", "10.0.0.9", at(3)).admitted);
    auto device_begin = [&](const char* device, int64_t now) {
        return config::begin_guess(trans(), guess_counter::logon, "tech", "10.0.0.9", limits_, now, device)
            .value_or(GuessAdmission{});
    };
    ASSERT_TRUE(device_begin("dev-1", at(3)).admitted);
    ASSERT_TRUE(config::settle_guess(trans(), guess_counter::logon, "tech", "10.0.0.9", guess_outcome::succeeded,
                                     limits_, at(3), "dev-1"));
    EXPECT_GT(wait_s("tech", "10.0.0.8", at(3)), 0) << "the name's refusal stands for others";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(config::settle_guess(trans(), guess_counter::logon, "tech", "10.0.0.9", guess_outcome::failed,
                                         limits_, at(4), "dev-2"));
    EXPECT_FALSE(device_begin("dev-2", at(5)).admitted);
    EXPECT_TRUE(device_begin("dev-1", at(5)).admitted);
    EXPECT_EQ(wait_s("", "10.0.0.9", at(5)), 0) << "a known device's failures are not its address's";
}

// One count per name, whatever its spelling and whether or not it has an
// account: the spellings a person cannot tell apart (ASCII case, soft
// hyphen, zero-width space and joiner, word joiner, full-width letters)
// share one count, which is the account's when the name has one. The rule
// is the program's, the same on both databases: hiragana and katakana are
// two names on both (half-width katakana is katakana).
TEST_P(GuessCounts, EverySpellingOfANameIsCountedOnOneCount) {
    for (const auto& [id, name] : {std::pair{9001, "SUPPORT"}, std::pair{9002, "\u30b5\u30dd\u30fc\u30c8"}}) {
        const platform::db::Param p[] = {{"id", Value(id)}, {"name", Value(name)}};
        ASSERT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (:id, :name)", p), 0)
            << trans().sqlerrtext;
        ASSERT_EQ(trans().commit(), 0);
    }
    struct Group {
        const char* what;
        std::vector<std::string> spellings;
        long counts;  // name counts they make
    };
    const Group groups[] = {
        {"an account",
         {"SUPPORT", "support", "SuPpOrT", "SU\u00adPPORT", "SU\u200bPPORT", "SU\u200dPPORT", "SU\u2060PPORT",
          "\uff33\uff35\uff30\uff30\uff2f\uff32\uff34", "\uff53\uff55\u00adp\u200bp\u2060\u00ado\u200drt",
          "S\u00adU\u00adP\u00adP\u00adO\u00adR\u00adT\u00ad\u00ad"},
         1},
        {"a name without an account",
         {"nobody", "NOBODY", "no\u00adbody", "NO\u200bBO\u200dDY", "\uff4e\uff4f\u2060\uff42\uff4f\uff44\uff59"},
         1},
        {"an account in kana",
         {"\u30b5\u30dd\u30fc\u30c8", "\u3055\u307d\u30fc\u3068", "\uff7b\uff8e\uff9f\uff70\uff84",
          "\u30b5\u00ad\u30dd\u30fc\u200b\u30c8"},
         2},
    };
    auto name_counts = [&](const std::string& prefix) {
        std::vector<Value> row(2);
        EXPECT_EQ(trans().select_into("SELECT COUNT(*), SUM(FAILURES) FROM GUESS_COUNTS WHERE GUESS_KEY LIKE '" +
                                          prefix + "n:%'",
                                      {}, row),
                  0)
            << trans().sqlerrtext;
        return std::pair{static_cast<long>(row[0].num()), row[1].is_null() ? 0L : static_cast<long>(row[1].num())};
    };
    for (const auto& [counter, prefix] :
         {std::pair{guess_counter::logon, "logon:"}, std::pair{guess_counter::password, "password:"}}) {
        for (const Group& g : groups) {
            SCOPED_TRACE(std::string(prefix) + " " + g.what);
            ASSERT_GE(trans().execute("DELETE FROM GUESS_COUNTS"), 0) << trans().sqlerrtext;
            ASSERT_EQ(trans().commit(), 0);
            int second = 0;
            for (const std::string& spelling : g.spellings)
                ASSERT_TRUE(config::settle_guess(trans(), counter, spelling, "", guess_outcome::failed, limits_,
                                                 at(second++)))
                    << trans().sqlerrtext;
            const auto [counts, failures] = name_counts(prefix);
            EXPECT_EQ(counts, g.counts);
            EXPECT_EQ(failures, static_cast<long>(g.spellings.size()));
            if (g.counts != 1) continue;
            for (const std::string& spelling : g.spellings) {
                const std::optional<int64_t> wait = config::guess_wait(trans(), counter, spelling, "", at(second));
                EXPECT_GT(wait.value_or(0), 0) << spelling;
            }
        }
    }
}

// Many people behind one address: its count has limits of its own.
TEST_P(GuessCounts, AnAddressHasLimitsOfItsOwn) {
    platform::ThrottleLimits office = limits_;
    office.failures = 20;
    const config::GuessLimits both(limits_, office);
    auto fail = [&](const std::string& name, int64_t now) {
        ASSERT_TRUE(config::settle_guess(trans(), guess_counter::logon, name, "10.0.0.1", guess_outcome::failed,
                                         both, now));
    };
    for (int i = 0; i < 19; ++i) fail("typist" + std::to_string(i), at(i));
    EXPECT_TRUE(config::begin_guess(trans(), guess_counter::logon, "someone", "10.0.0.1", both, at(20))
                    .value_or(GuessAdmission{})
                    .admitted);
    fail("someone", at(21));
    EXPECT_EQ(wait_s("other", "10.0.0.1", at(21)), 30) << "the 20th failure";
}

TEST_P(GuessCounts, RefusedAttemptsDoNotProlongTheWait) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(begin("tech", "10.0.0.1", at(i)).admitted);
        failed("tech", "10.0.0.1", at(i));
    }
    for (int s : {2, 10, 20, 31}) EXPECT_FALSE(begin("tech", "10.0.0.1", at(s)).admitted) << s;
    EXPECT_TRUE(begin("tech", "10.0.0.1", at(32)).admitted);
}

TEST_P(GuessCounts, SuccessesAndUncountedAttemptsLeaveTheAddressFree) {
    // An office behind one address: its logons never use up its failures.
    for (int i = 0; i < 50; ++i) {
        const std::string name = "user" + std::to_string(i);
        ASSERT_TRUE(begin(name, "10.0.0.1", at(i)).admitted) << i;
        // Odd: a success; even: the check itself failed.
        settle(name, "10.0.0.1", i % 2 ? guess_outcome::succeeded : guess_outcome::withdrawn, at(i));
    }
    EXPECT_EQ(wait_s("someone", "10.0.0.1", at(50)), 0);
    EXPECT_TRUE(begin("someone", "10.0.0.1", at(50)).admitted);
}

// Connections of their own, as hosts behind a balancer have, guessing at
// the same moment: no more attempts are admitted than the limit, and no
// failure is lost however the counts' writes meet.
TEST_P(GuessCounts, HostsGuessingAtOnceShareOneCount) {
    constexpr int kHosts = 6;
    std::vector<std::unique_ptr<platform::db::Transaction>> hosts;
    for (int i = 0; i < kHosts; ++i) hosts.push_back(db().connect_another());
    std::atomic<int> admitted{0}, errors{0};
    auto on_every_host = [&](auto&& work) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kHosts; ++i) threads.emplace_back([&, i] { work(*hosts[i], i); });
        for (std::thread& t : threads) t.join();
    };
    on_every_host([&](platform::db::Transaction& t, int i) {
        for (int n = 0; n < 4; ++n) {
            const auto a = config::begin_guess(t, guess_counter::logon, "tech",
                                               "10.0.0." + std::to_string(i * 4 + n), limits_, at(0));
            if (!a) ++errors;
            else if (a->admitted) ++admitted;
        }
    });
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(admitted, 3);

    platform::ThrottleLimits many = limits_;
    many.failures = 1000;
    on_every_host([&](platform::db::Transaction& t, int i) {
        for (int n = 0; n < 10; ++n)
            if (!config::settle_guess(t, guess_counter::logon, "many", "10.9.0." + std::to_string(i),
                                      guess_outcome::failed, many, at(n)))
                ++errors;
    });
    EXPECT_EQ(errors, 0);
    std::vector<Value> row(1);
    ASSERT_EQ(trans().select_into("SELECT FAILURES FROM GUESS_COUNTS WHERE GUESS_KEY = 'logon:n:many'", {}, row), 0)
        << trans().sqlerrtext;
    EXPECT_EQ(row[0].num(), kHosts * 10);
}

// The change-password page's check holds its count in its own transaction.
TEST_P(GuessCounts, HeldCountsInTheCallersTransaction) {
    const auto counter = guess_counter::password;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(trans().begin(), 0);
        EXPECT_EQ(config::hold_guess_count(trans(), counter, "Tech", at(i)).value_or(-1), 0);
        ASSERT_EQ(trans().commit(), 0);
        EXPECT_TRUE(config::settle_guess(trans(), counter, "tech", "", guess_outcome::failed, limits_, at(i)));
    }
    ASSERT_EQ(trans().begin(), 0);
    EXPECT_EQ(config::hold_guess_count(trans(), counter, "TECH", at(3)).value_or(-1), 29000);
    ASSERT_EQ(trans().rollback(), 0);
    EXPECT_EQ(wait_s("tech", "", at(3)), 0) << "the logon's counts are others";

    ASSERT_EQ(trans().begin(), 0);
    EXPECT_EQ(config::hold_guess_count(trans(), counter, "tech", at(40)).value_or(-1), 0);
    EXPECT_TRUE(config::forgive_held(trans(), counter, "tech"));
    ASSERT_EQ(trans().commit(), 0);
    EXPECT_EQ(rows(), 0);
}

// Without its table, or its database, nothing is admitted.
TEST_P(GuessCounts, ADatabaseFailureAdmitsNothing) {
    db().exec("DROP TABLE GUESS_COUNTS");
    EXPECT_FALSE(config::begin_guess(trans(), guess_counter::logon, "tech", "10.0.0.1", limits_, at(0)));
    EXPECT_FALSE(trans().in_transaction());
    EXPECT_FALSE(config::settle_guess(trans(), guess_counter::logon, "tech", "10.0.0.1", guess_outcome::failed,
                                      limits_, at(0)));
    platform::db::Transaction closed;
    EXPECT_FALSE(config::begin_guess(closed, guess_counter::logon, "tech", "10.0.0.1", limits_, at(0)));
}

HD_INSTANTIATE_DB_TEST(GuessCounts);

TEST(GuessLimits, LimitsText) {
    const std::optional<platform::ThrottleLimits> l = platform::parse_throttle_limits("3,60000,1500,3000");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->failures, 3);
    EXPECT_EQ(l->window, std::chrono::milliseconds(60000));
    EXPECT_EQ(l->first_delay, std::chrono::milliseconds(1500));
    EXPECT_EQ(l->max_delay, std::chrono::milliseconds(3000));
    for (const char* bad : {"", "3", "3,1,2", "3,1,2,3,4", "0,1,1,1", "-3,1,1,1", "3,1,5,2", "a,b,c,d",
                            "3,1,2,3 ", " 3,1,2,3", "3,,2,3", "99999999999999999999,1,1,1", "3,1,1,999999999999"})
        EXPECT_FALSE(platform::parse_throttle_limits(bad)) << bad;
    const platform::ThrottleLimits defaults;
    EXPECT_EQ(defaults.failures, 5);
    EXPECT_EQ(defaults.window, std::chrono::minutes(15));
}

}  // namespace
