// nv_datetime. Dates are moved as day numbers (days since 1970-01-01 in the
// proleptic Gregorian calendar), times as seconds of the day.
#include "config/nv_datetime.h"

#include <array>
#include <string>
#include <vector>

#include "config/nv_string.h"
#include "platform/text.h"

namespace {

using platform::Date;
using platform::DateTime;

// This narrows the parts to int for platform::days_from_civil and returns a long long, so the day
// arithmetic below runs in long long.
long long days_from_civil(long long y, long long m, long long d) {
    return platform::days_from_civil(Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)});
}

using platform::civil_from_days;

// These are the day numbers of the first and last day of years 1 and 9999, computed once at static
// initialisation. Any result outside them is refused.
const long long kFirstDay = days_from_civil(1, 1, 1);
const long long kLastDay = days_from_civil(9999, 12, 31);

// 1..12 for an English month name or its first three letters, any case; 0
// otherwise.
int month_number(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    const std::string lower = platform::text::lower(name);
    // A three-letter text must be a prefix and anything longer must be the full name, so "Sep"
    // gives 9, "SEPTEMBER" gives 9, and "Sept" gives 0.
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (lower == kMonths[i] || (lower.size() == 3 && kMonths[i].starts_with(lower)))
            return static_cast<int>(i) + 1;
    return 0;
}

// A whole number of 1 to max_digits digits; -1 otherwise.
int small_number(std::string_view s, std::size_t max_digits) {
    // The digit limit keeps n far from int overflow: four digits give at most 9999.
    if (s.empty() || s.size() > max_digits) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

using platform::text::trim_spaces;

}  // namespace

std::optional<DateTime> nv_datetime::of_relativedatetime(const DateTime& adtm_start,
                                                         long al_offset) {
    if (!platform::valid_date(adtm_start.date) || !platform::valid_time(adtm_start.time))
        return std::nullopt;
    const long long offset = al_offset;
    // Whole days of the offset move the day number first, leaving less than a day for the time
    // arithmetic. For example, 90000 seconds gives one day plus a rest of 3600.
    long long day = days_from_civil(adtm_start.date.year, adtm_start.date.month,
                                    adtm_start.date.day) +
                    offset / 86400;
    // Integer % truncates toward zero, so -90000 gives a day of -1 and a rest of -3600.
    long long rest = offset % 86400;  // same sign as the offset
    const platform::Time& t = adtm_start.time;
    long long secs = t.hour * 3600LL + t.minute * 60LL + t.second;
    int micro = t.microsecond;
    if (rest > 0) {
        const long long to_end = 86399 - secs;
        // From 23:30:00, a rest of 3600 has to_end 1799, so the day advances and 1800 seconds
        // remain from 00:00:00, giving 00:30:00. The microseconds are dropped.
        if (to_end < rest) {
            ++day;
            rest -= to_end + 1;
            secs = 0;
            micro = 0;
        }
    } else if (rest < 0) {
        const long long to_start = -secs;
        // From 00:10:00 (secs 600), a rest of -1200 steps back a day and leaves -1200+601 = -599
        // from 23:59:59, giving 23:50:00.
        if (to_start > rest) {
            --day;
            rest -= to_start - 1;
            secs = 86399;
            micro = 0;
        }
    }
    secs += rest;
    // The range check comes after any midnight crossing, so stepping past the first or last day
    // also gives nullopt.
    if (day < kFirstDay || day > kLastDay) return std::nullopt;
    DateTime out;
    out.date = civil_from_days(day);
    out.time = platform::Time{static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                              static_cast<int>(secs % 60), micro};
    return out;
}

platform::Value nv_datetime::of_relativedatetime(const platform::Value& adtm_start,
                                                 long al_offset) {
    // A null value, or any other kind, is not a date-time and gives null.
    if (adtm_start.kind() != platform::Kind::DateTime) return platform::Value();
    std::optional<DateTime> moved = of_relativedatetime(adtm_start.datetime(), al_offset);
    return moved ? platform::Value(*moved) : platform::Value();
}

platform::Value nv_datetime::of_nextstamp(const platform::Value& a_previous, const DateTime& adtm_now) {
    if (a_previous.kind() != platform::Kind::DateTime) return platform::Value(adtm_now);
    DateTime floor = a_previous.datetime();
    // The fraction is cleared so the candidate is a whole second later. A previous stamp of
    // 10:00:00.7 with now at 10:00:00.9 gives 10:00:01.
    floor.time.microsecond = 0;
    std::optional<DateTime> after = of_relativedatetime(floor, 1);
    // If the step out of range gives nullopt, adtm_now is written unchanged.
    return platform::Value(after && adtm_now < *after ? *after : adtm_now);
}

bool nv_datetime::of_isvaliddate(const Date& ad_source) { return platform::valid_date(ad_source); }

bool nv_datetime::of_isvaliddatetime(const DateTime& adtm_source) {
    // The time part is not examined here.
    return of_isvaliddate(adtm_source.date);
}

std::optional<DateTime> nv_datetime::of_convertjsformatstringtodate(std::string_view as_datetime) {
    // The last eight characters are taken as HH:MM:SS and the trimmed rest as the date text.
    if (as_datetime.size() < 8) return std::nullopt;
    const std::string_view time_text = as_datetime.substr(as_datetime.size() - 8);
    const std::string_view date_text =
        trim_spaces(as_datetime.substr(0, as_datetime.size() - 8));
    std::vector<std::string> parts;
    // The date text must split into exactly three space-separated parts. A doubled space yields an
    // empty part and so a different count.
    if (nv_string::of_parsetoarray(date_text, " ", parts) != 3) return std::nullopt;
    std::string_view day_text = parts[1];
    if (!day_text.empty() && day_text.back() == ',') day_text.remove_suffix(1);
    // A non-numeric or too-long day or year becomes -1, and an unknown month becomes 0, so
    // valid_date rejects any of them.
    Date date{small_number(parts[2], 4), month_number(parts[0]), small_number(day_text, 2)};
    std::optional<platform::Time> time = platform::parse_time(time_text);
    if (!time || !platform::valid_date(date) || !platform::valid_time(*time)) return std::nullopt;
    return DateTime{date, *time};
}
