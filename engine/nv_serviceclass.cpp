/*
 * Keeps a process-wide, mutex-guarded registry of service class factories, matched by name without
 * regard to case. register_serviceclass validates a name and appends it; a clash puts the name
 * into doubled, so create_serviceclass refuses it from then on. Every refusal text is appended to
 * faults for serviceclass_faults. create_serviceclass copies the factory under the lock and calls
 * it after releasing it.
 */
#include "engine/nv_serviceclass.h"
#include "platform/text.h"

#include <mutex>
#include <new>

namespace {

bool same(std::string_view a, std::string_view b) { return platform::text::iequals(a, b); }

// Names longer than 128 characters are refused.
bool identifier(std::string_view s) { return s.size() <= 128 && platform::text::is_identifier(s); }

struct Registry {
    std::mutex mu;
    std::vector<std::pair<std::string, nv_serviceclass_factory>> classes;
    std::vector<std::string> doubled;  // registered twice: refused, never guessed
    std::string faults;
};

// Never destroyed: late DataStores may still look classes up at exit.
Registry& registry() {
    // Heap-allocated and never freed, so the registry outlives static destructors.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

bool register_serviceclass(std::string_view name, nv_serviceclass_factory make) {
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    std::string fault;
    if (!identifier(name))
        fault = "service class name \"" + std::string(name) + "\" is not an identifier";
    else if (!make)
        fault = "service class \"" + std::string(name) + "\" has no factory";
    // The duplicate check runs even after an earlier fault, so a bad factory under a taken name
    // still marks the name doubled, and the duplicate message replaces the earlier one.
    for (const auto& [n, f] : r.classes) {
        if (same(n, name)) {
            fault = "service class \"" + std::string(name) + "\" is registered twice";
            r.doubled.emplace_back(name);
        }
    }
    if (!fault.empty()) {
        // Faults are joined with line feeds.
        if (!r.faults.empty()) r.faults += '\n';
        r.faults += fault;
        return false;
    }
    r.classes.emplace_back(std::string(name), make);
    return true;
}

std::unique_ptr<nv_serviceclass> create_serviceclass(std::string_view name) {
    nv_serviceclass_factory make = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lk(r.mu);
        for (const auto& d : r.doubled)
            if (same(d, name)) return nullptr;
        for (const auto& [n, f] : r.classes)
            if (same(n, name)) make = f;
    }
    if (!make) return nullptr;
    // The factory runs outside the lock, so a constructor may itself use the registry.
    try {
        return make();
    } catch (const std::bad_alloc&) {
        // Out-of-memory propagates; every other exception becomes nullptr.
        throw;
    } catch (...) {
        return nullptr;
    }
}

std::string serviceclass_faults() {
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    return r.faults;
}

std::vector<std::string> registered_serviceclasses() {
    Registry& r = registry();
    std::lock_guard lk(r.mu);
    std::vector<std::string> out;
    for (const auto& [n, f] : r.classes) out.push_back(n);
    return out;
}
