// Retrieval argument strings: type names, conversions that never fail for
// bad text, lists, positions beyond the declared arguments.
#include <gtest/gtest.h>

#include "engine/nv_retreival_arg.h"
#include "value_print.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;

// Codes follow the base name, from number 1 to time 5. Anything not matched exactly is 6: a
// different case, a typo, a bare "list", a doubled suffix or empty text. The flag is true only for
// a single "list" suffix.
TEST(RetrievalArgType, NamesAreExactAndListsAreMarked) {
    struct Case {
        const char* type;
        int16_t code;
        bool list;
    } cases[] = {
        {"number", 1, false},     {"string", 2, false},      {"date", 3, false},
        {"datetime", 4, false},   {"time", 5, false},        {"numberlist", 1, true},
        {"stringlist", 2, true},  {"datelist", 3, true},     {"datetimelist", 4, true},
        {"timelist", 5, true},    {"Number", 6, false},      {"nubmer", 6, false},
        {"list", 6, false},       {"numberlistlist", 6, false}, {"", 6, false},
    };
    for (const auto& c : cases) {
        nv_retreival_arg arg;
        arg.is_argtype = c.type;
        // The flag starts opposite to the expected value, so each case shows that the call writes
        // it, whether true or false.
        bool list = !c.list;
        EXPECT_EQ(arg.of_get_arg_type(list), c.code) << c.type;
        EXPECT_EQ(list, c.list) << c.type;
    }
    // A fresh argument is typed as a string.
    EXPECT_EQ(nv_retreival_arg().is_argtype, "string");
}

// For a known type the call returns 1 even when the text does not parse, and leaves a fallback. A
// number gives 0.0: "12abc" counts as bad, surrounding spaces do not. A date, including an
// impossible one, gives 1900-01-01, and a time gives midnight. A datetime keeps the date it could
// read and drops any trailing remainder.
TEST(RetrievalArgConvert, BadTextConvertsToTheFallbacks) {
    struct Case {
        const char* text;
        int16_t type;
        Value want;
    } cases[] = {
        {"42", nv_retreival_arg::type_number, Value(42.0)},
        {" -1.5 ", nv_retreival_arg::type_number, Value(-1.5)},
        {"abc", nv_retreival_arg::type_number, Value(0.0)},
        {"12abc", nv_retreival_arg::type_number, Value(0.0)},
        {"", nv_retreival_arg::type_number, Value(0.0)},
        {" text ", nv_retreival_arg::type_string, Value(" text ")},
        {"2006-08-23", nv_retreival_arg::type_date, Value(Date{2006, 8, 23})},
        {"23/08/2006", nv_retreival_arg::type_date, Value(Date{2006, 8, 23})},
        {"August 23, 2006", nv_retreival_arg::type_date, Value(Date{2006, 8, 23})},
        {"2006-02-30", nv_retreival_arg::type_date, Value(Date{1900, 1, 1})},
        {"someday", nv_retreival_arg::type_date, Value(Date{1900, 1, 1})},
        {"14:05:09", nv_retreival_arg::type_time, Value(Time{14, 5, 9})},
        {"25:00", nv_retreival_arg::type_time, Value(Time{})},
        {"2006-08-23 14:05:09", nv_retreival_arg::type_datetime,
         Value(DateTime{{2006, 8, 23}, {14, 5, 9}})},
        {"2006-08-23 14:05:09 ignored rest", nv_retreival_arg::type_datetime,
         Value(DateTime{{2006, 8, 23}, {14, 5, 9}})},
        {"2006-08-23", nv_retreival_arg::type_datetime, Value(DateTime{{2006, 8, 23}, {}})},
        {"nonsense 99:99", nv_retreival_arg::type_datetime, Value(DateTime{{1900, 1, 1}, {}})},
    };
    for (const auto& c : cases) {
        Value v;
        EXPECT_EQ(nv_retreival_arg::of_convert_value(c.text, c.type, v), 1) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
    }
    Value v;
    // A type code outside the known ones returns -1, whether it is the named invalid code or 0.
    EXPECT_EQ(nv_retreival_arg::of_convert_value("1", nv_retreival_arg::type_invalid, v), -1);
    EXPECT_EQ(nv_retreival_arg::of_convert_value("1", 0, v), -1);
}

