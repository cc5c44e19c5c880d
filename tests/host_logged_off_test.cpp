// Sessions logged off on this host only: the file they are kept in (one
// checked line per change, lines that fail their check kept aside, written
// anew only when mostly dead), refusals answered from memory while the file
// is slow, and the background writer of the ends the database owes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/logged_off.h"
#include "host/logged_off_lines.h"
#include "host/owed_ends.h"
#include "install_test_util.h"

namespace {

using host::LoggedOff;
using host::OwedEnds;
using hdtest::read_text;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t lines_of(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

ino_t inode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// What the list and its writer log, for the test thread to wait on.
class Logged {
public:
    LoggedOff::Log sink() {
        return [this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
            changed_.notify_all();
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string text() const {
        std::string all;
        for (const std::string& l : lines()) all += l + "\n";
        return all;
    }
    // Waits until a line holds part (the tests' own time limit ends a hang).
    void await(const std::string& part) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return has(l, part); });
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// A sync that counts its calls and, once armed, holds the next one until
// released: a slow disk; told to fail, fails the next ones: a full disk.
class HeldSync {
public:
    LoggedOff::Sync sync() {
        return [this](int) {
            std::unique_lock lock(mutex_);
            ++calls_;
            if (failing_ > 0) {
                --failing_;
                errno = ENOSPC;
                return -1;
            }
            if (armed_) {
                armed_ = false;
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !holding_; });
            }
            return 0;
        };
    }
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void fail(int next) {
        std::lock_guard lock(mutex_);
        failing_ = next;
    }
    void await_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool holding_ = false;
    int failing_ = 0;
    int calls_ = 0;
};

struct Folder {
    hdtest::TempFolder dir;
    const std::string file = dir.file("kept");
};

// Each change appends its line to the same file and syncs it before the
// call returns, so that a host killed right after finds it; nothing is
// written for a change that changes nothing.
TEST(HostLoggedOff, EachChangeIsOneSyncedAppendThatAHostKilledAfterItFinds) {
    Folder f;
    HeldSync sync;
    LoggedOff off(10, f.file, nullptr, sync.sync());
    ASSERT_TRUE(off.load(0));
    const ino_t inode = inode_of(f.file);
    std::string before = read_text(f.file);
    int syncs = sync.calls();
    auto one_more_line = [&](const char* what) {
        const std::string now = read_text(f.file);
        EXPECT_TRUE(now.starts_with(before)) << what << ": appended, not rewritten";
        EXPECT_EQ(lines_of(now), lines_of(before) + 1) << what;
        EXPECT_EQ(sync.calls(), syncs + 1) << what;
        EXPECT_EQ(inode_of(f.file), inode) << what;
        before = now;
        syncs = sync.calls();
    };
    EXPECT_TRUE(off.add("zulu", 1000, 0, 7, "token-7").saved);
    one_more_line("zulu");
    EXPECT_TRUE(off.add("alpha", 900, 0, 8, "token-8").saved);
    one_more_line("alpha, before zulu in every order");
    EXPECT_TRUE(off.recorded(std::vector<std::string>{"zulu", "never kept"}));
    one_more_line("the end of zulu recorded");
    EXPECT_TRUE(off.recorded("zulu"));
    EXPECT_EQ(read_text(f.file), before) << "nothing changed: nothing written";
    EXPECT_EQ(sync.calls(), syncs);

    // Read while the first still runs, as a host started after kill -9.
    LoggedOff again(10, f.file);
    ASSERT_TRUE(again.load(0));
    EXPECT_FALSE(again.has("zulu", 0));
    const std::vector<host::OwedEnd> owed = again.owed();
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].nonce, "alpha");
    EXPECT_EQ(owed[0].conn_id, 8);
    EXPECT_EQ(owed[0].token, "token-8");
}

