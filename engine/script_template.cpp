#include "engine/script_template.h"

#include <nlohmann/json.hpp>

#include "engine/page_script.h"

namespace engine {

std::string script_template(std::string_view script, std::string_view name, const nlohmann::json& values,
                            std::string_view line_end) {
    const std::string open = "/*@template " + std::string(name) + "\n";
    const size_t at = script.find(open);
    if (at == std::string_view::npos) return "";
    const size_t from = at + open.size();
    // Searching from from - 1 lets the opening line's own line feed start the end marker, so an
    // empty template is found; end then equals from - 1, and the guard below gives an empty body.
    const size_t end = script.find("\n@end*/", from - 1);
    if (end == std::string_view::npos) return "";
    const std::string_view body = script.substr(from, end > from ? end - from : 0);

    std::string out;
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c == '\n') {
            out += line_end;
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (c == '@') {
            const size_t close = body.find('@', i + 1);
            // A lone '@' empties the whole result, so a template body cannot hold a literal '@'.
            if (close == std::string_view::npos) return "";
            const std::string key(body.substr(i + 1, close - i - 1));
            // Keys are matched exactly, and a values that is not an object makes any key fail.
            if (!values.is_object() || !values.contains(key)) return "";
            out += script_json(values.at(key));
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace engine
