// nv_string and nv_datetime: the edge cases of their contracts as tables.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_datetime.h"
#include "config/nv_string.h"
#include "value_print.h"

namespace platform {
// Lives in namespace platform so that gtest finds it by argument-dependent lookup when printing a
// DateTime in a failure message; the microsecond is appended after a dot because the ISO text
// alone would hide it.
inline void PrintTo(const DateTime& d, std::ostream* os) {
    *os << format_datetime_iso(d) << "." << d.time.microsecond;
}
}  // namespace platform

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;

// One row of the replace table: the source, the text to find, its replacement, whether matching
// ignores case, and the expected result.
struct ReplaceCase {
    const char* source;
    const char* old_text;
    const char* new_text;
    bool ignore_case;
    const char* want;
};

TEST(NvString, GlobalReplace) {
    // Matching resumes after each replaced hit. In "aaa" with "aa" to "b", the hit at 0 becomes
    // "b" and only a lone "a" remains, giving "ba". Likewise each "a" of "aaaa" becomes "aa",
    // giving eight letters.
    const ReplaceCase cases[] = {
        {"It's", "'", "", true, "Its"},
        {"xAB ab", "Ab", "-", true, "x- -"},
        {"xAb ab", "Ab", "-", false, "x- ab"},
        {"aaa", "aa", "b", true, "ba"},                // overlaps of a replaced one stay
        {"aXa", "x", "xx", true, "axxa"},              // the inserted text is not searched
        {"aaaa", "a", "aa", false, "aaaaaaaa"},
        {"abc", "B", "XyZ", true, "aXyZc"},            // the new text keeps its case
        {"About %S", "%s", "Pelliton", true, "About Pelliton"},
        {"abc", "", "x", true, "abc"},                 // nothing to search
        {"", "a", "b", true, ""},
        {"\xC3\x84" "A", "a", "b", true, "\xC3\x84" "b"},  // other bytes compare as they are
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(nv_string::of_globalreplace(c.source, c.old_text, c.new_text, c.ignore_case),
                  c.want)
            << c.source << " / " << c.old_text;
        // Rows that ignore case are run again through the three-argument form, so that form is
        // expected to ignore case by default.
        if (c.ignore_case) {
            EXPECT_EQ(nv_string::of_globalreplace(c.source, c.old_text, c.new_text), c.want)
                << "three-argument form: " << c.source;
        }
    }
}

// The number of elements in want must equal the count the call returns.
struct ParseCase {
    std::string source;
    const char* delimiter;
    std::vector<std::string> want;  // empty with want_count 0: array untouched
};

TEST(NvString, ParseToArray) {
    const ParseCase cases[] = {
        {"5\n12\n-60", "\n", {"5", "12", "-60"}},
        {"a\n\nb\n", "\n", {"a", "", "b"}},       // empty element kept, none after the last
        {"abc", ",", {"abc"}},
        {" a ", ",", {" a "}},                     // nothing trimmed
        {"aXbxc", "X", {"a", "b", "c"}},           // delimiter ignores case
        {"xAbyaBz", "ab", {"x", "y", "z"}},
        {"a<>b<>c", "<>", {"a", "b", "c"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a"}},
        {",", ",", {""}},
        {",,", ",", {"", ""}},
        {"abc", "", {"abc"}},                      // an empty delimiter splits nothing
        {"\n", "\n", {""}},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> out;
        int n = nv_string::of_parsetoarray(c.source, c.delimiter, out);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.source;
        // The count is checked first, and out is then cut to it because the call may leave older
        // entries past the count, as the next test shows. Only the first n entries are compared.
        out.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(out, c.want) << c.source;
    }
}

// A source of only blanks counts as empty. Both it and "" return 0 and leave the vector as it was.
// A later parse of "a,b" overwrites just two entries, so "old3" stays and the size stays 3.
TEST(NvString, ParseToArrayBlankSourceAndReuse) {
    std::vector<std::string> out = {"old1", "old2", "old3"};
    EXPECT_EQ(nv_string::of_parsetoarray("   ", ",", out), 0);
    EXPECT_EQ(nv_string::of_parsetoarray("", ",", out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"old1", "old2", "old3"}));
    // Entries past the count keep their earlier values.
    EXPECT_EQ(nv_string::of_parsetoarray("a,b", ",", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "old3"}));
}

