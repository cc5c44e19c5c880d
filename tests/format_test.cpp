/*
 * Checks the formatting and parsing functions of the display-format module, each test against a
 * table of inputs and expected results. `format_value` turns a value and a format string into
 * display text. `convert_text` turns typed text into a value of a column type. `fits_mask` and
 * `parse_with_mask` check and read text against an edit mask. `round_decimal` and
 * `truncate_decimal` cut a double to a number of places. The tests share no state, so each case
 * stands on its own.
 */
#include "platform/dw/format/format.h"

#include <gtest/gtest.h>

#include "value_print.h"

#include <vector>

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::dw::ColumnType;
using platform::dw::TypeSpec;

// One formatting case: a value, the format string applied to it and the exact text expected back.
struct FormatCase {
    Value v;
    const char* format;
    const char* want;
};

// Uses EXPECT rather than ASSERT, so every failing case of a table is reported, each with its
// value and format, instead of stopping at the first.
void check_formats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(platform::dw::format_value(c.v, c.format), c.want)
            << "value '" << c.v.to_text() << "' format '" << c.format << "'";
    }
}

// '#' drops a digit that is zero, so 0 under "###,###" gives empty text, while '0' always draws
// its digit. Rounding is half away from zero on the decimal text: 2.675 gives 2.68, and 2.5 and
// -2.5 give 3 and -3. -0.004 at two places shows "0.00" with no minus sign. '%' multiplies by 100,
// so 0.12345 gives "12.35%". Quoted or backslash-escaped characters are copied as they are. 1e15
// prints all its digits, and "[red]" adds no text.
TEST(FormatValue, Numbers) {
    check_formats({
        {Value(1234567), "###,###", "1,234,567"},
        {Value(123), "###,###", "123"},
        {Value(-1234), "###,###", "-1,234"},
        {Value(1234.6), "###,###", "1,235"},
        {Value(0), "###,###", ""},
        {Value(42), "######", "42"},
        {Value(1234.5), "#,##0.00", "1,234.50"},
        {Value(-1234.5), "#,##0.00", "-1,234.50"},
        {Value(0), "#,##0.00", "0.00"},
        {Value(0.005), "#,##0.00", "0.01"},
        {Value(-0.004), "#,##0.00", "0.00"},
        {Value(2.675), "0.00", "2.68"},
        {Value(2.5), "0", "3"},
        {Value(-2.5), "0", "-3"},
        {Value(999.995), "#,##0.00", "1,000.00"},
        {Value(0.5), "0%", "50%"},
        {Value(0.12345), "0.00%", "12.35%"},
        {Value(1), "0%", "100%"},
        {Value(5), "00", "05"},
        {Value(123), "00", "123"},
        {Value(0), "00", "00"},
        {Value(3.25), "0.##", "3.25"},
        {Value(3), "0.##", "3"},
        {Value(3.1), "0.0#", "3.1"},
        {Value(0.5), ".00", ".50"},
        {Value(5.5), ".00", "5.50"},
        {Value(1234567), "[general]", "1234567"},
        {Value(0.5), "[General]", "0.5"},
        {Value(1234.5), "", "1234.5"},
        {Value(12), "'$'#,##0", "$12"},
        {Value(12), "#,##0' hrs'", "12 hrs"},
        {Value(1234), "\\##,##0", "#1,234"},
        {Value(5551234), "000-0000", "555-1234"},
        {Value(1e15), "#,##0", "1,000,000,000,000,000"},
        {Value(5), "[red]0", "5"},
    });
}

// Sections split by ';' apply to positive, negative, zero and null values in that order. A
// negative section draws no sign of its own: -5 under "0;(0)" gives "(5)". An empty negative
// section falls back to the first one with a minus sign. A null value with no fourth section gives
// empty text.
TEST(FormatValue, NumberSections) {
    check_formats({
        {Value(5), "0;(0)", "5"},
        {Value(-5), "0;(0)", "(5)"},
        {Value(0), "0;(0);'zero'", "zero"},
        {Value(-5), "0;;'zero'", "-5"},
        {Value(), "0;(0);'zero';'none'", "none"},
        {Value(), "0;(0);'zero'", ""},
        {Value(), "0;(0)", ""},
        {Value(), "###", ""},
    });
}

