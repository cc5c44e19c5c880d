// The logon's parts that need no host process: outcomes owed to the counts
// while the database is away, the restarted host's release, the logon
// lane's turns and room, the client address behind trusted proxies, the
// device cookie, a browser that has left, and sessions logged off on this
// host.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "host/http_server.h"
#include "host/logged_off.h"
#include "host/logon.h"
#include "host/logon_throttle.h"
#include "host/request.h"
#include "host/session.h"
#include "host/work_lane.h"

namespace {

using host::GuessKey;
using host::GuessOutcome;
using host::LogonAdmission;

// The database's side as a script: what it is asked, in order, and whether
// it can be written to.
class ScriptedBook final : public host::GuessBook {
public:
    int64_t begin(const GuessKey& key, const host::HostRun&, bool& unreachable) override {
        calls.push_back("begin " + key.name);
        unreachable = down;
        return down ? -2 : answer;
    }
    bool settle(const GuessKey& key, const host::HostRun&, GuessOutcome outcome) override {
        calls.push_back((down ? "lost " : "settle ") + key.name + " " + std::to_string(static_cast<int>(outcome)));
        return !down;
    }
    bool release(const host::HostRun& run) override {
        calls.push_back((down ? "lost release " : "release ") + run.host);
        return !down;
    }
    std::vector<std::string> calls;
    bool down = false;
    int64_t answer = 0;
};

struct Throttle {
    Throttle() {
        auto owned = std::make_unique<ScriptedBook>();
        book = owned.get();
        throttle = std::make_unique<host::LogonThrottle>(std::move(owned), std::chrono::milliseconds(0));
    }
    ScriptedBook* book;
    std::unique_ptr<host::LogonThrottle> throttle;
};

// An outcome the database could not take is written before anything else
// once it is back, so that its place never outlives the outage and a
// failure is never lost; the release of a restarted host comes first.
TEST(HostLogonThrottle, OwedOutcomesAreWrittenFirstOnceTheDatabaseIsBack) {
    Throttle t;
    t.book->down = true;
    EXPECT_EQ(t.throttle->begin({"a", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::unavailable);
    t.book->down = false;
    ASSERT_EQ(t.throttle->begin({"guesser", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::admitted);
    ASSERT_EQ(t.throttle->begin({"user", "10.0.0.2", ""}).verdict, LogonAdmission::Verdict::admitted);
    t.book->down = true;
    EXPECT_FALSE(t.throttle->settle({"guesser", "10.0.0.1", ""}, GuessOutcome::failed));
    EXPECT_FALSE(t.throttle->settle({"user", "10.0.0.2", ""}, GuessOutcome::withdrawn));
    EXPECT_EQ(t.throttle->owed(), 2u);
    EXPECT_FALSE(t.throttle->write_owed());
    EXPECT_EQ(t.throttle->owed(), 2u) << "still owed, in order";

    t.book->down = false;
    t.book->calls.clear();
    EXPECT_EQ(t.throttle->begin({"next", "10.0.0.3", ""}).verdict, LogonAdmission::Verdict::admitted);
    const std::vector<std::string> expected = {"settle guesser 1", "settle user 0", "begin next"};
    EXPECT_EQ(t.book->calls, expected);
    EXPECT_EQ(t.throttle->owed(), 0u);
}

// No attempt is begun before the places of the host's earlier runs are let
// go: while that cannot be written, nothing is checked.
TEST(HostLogonThrottle, NothingBeginsBeforeTheEarlierRunsAreReleased) {
    Throttle t;
    t.book->down = true;
    EXPECT_FALSE(t.throttle->open("web1 0.0.0.0:8080"));
    EXPECT_EQ(t.throttle->begin({"a", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::unavailable);
    t.book->down = false;
    EXPECT_EQ(t.throttle->begin({"a", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::admitted);
    EXPECT_EQ(t.throttle->begin({"a", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::admitted);
    const std::vector<std::string> expected = {"lost release web1 0.0.0.0:8080", "lost release web1 0.0.0.0:8080",
                                               "release web1 0.0.0.0:8080", "begin a", "begin a"};
    EXPECT_EQ(t.book->calls, expected);
    EXPECT_EQ(t.throttle->run().run.size(), 32u);
    EXPECT_NE(t.throttle->run().run, Throttle().throttle->run().run) << "a fresh id at each start";
}

// Attempts being checked hold the places: busy, never "too many failures";
// a refusal carries its time.
TEST(HostLogonThrottle, BusyIsNotRefused) {
    Throttle t;
    t.book->answer = host::GuessBook::kBusy;
    EXPECT_EQ(t.throttle->begin({"a", "10.0.0.1", ""}).verdict, LogonAdmission::Verdict::busy);
    t.book->answer = 30000;
    const LogonAdmission a = t.throttle->begin({"a", "10.0.0.1", ""});
    EXPECT_EQ(a.verdict, LogonAdmission::Verdict::refused);
    EXPECT_EQ(a.wait.count(), 30000);

    // The wait for places ends when the logon's time to begin its check
    // has come, however long the throttle would wait otherwise.
    auto busy = std::make_unique<ScriptedBook>();
    busy->answer = host::GuessBook::kBusy;
    host::LogonThrottle patient(std::move(busy), std::chrono::hours(1));
    EXPECT_EQ(patient.begin({"a", "10.0.0.1", ""}, std::chrono::steady_clock::now()).verdict,
              LogonAdmission::Verdict::busy);
}

// One worker held at a gate while tasks queue: the first flow runs ahead,
// the others take turns, and one flow cannot take more than its share.
TEST(HostWorkLane, FlowsTakeTurnsAndKnownDevicesGoFirst) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::string> ran;
    {
        host::WorkLane lane(1, {100, 3});
        ASSERT_TRUE(lane.push([&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return open; });
        }));
        // The gate task may not have been taken yet: it is the only one of
        // its flow, so it still runs first.
        auto task = [&](std::string name) {
            return [&, name] {
                {
                    std::lock_guard lock(m);
                    ran.push_back(name);
                }
                cv.notify_all();
            };
        };
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(lane.push(task("flood" + std::to_string(i)), {"10.9.9.9", false}));
        EXPECT_FALSE(lane.push(task("flood4"), {"10.9.9.9", false})) << "the flow's share is full";
        ASSERT_TRUE(lane.push(task("user"), {"10.0.0.2", false}));
        ASSERT_TRUE(lane.push(task("known"), {"10.9.9.9", true}));
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ran.size() == 5; });
    }
    // The gate ran before the others were pushed or right after: either
    // way the order after it is the lane's.
    const std::vector<std::string> expected = {"known", "flood1", "user", "flood2", "flood3"};
    EXPECT_EQ(ran, expected);
}

// A lane of one thread held at a gate while tasks queue behind it, and
// what ran, in order. The gate opens when it goes, also after a failed
// assertion, so that the lane's thread can end.
class GatedLane {
public:
    // before_gate: tasks run to their end first (they set the lane's pace).
    explicit GatedLane(host::LaneBounds bounds, std::function<host::WorkLane::Clock::time_point()> now = {},
                       std::vector<std::function<void()>> before_gate = {})
        : lane_(1, bounds, std::move(now)) {
        for (std::function<void()>& task : before_gate) EXPECT_TRUE(lane_.push(std::move(task)));
        EXPECT_TRUE(lane_.push([this] {
            std::unique_lock lock(m_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
        }));
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    ~GatedLane() { open(); }
    // Queues a task that records its name (and runs work first); whether
    // the lane took it.
    bool push(const std::string& name, const host::LaneTicket& ticket, std::function<void()> work = {}) {
        const bool taken = lane_.push(
            [this, name, work] {
                if (work) work();
                {
                    std::lock_guard lock(m_);
                    ran_.push_back(name);
                }
                cv_.notify_all();
            },
            ticket);
        taken_ += taken;
        return taken;
    }
    // Opens the gate; what ran once every task taken has.
    std::vector<std::string> run() {
        open();
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return ran_.size() == taken_; });
        return ran_;
    }

private:
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false, open_ = false;
    size_t taken_ = 0;
    std::vector<std::string> ran_;
    host::WorkLane lane_;  // last: its thread ends before the rest goes
};

// The others filling their queue (a flood of made-up names from many
// addresses) leave room for known devices, whose queue is their own.
TEST(HostWorkLane, AFullQueueOfOthersLeavesRoomForKnownDevices) {
    GatedLane lane({2});
    EXPECT_TRUE(lane.push("flood1", {"10.9.0.1", false}));
    EXPECT_TRUE(lane.push("flood2", {"10.9.0.2", false}));
    EXPECT_FALSE(lane.push("flood3", {"10.9.0.3", false})) << "the others' queue is full";
    EXPECT_TRUE(lane.push("known1", {"tech", true})) << "known devices have room";
    EXPECT_TRUE(lane.push("known2", {"support", true}));
    EXPECT_FALSE(lane.push("known3", {"customer", true})) << "theirs is bounded too";
    const std::vector<std::string> expected = {"known1", "flood1", "known2", "flood2"};
    EXPECT_EQ(lane.run(), expected);
}

// Known devices still go ahead, but take every other turn while others
// wait, and one account's many logons are one flow: its flood leaves the
// others half the lane.
TEST(HostWorkLane, KnownDevicesTakeTurnsWithTheOthers) {
    GatedLane lane({100});
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(lane.push("tech" + std::to_string(i), {"tech", true}));
    EXPECT_TRUE(lane.push("other", {"support", true}));
    EXPECT_TRUE(lane.push("new1", {"10.0.0.3", false}));
    EXPECT_TRUE(lane.push("new2", {"10.0.0.4", false}));
    const std::vector<std::string> expected = {"tech1", "new1", "other", "new2", "tech2", "tech3", "tech4"};
    EXPECT_EQ(lane.run(), expected);
}

// One account's known devices, however many and in whatever spelling of
// its name they post (the host keys them by the account their cookie was
// issued to), are one flow with a small share of the known devices' queue:
// they never take another account's room, nor more than every other turn.
TEST(HostWorkLane, OneAccountsDevicesLeaveOtherAccountsTheirRoom) {
    GatedLane lane({8, 8, 2});
    EXPECT_TRUE(lane.push("mine1", {"attacker", true}));
    EXPECT_TRUE(lane.push("mine2", {"attacker", true}));
    for (int i = 3; i <= 16; ++i)
        EXPECT_FALSE(lane.push("mine" + std::to_string(i), {"attacker", true})) << "the account's share is full";
    EXPECT_TRUE(lane.push("victim1", {"tech", true})) << "another account has room";
    EXPECT_TRUE(lane.push("victim2", {"tech", true}));
    EXPECT_TRUE(lane.push("support", {"support", true}));
    const std::vector<std::string> expected = {"mine1", "victim1", "support", "mine2", "victim2"};
    EXPECT_EQ(lane.run(), expected);
}

// A logon the lane cannot start in time, at the pace its recent tasks
// took, is refused at once rather than answered late; a known device,
// ahead of the others, still gets in. The lane's clock is the test's own:
// the task run before the gate moves it by 100 ms; another that did not
// do the lane's work (a logon answered unchecked) sets no pace.
TEST(HostWorkLane, ATaskThatWouldWaitTooLongIsRefusedAtOnce) {
    std::atomic<int64_t> clock_ms{0};
    const auto now = [&] { return host::WorkLane::Clock::time_point(std::chrono::milliseconds(clock_ms.load())); };
    GatedLane lane({100, 100, 100, std::chrono::milliseconds(1000)}, now,
                   {[&] { clock_ms += 100; },
                    [&] {
                        clock_ms += 60000;
                        host::WorkLane::not_paced();
                    }});
    // The one thread is busy: the k-th waiting task starts after k paces.
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(lane.push("new" + std::to_string(i), {"10.0.0." + std::to_string(i)})) << i;
    EXPECT_FALSE(lane.push("late", {"10.0.1.1"})) << "1.1 s away: refused at once";
    EXPECT_TRUE(lane.push("known", {"tech", true})) << "ahead of the others";
    EXPECT_EQ(lane.run().size(), 11u);
}

TEST(HostClientAddress, TheRightMostUntrustedHop) {
    const std::optional<host::TrustedProxies> trusted =
        host::TrustedProxies::parse("10.0.0.0/8, 192.0.2.7,fd00::/8, ::ffff:172.16.0.0/108");
    ASSERT_TRUE(trusted);
    constexpr host::ForwardedHeader xff = host::ForwardedHeader::x_forwarded_for;
    constexpr host::ForwardedHeader fwd = host::ForwardedHeader::forwarded;
    const struct {
        const char* peer;
        host::ForwardedHeader header;
        const char* value;
        const char* client;
    } cases[] = {
        {"198.51.100.1", xff, "1.2.3.4", "198.51.100.1"},  // not a proxy: its headers are nobody's word
        {"10.1.1.1", xff, "", "10.1.1.1"},
        {"10.1.1.1", xff, "203.0.113.9", "203.0.113.9"},
        {"10.1.1.1", xff, "6.6.6.6, 203.0.113.9, 10.2.2.2", "203.0.113.9"},  // a forged left part is skipped
        {"192.0.2.7", xff, "10.0.0.5", "10.0.0.5"},                            // all trusted: the left-most
        {"10.1.1.1", xff, "203.0.113.9, garbage, 10.2.2.2", "10.2.2.2"},      // no address: the proxy that passed it
        {"10.1.1.1", fwd, "for=203.0.113.9;proto=https, for=\"10.3.3.3:80\"", "203.0.113.9"},
        {"10.1.1.1", fwd, "for=\"[2001:db8::1]:4711\"", "2001:db8::/64"},
        {"fd00::1", xff, "203.0.113.9:5555", "203.0.113.9"},
        {"10.1.1.1", fwd, "proto=https", "10.1.1.1"},  // a proxy that names nobody
        // The peer as an IPv6 socket gives it: an IPv4 client is IPv4.
        {"::ffff:10.1.1.1", xff, "203.0.113.9", "203.0.113.9"},
        {"::ffff:198.51.100.1", xff, "203.0.113.9", "198.51.100.1"},
        {"172.16.5.5", xff, "203.0.113.9", "203.0.113.9"},  // a network written as mapped IPv6
        {"2001:db8:1:2:3:4:5:6", xff, "203.0.113.9", "2001:db8:1:2::/64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " | " + c.value);
        EXPECT_EQ(host::client_address(c.peer, c.header, c.value, *trusted), c.client);
    }
    EXPECT_EQ(host::client_address("10.1.1.1", xff, "203.0.113.9", host::TrustedProxies{}), "10.1.1.1")
        << "by default no proxy is trusted";
    for (const char* bad : {"10.0.0.0/33", "proxy.example", "10.0.0.1/", "::1/129", "::ffff:10.0.0.0/95"})
        EXPECT_FALSE(host::TrustedProxies::parse(bad)) << bad;
    EXPECT_TRUE(host::TrustedProxies::parse("")->empty());
}

// One client, one count: a hop is read as an address whatever its
// spelling, IPv4 in IPv6 is IPv4, IPv6 is counted per /64, and a hop that
// is no address counts on the proxy that passed it on.
TEST(HostClientAddress, HopTextsAndTheirCounts) {
    const std::optional<host::TrustedProxies> trusted = host::TrustedProxies::parse("10.0.0.0/8");
    ASSERT_TRUE(trusted);
    const struct {
        const char* hop;
        const char* client;
    } cases[] = {
        {"2001:db8::8", "2001:db8::/64"},
        {"2001:0db8:0000::8", "2001:db8::/64"},
        {"2001:DB8::1:8", "2001:db8::/64"},
        {"[2001:db8::8]:443", "2001:db8::/64"},
        {"\"[2001:db8::8]\"", "2001:db8::/64"},
        {"2001:db8:0:1::8", "2001:db8:0:1::/64"},
        {"::ffff:203.0.113.9", "203.0.113.9"},
        {"[::ffff:203.0.113.9]:80", "203.0.113.9"},
        {"::ffff:10.2.2.2", "10.2.2.2"},  // a trusted proxy, whatever its spelling
        {"203.0.113.9:80", "203.0.113.9"},
        {" 203.0.113.9 ", "203.0.113.9"},
        {"unknown", "10.1.1.1"},
        {"_hidden", "10.1.1.1"},
        {"", "10.1.1.1"},
        {"<script>", "10.1.1.1"},
        {"203.0.113.999", "10.1.1.1"},
        {"1.2.3.4.5", "10.1.1.1"},
        {"0x7f.1", "10.1.1.1"},
        {"fe80::1%eth0", "fe80::/64"},  // a zone is the sender's interface, not another host
        {"[fe80::1%25eth0]:80", "fe80::/64"},
        {"fe80::1%", "10.1.1.1"},
        {"203.0.113.9%eth0", "10.1.1.1"},
        {"64:ff9b::203.0.113.9", "203.0.113.9"},  // NAT64 carries an IPv4 client
        {"64:ff9b::cb00:7109", "203.0.113.9"},
        {"::203.0.113.9", "203.0.113.9"},
        {"::1", "::/64"},  // IPv6's own loopback, not 0.0.0.1
        {"[2001:db8::8", "10.1.1.1"},
        {"[2001:db8::8]x", "10.1.1.1"},
        {"2001:db8::8::1", "10.1.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hop);
        const std::string hop = c.hop;
        EXPECT_EQ(host::client_address("10.1.1.1", host::ForwardedHeader::x_forwarded_for, hop, *trusted), c.client);
        const std::string quoted = hop.starts_with('"') ? hop : "\"" + hop + "\"";
        EXPECT_EQ(host::client_address("10.1.1.1", host::ForwardedHeader::forwarded, "for=" + quoted, *trusted),
                  c.client);
    }
}

TEST(HostDeviceCookie, SealedForOneNameAndAge) {
    unsigned char secret[32] = {1, 2, 3};
    unsigned char other_secret[32] = {9};
    const host::SessionKeys keys(secret), others(other_secret);
    const host::Device d{host::new_device_id(), "tech", 1000};
    const std::string cookie = keys.seal_device(d);
    const std::optional<host::Device> back = keys.open_device(cookie, 2000, 5000);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, d.id);
    EXPECT_EQ(back->name, "tech");
    EXPECT_FALSE(keys.open_device(cookie, 7000, 5000)) << "too old";
    EXPECT_FALSE(others.open_device(cookie, 2000, 5000)) << "another install's";
    std::string forged = cookie;
    forged[2] = forged[2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(keys.open_device(forged, 2000, 5000));
    EXPECT_NE(host::new_device_id(), d.id);
    // Issued for one spelling, it is the device of every other.
    for (const char* spelling : {"TECH", "T\u00adECH", "TE\u200bC\u2060H", "\uff34\uff25\uff23\uff28", "TECH\ufff9",
                                 "\u0600TECH", "TE\u200dCH\ufe0f"})
        EXPECT_EQ(host::device_name(spelling), "tech") << spelling;
    EXPECT_NE(host::device_name("TECH2"), "tech");
}

TEST(HostPeerGone, OnlyWhenThePeerClosedItsSide) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(host::peer_gone(fds[0]));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_FALSE(host::peer_gone(fds[0])) << "more to read: a pipelined request";
    char b;
    ASSERT_EQ(::read(fds[0], &b, 1), 1);
    ::close(fds[1]);
    EXPECT_TRUE(host::peer_gone(fds[0]));
    ::close(fds[0]);
}

// A session logged off on this host stays refused until its cookie would
// have expired; the list stays bounded, giving up expired sessions first
// and then the one nearest its expiry.
TEST(HostLoggedOff, RefusedUntilExpiryWithinItsBound) {
    host::LoggedOff off(3);
    EXPECT_TRUE(off.add("a", 100, 0).kept_all);
    EXPECT_TRUE(off.add("b", 300, 0).kept_all);
    EXPECT_TRUE(off.has("a", 99));
    EXPECT_FALSE(off.has("a", 100)) << "the cookie has expired by then anyway";
    EXPECT_FALSE(off.has("c", 0));
    EXPECT_TRUE(off.add("c", 200, 0).kept_all);
    EXPECT_TRUE(off.add("d", 400, 150).kept_all) << "a has expired: it makes room";
    EXPECT_EQ(off.size(), 3u);
    for (const char* n : {"b", "c", "d"}) EXPECT_TRUE(off.has(n, 150)) << n;
    EXPECT_FALSE(off.add("e", 500, 150).kept_all) << "full of live sessions: the nearest expiry goes";
    EXPECT_FALSE(off.has("c", 150));
    for (const char* n : {"b", "d", "e"}) EXPECT_TRUE(off.has(n, 150)) << n;
    EXPECT_TRUE(off.add("b", 600, 150).kept_all) << "logged off again: one entry, the later expiry";
    EXPECT_EQ(off.size(), 3u);
    EXPECT_TRUE(off.has("b", 550));
}

// The list is kept in a file, so that a host started again refuses the
// same sessions and still owes their ends; an end the database took, and
// a session expired by the time of the start, are kept no longer.
TEST(HostLoggedOff, KeptAcrossARestartUntilTheDatabaseTakesTheEnd) {
    char dir[] = "/tmp/hd-logged-off-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/kept";
    const std::string binary_nonce("n\0\xff 1\n", 6);
    {
        host::LoggedOff off(10, file);
        ASSERT_TRUE(off.load(0)) << "no file yet: nothing kept";
        EXPECT_TRUE(off.add(binary_nonce, 1000, 0, 7, "token with blanks").saved);
        EXPECT_TRUE(off.add("soon", 100, 0, 8, "t8").saved);
        EXPECT_TRUE(off.add("later", 2000, 0, 9, "").saved);
    }
    host::LoggedOff again(10, file);
    ASSERT_TRUE(again.load(150));
    EXPECT_TRUE(again.has(binary_nonce, 150));
    EXPECT_TRUE(again.has("later", 150));
    EXPECT_FALSE(again.has("soon", 150)) << "expired meanwhile";
    const std::vector<host::OwedEnd> owed = again.owed();
    ASSERT_EQ(owed.size(), 2u);
    EXPECT_EQ(owed[0].nonce, binary_nonce) << "oldest expiry first";
    EXPECT_EQ(owed[0].conn_id, 7);
    EXPECT_EQ(owed[0].token, "token with blanks");
    EXPECT_EQ(owed[1].conn_id, 9);
    EXPECT_EQ(owed[1].token, "");
    EXPECT_TRUE(again.recorded(binary_nonce));
    EXPECT_FALSE(again.has(binary_nonce, 150)) << "the pages refuse it now";
    host::LoggedOff third(10, file);
    ASSERT_TRUE(third.load(150));
    EXPECT_EQ(third.size(), 1u);
    EXPECT_TRUE(third.has("later", 150));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds session tokens";
    ::unlink(file.c_str());
    ::rmdir(dir);
}

}  // namespace
