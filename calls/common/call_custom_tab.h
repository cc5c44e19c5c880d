// The custom-field tab of the call pages: looked up once per request, then
// remembered, so a page that asks for its tabs twice reads it once.
#pragma once

#include <optional>
#include <string>

namespace platform::db {
class Transaction;
}

class call_custom_tab {
public:
    // True with the tab's label in as_tabname when calls' custom fields are
    // shown; false when they are not (or cannot be read).
    [[nodiscard]] bool find(platform::db::Transaction* trans, std::string& as_tabname);
    // Forgets the answer: a new request reads it again.
    void reset() { found_.reset(); }

private:
    std::optional<std::optional<std::string>> found_;
};
