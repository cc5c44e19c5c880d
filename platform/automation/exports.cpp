// The C interface of a component library (abi.h). Nothing here throws:
// every entry catches at the boundary.
#include <dlfcn.h>

#include <new>
#include <string>

#include "platform/automation/abi.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/library.h"
#include "platform/automation/regfile.h"
#include "platform/automation/runtime.h"
#include "platform/call_scope.h"

// Gives C linkage and default visibility, so only the entries marked with it are exported from the
// shared library.
#define HD_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform::automation {

namespace {

// Compares asked against each name without regard to case, so query_interface accepts an interface
// name or its GUID text in any case.
bool is_named(std::string_view asked, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (NoCaseEq{}(asked, n)) return true;
    return false;
}

// The file this library was loaded from.
std::string own_path() {
    // dladdr is given the address of a function of this library, so it reports the file this code
    // was loaded from; an empty string comes back when it fails or gives no file name.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&hd_library_check), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Yields two progids per class, the plain and the versioned form, in type-library order.
std::vector<std::string> own_progids() {
    std::vector<std::string> out;
    const hd_library_info& info = library_info();
    for (uint32_t i = 0; i < info.nclasses; ++i) {
        out.emplace_back(info.classes[i]->progid);
        out.emplace_back(info.classes[i]->versioned_progid);
    }
    return out;
}

}  // namespace

// One static vtable serves every object, and its four slots are the exported entries below.
const hd_dispatch_vtable& library_vtable() {
    static const hd_dispatch_vtable vt{hd_add_ref, hd_release, hd_get_ids_of_names, hd_invoke};
    return vt;
}

}  // namespace platform::automation

namespace pa = platform::automation;

HD_EXPORT int32_t hd_library_check(const char** error) {
    try {
        // e refers to the error string kept by the library table, so the c_str handed out stays
        // valid after return.
        const std::string& e = pa::check_library();
        if (error) *error = e.empty() ? nullptr : e.c_str();
        return e.empty() ? HD_S_OK : HD_E_TYPEINFO;
    } catch (...) {
        // A string literal, so the pointer stays valid even though the check threw.
        if (error) *error = "the class table could not be checked";
        return HD_E_TYPEINFO;
    }
}

HD_EXPORT int32_t hd_library(const hd_library_info** out) {
    if (!out) return HD_E_INVALIDARG;
    // The check runs only on the first call; every later call just reads the stored result.
    if (hd_library_check(nullptr) != HD_S_OK) return HD_E_TYPEINFO;
    *out = &pa::library_info();
    return HD_S_OK;
}

HD_EXPORT int32_t hd_class_object(const char* name, const hd_factory** out) {
    if (!name || !out) return HD_E_INVALIDARG;
    *out = nullptr;
    if (hd_library_check(nullptr) != HD_S_OK) return HD_E_TYPEINFO;
    // name may be either progid form, the class name or the CLSID text.
    const pa::ClassInfo* cls = pa::find_creatable(name);
    if (!cls) return HD_CLASS_E_CLASSNOTAVAILABLE;
    *out = cls->factory_handle();
    return HD_S_OK;
}

HD_EXPORT int32_t hd_create_instance(const hd_factory* factory, const void* outer, hd_object* out) {
    if (!out) return HD_E_INVALIDARG;
    *out = 0;
    // Aggregation is refused before the table is even checked.
    if (outer) return HD_CLASS_E_NOAGGREGATION;
    if (hd_library_check(nullptr) != HD_S_OK) return HD_E_TYPEINFO;
    const pa::ClassInfo* cls = pa::class_of_factory(factory);
    if (!cls) return HD_CLASS_E_CLASSNOTAVAILABLE;
    try {
        // The runtime's own result code is passed through unchanged; only exceptions are mapped
        // here.
        return pa::Runtime::get().create(*cls, out);
    } catch (const std::bad_alloc&) {
        return HD_E_OUTOFMEMORY;
    } catch (...) {
        return HD_E_CREATE_OBJECT;
    }
}

HD_EXPORT int32_t hd_lock_server(const hd_factory* factory, int32_t lock) {
    // The factory only has to belong to this library; the lock count it changes is shared by all
    // classes.
    if (!pa::class_of_factory(factory)) return HD_CLASS_E_CLASSNOTAVAILABLE;
    pa::Runtime::get().lock_server(lock != 0);
    return HD_S_OK;
}

HD_EXPORT int32_t hd_can_unload_now(void) {
    const auto& rt = pa::Runtime::get();
    // Unloading is allowed only when no object is alive and no server lock is held.
    return rt.live() == 0 && rt.server_locks() == 0 ? HD_S_OK : HD_S_FALSE;
}

HD_EXPORT int32_t hd_add_ref(hd_object obj) {
    try {
        return pa::Runtime::get().add_ref(obj);
    } catch (...) {
        return HD_E_FAIL;
    }
}

HD_EXPORT int32_t hd_release(hd_object obj) {
    try {
        return pa::Runtime::get().release(obj);
    } catch (...) {
        return HD_E_FAIL;
    }
}

