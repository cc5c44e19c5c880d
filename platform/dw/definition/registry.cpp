// The definitions compiled into this library, parsed on first use.
#include "platform/dw/definition/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dw/definition/definition_text.h"

namespace platform::dw {

namespace {

struct Entry {
    std::string name;  // as registered
    std::string_view text;
    bool parsed = false;
    std::unique_ptr<Definition> def;
    std::string error;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Entry> entries;  // by lower-case name
    // Definitions replaced by a later registration stay alive: callers may
    // still hold pointers to them.
    std::vector<std::unique_ptr<Definition>> retired;
};

// Function-local so that registrations from static initialisers of other
// translation units find it constructed, whatever the initialisation order.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_definition_text(std::string_view name, std::string_view text) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Entry& e = r.entries[deftext::lower(name)];
    if (e.def) r.retired.push_back(std::move(e.def));
    e = Entry{std::string(name), text, false, nullptr, {}};
}

const Definition* find_definition(std::string_view name, std::string* error) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(deftext::lower(name));
    if (it == r.entries.end()) {
        if (error) *error = "no DataWindow object named \"" + std::string(name) + "\"";
        return nullptr;
    }
    Entry& e = it->second;
    if (!e.parsed) {
        std::string why;
        e.def = parse_definition(e.text, why);
        if (e.def && e.def->name.empty()) e.def->name = e.name;
        if (!e.def) e.error = "DataWindow object \"" + e.name + "\": " + why;
        e.parsed = true;
    }
    if (!e.def && error) *error = e.error;
    return e.def.get();
}

std::vector<std::string> registered_definition_names() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [key, e] : r.entries) names.push_back(e.name);
    return names;
}

}  // namespace platform::dw
