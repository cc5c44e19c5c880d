// The DataWindow operation mirror, items: readers and setters by column name
// or number, from a named buffer, with item statuses and dates as text.
#include <algorithm>
#include <cstdio>

#include "engine/nv_remote_datawindow.h"
#include "platform/text.h"

namespace {

using platform::Value;
using platform::dw::Buffer;
using platform::dw::RowStatus;

// Texts longer than this are no date-time; bounds the split search.
constexpr size_t kMaxDateTimeText = 256;

// Buffer, status and save-as names are matched without regard to case and with or without one
// trailing '!', e.g. "primary!" and "Primary" both give "PRIMARY". Only a single '!' is removed.
std::string upper_without_bang(std::string_view s) {
    if (!s.empty() && s.back() == '!') s.remove_suffix(1);
    return platform::text::upper(s);
}

// ASCII digits only; used to keep the date-time split from cutting through a run of digits.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Narrows the datastore's int result to the int16_t that the automation setters return; the value
// is cast as is.
int16_t i16(int v) { return static_cast<int16_t>(v); }

// A Date, a DateTime with its time dropped, or text passed through parse_date; any other kind,
// numbers included, gives none, which the reader returns as null.
std::optional<platform::Date> as_date(const Value& v) {
    switch (v.kind()) {
        case platform::Kind::Date: return v.date();
        case platform::Kind::DateTime: return v.datetime().date;
        case platform::Kind::String: return platform::parse_date(v.str());
        default: return std::nullopt;
    }
}

// A plain Date becomes that day at a default Time. Text goes through parse_datetime, not through
// of_convertstringtodatetime and its split search.
std::optional<platform::DateTime> as_datetime(const Value& v) {
    switch (v.kind()) {
        case platform::Kind::DateTime: return v.datetime();
        case platform::Kind::Date: return platform::DateTime{v.date(), {}};
        case platform::Kind::String: return platform::parse_datetime(v.str());
        default: return std::nullopt;
    }
}

// Unlike as_date and as_datetime, a plain Date is not converted here: it falls to default and
// gives none.
std::optional<platform::Time> as_time(const Value& v) {
    switch (v.kind()) {
        case platform::Kind::Time: return v.time();
        case platform::Kind::DateTime: return v.datetime().time;
        case platform::Kind::String: return platform::parse_time(v.str());
        default: return std::nullopt;
    }
}

// "MMMM D, YYYY": full month name, day without leading zero.
std::string date_text(const platform::Date& d) {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    char buf[64];
    // The month is clamped to 1..12 before it indexes the table, so month 0 prints January and
    // month 13 prints December. Day and year are printed as stored, and the year is zero-padded to
    // four digits.
    std::snprintf(buf, sizeof buf, "%s %d, %04d", kMonths[std::clamp(d.month, 1, 12) - 1], d.day, d.year);
    return buf;
}

// "HH:MM:SS", hours 00 to 23.
std::string time_text(const platform::Time& t) {
    char buf[32];
    // Each field is zero-padded to two digits, e.g. hour 9, minute 5, second 0 gives "09:05:00";
    // values are printed as stored.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// Shared path of the date, date-time and time readers. A missing item, a null item and a value
// that conv cannot turn into T all give none, so the caller sees the same null for each; only a
// converted value reaches text.
template <class T, class Conv, class Text>
std::optional<std::string> item_text(const std::optional<Value>& v, Conv conv, Text text) {
    if (!v || v->is_null()) return std::nullopt;
    std::optional<T> x = conv(*v);
    if (!x) return std::nullopt;
    return text(*x);
}

std::optional<std::string> date_of(const std::optional<Value>& v) {
    return item_text<platform::Date>(v, as_date, date_text);
}
std::optional<std::string> datetime_of(const std::optional<Value>& v) {
    // Date text, one space, then time text.
    return item_text<platform::DateTime>(v, as_datetime, [](const platform::DateTime& dt) {
        return date_text(dt.date) + " " + time_text(dt.time);
    });
}
std::optional<std::string> time_of(const std::optional<Value>& v) {
    return item_text<platform::Time>(v, as_time, time_text);
}

// Any non-null kind is turned to text by to_text, so a date or a number comes back in that
// method's form, not in date_text's.
std::optional<std::string> string_of(const std::optional<Value>& v) {
    if (!v || v->is_null()) return std::nullopt;
    return v->to_text();
}

// A Number is returned as is and text goes through parse_number. A missing, null, unparsable or
// other-kind item all read as 0, so 0 cannot tell an empty cell from a zero.
double number_of(const std::optional<Value>& v) {
    if (!v || v->is_null()) return 0;
    if (v->kind() == platform::Kind::Number) return v->num();
    if (v->kind() == platform::Kind::String) return platform::parse_number(v->str()).value_or(0);
    return 0;
}

// The platform's text-to-date and text-to-time: a text that is none gives
// 1900-01-01 and 00:00:00.
platform::Date text_to_date(const std::string& s) {
    return platform::parse_date(s).value_or(platform::Date{1900, 1, 1});
}
platform::Time text_to_time(const std::string& s) {
    return platform::parse_time(s).value_or(platform::Time{});
}

}  // namespace

// ---- conversions ----------------------------------------------------------------------

std::optional<Buffer> nv_remote_datawindow::of_convertstringtodwbuffer(const std::string& as_buffer) {
    // Any other name gives none; of_item then reads nothing, and the status functions return null
    // or -1.
    std::string b = upper_without_bang(as_buffer);
    if (b == "PRIMARY") return Buffer::Primary;
    if (b == "DELETE") return Buffer::Delete;
    if (b == "FILTER") return Buffer::Filter;
    return std::nullopt;
}

// Four statuses are accepted, e.g. "new!" gives RowStatus::New. An unknown name gives none, and
// setitemstatusbycolnum then returns -1 without calling the datastore.
std::optional<RowStatus> nv_remote_datawindow::of_convertstringtodwitemstatus(const std::string& as_status) {
    std::string s = upper_without_bang(as_status);
    if (s == "NOTMODIFIED") return RowStatus::NotModified;
    if (s == "DATAMODIFIED") return RowStatus::DataModified;
    if (s == "NEW") return RowStatus::New;
    if (s == "NEWMODIFIED") return RowStatus::NewModified;
    return std::nullopt;
}

std::optional<std::string> nv_remote_datawindow::of_convertdwitemstatustostring(
    std::optional<RowStatus> a_status) {
    // A status the datastore did not give stays none, so the status readers return null; otherwise
    // status_name spells it.
    if (!a_status) return std::nullopt;
    return std::string(platform::dw::status_name(*a_status));
}

// Returns the normalised name, not the caller's text: "csv!" gives "CSV". A name not in the table
// gives none.
std::optional<std::string> nv_remote_datawindow::of_convertstringtosaveastype(const std::string& as_type) {
    static const char* const kTypes[] = {"CLIPBOARD", "CSV",    "DBASE2",    "DBASE3",   "DIF",
                                         "EXCEL",     "EXCEL5", "HTMLTABLE", "PSREPORT", "SQLINSERT",
                                         "SYLK",      "TEXT",   "WKS",       "WK1",      "WMF"};
    std::string t = upper_without_bang(as_type);
    for (const char* k : kTypes)
        if (t == k) return t;
    return std::nullopt;
}

// Splits at the first position (from 4) where both parts are a valid date
// and a valid time, never between two digits; a date alone is midnight.
std::optional<platform::DateTime> nv_remote_datawindow::of_convertstringtodatetime(
    const std::string& as_value) {
    // Texts past kMaxDateTimeText are refused before the search, which otherwise runs a date
    // parse, and possibly a time parse, at each split point.
    if (as_value.size() > kMaxDateTimeText) return std::nullopt;
    std::string_view s = as_value;
    size_t n = s.size();
    // Split points run from 4 up to the full length. At p equal to the length the time part is
    // empty and the point is skipped, so a text that is only a date is left for the final parse;
    // e.g. a 12-character text tries p = 4 through 12.
    for (size_t p = 4; p <= n; ++p) {
        // A point with a digit on each side is not tried, so a run such as "1234" is never cut
        // into "12" and "34".
        if (p < n && is_digit(s[p - 1]) && is_digit(s[p])) continue;
        auto date = platform::parse_date(platform::text::trim_blanks(s.substr(0, p)));
        if (!date) continue;
        std::string_view time_part = platform::text::trim_blanks(s.substr(p));
        if (time_part.empty()) continue;
        // The first split where both parses succeed wins, and later splits are not tried.
        if (auto time = platform::parse_time(time_part)) return platform::DateTime{*date, *time};
    }
    // When no split works, the whole trimmed text read as a date gives that day at a default Time;
    // otherwise the result is none, which the date-time setters store as null.
    if (auto date = platform::parse_date(platform::text::trim_blanks(s))) return platform::DateTime{*date, {}};
    return std::nullopt;
}

// ---- readers ----------------------------------------------------------------------------

std::optional<Value> nv_remote_datawindow::of_item(int32_t al_row, int al_column,
                                                   std::optional<Buffer> a_buffer, bool ab_originalvalue) {
    // of_continuework(true) runs first on every read, even when the buffer name was unknown and
    // nothing is read.
    of_continuework(true);
    if (!a_buffer) return std::nullopt;
    // ab_originalvalue goes straight to get_item; the readers without a buffer argument send
    // Primary and false.
    return ids_datastore.get_item(al_row, al_column, *a_buffer, ab_originalvalue);
}

std::optional<std::string> nv_remote_datawindow::getitemstring(int32_t al_row, const std::string& as_column) {
    // The by-name readers resolve the name through of_colnum; the bycolnum readers pass ai_column
    // directly.
    return string_of(of_item(al_row, of_colnum(as_column), Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemstringbycolnum(int32_t al_row, int16_t ai_column) {
    return string_of(of_item(al_row, ai_column, Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemstringex(int32_t al_row, const std::string& as_column,
                                                                 const std::string& as_dwbuffer,
                                                                 bool ab_originalvalue) {
    // The ...ex readers take the buffer by name. An unknown name converts to none, of_item returns
    // none, and the reader gives null (0 for the number readers).
    return string_of(
        of_item(al_row, of_colnum(as_column), of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}
std::optional<std::string> nv_remote_datawindow::getitemstringbycolnumex(int32_t al_row, int16_t ai_column,
                                                                         const std::string& as_dwbuffer,
                                                                         bool ab_originalvalue) {
    return string_of(of_item(al_row, ai_column, of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}

// Returns a plain double, not an optional: unlike the text readers, a failed read gives 0.
double nv_remote_datawindow::getitemnumber(int32_t al_row, const std::string& as_column) {
    return number_of(of_item(al_row, of_colnum(as_column), Buffer::Primary, false));
}
double nv_remote_datawindow::getitemnumberbycolnum(int32_t al_row, int16_t ai_column) {
    return number_of(of_item(al_row, ai_column, Buffer::Primary, false));
}
double nv_remote_datawindow::getitemnumberex(int32_t al_row, const std::string& as_column,
                                             const std::string& as_dwbuffer, bool ab_originalvalue) {
    return number_of(
        of_item(al_row, of_colnum(as_column), of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}
double nv_remote_datawindow::getitemnumberbycolnumex(int32_t al_row, int16_t ai_column,
                                                     const std::string& as_dwbuffer, bool ab_originalvalue) {
    return number_of(of_item(al_row, ai_column, of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}

// Date readers format through date_text, not through to_text as getitemstring does.
std::optional<std::string> nv_remote_datawindow::getitemdate(int32_t al_row, const std::string& as_column) {
    return date_of(of_item(al_row, of_colnum(as_column), Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemdatebycolnum(int32_t al_row, int16_t ai_column) {
    return date_of(of_item(al_row, ai_column, Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemdateex(int32_t al_row, const std::string& as_column,
                                                               const std::string& as_dwbuffer,
                                                               bool ab_originalvalue) {
    return date_of(
        of_item(al_row, of_colnum(as_column), of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}
std::optional<std::string> nv_remote_datawindow::getitemdatebycolnumex(int32_t al_row, int16_t ai_column,
                                                                       const std::string& as_dwbuffer,
                                                                       bool ab_originalvalue) {
    return date_of(of_item(al_row, ai_column, of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}

std::optional<std::string> nv_remote_datawindow::getitemdatetime(int32_t al_row,
                                                                 const std::string& as_column) {
    return datetime_of(of_item(al_row, of_colnum(as_column), Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemdatetimebycolnum(int32_t al_row, int16_t ai_column) {
    return datetime_of(of_item(al_row, ai_column, Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemdatetimeex(int32_t al_row,
                                                                   const std::string& as_column,
                                                                   const std::string& as_dwbuffer,
                                                                   bool ab_originalvalue) {
    return datetime_of(
        of_item(al_row, of_colnum(as_column), of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}
std::optional<std::string> nv_remote_datawindow::getitemdatetimebycolnumex(int32_t al_row, int16_t ai_column,
                                                                           const std::string& as_dwbuffer,
                                                                           bool ab_originalvalue) {
    return datetime_of(of_item(al_row, ai_column, of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}

// A column holding a plain Date reads as null here, because as_time takes only Time, DateTime and
// text.
std::optional<std::string> nv_remote_datawindow::getitemtime(int32_t al_row, const std::string& as_column) {
    return time_of(of_item(al_row, of_colnum(as_column), Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemtimebycolnum(int32_t al_row, int16_t ai_column) {
    return time_of(of_item(al_row, ai_column, Buffer::Primary, false));
}
std::optional<std::string> nv_remote_datawindow::getitemtimeex(int32_t al_row, const std::string& as_column,
                                                               const std::string& as_dwbuffer,
                                                               bool ab_originalvalue) {
    return time_of(
        of_item(al_row, of_colnum(as_column), of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}
std::optional<std::string> nv_remote_datawindow::getitemtimebycolnumex(int32_t al_row, int16_t ai_column,
                                                                       const std::string& as_dwbuffer,
                                                                       bool ab_originalvalue) {
    return time_of(of_item(al_row, ai_column, of_convertstringtodwbuffer(as_dwbuffer), ab_originalvalue));
}

// ---- statuses ---------------------------------------------------------------------------

// The column "" or "0" names the row itself, as column number 0 does.
static bool names_the_row(const std::string& as_column) {
    // Blanks are trimmed first, so "  0 " also names the row.
    std::string_view c = platform::text::trim_blanks(as_column);
    return c.empty() || c == "0";
}

std::optional<std::string> nv_remote_datawindow::getitemstatus(int32_t al_row, const std::string& as_column,
                                                               const std::string& as_dwbuffer) {
    // A row-level status goes through column 0 on the numbered path.
    if (names_the_row(as_column)) return getitemstatusbycolnum(al_row, 0, as_dwbuffer);
    int col = of_colnum(as_column);
    // of_colnum gave 0 for a name that is not one of the row names: of_continuework still runs,
    // and the result is null rather than the row's status.
    if (col == 0) {
        of_continuework(true);
        return std::nullopt;
    }
    return getitemstatusbycolnum(al_row, static_cast<int16_t>(col), as_dwbuffer);
}
std::optional<std::string> nv_remote_datawindow::getitemstatusbycolnum(int32_t al_row, int16_t ai_column,
                                                                       const std::string& as_dwbuffer) {
    // The buffer is converted first; with an unknown buffer of_continuework still runs, and then
    // null is returned.
    auto buffer = of_convertstringtodwbuffer(as_dwbuffer);
    of_continuework(true);
    if (!buffer) return std::nullopt;
    return of_convertdwitemstatustostring(ids_datastore.get_item_status(al_row, ai_column, *buffer));
}
int16_t nv_remote_datawindow::setitemstatus(int32_t al_row, const std::string& as_column,
                                            const std::string& as_dwbuffer, const std::string& as_status) {
    if (names_the_row(as_column)) return setitemstatusbycolnum(al_row, 0, as_dwbuffer, as_status);
    int col = of_colnum(as_column);
    // -1 matches what setitemstatusbycolnum returns for an unknown buffer or status.
    if (col == 0) {
        of_continuework(true);
        return -1;
    }
    return setitemstatusbycolnum(al_row, static_cast<int16_t>(col), as_dwbuffer, as_status);
}
int16_t nv_remote_datawindow::setitemstatusbycolnum(int32_t al_row, int16_t ai_column,
                                                    const std::string& as_dwbuffer,
                                                    const std::string& as_status) {
    auto buffer = of_convertstringtodwbuffer(as_dwbuffer);
    auto status = of_convertstringtodwitemstatus(as_status);
    // The datastore is called only when both names convert, otherwise the result is -1 and the
    // datastore is untouched. Here of_continuework runs after the set, whereas the readers call it
    // before reading.
    int rc = buffer && status ? ids_datastore.set_item_status(al_row, ai_column, *buffer, *status) : -1;
    of_continuework(true);
    return static_cast<int16_t>(rc);
}

// ---- setters ------------------------------------------------------------------------------

int16_t nv_remote_datawindow::setitemstring(int32_t al_row, const std::string& as_column,
                                            const std::string& as_value) {
    // The column name goes to set_item as is, not through of_colnum as in the readers; the result
    // is narrowed by i16 and passed through of_voted.
    return of_voted(i16(ids_datastore.set_item(al_row, as_column, Value(as_value))));
}
int16_t nv_remote_datawindow::setitemstringbycolnum(int32_t al_row, int16_t ai_column,
                                                    const std::string& as_value) {
    return of_voted(i16(ids_datastore.set_item(al_row, int{ai_column}, Value(as_value))));
}
int16_t nv_remote_datawindow::setitemnumberbycolnum(int32_t al_row, int16_t ai_column, double ad_value) {
    return of_voted(i16(ids_datastore.set_item(al_row, int{ai_column}, Value(ad_value))));
}
int16_t nv_remote_datawindow::setitemdate(int32_t al_row, const std::string& as_column,
                                          const std::string& as_value) {
    // Text that is no date sets 1900-01-01 rather than failing.
    return of_voted(i16(ids_datastore.set_item(al_row, as_column, Value(text_to_date(as_value)))));
}
int16_t nv_remote_datawindow::setitemdatebycolnum(int32_t al_row, int16_t ai_column,
                                                  const std::string& as_value) {
    return of_voted(i16(ids_datastore.set_item(al_row, int{ai_column}, Value(text_to_date(as_value)))));
}
int16_t nv_remote_datawindow::setitemtime(int32_t al_row, const std::string& as_column,
                                          const std::string& as_value) {
    // Text that is no time sets 00:00:00 rather than failing.
    return of_voted(i16(ids_datastore.set_item(al_row, as_column, Value(text_to_time(as_value)))));
}
int16_t nv_remote_datawindow::setitemtimebycolnum(int32_t al_row, int16_t ai_column,
                                                  const std::string& as_value) {
    return of_voted(i16(ids_datastore.set_item(al_row, int{ai_column}, Value(text_to_time(as_value)))));
}
int16_t nv_remote_datawindow::setitemdatetime(int32_t al_row, const std::string& as_column,
                                              const std::string& as_value) {
    // Unlike the date and time setters, text that is no date-time sets a null value, not a
    // default.
    auto dt = of_convertstringtodatetime(as_value);
    return of_voted(i16(ids_datastore.set_item(al_row, as_column, dt ? Value(*dt) : Value())));
}
int16_t nv_remote_datawindow::setitemdatetimebycolnum(int32_t al_row, int16_t ai_column,
                                                      const std::string& as_value) {
    auto dt = of_convertstringtodatetime(as_value);
    return of_voted(i16(ids_datastore.set_item(al_row, int{ai_column}, dt ? Value(*dt) : Value())));
}
