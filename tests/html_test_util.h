// Helpers shared by the browser-page tests: a private context secret and
// the pieces of a generated page that a browser would read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dw/html/html.h"

namespace hdtest {

// Points HD_SECRET_FILE at a key file of the tests (created on first use,
// safely also by parallel runs), so that tests never touch a real install's.
inline void use_private_secret() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / "hd-html-test.key").string();
    ::setenv("HD_SECRET_FILE", path.c_str(), 1);
    platform::dw::reset_context_secret();
}

// The sealed context of the client object in a generated page.
inline std::string context_of(const std::string& html) {
    const std::string key = ",ctx:\"";
    const size_t at = html.find(key);
    if (at == std::string::npos) return "";
    const size_t end = html.find('"', at + key.size());
    return html.substr(at + key.size(), end - at - key.size());
}

// The value of the chosen option of the form's drop-down for the control
// (first row), as the page writes it; "<no select>" when it draws none.
inline std::string chosen_option(const std::string& html, const std::string& control) {
    const size_t at = html.find("<select name=\"" + control + "_0\"");
    if (at == std::string::npos) return "<no select>";
    const size_t end = html.find("</select>", at);
    const std::string mark = "\" selected>";
    const size_t chosen = html.find(mark, at);
    if (chosen == std::string::npos || chosen > end) return "<none chosen>";
    const size_t value = html.rfind("value=\"", chosen) + 7;
    return html.substr(value, chosen - value);
}

// The text of the page's JSON data block with the id; "" when there is none.
inline std::string data_block_of(const std::string& html, const std::string& id) {
    const std::string head = "<script type=\"application/json\" id=\"" + id + "\">";
    const size_t at = html.find(head);
    if (at == std::string::npos) return "";
    const size_t text = at + head.size();
    return html.substr(text, html.find("</script>", text) - text);
}

}  // namespace hdtest
