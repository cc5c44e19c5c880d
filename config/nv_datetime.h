// nv_datetime: moving a date-time by a number of seconds across midnight,
// validity tests and reading the page date-time layout
// "MMMM D, YYYY HH:MM:SS". Stateless; the functions are static.
#pragma once

#include <optional>
#include <string_view>

#include "platform/value.h"

class nv_datetime {
public:
    // adtm_start moved by al_offset seconds (negative moves back). A start
    // time in whole seconds gives exactly start + offset; when midnight is
    // crossed a fraction of a second is dropped. nullopt for an invalid
    // start or a result outside the years 1 to 9999.
    static std::optional<platform::DateTime> of_relativedatetime(
        const platform::DateTime& adtm_start, long al_offset);
    // The same on a value, for the service classes: a null value, one that is
    // not a date-time, or an invalid one gives null.
    static platform::Value of_relativedatetime(const platform::Value& adtm_start, long al_offset);

    // The row stamp a save writes (date_modified): adtm_now, or one second
    // after the stamp the row was read with when that is not earlier, so
    // that two saves within one second still leave different stamps and the
    // second, compared against the stamp it read, is refused as a change.
    static platform::Value of_nextstamp(const platform::Value& a_previous, const platform::DateTime& adtm_now);

    // False for an impossible date (year outside 1..9999, month or day out of
    // range), true otherwise.
    static bool of_isvaliddate(const platform::Date& ad_source);
    // Whether the date part is valid.
    static bool of_isvaliddatetime(const platform::DateTime& adtm_source);

    // Reads "MMMM D, YYYY HH:MM:SS" (an English month name, full or its first
    // three letters, any case; the comma after the day may be missing).
    // nullopt when the text does not hold a valid date-time of that layout.
    static std::optional<platform::DateTime> of_convertjsformatstringtodate(
        std::string_view as_datetime);
};
