/*
 * Keeps one library's class table. Load-time static initialisers add classes and the library
 * definition under a mutex. The first call to check_library runs run_check exactly once; it
 * validates the table, puts the creatable classes in type-library order, builds case-insensitive
 * lookup keys and fills the hd_library_info view. find_creatable and class_of_factory read keys
 * and ordered without the mutex, and these are written only inside that single check.
 */
#include "platform/automation/library.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/automation/guid.h"

namespace platform::automation {

namespace {

class Library {
public:
    // Guards classes, definitions and checked against concurrent registration.
    std::mutex mu;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::vector<LibraryDefinition> definitions;
    bool checked = false;

    std::once_flag once;
    std::string error;
    // Creatable classes in class_order order; views and info.classes follow the same order.
    std::vector<const ClassInfo*> ordered;
    std::unordered_map<std::string, const ClassInfo*, NoCaseHash, NoCaseEq> keys;
    std::string name, app_name, libid, appid, help;
    std::vector<const hd_type_info*> views;
    // Its pointers point into strings and views of this object, which is never destroyed, so they
    // stay valid.
    hd_library_info info{};

    void run_check();
    void add_error(const std::string& e) {
        if (!error.empty()) error += '\n';
        error += e;
    }
    void order_classes(const LibraryDefinition& def);
};

// Never destroyed: thread-exit hooks and late releases may run after static
// destructors.
Library& lib() {
    static Library* l = new Library;
    return *l;
}

// Each name in class_order must appear once, match a registered class and name a creatable one,
// and every creatable class must be listed. Because the set ignores case, {"a", "A"} is reported
// as listed twice.
void Library::order_classes(const LibraryDefinition& def) {
    std::unordered_set<std::string, NoCaseHash, NoCaseEq> listed;
    for (const auto& n : def.class_order) {
        if (!listed.insert(n).second) add_error("class \"" + n + "\" is listed twice in the class order");
        const ClassInfo* c = nullptr;
        for (const auto& k : classes)
            if (NoCaseEq{}(k->name(), n)) c = k.get();
        if (!c) add_error("class \"" + n + "\" is listed but not registered");
        else if (!c->creatable()) add_error("class \"" + n + "\" is listed but not creatable");
        else ordered.push_back(c);
    }
    for (const auto& k : classes)
        if (k->creatable() && !listed.count(k->name()))
            add_error("class \"" + k->name() + "\" is registered but missing from the class order");
}

void Library::run_check() {
    std::lock_guard lk(mu);
    // Set before any checking, so register_class refuses every class that arrives from here on.
    checked = true;
    if (definitions.size() != 1) {
        add_error(definitions.empty() ? "the library name is not defined"
                                      : "the library is defined more than once");
    }
    std::unordered_set<std::string, NoCaseHash, NoCaseEq> names;
    for (const auto& c : classes) {
        if (!names.insert(c->name()).second) add_error("class \"" + c->name() + "\" is registered twice");
        if (!c->error().empty()) add_error("class \"" + c->name() + "\": " + c->error());
    }
    // With no definition there is nothing more to check, and its error has already been recorded.
    if (definitions.empty()) return;
    const auto& def = definitions.front();
    name = def.name;
    app_name = def.app_name.empty() ? def.name : def.app_name;
    if (name.empty()) add_error("the library name is empty");
    order_classes(def);
    // Keys and info are built only from a table without faults; after a failed check info stays
    // zero, with nclasses 0.
    if (!error.empty()) return;
    for (const auto* c : ordered) {
        // Each class claims four keys, and any two equal keys (ignoring case), even within one
        // class, are a fault.
        for (const std::string* k : {&c->progid(), &c->versioned_progid(), &c->name(), &c->clsid()})
            if (!keys.emplace(*k, c).second) add_error("the name \"" + *k + "\" is taken twice");
        views.push_back(&c->type_info());
    }
    libid = derive_guid("LIBID", name);
    appid = derive_guid("AppID", name);
    help = "Calvora Pelliton - " + name + ".dll";
    info.name = name.c_str();
    info.app_name = app_name.c_str();
    info.libid = libid.c_str();
    info.appid = appid.c_str();
    info.help_string = help.c_str();
    info.nclasses = static_cast<uint32_t>(views.size());
    info.classes = views.data();
}

}  // namespace

bool define_library(LibraryDefinition def) {
    Library& l = lib();
    std::lock_guard lk(l.mu);
    // Extra definitions are kept, so the check can report that the library is defined more than
    // once.
    l.definitions.push_back(std::move(def));
    return true;
}

bool register_class(std::unique_ptr<ClassInfo> cls) {
    Library& l = lib();
    std::lock_guard lk(l.mu);
    if (!cls) return false;
    // A class arriving after the check would silently be missing from it.
    if (l.checked) return false;
    l.classes.push_back(std::move(cls));
    return true;
}

const ClassInfo* find_class(std::string_view name) {
    Library& l = lib();
    std::lock_guard lk(l.mu);
    for (const auto& c : l.classes)
        if (NoCaseEq{}(c->name(), name)) return c.get();
    return nullptr;
}

const std::string& check_library() {
    Library& l = lib();
    // Concurrent first callers wait for the one run, and the returned reference stays valid for
    // the life of the process.
    std::call_once(l.once, [&l] { l.run_check(); });
    return l.error;
}

const ClassInfo* find_creatable(std::string_view key) {
    // After a failed check every lookup returns nullptr.
    if (!check_library().empty()) return nullptr;
    const auto& keys = lib().keys;
    auto it = keys.find(key);
    return it == keys.end() ? nullptr : it->second;
}

const ClassInfo* class_of_factory(const hd_factory* f) {
    if (!f || !check_library().empty()) return nullptr;
    // Only pointers are compared, so a foreign pointer is never dereferenced.
    for (const ClassInfo* c : lib().ordered)
        if (c->factory_handle() == f) return c;
    return nullptr;
}

const hd_library_info& library_info() {
    // Runs the check first, so info is filled exactly when the check passed.
    check_library();
    return lib().info;
}

}  // namespace platform::automation
