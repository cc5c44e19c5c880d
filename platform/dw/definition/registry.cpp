// The definitions compiled into this library, parsed on first use. A file's
// variants ([[variant]]) are known once the file is parsed; a name not
// found parses the files that may declare variants first.
#include "platform/dw/definition/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dw/definition/definition_text.h"

namespace platform::dw {

namespace {

struct Entry {
    std::string name;       // as registered, or as the variant declares it
    std::string_view text;  // a file's text; empty for a variant
    std::string file;       // a variant's file (lower-case name); empty for a file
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

void retire(Registry& r, Entry& e) {
    if (e.def) r.retired.push_back(std::move(e.def));
}

// Parses a file once: its definition, and its variants as entries of their
// own. A variant may not take the name of another file: the file then
// fails to load, so the clash cannot pass unseen.
void parse_file(Registry& r, const std::string& key, Entry& e) {
    if (e.parsed) return;
    e.parsed = true;
    std::string why;
    std::vector<std::unique_ptr<Definition>> all = parse_definitions(e.text, why);
    if (all.empty()) {
        e.error = "DataWindow object \"" + e.name + "\": " + why;
        return;
    }
    if (all[0]->name.empty()) all[0]->name = e.name;
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string vkey = deftext::lower(all[i]->name);
        auto other = r.entries.find(vkey);
        if (vkey == key || (other != r.entries.end() && other->second.file != key)) {
            e.error = "DataWindow object \"" + e.name + "\": variant \"" + all[i]->name +
                      "\" has the name of another DataWindow object";
            return;
        }
    }
    e.def = std::move(all[0]);
    for (size_t i = 1; i < all.size(); ++i) {
        Entry& v = r.entries[deftext::lower(all[i]->name)];
        retire(r, v);
        v = Entry{all[i]->name, {}, key, true, std::move(all[i]), {}};
    }
}

// Parses every file not parsed yet that may declare a variant.
void find_variants(Registry& r) {
    for (auto& [key, e] : r.entries) {
        if (!e.parsed && e.file.empty() && e.text.find("variant") != std::string_view::npos) parse_file(r, key, e);
    }
}

}  // namespace

void register_definition_text(std::string_view name, std::string_view text) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const std::string key = deftext::lower(name);
    // The variants of the text replaced go with it.
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        if (it->second.file == key) {
            retire(r, it->second);
            it = r.entries.erase(it);
        } else {
            ++it;
        }
    }
    Entry& e = r.entries[key];
    retire(r, e);
    e = Entry{std::string(name), text, {}, false, nullptr, {}};
}

const Definition* find_definition(std::string_view name, std::string* error) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const std::string key = deftext::lower(name);
    auto it = r.entries.find(key);
    if (it == r.entries.end()) {
        find_variants(r);
        it = r.entries.find(key);
    }
    if (it == r.entries.end()) {
        if (error) *error = "no DataWindow object named \"" + std::string(name) + "\"";
        return nullptr;
    }
    Entry& e = it->second;
    parse_file(r, it->first, e);
    if (!e.def && error) *error = e.error;
    return e.def.get();
}

std::vector<std::string> registered_definition_names() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    find_variants(r);
    std::vector<std::string> names;
    for (const auto& [key, e] : r.entries) names.push_back(e.name);
    return names;
}

}  // namespace platform::dw