struct KeyCase {
    const char* source;
    const char* keyword;
    const char* separator;
    const char* want;
};

// The keyword is found case-insensitively as a plain substring. The first hit followed by "="
// wins, blanks are trimmed, and the value ends at the separator. For "ab,a=2" with "a", the hit at
// 0 is followed by "b", so the hit at 3 gives "2". A missing key, empty value or empty keyword all
// give "".
TEST(NvString, GetKeyValue) {
    const KeyCase cases[] = {
        {"DisableBind=1,ConnectString='DSN=x'", "connectstring", ",", "'DSN=x'"},
        {"a = 5 ,b=6", "A", ",", "5"},
        {"xconnectstring=1", "connectstring", ",", "1"},  // a plain substring search
        {"ab,a=2", "a", ",", "2"},                          // first hit not followed by "="
        {"a=1;b=2", "b", ";", "2"},
        {"a=x,y", "a", "", "x,y"},                          // no separator: to the end
        {"k  =  v  ", "K", ",", "v"},
        {"a=1", "b", ",", ""},
        {"a", "a", ",", ""},
        {"a=", "a", ",", ""},
        {"a=,b=2", "a", ",", ""},
        {"", "a", ",", ""},
        {"a=1", "", ",", ""},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(nv_string::of_getkeyvalue(c.source, c.keyword, c.separator), c.want)
            << c.source << " / " << c.keyword;
    }
}

// result is 1 when the keyword was set and -1 when it was not found, had no "=", or was empty.
struct SetKeyCase {
    const char* source;
    const char* keyword;
    const char* value;
    const char* want;
    int result;
};

// Every matching key is set, not just the first. In "k=1,k=2" both values become 9, and text after
// "=" up to the separator is replaced.
TEST(NvString, SetKeyValue) {
    const SetKeyCase cases[] = {
        {"k=1,k=2", "k", "9", "k=9,k=9", 1},
        {"a=1", "b", "9", "a=1", -1},
        {"DisableBind=1,ConnectString='DSN=x'", "ConnectString", "'DSN=x;UID=u'",
         "DisableBind=1,ConnectString='DSN=x;UID=u'", 1},
        {"a = 1 ,b=2", "A", "7", "a =7,b=2", 1},      // spaces before "=" stay
        {"xk=1,k=2", "k", "5", "xk=5,k=5", 1},
        {"k", "k", "1", "k", -1},
        {"kk=1", "k", "2", "kk=2", 1},                 // the later hit is followed by "="
        {"k=1", "k", "k=2", "k=k=2", 1},               // a value holding the keyword ends
        {"k=1,k=2", "k", "k=k=", "k=k=k=,k=k=k=", 1},
        {"a=1", "", "2", "a=1", -1},
    };
    for (const SetKeyCase& c : cases) {
        // of_setkeyvalue rewrites its first argument in place, so each row works on its own copy
        // of the source.
        std::string text = c.source;
        EXPECT_EQ(nv_string::of_setkeyvalue(text, c.keyword, c.value, ","), c.result) << c.source;
        EXPECT_EQ(text, c.want) << c.source;
    }
}

// nv_datetime

DateTime at(int y, int mo, int d, int h, int mi, int s, int us = 0) {
    // Fields go in calendar order; the microsecond defaults to 0 for whole-second times.
    return DateTime{Date{y, mo, d}, Time{h, mi, s, us}};
}

// want is nullopt when the start is invalid or the moved time falls outside years 1 to 9999.
struct MoveCase {
    DateTime start;
    long offset;
    std::optional<DateTime> want;
};

