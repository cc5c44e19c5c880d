/*
 * Loads component libraries with dlopen, binds their hd_* entry points into a LibraryApi, and
 * wraps created objects in Component, which turns member names into DISPIDs and forwards each call
 * through the library's own invoke. Client reads the registration file lazily into a map keyed by
 * lower-cased progid. It caches one LibraryApi per path, storing failed loads as null. To create a
 * component it looks up the progid, loads that library and asks the library's factory for an
 * instance. mu_ guards the map, the library cache and error_; library creation and registration
 * code runs with it released.
 */
#include "platform/automation/client.h"
#include "platform/text.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform::automation {

namespace {

using text::lower;

// Resolves one exported symbol into the typed pointer fn; when the library does not export it, fn
// is left null and false is returned.
template <class F>
bool bind(void* h, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(h, name));
    return fn != nullptr;
}

// Hands invoke the first element's boundary value alongside the span's count; an empty span passes
// null with a count of zero.
hd_variant* raw(std::span<Variant> args) {
    return args.empty() ? nullptr : args.front().raw();
}

}  // namespace

// Self-assignment is skipped because reset would release the very reference being kept; otherwise
// the old reference is released first, and o is emptied so only one side releases the taken one.
Component& Component::operator=(Component&& o) noexcept {
    if (this != &o) {
        reset();
        api_ = o.api_;
        obj_ = o.obj_;
        o.obj_ = 0;
    }
    return *this;
}

// Only obj_ is cleared; api_ is kept, so a reset component still remembers its library.
void Component::reset() {
    if (obj_ && api_) api_->release(obj_);
    obj_ = 0;
}

int32_t Component::dispid(std::string_view name, int32_t& out) const {
    if (!obj_) return HD_E_NO_OBJECT;
    // Copied into a std::string to get the terminating NUL that the C entry point needs.
    std::string n(name);
    return api_->get_ids_of_names(obj_, n.c_str(), &out);
}

int32_t Component::invoke(int32_t dispid, uint16_t flags, std::span<Variant> args, Variant* result) {
    if (!obj_) return HD_E_NO_OBJECT;
    return api_->invoke(obj_, dispid, flags, raw(args), static_cast<uint32_t>(args.size()),
                        result ? result->raw() : nullptr);
}

int32_t Component::call(std::string_view member, std::span<Variant> args, Variant* result) {
    int32_t id = 0;
    int32_t rc = dispid(member, id);
    // The library's unknown-name code is reported as HD_E_CALL, the code a failed call gives.
    if (rc == HD_DISP_E_UNKNOWNNAME) return HD_E_CALL;
    if (rc != 0) return rc;
    // Both flags are set so that a name naming a property is read when args is empty.
    return invoke(id, HD_INVOKE_METHOD | HD_INVOKE_PROPGET, args, result);
}

int32_t Component::get(std::string_view property, Variant& out) {
    int32_t id = 0;
    int32_t rc = dispid(property, id);
    // An unknown property name reports HD_E_PROP_FIND here, and in put HD_E_PROP_ASSIGN, instead
    // of the lookup's own code.
    if (rc == HD_DISP_E_UNKNOWNNAME) return HD_E_PROP_FIND;
    if (rc != 0) return rc;
    return invoke(id, HD_INVOKE_PROPGET, {}, &out);
}

int32_t Component::put(std::string_view property, const Variant& value) {
    int32_t id = 0;
    int32_t rc = dispid(property, id);
    if (rc == HD_DISP_E_UNKNOWNNAME) return HD_E_PROP_ASSIGN;
    if (rc != 0) return rc;
    // invoke takes a mutable span, so the const value is copied and the copy is the single
    // argument the library sees.
    Variant v(value);
    return invoke(id, HD_INVOKE_PROPPUT, std::span<Variant>(&v, 1), nullptr);
}

const hd_type_info* Component::type_info() const {
    const hd_type_info* info = nullptr;
    // An empty component or any nonzero code from the library yields nullptr; only type
    // description index 0 is asked for.
    if (!obj_ || api_->type_info(obj_, 0, &info) != 0) return nullptr;
    return info;
}

int32_t Component::control(int32_t operation, int32_t* answer) {
    if (!obj_) return HD_E_NO_OBJECT;
    return api_->object_control(obj_, operation, answer);
}

// The variant's invoke pointer must equal this library's invoke; that is how an object of another
// library is told apart and refused.
Component Component::adopt(Variant& v) const {
    hd_variant& r = *v.raw();
    if (r.type != HD_VT_DISPATCH || !r.u.disp.obj || !r.u.disp.vt || !api_ ||
        r.u.disp.vt->invoke != api_->invoke)
        return Component();
    Component c(api_, r.u.disp.obj);
    // Zeroing the variant leaves it empty, so the reference is held only by c.
    r = hd_variant{};
    return c;
}

// An empty argument selects default_registry_file(); any other text is used unchanged as the path.
Client::Client(std::string registry)
    : registry_(registry.empty() ? default_registry_file() : std::move(registry)) {}

Client::~Client() = default;

std::string Client::last_error() const {
    std::lock_guard g(mu_);
    return error_;
}

void Client::reload() {
    std::lock_guard g(mu_);
    read_ = false;
}

bool Client::ensure_registry() {
    // Callers hold mu_. The first result, failed or not, is cached until reload or a registration
    // sets read_ back to false.
    if (read_) return read_ok_;
    std::vector<RegEntry> list;
    // read_ is set before reading so that a failing file is not retried on every lookup; error_
    // keeps the reason.
    read_ = true;
    read_ok_ = read_registry(registry_, list, &error_);
    // The old map is cleared even when the read fails, so a failed reread leaves no stale entries.
    entries_.clear();
    for (auto& e : list) {
        std::string key = lower(e.progid);
        // Keys are lower-cased so lookups ignore case; of "App.Page" and "app.page" in one file,
        // the later replaces the earlier under "app.page".
        entries_.insert_or_assign(std::move(key), std::move(e));
    }
    return read_ok_;
}

