/*
 * Tests platform::Value's default text per kind and the free functions that format and parse
 * numbers, dates, datetimes and times. Most tests are tables of cases run through one call, where
 * an empty optional means the text must be rejected. The number and ISO tests feed formatted text
 * back through the parser and require the exact value, so a formatter that loses digits fails
 * there. The last tests check the range rules of valid_date and valid_time, and that the local
 * clock agrees with itself.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include "value_print.h"

#include <optional>

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;

TEST(ValueText, DefaultTextPerKind) {
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value("abc"), "abc"},
        {Value(12), "12"},
        {Value(0.5), "0.5"},
        {Value(-3.25), "-3.25"},
        {Value(Date{2006, 8, 23}), "2006-08-23"},
        {Value(DateTime{{2006, 8, 23}, {14, 5, 9, 123}}), "2006-08-23 14:05:09"},
        {Value(Time{7, 3, 0}), "07:03:00"},
    };
    // The fourth time field counts microseconds (".123" parses to 123000 below), and a datetime's
    // default text shows whole seconds only, so 123 microseconds print as "14:05:09".
    for (const auto& c : cases) EXPECT_EQ(c.v.to_text(), c.text);
}

TEST(ValueText, FormatNumberIsShortestAndRoundTrips) {
    struct Case {
        double d;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-17, "-17"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5e-3, "0.0015"},
        {123456789012345, "123456789012345"},
        {1e15, "1000000000000000"},
        {999999999999999.5, "999999999999999.5"},
        {9007199254740991, "9007199254740991"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::format_number(c.d), c.text) << c.d;
        // Exact equality: -0.0 prints as "0", which reads back as 0.0 and still compares equal to
        // -0.0; 0.1 + 0.2 needs all 17 digits to read back as itself.
        EXPECT_EQ(platform::parse_number(platform::format_number(c.d)), c.d);
    }
    // Far outside the usual range an exponent is fine, but it must read back.
    for (double d : {1e-300, 1e300, -2.5e-9, 6.02e23}) {
        EXPECT_EQ(platform::parse_number(platform::format_number(d)), d);
    }
}

TEST(ValueParse, Numbers) {
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"12", 12},      {" -12 ", -12},   {"+3.5", 3.5},  {".5", 0.5},       {"5.", 5},
        {"1e3", 1000},   {"1.5E-2", 0.015}, {"-0", 0},     {"", std::nullopt}, {" ", std::nullopt},
        {"-", std::nullopt},  {".", std::nullopt},   {"1e", std::nullopt}, {"1,000", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"12abc", std::nullopt},
        {"1 2", std::nullopt},  {"1e999", std::nullopt}, {"1e-999", 0},
    };
    // Blanks around a number are accepted, blanks inside it are not. "1e999" overflows and is
    // rejected, while "1e-999" underflows and reads as 0.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_number(c.text), c.want) << c.text;
}

TEST(ValueParse, DatesInEveryAcceptedForm) {
    struct Case {
        const char* text;
        std::optional<Date> want;
    } cases[] = {
        {"2006-08-23", Date{2006, 8, 23}},
        {"2006-8-3", Date{2006, 8, 3}},
        {"23/08/2006", Date{2006, 8, 23}},
        {"3/8/2006", Date{2006, 8, 3}},
        {"August 23, 2006", Date{2006, 8, 23}},
        {"AUGUST 3 2006", Date{2006, 8, 3}},
        {"sep 1, 2006", Date{2006, 9, 1}},
        {" 2006-08-23 ", Date{2006, 8, 23}},
        {"2006-08-23 14:05:09", Date{2006, 8, 23}},
        {"29/02/2004", Date{2004, 2, 29}},
        {"31/02/2006", std::nullopt},
        {"29/02/2006", std::nullopt},
        {"29/02/1900", std::nullopt},
        {"29/02/2000", Date{2000, 2, 29}},
        {"2006-13-01", std::nullopt},
        {"2006-00-10", std::nullopt},
        {"00/01/2006", std::nullopt},
        {"23/08/06", std::nullopt},
        {"Augustus 23, 2006", std::nullopt},
        {"2006-08-23x", std::nullopt},
        {"2006/08/23", std::nullopt},
        {"", std::nullopt},
        {"0000-01-01", std::nullopt},
    };
    // Slashed dates are day first, so "3/8/2006" is 3 August. 1900 has no 29 February but 2000
    // does, by the century rule. A time after the date is accepted and dropped; two-digit years,
    // year 0000 and slashes in year-first order are rejected.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_date(c.text), c.want) << c.text;
}

TEST(ValueParse, DateTimes) {
    struct Case {
        const char* text;
        std::optional<DateTime> want;
    } cases[] = {
        {"2006-08-23 14:05:09", DateTime{{2006, 8, 23}, {14, 5, 9, 0}}},
        {"2006-08-23T14:05:09.123", DateTime{{2006, 8, 23}, {14, 5, 9, 123000}}},
        {"2006-08-23 14:05:09.1234567", DateTime{{2006, 8, 23}, {14, 5, 9, 123456}}},
        {"2006-08-23 14:05", DateTime{{2006, 8, 23}, {14, 5, 0, 0}}},
        {"2006-08-23", DateTime{{2006, 8, 23}, {}}},
        {"23/08/2006 09:30", DateTime{{2006, 8, 23}, {9, 30, 0, 0}}},
        {"23/08/2006 9:30:15", DateTime{{2006, 8, 23}, {9, 30, 15, 0}}},
        {"august 23, 2006 14:05:09", DateTime{{2006, 8, 23}, {14, 5, 9, 0}}},
        {"2006-08-23 24:00:00", std::nullopt},
        {"2006-08-23 12:60", std::nullopt},
        {"2006-08-23 12:5", std::nullopt},
        {"2006-08-23 12:05:09.", std::nullopt},
        {"2006-08-23T", std::nullopt},
        {"2006-08-23 14:05:09 junk", std::nullopt},
        {"31/04/2006 10:00", std::nullopt},
    };
    // Digits past the sixth of a fraction are cut, not rounded: ".1234567" gives 123456. A date
    // alone gives midnight. The hour may have one digit but minutes need two, so "12:5" fails, and
    // hour 24 is out of range.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_datetime(c.text), c.want) << c.text;
}

TEST(ValueParse, Times) {
    struct Case {
        const char* text;
        std::optional<Time> want;
    } cases[] = {
        {"14:05", Time{14, 5, 0, 0}},
        {"14:05:09", Time{14, 5, 9, 0}},
        {"7:05:09.5", Time{7, 5, 9, 500000}},
        {"2006-08-23 14:05:09", Time{14, 5, 9, 0}},
        {"23:59:59", Time{23, 59, 59, 0}},
        {"24:00", std::nullopt},
        {"12:61", std::nullopt},
        {"12", std::nullopt},
        {"2006-08-23", std::nullopt},
        {"ab:cd", std::nullopt},
        {"", std::nullopt},
    };
    // A full datetime yields its time, but a date alone is rejected, unlike parse_datetime, which
    // turns it into midnight.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_time(c.text), c.want) << c.text;
}

TEST(ValueParse, IsoFormatsReadBack) {
    DateTime dt{{1999, 12, 31}, {23, 59, 58, 0}};
    EXPECT_EQ(platform::parse_datetime(platform::format_datetime_iso(dt)), dt);
    EXPECT_EQ(platform::parse_date(platform::format_date_iso(dt.date)), dt.date);
    EXPECT_EQ(platform::parse_time(platform::format_time_iso(dt.time)), dt.time);
}

TEST(ValueValidity, DatesAndTimes) {
    EXPECT_TRUE(platform::valid_date(Date{2024, 2, 29}));
    EXPECT_FALSE(platform::valid_date(Date{2023, 2, 29}));
    EXPECT_FALSE(platform::valid_date(Date{2023, 4, 31}));
    EXPECT_FALSE(platform::valid_date(Date{2023, 0, 1}));
    // Year 10000 is out of range even though its month and day are valid.
    EXPECT_FALSE(platform::valid_date(Date{10000, 1, 1}));
    EXPECT_TRUE(platform::valid_time(Time{23, 59, 59, 999999}));
    EXPECT_FALSE(platform::valid_time(Time{-1, 0, 0, 0}));
    EXPECT_FALSE(platform::valid_time(Time{0, 0, 60, 0}));
    // The fourth field stays below 1000000, one second's worth of microseconds.
    EXPECT_FALSE(platform::valid_time(Time{0, 0, 0, 1000000}));
}

TEST(ValueClock, NowIsValidAndTodayAgrees) {
    DateTime now = platform::now_local();
    // Read after now, so across midnight today is the later day and now.date can only be equal or
    // earlier.
    Date today = platform::today_local();
    EXPECT_TRUE(platform::valid_date(now.date));
    EXPECT_TRUE(platform::valid_time(now.time));
    // Allow for the test running across midnight.
    EXPECT_LE(now.date, today);
}

}  // namespace