// For text, the first section serves any non-null text, even empty, and the second serves null.
// Each '@' places one character, and "é" counts as one. A short text leaves the rest of the mask
// out after the literals it reaches ("ab" gives "ab-"), and an overlong text is shown whole. Text
// that reads as a number or date takes that format, and other text is shown unchanged.
TEST(FormatValue, TextsAndNullSections) {
    check_formats({
        {Value("secret"), "'*********';''", "*********"},
        {Value(""), "'*********';''", "*********"},
        {Value(), "'*********';''", ""},
        {Value(), "'*';'(none)'", "(none)"},
        {Value("abc"), "", "abc"},
        {Value("abc"), "[general]", "abc"},
        {Value("abcdef"), "@@@-@@@", "abc-def"},
        {Value("ab"), "@@@-@@@", "ab-"},
        {Value("abcdefgh"), "@@@", "abcdefgh"},
        {Value("éa"), "@-@", "é-a"},
        {Value("7"), "00", "07"},
        {Value("x7"), "00", "x7"},
        {Value("2006-08-23"), "dd/mm/yyyy", "23/08/2006"},
        {Value("not a date"), "dd/mm/yyyy", "not a date"},
    });
}

// "mm" right after an hour means minutes, elsewhere months. The am/pm marker keeps the mask's
// case, and hour 0 shows as 12. "fff" gives milliseconds, so 123456 microseconds shows as 123. A
// plain date shows 00:00 for times. An empty format or "[general]" gives year-month-day order.
TEST(FormatValue, DatesAndTimes) {
    Value d(Date{2006, 8, 3});
    Value dt(DateTime{{2006, 8, 23}, {14, 5, 9, 123456}});
    Value morning(DateTime{{2006, 1, 1}, {0, 7, 0, 0}});
    Value t(Time{9, 5, 7, 0});
    check_formats({
        {d, "dd/mm/yyyy", "03/08/2006"},
        {d, "d/m/yy", "3/8/06"},
        {d, "mmmm d, yyyy", "August 3, 2006"},
        {d, "ddd, mmm d", "Thu, Aug 3"},
        {d, "dddd", "Thursday"},
        {d, "yyyy-mm-dd", "2006-08-03"},
        {d, "mm/dd/yyyy", "08/03/2006"},
        {d, "dd/mm/yyyy hh:mm", "03/08/2006 00:00"},
        {dt, "dd/mm/yyyy", "23/08/2006"},
        {dt, "dd/mm/yyyy hh:mm", "23/08/2006 14:05"},
        {dt, "dd/mm/yyyy hh:mm:ss", "23/08/2006 14:05:09"},
        {dt, "h:mm am/pm", "2:05 pm"},
        {dt, "hh:mm AM/PM", "02:05 PM"},
        {morning, "h:mm am/pm", "12:07 am"},
        {dt, "hh:mm:ss.fff", "14:05:09.123"},
        {dt, "mm:ss", "05:09"},
        {dt, "'Logged' dd/mm/yyyy", "Logged 23/08/2006"},
        {dt, "[shortdate]", "23/08/2006"},
        {dt, "[date]", "23/08/2006"},
        {dt, "[time]", "14:05:09"},
        {dt, "[shortdate] [time]", "23/08/2006 14:05:09"},
        {dt, "[general]", "2006-08-23 14:05:09"},
        {dt, "", "2006-08-23 14:05:09"},
        {t, "hh:mm", "09:05"},
        {t, "h:mm:ss", "9:05:07"},
        {Value(), "dd/mm/yyyy", ""},
        {Value(), "dd/mm/yyyy;''", ""},
        {Value(), "dd/mm/yyyy;'no date'", "no date"},
        {dt, "dd/mm/yyyy;''", "23/08/2006"},
        {Value(Date{2006, 8, 23}), "dddd dd mmmm yyyy", "Wednesday 23 August 2006"},
    });
}