// Offsets are in seconds. 2100 is no leap year, so 28 February plus 86400 lands on 1 March. A
// start's microseconds survive a move within the same day but are dropped once the date changes.
// Offsets near the limits of a 64-bit long must give nullopt rather than wrap.
TEST(NvDatetime, RelativeDatetime) {
    const MoveCase cases[] = {
        {at(2006, 8, 17, 23, 0, 0), 7200, at(2006, 8, 18, 1, 0, 0)},
        {at(2006, 8, 17, 1, 0, 0), -7200, at(2006, 8, 16, 23, 0, 0)},
        {at(2006, 8, 17, 12, 0, 0), 3 * 86400 + 1, at(2006, 8, 20, 12, 0, 1)},
        {at(2006, 8, 17, 12, 0, 0), 0, at(2006, 8, 17, 12, 0, 0)},
        {at(2006, 12, 31, 23, 59, 59), 1, at(2007, 1, 1, 0, 0, 0)},
        {at(2007, 1, 1, 0, 0, 0), -1, at(2006, 12, 31, 23, 59, 59)},
        {at(2006, 8, 17, 0, 0, 0), -(3 * 86400 + 1), at(2006, 8, 13, 23, 59, 59)},
        {at(2008, 2, 28, 23, 0, 0), 3600, at(2008, 2, 29, 0, 0, 0)},
        {at(2100, 2, 28, 12, 0, 0), 86400, at(2100, 3, 1, 12, 0, 0)},
        {at(2006, 8, 17, 12, 0, 0, 250000), 1, at(2006, 8, 17, 12, 0, 1, 250000)},
        {at(2006, 8, 17, 23, 59, 59, 500000), 1, at(2006, 8, 18, 0, 0, 0, 0)},  // fraction dropped
        {at(2006, 8, 17, 0, 0, 0, 500000), -1, at(2006, 8, 16, 23, 59, 59, 0)},
        {at(2006, 2, 30, 12, 0, 0), 1, std::nullopt},                          // invalid start
        {at(0, 1, 1, 12, 0, 0), 1, std::nullopt},
        {at(9999, 12, 31, 23, 59, 59), 1, std::nullopt},                       // out of range
        {at(1, 1, 1, 0, 0, 0), -1, std::nullopt},
        {at(2006, 8, 17, 12, 0, 0), 9'000'000'000'000'000'000L, std::nullopt},
        {at(2006, 8, 17, 12, 0, 0), -9'000'000'000'000'000'000L, std::nullopt},
    };
    for (const MoveCase& c : cases) {
        EXPECT_EQ(nv_datetime::of_relativedatetime(c.start, c.offset), c.want)
            << platform::format_datetime_iso(c.start) << " + " << c.offset;
    }
}

// For whole-second starts the result is exactly start + offset.
TEST(NvDatetime, RelativeDatetimeAddsSeconds) {
    using namespace std::chrono;
    // The starts include midnight, a leap day and the last hour of a year, so the loop crosses
    // day, month and year boundaries.
    const DateTime starts[] = {at(2006, 8, 17, 0, 0, 0), at(2006, 8, 17, 13, 37, 5),
                               at(2000, 2, 29, 23, 59, 59), at(1999, 12, 31, 23, 0, 1)};
    for (const DateTime& s : starts) {
        // std::chrono's civil calendar builds the expected value independently of the code under
        // test, as seconds since the epoch.
        const sys_seconds base = sys_days{year{s.date.year} / s.date.month / s.date.day} +
                                 hours{s.time.hour} + minutes{s.time.minute} +
                                 seconds{s.time.second};
        // The offsets run from -400000 to 400000 in steps of 997, about 4.6 days each way: 803
        // offsets per start.
        for (long off = -400'000; off <= 400'000; off += 997) {
            const sys_seconds t = base + seconds{off};
            // Flooring to days gives the date, and the remainder t - day is the time of day, from
            // 0 to 86399 seconds.
            const sys_days day = floor<days>(t);
            const year_month_day ymd{day};
            const hh_mm_ss<seconds> hms{t - day};
            const DateTime want = at(int(ymd.year()), int(unsigned(ymd.month())),
                                     int(unsigned(ymd.day())), int(hms.hours().count()),
                                     int(hms.minutes().count()), int(hms.seconds().count()));
            // ASSERT_EQ ends the test at the first mismatch instead of reporting every following
            // offset.
            ASSERT_EQ(nv_datetime::of_relativedatetime(s, off), want)
                << platform::format_datetime_iso(s) << " + " << off;
        }
    }
}