// One parsed value: a single Value or a list.
struct Parsed {
    // True when the value was given as a list; items then holds every element, otherwise just the
    // single Value.
    bool list = false;
    std::vector<Value> items;
};

Parsed single(Value v) { return {false, {std::move(v)}}; }
Parsed list(std::vector<Value> v) { return {true, std::move(v)}; }

// Descriptor lines are "name<TAB>type", and argument lines pair with them by position. A value
// containing a TAB becomes a list even for a scalar type, and an empty number becomes 0.0. Surplus
// lines pass as text. A descriptor line without a type leaves its value as text, so "042" keeps
// its leading zero.
TEST(RetrievalArgs, ValuesMatchTheDeclaredArgumentsByPosition) {
    const std::string two = "al_no\tnumber\nas_name\tstring";
    struct Case {
        const char* name;
        std::string descriptor;
        std::string args;
        std::vector<Parsed> want;
    } cases[] = {
        {"number and text", two, "42\nabc", {single(42.0), single("abc")}},
        {"surplus values pass as text", two, "42\nabc\n7", {single(42.0), single("abc"), single("7")}},
        {"fewer values pass only those", two, "42", {single(42.0)}},
        {"final line feed gives an empty last value", two, "42\n", {single(42.0), single("")}},
        {"empty middle values stay", "a\tstring\nb\tnumber\nc\tstring", "x\n\nz",
         {single("x"), single(0.0), single("z")}},
        {"a TAB makes a number a list", two, "1\t2\t3\nabc",
         {list({1.0, 2.0, 3.0}), single("abc")}},
        {"a list type takes one value as a list", "al_nos\tnumberlist", "5", {list({5.0})}},
        {"stray TABs keep empty items", two, "1\nx\t\ty\t",
         {single(1.0), list({"x", "", "y", ""})}},
        {"bad numbers in a list are 0", "al_nos\tnumberlist", "1\tone\t3", {list({1.0, 0.0, 3.0})}},
        {"a line without TAB is text", "al_no", "042", {single("042")}},
        {"no descriptor: every value is text", "", "1\n2", {single("1"), single("2")}},
        {"date list", "ad\tdatelist", "2006-08-23\tbad",
         {list({Date{2006, 8, 23}, Date{1900, 1, 1}})}},
    };
    for (const auto& c : cases) {
        std::vector<nv_typed_value> values;
        // 1 means parsed; the size check then confirms one result per argument line, surplus lines
        // included.
        ASSERT_EQ(nv_parse_retrieval_args(c.descriptor, c.args, values), 1) << c.name;
        ASSERT_EQ(values.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].is_list, c.want[i].list) << c.name << " #" << i;
            if (values[i].is_list) EXPECT_EQ(values[i].list, c.want[i].items) << c.name << " #" << i;
            else EXPECT_EQ(values[i].value, c.want[i].items.front()) << c.name << " #" << i;
        }
    }
}

// A misspelled or differently cased type returns -1, whether its value is a single item or a list.
TEST(RetrievalArgs, AnUnknownTypeStopsTheParse) {
    struct Case {
        const char* descriptor;
        const char* args;
    } cases[] = {
        {"al_no\tnubmer", "1"},
        {"a\tstring\nb\tNumber", "x\n1"},
        {"a\tstring\nb\tlong", "x\t1\n1"},
    };
    for (const auto& c : cases) {
        std::vector<nv_typed_value> values;
        EXPECT_EQ(nv_parse_retrieval_args(c.descriptor, c.args, values), -1) << c.descriptor;
    }
    // A bad type beyond the values given is never reached.
    std::vector<nv_typed_value> values;
    EXPECT_EQ(nv_parse_retrieval_args("a\tstring\nb\tbogus", "x", values), 1);
}

TEST(RetrievalArgs, SeventeenValuesAllParse) {
    // The 16-value limit belongs to retrieval, not to the parse.
    std::string args;
    // Builds "1\n2\n...\n17": seventeen lines with no trailing newline.
    for (int i = 1; i <= 17; ++i) args += (i > 1 ? "\n" : "") + std::to_string(i);
    std::vector<nv_typed_value> values;
    ASSERT_EQ(nv_parse_retrieval_args("", args, values), 1);
    EXPECT_EQ(values.size(), 17u);
    // With an empty descriptor every value stays text, so the last one is "17" as a string.
    EXPECT_EQ(values[16].value, Value("17"));
}

}  // namespace