// A line torn by a crash, cut short, changed or of random bytes is told
// once, with the file's name and the line's number, and kept aside; the
// other lines still count, and a cut line never stands for a shorter
// session or token.
TEST(HostLoggedOff, ALineThatFailsItsCheckIsToldOnceAndKeptAside) {
    Folder f;
    {
        LoggedOff off(10, f.file);
        ASSERT_TRUE(off.load(0));
        EXPECT_TRUE(off.add("one", 1000, 0, 1, "tok-1").saved);
        EXPECT_TRUE(off.add("two", 1000, 0, 2, "tok-2").saved);
        EXPECT_TRUE(off.add("three", 1000, 0, 3, "tok-3").saved);
    }
    const std::string good = read_text(f.file);
    const size_t third = good.rfind('\n', good.size() - 2) + 1;
    const std::string first_two = good.substr(0, third);
    const std::string line3 = good.substr(third, good.size() - third - 1);  // without its line feed
    std::string changed = line3;
    changed[changed.find(" 3 ") + 1] = '4';
    std::string random(4096, '\0');
    std::mt19937 gen(51);
    for (char& c : random) c = static_cast<char>(gen());
    const std::string bad_token =
        host::encode_line({.added = true, .nonce = "three", .expires = 1000, .conn_id = 3, .token = "t\xff"});

    struct Case {
        const char* what;
        std::string tail;  // after the first two lines
        size_t bad_line;   // the number of the first line that fails
    };
    const Case cases[] = {
        {"torn at the end, no line feed", line3.substr(0, line3.size() - 1), 3},
        {"cut short in its check", line3.substr(0, line3.size() - 20) + "\n", 3},
        {"cut short in its token, more lines after", line3.substr(0, line3.find(" 746f6b2d33") + 5) + "\n\n", 3},
        {"a number changed", changed + "\n", 3},
        {"a token that is not UTF-8", bad_token, 3},
        {"random bytes", random + "\n", 3},
        {"random bytes before the line", random + "\n" + line3 + "\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hdtest::write_text(f.file, first_two + c.tail);
        ::unlink((f.file + ".bad").c_str());
        Logged logged;
        {
            LoggedOff off(10, f.file, logged.sink());
            ASSERT_TRUE(off.load(0));
            EXPECT_TRUE(off.has("one", 0));
            EXPECT_TRUE(off.has("two", 0));
            std::set<std::string> tokens;
            for (const host::OwedEnd& e : off.owed()) tokens.insert(e.token);
            const bool third_whole = has(c.tail, line3 + "\n");
            EXPECT_EQ(off.has("three", 0), third_whole);
            std::set<std::string> expected = {"tok-1", "tok-2"};
            if (third_whole) expected.insert("tok-3");
            EXPECT_EQ(tokens, expected);
            EXPECT_EQ(off.size(), tokens.size()) << "no shorter session";
        }
        const std::vector<std::string> told = logged.lines();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0], f.file + ":" + std::to_string(c.bad_line) + ": the line fails its check; kept in " +
                               f.file + ".bad");
        const std::string aside = read_text(f.file + ".bad");
        EXPECT_FALSE(aside.empty());
        EXPECT_TRUE(has(c.tail, aside.substr(0, std::min<size_t>(aside.size() - 1, 32)))) << "kept as it was";

        Logged again;
        LoggedOff off(10, f.file, again.sink());
        ASSERT_TRUE(off.load(0));
        EXPECT_EQ(again.text(), "") << "told once";
        EXPECT_TRUE(off.has("one", 0));
        EXPECT_TRUE(off.has("two", 0));
        EXPECT_EQ(read_text(f.file + ".bad"), aside);
    }
}