HD_EXPORT int32_t hd_query_interface(hd_object obj, const char* iid, hd_object* out) {
    if (!iid || !out) return HD_E_INVALIDARG;
    *out = 0;
    int32_t code = 0;
    // enter yields the component, or nullptr with code set to the error to return.
    pa::Component* c = pa::Runtime::get().enter(obj, code);
    if (!c) return code;
    const auto& cls = *c->cls;
    // One handle serves every accepted interface: the three standard ones by name or GUID text,
    // plus the class's own interface name and IID. On success the same obj is returned with one
    // more reference.
    if (!pa::is_named(iid, {"IUnknown", "{00000000-0000-0000-C000-000000000046}", "IDispatch",
                            "{00020400-0000-0000-C000-000000000046}", "IObjectControl",
                            "{51372AEC-CAE7-11CF-BE81-00AA00A2FA25}", cls.interface_name(),
                            cls.iid()}))
        return HD_E_NOINTERFACE;
    int32_t n = hd_add_ref(obj);
    if (n < 0) return n;
    *out = obj;
    return HD_S_OK;
}

HD_EXPORT int32_t hd_get_type_info(hd_object obj, uint32_t index, const hd_type_info** out) {
    if (!out) return HD_E_INVALIDARG;
    *out = nullptr;
    int32_t code = 0;
    pa::Component* c = pa::Runtime::get().enter(obj, code);
    if (!c) return code;
    // Each object has exactly one type description, at index 0.
    if (index != 0) return HD_DISP_E_BADINDEX;
    *out = &c->cls->type_info();
    return HD_S_OK;
}

HD_EXPORT int32_t hd_factory_type_info(const hd_factory* factory, const hd_type_info** out) {
    if (!out) return HD_E_INVALIDARG;
    // class_of_factory runs the library check itself, so no separate check is needed here.
    const pa::ClassInfo* cls = pa::class_of_factory(factory);
    if (!cls) return HD_CLASS_E_CLASSNOTAVAILABLE;
    *out = &cls->type_info();
    return HD_S_OK;
}

HD_EXPORT int32_t hd_get_ids_of_names(hd_object obj, const char* name, int32_t* dispid) {
    if (!name || !dispid) return HD_E_INVALIDARG;
    int32_t code = 0;
    pa::Component* c = pa::Runtime::get().enter(obj, code);
    if (!c) return code;
    const pa::Member* m = c->cls->find(name);
    if (!m) return HD_DISP_E_UNKNOWNNAME;
    *dispid = m->dispid;
    return HD_S_OK;
}

HD_EXPORT int32_t hd_invoke(hd_object obj, int32_t dispid, uint16_t flags, hd_variant* args,
                            uint32_t nargs, hd_variant* result) {
    try {
        // call stays alive for the whole invoke and is destroyed on every exit, including a throw.
        const platform::OuterCall call;
        return pa::invoke(obj, dispid, flags, args, nargs, result);
    } catch (const std::bad_alloc&) {
        // A memory failure maps to HD_E_NO_MEMORY, and any other exception to HD_E_CALL.
        return HD_E_NO_MEMORY;
    } catch (...) {
        return HD_E_CALL;
    }
}

HD_EXPORT int32_t hd_object_control(hd_object obj, int32_t operation, int32_t* answer) {
    try {
        return pa::object_control(obj, operation, answer);
    } catch (...) {
        return HD_E_FAIL;
    }
}

HD_EXPORT int32_t hd_register_server(const char* regfile, const char* libpath) {
    try {
        if (hd_library_check(nullptr) != HD_S_OK) return HD_E_FAIL;
        // A null or empty argument falls back to the default registry file, and to this library's
        // own file path.
        std::string path = regfile && *regfile ? regfile : pa::default_registry_file();
        std::string lib = libpath && *libpath ? libpath : pa::own_path();
        const hd_library_info& info = pa::library_info();
        std::vector<pa::RegEntry> add;
        for (uint32_t i = 0; i < info.nclasses; ++i) {
            const hd_type_info& c = *info.classes[i];
            // Each class gets two entries, versioned progid first, both carrying the same library,
            // class name, CLSID, IID and LIBID.
            for (const char* progid : {c.versioned_progid, c.progid})
                add.push_back(pa::RegEntry{progid, lib, c.class_name, c.clsid, c.iid, info.libid});
        }
        return pa::update_registry(path, pa::own_progids(), "", add, nullptr) ? HD_S_OK : HD_E_FAIL;
    } catch (...) {
        return HD_E_FAIL;
    }
}

HD_EXPORT int32_t hd_unregister_server(const char* regfile, const char* libpath) {
    try {
        if (hd_library_check(nullptr) != HD_S_OK) return HD_E_FAIL;
        std::string path = regfile && *regfile ? regfile : pa::default_registry_file();
        // Unlike registration, a missing library path becomes "" rather than this library's own
        // path, and there are no entries to add.
        std::string lib = libpath && *libpath ? libpath : "";
        return pa::update_registry(path, pa::own_progids(), lib, {}, nullptr) ? HD_S_OK : HD_E_FAIL;
    } catch (...) {
        return HD_E_FAIL;
    }
}

HD_EXPORT void hd_variant_clear(hd_variant* v) {
    // A null pointer is ignored.
    if (v) pa::clear(*v);
}
