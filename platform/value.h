// Values that travel between the database layer, the DataWindow engine and
// the pages: text, numbers, dates, date-times and times, each nullable.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct Date {
    int year = 1900;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    auto operator<=>(const Date&) const = default;
};

struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    auto operator<=>(const Time&) const = default;
};

struct DateTime {
    Date date;
    Time time;
    auto operator<=>(const DateTime&) const = default;
};

enum class Kind { Null, String, Number, Date, DateTime, Time };

// A nullable value. Numbers are doubles: every key and count in the system
// fits in 53 bits, and the engine's "number" and "long" both map here.
class Value {
public:
    Value() = default;
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(long i) : v_(static_cast<double>(i)) {}
    Value(long long i) : v_(static_cast<double>(i)) {}
    Value(Date d) : v_(d) {}
    Value(DateTime d) : v_(d) {}
    Value(Time t) : v_(t) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return v_.index() == 0; }

    // Typed access; calling the wrong one is a programming error (asserts).
    const std::string& str() const { return std::get<std::string>(v_); }
    double num() const { return std::get<double>(v_); }
    const Date& date() const { return std::get<Date>(v_); }
    const DateTime& datetime() const { return std::get<DateTime>(v_); }
    const Time& time() const { return std::get<Time>(v_); }

    // The engine's default text of a value: numbers without a needless
    // fraction ("12", "0.5"), dates "yyyy-mm-dd", date-times
    // "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss"; null gives "".
    std::string to_text() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, std::string, double, Date, DateTime, Time> v_;
};

// Text conversions shared by every layer. Each accepts ISO forms
// ("2006-08-23", "2006-08-23 14:05:09", "2006-08-23T14:05:09.123"),
// "dd/mm/yyyy[ hh:mm[:ss]]" and "MMMM D, YYYY[ HH:MM:SS]" (English month
// names, any case); anything else, or an impossible date, gives nullopt.
std::optional<Date> parse_date(std::string_view text);
std::optional<DateTime> parse_datetime(std::string_view text);  // a date alone is midnight
std::optional<Time> parse_time(std::string_view text);           // "hh:mm[:ss[.ffffff]]"
std::optional<double> parse_number(std::string_view text);       // whole text, blanks trimmed

std::string format_date_iso(const Date& d);          // yyyy-mm-dd
std::string format_datetime_iso(const DateTime& dt); // yyyy-mm-dd hh:mm:ss
std::string format_time_iso(const Time& t);          // hh:mm:ss
std::string format_number(double d);                 // shortest text that reads back the same

bool valid_date(const Date& d);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(const Date& d);
Date civil_from_days(long long days);
bool valid_time(const Time& t);

// Local wall-clock time of the server (stamps use the application clock).
DateTime now_local();
// The server's local date and time at a clock reading (seconds since the
// epoch), as now_local reads the clock.
DateTime local_datetime(long long seconds);
Date today_local();

}  // namespace platform
