/*
 * Wraps a fragment in the outer page and inserts the hidden hd_csrf field. append_with_token finds
 * each "<form" opening tag with opens_form and its closing ">" with tag_end, then copies the
 * fragment in pieces around the inserted field. append_document writes the head, the body and
 * either the plain or the token-carrying fragment into the caller's buffer. inject_token and
 * wrap_document are the forms that return a new string.
 */
#include "host/document.h"

#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace host {

namespace {

// True when s[at..] opens a form element: "<form" then a blank, "/" or ">".
bool opens_form(std::string_view s, size_t at) {
    static constexpr std::string_view kTag = "<form";
    // One character is needed after "<form", so "<form" at the very end of s does not match, and
    // neither does "<formx".
    if (s.size() - at < kTag.size() + 1 || !platform::text::iequals(s.substr(at, kTag.size()), kTag)) return false;
    const char next = s[at + kTag.size()];
    return next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/';
}

// The position after the ">" that ends the tag starting at `at`, skipping
// quoted attribute values; npos when the tag does not end.
size_t tag_end(std::string_view s, size_t at) {
    // A ">" inside a quoted value does not end the tag: in <form action="a>b"> the tag ends after
    // the final ">".
    char quote = 0;
    for (size_t i = at; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

void append_with_token(std::string& out, std::string_view fragment, std::string_view token) {
    // The token is HTML-escaped once, for the quoted attribute value, before the scan starts.
    const std::string field = "<input type=hidden name=hd_csrf value=\"" + platform::dw::html_escape(token) + "\">";
    size_t copied = 0;
    for (size_t at = fragment.find('<'); at != std::string_view::npos; at = fragment.find('<', at + 1)) {
        if (!opens_form(fragment, at)) continue;
        const size_t end = tag_end(fragment, at);
        // A form tag with no closing ">" stops the scan, and the rest of the fragment from copied
        // on is appended unchanged.
        if (end == std::string_view::npos) break;
        out.append(fragment.substr(copied, end - copied));
        out += field;
        copied = end;
        // The search resumes at the form tag's own ">", so the next "<" found lies after that tag.
        at = end - 1;
    }
    out.append(fragment.substr(copied));
}

void append_document(std::string& out, std::string_view title, std::string_view fragment, std::string_view token) {
    // 512 extra bytes cover the fixed head and body markup plus the title.
    out.reserve(out.size() + fragment.size() + 512);
    out += "<html><head><meta charset=\"utf-8\"><title>";
    out += platform::dw::html_escape(title);
    out += "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"qvstyle.css\"></head>"
           "<body onload=\"if (typeof f_setfocus == 'function') f_setfocus();\">";
    // An empty token leaves the fragment untouched; wrap_document relies on this.
    if (token.empty())
        out += fragment;
    else
        append_with_token(out, fragment, token);
    out += "</body></html>";
}

std::string inject_token(std::string_view fragment, std::string_view token) {
    std::string out;
    out.reserve(fragment.size() + 256);
    append_with_token(out, fragment, token);
    return out;
}

std::string wrap_document(std::string_view title, std::string_view fragment) {
    std::string out;
    append_document(out, title, fragment, "");
    return out;
}

}  // namespace host
