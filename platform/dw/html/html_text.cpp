// Default texts of values written straight into the page. They give the
// bytes of Value::to_text and format_number; the usual cases (whole numbers,
// dates and times of four-digit years) are written here without printf, and
// everything else goes to those functions.
#include <charconv>
#include <cmath>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_text.h"

namespace platform::dw {

namespace {

// Two digits of 0..99, as "%02d" writes them.
char* put2(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

bool two_digits(int v) { return v >= 0 && v <= 99; }

// "%04d-%02d-%02d" for the dates that it writes as exactly 10 characters.
bool put_date(std::string& out, const Date& d) {
    if (d.year < 0 || d.year > 9999 || !two_digits(d.month) || !two_digits(d.day)) return false;
    char buf[10];
    char* p = put2(buf, d.year / 100);
    p = put2(p, d.year % 100);
    *p++ = '-';
    p = put2(p, d.month);
    *p++ = '-';
    put2(p, d.day);
    out.append(buf, sizeof buf);
    return true;
}

// "%02d:%02d:%02d" for the times that it writes as exactly 8 characters.
bool put_time(std::string& out, const Time& t) {
    if (!two_digits(t.hour) || !two_digits(t.minute) || !two_digits(t.second)) return false;
    char buf[8];
    char* p = put2(buf, t.hour);
    *p++ = ':';
    p = put2(p, t.minute);
    *p++ = ':';
    put2(p, t.second);
    out.append(buf, sizeof buf);
    return true;
}

void put_date_text(std::string& out, const Date& d) {
    if (!put_date(out, d)) out += format_date_iso(d);
}

void put_time_text(std::string& out, const Time& t) {
    if (!put_time(out, t)) out += format_time_iso(t);
}

}  // namespace

void append_uint(std::string& out, unsigned long n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void append_number(std::string& out, double d) {
    long long whole = 0;
    if (as_whole(d, whole)) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, whole);
        out.append(buf, r.ptr);
        return;
    }
    const double a = std::fabs(d);
    if (a < 1e15 && a >= 1e-6) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (r.ec == std::errc{}) {
            out.append(buf, r.ptr);
            return;
        }
    }
    out += format_number(d);
}

void append_value_text(std::string& out, const Value& v, bool escape) {
    switch (v.kind()) {
        case Kind::Null: return;
        case Kind::String:
            if (escape) append_html(out, v.str());
            else out += v.str();
            return;
        case Kind::Number: append_number(out, v.num()); return;
        case Kind::Date: put_date_text(out, v.date()); return;
        case Kind::DateTime:
            put_date_text(out, v.datetime().date);
            out += ' ';
            put_time_text(out, v.datetime().time);
            return;
        case Kind::Time: put_time_text(out, v.time()); return;
    }
}

void append_js_value(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Kind::Null: out += "null"; return;
        case Kind::Number:
            if (std::isfinite(v.num())) append_number(out, v.num());
            else out += "null";
            return;
        case Kind::String: append_js(out, v.str()); return;
        default:
            // Date and time texts are digits and separators: nothing to escape.
            out += '"';
            append_value_text(out, v, false);
            out += '"';
    }
}

}  // namespace platform::dw
