// platform/dw/html/: the browser pages of a DataStore. The generator
// (html_render*.cpp, html_plan.cpp, html_client.cpp, with the browser
// runtime client_runtime.js), the posted actions (html_action.cpp), the
// sealed context that carries a page's state (html_context*.cpp) and the
// escaping rules (html_escape.cpp, html_text.cpp). DataStore::generate_html
// and DataStore::set_html_action are the entry points; this header holds
// what hosts and tests use beside them: the escaping rules of generated HTML
// and the keys that seal contexts. docs/html-context.md describes what the
// browser posts back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dw {

// Text for HTML element content and attribute values: & < > " ' escaped.
std::string html_escape(std::string_view s);
// A JavaScript string literal in double quotes that is also safe inside a
// <script> element: quotes, backslashes, "<", ">", "&", control characters,
// U+2028 and U+2029 become escapes. Invalid UTF-8 bytes become U+FFFD.
std::string js_string(std::string_view s);
// Percent-encoding of everything but A-Z a-z 0-9 - _ . ~ (link arguments).
std::string url_encode(std::string_view s);
// The reverse of url_encode; "+" reads as a blank, as forms post it.
// A bad escape is kept as written.
std::string url_decode(std::string_view s);
// A colour number (red + 256 * green + 65536 * blue) as "#rrggbb";
// "transparent" for 536870912 and "" for text that is not a colour number.
std::string css_color(std::string_view number);

// The session a page request runs for, as the host vouches for it: every
// context a DataStore seals carries binding and now; a posted context is
// refused unless its binding is this one and, when max_age is above 0, it
// was made at most max_age seconds before now (and at most five minutes
// after it, for hosts whose clocks differ). Unset: an empty binding and no
// time check.
struct HtmlSession {
    std::string binding;       // a value of the session the browser cannot choose
    std::int64_t now = 0;      // seconds since the epoch
    std::int64_t max_age = 0;  // seconds; 0: no limit
};

// The line a host puts before the posted context it passes to a page:
// "hds1 " binding " " now " " max_age LF. The binding must not hold blanks
// or line breaks (base64url does not); "" when it does.
std::string session_header(const HtmlSession& s);
// Splits a page's context argument. A text that starts with a well-formed
// header fills s and leaves the posted context in rest: true. Otherwise s
// is reset, rest is the whole text and the answer is false.
[[nodiscard]] bool split_session_header(std::string_view context, HtmlSession& s, std::string_view& rest);

// The client runtime every generated fragment needs, served by the host as
// one cacheable script: its text, and the address the fragments load it
// from, "/dwruntime.<first 16 hex digits of the text's SHA-256>.js", so a
// changed runtime is a new address and a browser never runs a stale copy.
std::string_view client_runtime_text();
std::string_view client_runtime_address();

// The context keys, derived from the install's secret
// (platform/install_secret.h: HD_SECRET_FILE, created when missing). Read
// once per process. False, with error set, when the file cannot be read or
// created or does not hold a key; contexts are then refused.
[[nodiscard]] bool load_context_secret(std::string* error = nullptr);
// Forgets the secret read before, so that the next use reads the file
// again (tests that switch HD_SECRET_FILE).
void reset_context_secret();

}  // namespace platform::dw
