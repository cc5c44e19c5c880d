#include "engine/page_script.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/dw/html/html.h"

namespace engine {

std::string script_json(const nlohmann::json& data) {
    const std::string raw = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string_view all = raw;
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    // Outside its strings JSON has none of these characters, so each one
    // found lies in a string, where the escape means the same. Runs between
    // them are copied whole: the data of a page is tens of kilobytes.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> t{};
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
        from = i + (c == '\xE2' ? 3 : 1);
        if (c == '\xE2') i += 2;
    }
    out.append(all.substr(from));
    return out;
}

namespace {

void append_script_element_text(std::string& out, std::string_view script) {
    size_t from = 0;
    for (size_t i = script.find('<'); i != std::string_view::npos && i + 1 < script.size();
         i = script.find('<', i + 1)) {
        if (script[i + 1] != '/' && script.substr(i + 1, 3) != "!--") continue;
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
        if (!s.empty() && s.back() != '\n') out += '\n';
    }
    out += "</SCRIPT>\n\n";
    return out;
}

}  // namespace engine
