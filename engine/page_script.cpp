/*
 * Builds the text a page appends after its form. script_json escapes JSON so it can stand inside a
 * script element, append_script_element_text breaks up "</" and "<!--" in script code, and
 * page_script frames both. template_text finds a "//@ name" section of a script file, and
 * script_template fills its "{{slot}}" markers with script_json values.
 */
#include "engine/page_script.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace engine {

std::string script_json(const nlohmann::json& data) {
    // Compact dump that keeps non-ASCII as raw UTF-8 bytes and replaces invalid UTF-8 with U+FFFD
    // instead of throwing; the raw bytes are why U+2028 and U+2029 are checked below.
    const std::string raw = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string_view all = raw;
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    // Outside its strings JSON has none of these characters, so each one
    // found lies in a string, where the escape means the same. Runs between
    // them are copied whole: the data of a page is tens of kilobytes.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> t{};
        // 0xE2 is the lead byte of U+2028 (E2 80 A8) and U+2029 (E2 80 A9).
        t['<'] = t['>'] = t['&'] = t[0xE2] = true;
        return t;
    }();
    size_t from = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (!kSpecial[static_cast<unsigned char>(c)]) continue;
        std::string_view escape;
        if (c == '<') {
            escape = "\\u003c";
        } else if (c == '>') {
            escape = "\\u003e";
        } else if (c == '&') {
            escape = "\\u0026";
        } else if (i + 2 < all.size() && all[i + 1] == '\x80' && (all[i + 2] == '\xA8' || all[i + 2] == '\xA9')) {
            escape = all[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        } else {
            continue;
        }
        out.append(all.substr(from, i - from));
        out.append(escape);
        // Skips all three bytes of the separator sequence.
        from = i + (c == '\xE2' ? 3 : 1);
        if (c == '\xE2') i += 2;
    }
    out.append(all.substr(from));
    return out;
}

namespace {

void append_script_element_text(std::string& out, std::string_view script) {
    size_t from = 0;
    // A '<' in the last position is left alone, since no character follows it.
    for (size_t i = script.find('<'); i != std::string_view::npos && i + 1 < script.size();
         i = script.find('<', i + 1)) {
        if (script[i + 1] != '/' && script.substr(i + 1, 3) != "!--") continue;
        // Copies up to and including the '<', then inserts a backslash, so "</x" becomes "<\/x".
        out.append(script.substr(from, i + 1 - from));
        out += '\\';
        from = i + 1;
    }
    out.append(script.substr(from));
}

}  // namespace

std::string script_element_text(std::string_view script) {
    std::string out;
    out.reserve(script.size() + script.size() / 64);
    append_script_element_text(out, script);
    return out;
}

std::string page_script(std::string_view id, const nlohmann::json& data,
                        std::initializer_list<std::string_view> scripts) {
    const std::string json = script_json(data);
    // 128 covers the fixed framing; each script gets room for one backslash per 64 bytes and a
    // closing line feed.
    size_t size = json.size() + id.size() + 128;
    for (std::string_view s : scripts) size += s.size() + s.size() / 64 + 1;
    std::string out;
    out.reserve(size);
    out += "\n\n<script type=\"application/json\" id=\"";
    out += platform::dw::html_escape(id);
    out += "\">";
    out += json;
    out += "</script>\n<SCRIPT language=JavaScript>\n";
    for (std::string_view s : scripts) {
        append_script_element_text(out, s);
        // Ends each script with a line feed, so the next script and the closing tag each start on
        // their own line.
        if (!s.empty() && s.back() != '\n') out += '\n';
    }
    out += "</SCRIPT>\n\n";
    return out;
}


namespace {

constexpr std::string_view kTemplateMark = "//@";

// The lines after the mark of template name, up to the next mark.
std::optional<std::string_view> template_text(std::string_view file, std::string_view name) {
    std::optional<size_t> start;
    for (size_t line = 0; line < file.size();) {
        const size_t nl = file.find('\n', line);
        const size_t next = nl == std::string_view::npos ? file.size() : nl + 1;
        const std::string_view head = file.substr(line, next - line);
        // A mark counts only at the start of a line; the name is compared after trimming, with
        // exact case.
        if (head.starts_with(kTemplateMark)) {
            // Once the template has started, the next mark ends it; the text excludes the
            // template's own mark line.
            if (start) return file.substr(*start, line - *start);
            if (platform::text::trim(head.substr(kTemplateMark.size())) == name) start = next;
        }
        line = next;
    }
    // The last template in the file runs to the file's end.
    if (start) return file.substr(*start);
    return std::nullopt;
}

}  // namespace

std::string script_template(std::string_view file, std::string_view name, const nlohmann::json& slots) {
    const std::optional<std::string_view> found = template_text(file, name);
    if (!found) return "";
    const std::string_view text = *found;
    std::string out;
    out.reserve(text.size() + 64);
    size_t at = 0;
    for (size_t open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open + 2)) {
        const size_t close = text.find("}}", open + 2);
        // An unclosed "{{" ends substitution, and the rest is copied as is.
        if (close == std::string_view::npos) break;
        const std::string slot(text.substr(open + 2, close - open - 2));
        // An unknown slot is skipped and the search resumes two bytes past its "{{", so the marker
        // stays in the text; when slots is not an object, every marker stays.
        if (!slots.is_object() || !slots.contains(slot)) continue;
        out.append(text.substr(at, open - at));
        out += script_json(slots[slot]);
        at = close + 2;
        // The next search starts two bytes past this position, just after the "}}".
        open = close;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace engine
