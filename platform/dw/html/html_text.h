// The escaping rules of html.h and the default texts of values, written in
// place at the end of the page being generated: the generator appends every
// item through these, so none of them makes a temporary string on the usual
// path. Not part of the public interface.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform::dw {

// html_escape(s), js_string(s) and url_encode(s) appended to out.
void append_html(std::string& out, std::string_view s);
void append_js(std::string& out, std::string_view s);
void append_url(std::string& out, std::string_view s);
// s as the inside of a quoted CSS string in a <style> block: every ASCII
// character but letters, digits, blank, '-', '_' and '.' as a hex escape,
// so that nothing of it can end the string, the rule or the element.
void append_css_string(std::string& out, std::string_view s);

// Decimal digits of n.
void append_uint(std::string& out, unsigned long n);
// What format_number(d) answers.
void append_number(std::string& out, double d);
// What v.to_text() answers; escaped as html_escape would when `escape`
// (only texts can hold characters that need it).
void append_value_text(std::string& out, const Value& v, bool escape);
// The value as a JavaScript literal of the client model: null, a number,
// or a string (dates as their default text).
void append_js_value(std::string& out, const Value& v);

// A whole number that format_number writes as plain digits: true with n set.
// format_number writes values in [1e-6, 1e15) in fixed notation with the
// shortest digits, which for a whole number are its plain digits.
inline bool as_whole(double d, long long& n) {
    if (!(std::fabs(d) < 1e15) || d != std::trunc(d)) return false;
    n = static_cast<long long>(d);  // also turns -0 into 0, as format_number does
    return true;
}

}  // namespace platform::dw