// A refusal reads memory only: it is answered while a change waits for the
// disk, and while the file is written anew; a change made meanwhile is in
// the new file, the dead lines are not.
TEST(HostLoggedOff, RefusalsAreAnsweredWhileTheFileIsSlow) {
    Folder f;
    HeldSync sync;
    LoggedOff off(1000, f.file, nullptr, sync.sync());
    ASSERT_TRUE(off.load(0));
    std::vector<std::string> ended;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(off.add("s" + std::to_string(i), 1000 + i, 0, i, "t" + std::to_string(i)).saved);
        if (i >= 10) ended.push_back("s" + std::to_string(i));
    }

    sync.arm();
    std::thread adding([&] { EXPECT_TRUE(off.add("slow", 5000, 0, 500, "t-slow").saved); });
    sync.await_held();
    EXPECT_TRUE(off.has("s1", 0));
    EXPECT_TRUE(off.has("slow", 0)) << "refused before its line is synced";
    EXPECT_FALSE(off.has("other", 0));
    EXPECT_EQ(off.owed(2).size(), 2u);
    sync.release();
    adding.join();

    ASSERT_TRUE(off.recorded(ended));
    const ino_t inode = inode_of(f.file);
    sync.arm();
    std::thread compacting([&] { EXPECT_TRUE(off.compact_if_due()); });
    sync.await_held();
    EXPECT_TRUE(off.has("s1", 0));
    EXPECT_FALSE(off.has("s50", 0));
    EXPECT_TRUE(off.add("meanwhile", 6000, 0, 600, "t-meanwhile").saved) << "a change need not wait for it";
    sync.release();
    compacting.join();

    EXPECT_NE(inode_of(f.file), inode) << "a new file renamed over the old";
    EXPECT_EQ(lines_of(read_text(f.file)), 12u) << "ten, the slow one and the one made meanwhile";
    struct stat st {};
    ASSERT_EQ(::stat(f.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds session tokens";
    LoggedOff again(1000, f.file);
    ASSERT_TRUE(again.load(0));
    EXPECT_EQ(again.size(), 12u);
    for (const char* n : {"s0", "s9", "slow", "meanwhile"}) EXPECT_TRUE(again.has(n, 0)) << n;
    EXPECT_FALSE(again.has("s10", 0));
    EXPECT_EQ(again.owed(1, again.owed(1)[0])[0].token, "t1") << "oldest expiry first, from after the one given";
}

// A change made while the file is written anew whose own append fails (a
// full disk) still reaches the new file: a restart keeps refusing the
// session, and one whose end was recorded is not owed again.
TEST(HostLoggedOff, AChangeWhoseAppendFailsDuringARewriteReachesTheNewFile) {
    Folder f;
    HeldSync sync;
    LoggedOff off(1000, f.file, nullptr, sync.sync());
    ASSERT_TRUE(off.load(0));
    std::vector<std::string> ended;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(off.add("s" + std::to_string(i), 1000 + i, 0, i, "t").saved);
        if (i >= 10) ended.push_back("s" + std::to_string(i));
    }
    ASSERT_TRUE(off.recorded(ended));

    sync.arm();
    std::thread compacting([&] { EXPECT_TRUE(off.compact_if_due()); });
    sync.await_held();
    sync.fail(2);
    EXPECT_FALSE(off.add("full disk", 6000, 0, 600, "t-full").saved);
    EXPECT_FALSE(off.recorded("s0"));
    EXPECT_TRUE(off.has("full disk", 0)) << "refused from memory at once";
    sync.release();
    compacting.join();

    LoggedOff again(1000, f.file);
    ASSERT_TRUE(again.load(0));
    EXPECT_TRUE(again.has("full disk", 0)) << "its cookie is refused after a restart";
    EXPECT_FALSE(again.has("s0", 0)) << "its end is not owed again";
    EXPECT_EQ(again.size(), 10u);
}

// The file is written anew only when mostly dead, and emptied once nothing
// is owed: a file kept for a year of outages does not grow without end.
TEST(HostLoggedOff, TheFileIsWrittenAnewOnlyWhenMostlyDead) {
    Folder f;
    HeldSync sync;
    LoggedOff off(1000, f.file, nullptr, sync.sync());
    ASSERT_TRUE(off.load(0));
    std::vector<std::string> nonces;
    for (int i = 0; i < 40; ++i) {
        nonces.push_back("s" + std::to_string(i));
        ASSERT_TRUE(off.add(nonces.back(), 1000, 0, i, "t").saved);
    }
    ASSERT_TRUE(off.recorded(std::vector<std::string>(nonces.begin(), nonces.begin() + 30)));
    const ino_t inode = inode_of(f.file);
    EXPECT_TRUE(off.compact_if_due());
    EXPECT_EQ(inode_of(f.file), inode) << "60 dead lines of 70: not worth a rewrite yet";
    EXPECT_EQ(lines_of(read_text(f.file)), 70u);
    ASSERT_TRUE(off.recorded(std::vector<std::string>(nonces.begin() + 30, nonces.end())));
    EXPECT_TRUE(off.compact_if_due());
    EXPECT_EQ(read_text(f.file), "") << "nothing owed: an empty file";
}

// A host of an earlier version kept its list in a file named for the
// address and port, without checks: its sessions stay refused after the
// upgrade, and that file is read only until the new one exists.
TEST(HostLoggedOff, TheListOfAnEarlierVersionIsCarriedOverOnce) {
    Folder f;
    const std::string earlier = f.dir.file("earlier");
    // expires, conn_id, nonce and token in hex.
    hdtest::write_text(earlier,
                       "1000 7 6e31 746f6b656e2037\n"  // n1, "token 7"
                       "100 8 6e32 7438\n"             // n2, expired by 150
                       "1000 9 6e33\n"                 // cut short
                       "2000 10 6e34 \n");             // n4, no token
    Logged logged;
    {
        LoggedOff off(10, f.file, logged.sink());
        ASSERT_TRUE(off.load(150, earlier));
        EXPECT_TRUE(off.has("n1", 150));
        EXPECT_FALSE(off.has("n2", 150));
        EXPECT_FALSE(off.has("n3", 150));
        EXPECT_TRUE(off.has("n4", 150));
        ASSERT_EQ(off.owed().size(), 2u);
        EXPECT_EQ(off.owed()[0].token, "token 7");
        EXPECT_EQ(off.owed()[1].conn_id, 10);
    }
    EXPECT_EQ(logged.lines().at(0), earlier + ":3: the line fails its check; kept in " + f.file + ".bad");
    hdtest::write_text(earlier, "3000 11 6e35 7435\n");
    LoggedOff again(10, f.file);
    ASSERT_TRUE(again.load(150, earlier));
    EXPECT_EQ(again.size(), 2u);
    EXPECT_FALSE(again.has("n5", 150)) << "the earlier file is read no more";
}

