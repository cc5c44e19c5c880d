// What a component library's classes build on: the object base, the
// runtime instance an object lives in (one per library and thread, holding
// the transaction object SQLCA), and object references that cross the
// boundary as dispatch values.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::automation {

class ClassInfo;
class Instance;

// The runtime instance of the calling code: set while a component of this
// library is created, called or destroyed (and by InstanceScope); nullptr
// elsewhere.
Instance* current_instance();

// Makes inst the current instance for the scope (direct use of classes
// without the runtime, as benchmarks and tests do).
class InstanceScope {
public:
    explicit InstanceScope(Instance* inst);
    ~InstanceScope();
    InstanceScope(const InstanceScope&) = delete;
    InstanceScope& operator=(const InstanceScope&) = delete;

private:
    Instance* saved_;
};

// A per-instance object that the page layer keeps by name (the application
// object, error and message objects, ...). Destroyed with the instance.
class InstanceObject {
public:
    virtual ~InstanceObject() = default;
};

class Instance {
public:
    explicit Instance(std::string app_name);
    // Disconnects SQLCA when it is still connected (which commits pending
    // work), then destroys the named objects in reverse creation order.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& app_name() const { return app_name_; }
    // The instance's transaction object, shared by every component of it.
    platform::db::Transaction& sqlca() { return *sqlca_; }

    // The named object, or nullptr.
    InstanceObject* find(std::string_view key) const;
    // Stores obj under key (replacing any) and returns it.
    InstanceObject& put(std::string key, std::unique_ptr<InstanceObject> obj);
    // The object of type T under key, made with make() on first use.
    template <class T, class Make>
    T& get_or_make(std::string_view key, Make&& make) {
        if (auto* o = find(key)) return static_cast<T&>(*o);
        return static_cast<T&>(put(std::string(key), make()));
    }

    // Live components on this instance.
    uint32_t components() const { return components_.load(std::memory_order_relaxed); }

private:
    friend class Runtime;
    std::string app_name_;
    std::unique_ptr<platform::db::Transaction> sqlca_;
    std::vector<std::pair<std::string, std::unique_ptr<InstanceObject>>> objects_;
    std::atomic<uint32_t> components_{0};
    int entry_ = -1;  // thread-table entry; -1: serves one component, or its thread ended
};

// Runs for every new instance of this library, after SQLCA exists (the page
// layer's extension point). Set at load time; an exception from it fails
// the creation with HD_E_NEW_INSTANCE.
void set_instance_initializer(std::function<void(Instance&)> init);

// The DataWindow engine's transaction-server entries ("dwTxnServerLoading",
// "dwTxnServerUnLoading"), called around Activate and Deactivate when set.
void set_txn_server_hooks(std::function<void(Instance&)> loading,
                          std::function<void(Instance&)> unloading);

// Base of every class a library exposes. The instance is the current one at
// construction.
class Object {
public:
    Object() : instance_(current_instance()) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // nullptr only for objects made outside any instance.
    Instance* instance() const { return instance_; }

    // Transaction-server events (object control); the defaults do nothing
    // and refuse pooling.
    virtual void activate() {}
    virtual void deactivate() {}
    virtual bool can_be_pooled() { return false; }

private:
    Instance* instance_;
};

// An object reference crossing the boundary: a member result or argument
// declared as an object. A borrowed reference keeps the component that
// handed it out alive; an owned one is destroyed with its component.
class Dispatch {
public:
    Dispatch() = default;
    static Dispatch owned(const ClassInfo& cls, std::unique_ptr<Object> obj) {
        Dispatch d;
        d.cls_ = &cls;
        d.object_ = obj.get();
        d.owned_ = std::move(obj);
        return d;
    }
    static Dispatch borrowed(const ClassInfo& cls, Object& obj) {
        Dispatch d;
        d.cls_ = &cls;
        d.object_ = &obj;
        return d;
    }

    bool is_null() const { return object_ == nullptr; }
    Object* object() const { return object_; }
    const ClassInfo* cls() const { return cls_; }
    std::unique_ptr<Object> take_owned() { return std::move(owned_); }

private:
    const ClassInfo* cls_ = nullptr;
    Object* object_ = nullptr;
    std::unique_ptr<Object> owned_;
};

}  // namespace platform::automation