// Only a Value holding a valid DateTime is moved. An empty Value, a text Value (even one that
// reads as a date) and an impossible date all give a null Value.
TEST(NvDatetime, RelativeDatetimeOnValues) {
    EXPECT_TRUE(nv_datetime::of_relativedatetime(platform::Value(), 60).is_null());
    EXPECT_TRUE(nv_datetime::of_relativedatetime(platform::Value("2006-08-17"), 60).is_null());
    EXPECT_TRUE(nv_datetime::of_relativedatetime(platform::Value(at(2006, 2, 30, 0, 0, 0)), 60)
                    .is_null());
    EXPECT_EQ(nv_datetime::of_relativedatetime(platform::Value(at(2006, 8, 17, 23, 30, 0)), 3600),
              platform::Value(at(2006, 8, 18, 0, 30, 0)));
}

// Years must lie from 1 to 9999, months from 1 to 12 and days within the month, so 29 February is
// valid only in a leap year.
TEST(NvDatetime, Validity) {
    const std::pair<Date, bool> cases[] = {
        {{2006, 8, 17}, true}, {{2008, 2, 29}, true},  {{2006, 2, 29}, false},
        {{0, 1, 1}, false},    {{-1, 1, 1}, false},    {{2006, 0, 1}, false},
        {{2006, 1, 0}, false}, {{2006, 13, 1}, false}, {{10000, 1, 1}, false},
    };
    for (const auto& [date, valid] : cases) {
        EXPECT_EQ(nv_datetime::of_isvaliddate(date), valid) << platform::format_date_iso(date);
        // The datetime check is expected to agree with the date check when paired with a default
        // Time.
        EXPECT_EQ(nv_datetime::of_isvaliddatetime(DateTime{date, Time{}}), valid);
    }
}

// The text must read month, day, year, then hh:mm:ss. The month may be a full name or a
// three-letter abbreviation in any case, and the comma is optional. Leading blanks and extra
// blanks before the time are allowed, but two blanks after the month leave an empty part. Anything
// missing, extra or out of range gives nullopt.
TEST(NvDatetime, ConvertPageLayout) {
    const std::pair<const char*, std::optional<DateTime>> cases[] = {
        {"August 17, 2006 23:05:09", at(2006, 8, 17, 23, 5, 9)},
        {"august 7, 2006 01:02:03", at(2006, 8, 7, 1, 2, 3)},
        {"AUG 17, 2006 12:00:00", at(2006, 8, 17, 12, 0, 0)},
        {"August 17 2006 12:00:00", at(2006, 8, 17, 12, 0, 0)},
        {"  August 17, 2006   12:00:00", at(2006, 8, 17, 12, 0, 0)},
        {"February 29, 2008 00:00:00", at(2008, 2, 29, 0, 0, 0)},
        {"February 29, 2006 00:00:00", std::nullopt},
        {"Augus 17, 2006 12:00:00", std::nullopt},
        {"August 17, 2006 25:00:00", std::nullopt},
        {"August 17, 2006 12:00", std::nullopt},
        {"August 17, 2006", std::nullopt},
        {"August  17, 2006 12:00:00", std::nullopt},  // two blanks: an empty part
        {"August 17, 2006 x 12:00:00", std::nullopt},
        {"August x7, 2006 12:00:00", std::nullopt},
        {"12:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(nv_datetime::of_convertjsformatstringtodate(text), want) << text;
    }
}

}  // namespace