// Two machines sharing an install folder and listening on the same address
// and port keep files of their own, beside the key.
TEST(HostLoggedOff, TheFileIsNamedForTheMachine) {
    ::setenv("HD_SECRET_FILE", "/srv/hd/helpdesk.key", 1);
    EXPECT_EQ(host::logged_off_file("m1", "127.0.0.1", 8080), "/srv/hd/hdhost-logged-off-m1-127.0.0.1-8080");
    EXPECT_NE(host::logged_off_file("m2", "127.0.0.1", 8080), host::logged_off_file("m1", "127.0.0.1", 8080));
    EXPECT_EQ(host::logged_off_file("a/b c", "::1", 80), "/srv/hd/hdhost-logged-off-a_b_c-::1-80");
    EXPECT_EQ(host::earlier_logged_off_file("127.0.0.1", 8080), "/srv/hd/hdhost-logged-off-127.0.0.1-8080");
    ::unsetenv("HD_SECRET_FILE");
}

// The database's side of the owed ends: what each connection row answers.
class FakeDatabase {
public:
    OwedEnds::WriteEnd writer() {
        return [this](const host::OwedEnd& end) {
            std::unique_lock lock(mutex_);
            tried.push_back(end.conn_id);
            if (hold_next_) {
                hold_next_ = false;
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !holding_; });
            }
            if (down) return OwedEnds::Outcome::down;
            if (refuse_all || refused.contains(end.conn_id)) return OwedEnds::Outcome::failed;
            return OwedEnds::Outcome::written;
        };
    }
    void set(bool is_down) {
        std::lock_guard lock(mutex_);
        down = is_down;
    }
    void hold_next() {
        std::lock_guard lock(mutex_);
        hold_next_ = true;
    }
    void await_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    // Read by the test only while no round runs.
    std::vector<int32_t> tried;
    std::set<int32_t> refused;
    bool refuse_all = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool down = false;
    bool hold_next_ = false;
    bool holding_ = false;
};

// A round tries every owed end once, oldest expiry first, in batches: one
// the database refuses does not hold up the others; a database that cannot
// be reached, or refuses every end, ends the round at once.
TEST(HostOwedEnds, ARoundWritesWhatItCanAndStopsWhenTheDatabaseIsAway) {
    Folder f;
    LoggedOff off(65536, f.file, nullptr, [](int) { return 0; });
    ASSERT_TRUE(off.load(0));
    for (int i = 0; i < 600; ++i) off.add("s" + std::to_string(i), 10000 - i, 0, i, "t");
    FakeDatabase db;
    OwedEnds ends(off, db.writer(), std::chrono::hours(1));

    db.set(true);
    OwedEnds::Round r = ends.round();
    EXPECT_TRUE(r.down);
    EXPECT_EQ(r.written, 0u);
    EXPECT_EQ(db.tried, std::vector<int32_t>{599}) << "the oldest expiry, then no more";
    EXPECT_EQ(off.size(), 600u);

    db.set(false);
    db.tried.clear();
    db.refused = {599, 300, 0};
    r = ends.round();
    EXPECT_FALSE(r.down);
    EXPECT_EQ(r.written, 597u);
    EXPECT_EQ(r.failed, 3u);
    ASSERT_EQ(db.tried.size(), 600u) << "each tried once";
    EXPECT_TRUE(std::is_sorted(db.tried.rbegin(), db.tried.rend())) << "oldest expiry first";
    EXPECT_EQ(off.size(), 3u);
    EXPECT_EQ(lines_of(read_text(f.file)), 3u) << "written anew once mostly dead";

    db.tried.clear();
    db.refused.clear();
    db.refuse_all = true;
    for (int i = 0; i < 20; ++i) off.add("r" + std::to_string(i), 20000, 0, 1000 + i, "t");
    r = ends.round();
    EXPECT_TRUE(r.down) << "a database refusing every end (read-only, full)";
    EXPECT_EQ(db.tried.size(), 8u);

    db.refuse_all = false;
    r = ends.round();
    EXPECT_EQ(r.written, 23u);
    EXPECT_EQ(off.size(), 0u);
    EXPECT_EQ(read_text(f.file), "");
}