// Only checks that each malformed format returns for every kind of value; what it returns is not
// compared.
TEST(FormatValue, BadFormatsNeverCrash) {
    const char* formats[] = {"'", "\"", "[", "[]", "]", ";", ";;;;;;", "\\", "0.0.0", "%%%", ",,,",
                             "@'", "[shortdate", "yyyyyyyyyy", "hhhhhh", "fffffffff", "am/p", "0;'"};
    Value values[] = {Value(), Value(-1.5), Value(0), Value("x"), Value(Date{2006, 1, 1}),
                      Value(DateTime{{2006, 1, 1}, {13, 0, 0, 0}}), Value(Time{})};
    for (const char* f : formats)
        for (const Value& v : values) (void)platform::dw::format_value(v, f);
}

// A case expecting std::nullopt means the text is refused, and Value() means it is accepted as
// null. Blank text is null for every type. Thousands separators must come in groups of three after
// the first group, so "1,23", "12,34,567" and ",123" are refused. A long refuses a fraction. An
// out-of-range number or an impossible date is refused. A date alone read as a DateTime gets
// midnight.
TEST(ConvertText, Table) {
    struct Case {
        const char* text;
        ColumnType type;
        std::optional<Value> want;
    } cases[] = {
        {"", ColumnType::Long, Value()},
        {"", ColumnType::Char, Value()},
        {"   ", ColumnType::Number, Value()},
        {"  a  ", ColumnType::Char, Value("  a  ")},
        {"12", ColumnType::Long, Value(12)},
        {" -12 ", ColumnType::Integer, Value(-12)},
        {"1,234", ColumnType::Long, Value(1234)},
        {"1,234,567.5", ColumnType::Number, Value(1234567.5)},
        {"1,23", ColumnType::Number, std::nullopt},
        {"12,34,567", ColumnType::Number, std::nullopt},
        {",123", ColumnType::Number, std::nullopt},
        {"1.5", ColumnType::Long, std::nullopt},
        {"1.5", ColumnType::Decimal, Value(1.5)},
        {"abc", ColumnType::Number, std::nullopt},
        {"1e400", ColumnType::Number, std::nullopt},
        {"2006-08-23", ColumnType::Date, Value(Date{2006, 8, 23})},
        {"23/08/2006", ColumnType::Date, Value(Date{2006, 8, 23})},
        {"31/02/2006", ColumnType::Date, std::nullopt},
        {"August 23, 2006 14:05:09", ColumnType::DateTime, Value(DateTime{{2006, 8, 23}, {14, 5, 9, 0}})},
        {"23/08/2006", ColumnType::DateTime, Value(DateTime{{2006, 8, 23}, {}})},
        {"14:05", ColumnType::Time, Value(Time{14, 5, 0, 0})},
        {"14:65", ColumnType::Time, std::nullopt},
        {"tomorrow", ColumnType::DateTime, std::nullopt},
    };
    for (const auto& c : cases) {
        TypeSpec t;
        t.type = c.type;
        // The five-character "  a  " still converts whole under a length of 3, so convert_text
        // neither cuts nor refuses text longer than the length.
        t.length = c.type == ColumnType::Char ? 3 : 0;
        EXPECT_EQ(platform::dw::convert_text(c.text, t), c.want) << "'" << c.text << "'";
    }
}

