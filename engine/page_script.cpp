#include "engine/page_script.h"

#include <nlohmann/json.hpp>

#include "platform/dw/html/html.h"

namespace engine {

std::string script_json(const nlohmann::json& data) {
    const std::string raw = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    // Outside its strings JSON has none of these characters, so each one
    // found lies in a string, where the escape means the same.
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
                   (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
            out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string script_element_text(std::string_view script) {
    std::string out;
    out.reserve(script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        out += script[i];
        if (script[i] != '<' || i + 1 >= script.size()) continue;
        if (script[i + 1] == '/') out += '\\';
        else if (script.substr(i + 1, 3) == "!--") out += '\\';
    }
    return out;
}

std::string page_script(std::string_view id, const nlohmann::json& data,
                        std::initializer_list<std::string_view> scripts) {
    std::string out = "\n\n<script type=\"application/json\" id=\"";
    out += platform::dw::html_escape(id);
    out += "\">";
    out += script_json(data);
    out += "</script>\n<SCRIPT language=JavaScript>\n";
    for (std::string_view s : scripts) {
        out += script_element_text(s);
        if (!s.empty() && s.back() != '\n') out += '\n';
    }
    out += "</SCRIPT>\n\n";
    return out;
}

}  // namespace engine
