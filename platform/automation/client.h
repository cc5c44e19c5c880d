// The host side of the automation stand-in: reads the registration file,
// loads each component library once, creates components by programmatic
// name and calls their members by name with Variants.
//
//   Client client;                      // registration file: default location
//   Component page;
//   if (client.create("Pelto.nv_logon", page) == 0) {
//       std::vector<Variant> args{...};
//       Variant html;
//       int32_t rc = page.call("onetripex", args, &html);
//   }                                   // released when page goes
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/automation/abi.h"
#include "platform/automation/regfile.h"
#include "platform/automation/variant.h"

namespace platform::automation {

// The entry points of one loaded library.
struct LibraryApi {
    std::string path;
    void* handle = nullptr;
    decltype(&hd_library_check) library_check = nullptr;
    decltype(&hd_library) library = nullptr;
    decltype(&hd_class_object) class_object = nullptr;
    decltype(&hd_create_instance) create_instance = nullptr;
    decltype(&hd_lock_server) lock_server = nullptr;
    decltype(&hd_can_unload_now) can_unload_now = nullptr;
    decltype(&hd_add_ref) add_ref = nullptr;
    decltype(&hd_release) release = nullptr;
    decltype(&hd_query_interface) query_interface = nullptr;
    decltype(&hd_get_type_info) type_info = nullptr;
    decltype(&hd_factory_type_info) factory_type_info = nullptr;
    decltype(&hd_get_ids_of_names) get_ids_of_names = nullptr;
    decltype(&hd_invoke) invoke = nullptr;
    decltype(&hd_object_control) object_control = nullptr;
    decltype(&hd_register_server) register_server = nullptr;
    decltype(&hd_unregister_server) unregister_server = nullptr;
};

// A counted reference to one component; released on destruction. Used on
// the thread that created it.
class Component {
public:
    Component() = default;
    Component(const LibraryApi* api, hd_object obj) : api_(api), obj_(obj) {}
    Component(Component&& o) noexcept : api_(o.api_), obj_(o.obj_) { o.obj_ = 0; }
    Component& operator=(Component&& o) noexcept;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() { reset(); }

    explicit operator bool() const { return obj_ != 0; }
    hd_object handle() const { return obj_; }
    const LibraryApi* api() const { return api_; }
    // Releases the reference (no-op when empty).
    void reset();

    // Calls a member by name (any case): a method with args in declared
    // order (by-reference arguments are replaced by their new values), or a
    // property read when it is a property and args is empty. result may be
    // null. 0, or the failure code (HD_E_CALL for an unknown name).
    int32_t call(std::string_view member, std::span<Variant> args = {}, Variant* result = nullptr);
    // Reads or writes a property by name.
    int32_t get(std::string_view property, Variant& out);
    int32_t put(std::string_view property, const Variant& value);
    // The member at dispid, with explicit flags (HD_INVOKE_*).
    int32_t invoke(int32_t dispid, uint16_t flags, std::span<Variant> args, Variant* result);
    // DISPID of a name; HD_DISP_E_UNKNOWNNAME when none.
    int32_t dispid(std::string_view name, int32_t& out) const;
    // The class's type description, or nullptr.
    const hd_type_info* type_info() const;
    // Object control (HD_CONTROL_*).
    int32_t control(int32_t operation, int32_t* answer = nullptr);

    // Takes over an object reference that a member of this component's
    // library returned; empty when v holds none or one of another library.
    Component adopt(Variant& v) const;

private:
    const LibraryApi* api_ = nullptr;
    hd_object obj_ = 0;
};

class Client {
public:
    // registry: the registration file; empty = default_registry_file().
    explicit Client(std::string registry = {});
    // Libraries stay loaded for the life of the process: their thread-exit
    // hooks must outlive every thread that used them.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Creates a component by programmatic name (either form, any case).
    // 0, or HD_E_TYPEINFO when the name is not registered, the file or the
    // library cannot be read; otherwise the library's creation code.
    int32_t create(std::string_view progid, Component& out);
    // Loads a library file (cached by path); nullptr when it cannot be
    // loaded or fails its start-up check (see last_error).
    const LibraryApi* load(const std::string& path);
    // Writes or removes the entries of a library file in the registration
    // file. 0 or HD_E_FAIL / HD_E_TYPEINFO.
    int32_t register_library(const std::string& path);
    int32_t unregister_library(const std::string& path);
    // The registration of a programmatic name, or nullopt.
    std::optional<RegEntry> find(std::string_view progid);
    // Reads the registration file again at the next use.
    void reload();

    const std::string& registry() const { return registry_; }
    // Why the last failing call of this client failed (empty when unknown).
    std::string last_error() const;

private:
    bool ensure_registry();
    const LibraryApi* load_locked(const std::string& path);

    mutable std::mutex mu_;
    std::string registry_;
    bool read_ = false;
    bool read_ok_ = false;
    std::unordered_map<std::string, RegEntry> entries_;  // lower-cased progid
    std::unordered_map<std::string, std::unique_ptr<LibraryApi>> libs_;
    std::string error_;
};

}  // namespace platform::automation