std::optional<RegEntry> Client::find(std::string_view progid) {
    std::lock_guard g(mu_);
    if (!ensure_registry()) return std::nullopt;
    auto it = entries_.find(lower(progid));
    if (it == entries_.end()) return std::nullopt;
    // Returns a copy, so the caller's entry outlives a later reread.
    return it->second;
}

// Callers hold mu_. Entries are only added, and each LibraryApi sits behind a unique_ptr, so a
// returned pointer stays valid for the Client's life.
const LibraryApi* Client::load_locked(const std::string& path) {
    auto it = libs_.find(path);
    if (it != libs_.end()) {
        // A path that failed before is cached as null and not opened again; error_ is rewritten
        // because the earlier message may have been replaced since.
        if (!it->second) error_ = "library " + path + " could not be loaded earlier";
        return it->second.get();
    }
    auto api = std::make_unique<LibraryApi>();
    api->path = path;
    // RTLD_NOW resolves every symbol at open, so an incomplete library fails here rather than at
    // first call; RTLD_LOCAL keeps its symbols out of other libraries' lookups.
    api->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!api->handle) {
        const char* e = dlerror();
        error_ = "cannot load " + path + ": " + (e ? e : "unknown error");
        libs_.emplace(path, nullptr);
        return nullptr;
    }
    void* h = api->handle;
    // The && chain stops at the first missing symbol; all sixteen entry points must be present for
    // the library to be accepted.
    bool ok = bind(h, "hd_library_check", api->library_check) && bind(h, "hd_library", api->library) &&
              bind(h, "hd_class_object", api->class_object) &&
              bind(h, "hd_create_instance", api->create_instance) &&
              bind(h, "hd_lock_server", api->lock_server) &&
              bind(h, "hd_can_unload_now", api->can_unload_now) && bind(h, "hd_add_ref", api->add_ref) &&
              bind(h, "hd_release", api->release) && bind(h, "hd_query_interface", api->query_interface) &&
              bind(h, "hd_get_type_info", api->type_info) &&
              bind(h, "hd_factory_type_info", api->factory_type_info) &&
              bind(h, "hd_get_ids_of_names", api->get_ids_of_names) && bind(h, "hd_invoke", api->invoke) &&
              bind(h, "hd_object_control", api->object_control) &&
              bind(h, "hd_register_server", api->register_server) &&
              bind(h, "hd_unregister_server", api->unregister_server);
    if (!ok) {
        error_ = path + " is not a component library (an entry point is missing)";
        libs_.emplace(path, nullptr);
        return nullptr;
    }
    const char* check = nullptr;
    if (api->library_check(&check) != 0) {
        // A library whose class table is unsound is refused as a whole.
        error_ = "library " + path + " failed its start-up check:\n" + (check ? check : "");
        libs_.emplace(path, nullptr);
        return nullptr;
    }
    return libs_.emplace(path, std::move(api)).first->second.get();
}

const LibraryApi* Client::load(const std::string& path) {
    std::lock_guard g(mu_);
    return load_locked(path);
}

int32_t Client::create(std::string_view progid, Component& out) {
    // Emptied first so that every failure path leaves out with no component.
    out.reset();
    const LibraryApi* api = nullptr;
    {
        std::lock_guard g(mu_);
        if (!ensure_registry()) return HD_E_TYPEINFO;
        auto it = entries_.find(lower(progid));
        if (it == entries_.end()) {
            error_ = std::string(progid) + " is not registered in " + registry_;
            return HD_E_TYPEINFO;
        }
        api = load_locked(it->second.library);
        if (!api) return HD_E_TYPEINFO;
    }
    // mu_ is already released here, so the library's factory and creation code run unlocked; api
    // stays valid because library entries are never removed.
    std::string name(progid);
    const hd_factory* factory = nullptr;
    int32_t rc = api->class_object(name.c_str(), &factory);
    if (rc != 0) return rc;
    hd_object obj = 0;
    rc = api->create_instance(factory, nullptr, &obj);
    if (rc != 0) return rc;
    out = Component(api, obj);
    return 0;
}

int32_t Client::register_library(const std::string& path) {
    std::error_code ec;
    // Made absolute and normalised so one file reached by different relative paths is cached once
    // and registered under one name; when that fails the path is used as given.
    std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) abs = path;
    // load takes and drops mu_ itself, so register_server then runs without the lock.
    const LibraryApi* api = load(abs);
    if (!api) return HD_E_TYPEINFO;
    int32_t rc = api->register_server(registry_.c_str(), abs.c_str());
    std::lock_guard g(mu_);
    if (rc != 0) error_ = "cannot write the registration file " + registry_;
    // The file may have been rewritten, so the next lookup rereads it whether or not registration
    // succeeded.
    read_ = false;
    return rc;
}

// Same steps as register_library, using the library's unregister entry point.
int32_t Client::unregister_library(const std::string& path) {
    std::error_code ec;
    std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) abs = path;
    const LibraryApi* api = load(abs);
    if (!api) return HD_E_TYPEINFO;
    int32_t rc = api->unregister_server(registry_.c_str(), abs.c_str());
    std::lock_guard g(mu_);
    if (rc != 0) error_ = "cannot write the registration file " + registry_;
    read_ = false;
    return rc;
}

}  // namespace platform::automation