// Date masks take a one-digit day or month, but a two-digit year fails "yyyy", as do impossible
// dates, hour 24 and trailing text. Number masks cap the digit count ("123" fails "00") and the
// decimal places, and allow a minus only where the mask has one. 'a' needs a letter, and "é"
// passes it. 'x' takes any character, but the count must match. An empty mask or empty text always
// fits.
TEST(FitsMask, Table) {
    struct Case {
        const char* text;
        const char* mask;
        bool fits;
    } cases[] = {
        {"", "dd/mm/yyyy", true},
        {"23/08/2006", "dd/mm/yyyy", true},
        {"3/8/2006", "dd/mm/yyyy", true},
        {"31/02/2006", "dd/mm/yyyy", false},
        {"23-08-2006", "dd/mm/yyyy", false},
        {"23/08/06", "dd/mm/yyyy", false},
        {"23/08/2006x", "dd/mm/yyyy", false},
        {"23/08/2006 14:05", "dd/mm/yyyy hh:mm", true},
        {"23/08/2006 24:05", "dd/mm/yyyy hh:mm", false},
        {"23/08/2006 14:65", "dd/mm/yyyy hh:mm", false},
        {"23/08/2006", "dd/mm/yyyy hh:mm", false},
        {"08/23/2006 14:05", "mm/dd/yyyy hh:mm", true},
        {"23/08/2006 14:05", "mm/dd/yyyy hh:mm", false},
        {"2006-08-23", "yyyy-mm-dd", true},
        {"5", "00", true},
        {"59", "00", true},
        {"123", "00", false},
        {"-5", "00", false},
        {"-5", "-00", true},
        {"ab", "00", false},
        {"1,234", "###,###", true},
        {"1234", "###,###", true},
        {"1234567", "###,###", false},
        {"12.5", "###,###", false},
        {"12.5", "#,##0.00", true},
        {"12.555", "#,##0.00", false},
        {"555-1234", "###-####", true},
        {"5551234", "###-####", false},
        {"55a-1234", "###-####", false},
        {"AB-12", "aa-##", true},
        {"A!-12", "aa-##", false},
        {"any?", "xxxx", true},
        {"any", "xxxx", false},
        {"é1", "a#", true},
        {"whatever", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::dw::fits_mask(c.text, c.mask), c.fits) << "'" << c.text << "' mask '" << c.mask << "'";
}

// Time-only text gets the date 1900-01-01, 12 AM is hour 0, and 13 with pm is refused. Month names
// match in any case, full or short. Two-digit years pivot: 49 gives 2049, 50 gives 1950. Text that
// ends before a field of the mask does gives std::nullopt.
TEST(ParseWithMask, ReadsFieldsInMaskOrder) {
    using platform::dw::parse_with_mask;
    EXPECT_EQ(parse_with_mask("08/23/2006 2:05 pm", "mm/dd/yyyy h:mm am/pm"),
              (DateTime{{2006, 8, 23}, {14, 5, 0, 0}}));
    EXPECT_EQ(parse_with_mask("12:30 AM", "hh:mm am/pm"), (DateTime{{1900, 1, 1}, {0, 30, 0, 0}}));
    EXPECT_EQ(parse_with_mask("13:30 pm", "hh:mm am/pm"), std::nullopt);
    EXPECT_EQ(parse_with_mask("23 august 2006", "dd mmmm yyyy"), (DateTime{{2006, 8, 23}, {}}));
    EXPECT_EQ(parse_with_mask("23 Aug 2006", "dd mmm yyyy"), (DateTime{{2006, 8, 23}, {}}));
    EXPECT_EQ(parse_with_mask("01/02/49", "dd/mm/yy"), (DateTime{{2049, 2, 1}, {}}));
    EXPECT_EQ(parse_with_mask("01/02/50", "dd/mm/yy"), (DateTime{{1950, 2, 1}, {}}));
    EXPECT_EQ(parse_with_mask("23/08/2006", "[shortdate]"), (DateTime{{2006, 8, 23}, {}}));
    EXPECT_EQ(parse_with_mask("23/08/", "dd/mm/yyyy"), std::nullopt);
}

// Results are compared exactly with the double literals. round_decimal goes half away from zero on
// the decimal text, so 1.005 gives 1.01 although the stored double is below it. truncate_decimal
// cuts toward zero. Negative places work left of the point: 1250 at -2 rounds to 1300 and
// truncates to 1200.
TEST(Rounding, HalfAwayFromZeroOnDecimalText) {
    struct Case {
        double x;
        int places;
        double round, truncate;
    } cases[] = {
        {2.675, 2, 2.68, 2.67},     {-2.675, 2, -2.68, -2.67}, {1.005, 2, 1.01, 1.0},
        {0.5, 0, 1, 0},             {-0.5, 0, -1, 0},          {1234.5678, -2, 1200, 1200},
        {1250, -2, 1300, 1200},     {0.0004, 3, 0, 0},         {0.0005, 3, 0.001, 0},
        {99.995, 2, 100, 99.99},    {1e20, 2, 1e20, 1e20},     {0, 5, 0, 0},
        {123456789.123456, 4, 123456789.1235, 123456789.1234},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::dw::round_decimal(c.x, c.places), c.round) << c.x << " " << c.places;
        EXPECT_EQ(platform::dw::truncate_decimal(c.x, c.places), c.truncate) << c.x << " " << c.places;
    }
}

}  // namespace