// Ends the database keeps refusing (rows locked past the timeout, an
// operator's trigger) do not hold up the others, however many of them come
// first; a database that refuses every end costs a run of refusals a round,
// each round trying ends the last one did not.
TEST(HostOwedEnds, EndsTheDatabaseKeepsRefusingDoNotHoldUpTheOthers) {
    for (const size_t writers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(writers) + " writers");
        LoggedOff off(65536, "");
        for (int i = 0; i < 120; ++i) off.add("s" + std::to_string(i), 10000 + i, 0, i, "t");
        FakeDatabase db;
        OwedEnds ends(off, db.writer(), std::chrono::hours(1), writers);
        db.refused = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // the oldest ten
        OwedEnds::Round r = ends.round();
        EXPECT_EQ(r.written, 0u);
        EXPECT_TRUE(r.down) << "nothing taken yet";
        r = ends.round();
        EXPECT_EQ(r.written, 110u);
        EXPECT_EQ(r.failed, 10u) << "each tried once";
        EXPECT_FALSE(r.down) << "it takes the others";
        EXPECT_EQ(off.size(), 10u);

        for (int i = 0; i < 600; ++i) off.add("r" + std::to_string(i), 20000 + i, 0, 1000 + i, "t");
        db.refuse_all = true;
        db.tried.clear();
        std::set<int32_t> tried;
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(ends.round().down);
            tried.insert(db.tried.begin(), db.tried.end());
        }
        EXPECT_EQ(db.tried.size(), 24u) << "a run of refusals a round";
        EXPECT_EQ(tried.size(), 24u) << "none tried twice";
        db.refuse_all = false;
        db.refused.clear();
        EXPECT_EQ(ends.round().written, 610u);
        EXPECT_EQ(off.size(), 0u);
    }
}

// Writers at once share a round: each end is tried once, none twice, and a
// database still away costs one try, not one per writer.
TEST(HostOwedEnds, SeveralWritersTryEachEndOnce) {
    LoggedOff off(65536, "");
    for (int i = 0; i < 1000; ++i) off.add("s" + std::to_string(i), 10000 + i, 0, i, "t");
    FakeDatabase db;
    OwedEnds ends(off, db.writer(), std::chrono::hours(1), 4);
    db.set(true);
    EXPECT_TRUE(ends.round().down);
    EXPECT_EQ(db.tried.size(), 1u);

    db.set(false);
    db.tried.clear();
    db.refused = {7, 500};
    const OwedEnds::Round r = ends.round();
    EXPECT_EQ(r.written, 998u);
    EXPECT_EQ(r.failed, 2u);
    std::vector<int32_t> tried = db.tried;
    std::sort(tried.begin(), tried.end());
    std::vector<int32_t> each(1000);
    for (int i = 0; i < 1000; ++i) each[static_cast<size_t>(i)] = i;
    EXPECT_EQ(tried, each);
    EXPECT_EQ(off.size(), 2u);
    EXPECT_TRUE(off.has("s7", 0));
    EXPECT_TRUE(off.has("s500", 0));
}

// The writer's thread tries at once when started and again without any
// request once the database is back: by its timer, or at once when nudged.
// Refusals are answered from memory while it waits for the database.
TEST(HostOwedEnds, TheyAreWrittenInTheBackgroundOnceTheDatabaseIsBack) {
    for (const bool by_timer : {true, false}) {
        SCOPED_TRACE(by_timer ? "by the timer" : "nudged");
        Folder f;
        LoggedOff off(100, f.file);
        ASSERT_TRUE(off.load(0));
        for (int i = 0; i < 3; ++i) off.add("s" + std::to_string(i), 1000 + i, 0, i, "t");
        FakeDatabase db;
        db.set(true);
        Logged logged;
        OwedEnds ends(off, db.writer(), by_timer ? std::chrono::milliseconds(1) : std::chrono::hours(1), 1,
                      logged.sink());
        ends.start();
        logged.await("the database does not take the log-offs owed to it yet (3 owed)");

        db.hold_next();
        db.set(false);
        if (!by_timer) ends.nudge();
        db.await_held();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(off.has("s" + std::to_string(i), 0));
        db.release();
        logged.await("log-offs owed to the database written: 3");
        EXPECT_EQ(off.size(), 0u);
        ends.stop();
        LoggedOff again(100, f.file);
        ASSERT_TRUE(again.load(0));
        EXPECT_EQ(again.size(), 0u);
    }
}

}  // namespace
