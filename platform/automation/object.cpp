/*
 * Holds the current instance in a thread_local pointer, which InstanceScope saves and restores so
 * that scopes nest. It also implements the Instance's named objects as a vector searched linearly
 * by key, and the two setters hand their hooks to the runtime singleton.
 */
#include "platform/automation/object.h"

#include "platform/automation/runtime.h"

namespace platform::automation {

namespace {
thread_local Instance* t_current = nullptr;
}  // namespace

Instance* current_instance() { return t_current; }

InstanceScope::InstanceScope(Instance* inst) : saved_(t_current) { t_current = inst; }
InstanceScope::~InstanceScope() { t_current = saved_; }

Instance::Instance(std::string app_name)
    : app_name_(std::move(app_name)), sqlca_(std::make_unique<platform::db::Transaction>()) {}

Instance::~Instance() {
    // This instance stays current while SQLCA disconnects and the objects are destroyed, so their
    // destructors can reach it.
    InstanceScope scope(this);
    // A destructor has no caller to tell that the last commit failed.
    if (sqlca_ && sqlca_->dbhandle() != 0) (void)sqlca_->disconnect();
    while (!objects_.empty()) objects_.pop_back();
    sqlca_.reset();
}

InstanceObject* Instance::find(std::string_view key) const {
    for (const auto& [k, o] : objects_)
        if (k == key) return o.get();
    return nullptr;
}

InstanceObject& Instance::put(std::string key, std::unique_ptr<InstanceObject> obj) {
    for (auto& [k, o] : objects_) {
        if (k == key) {
            // The key keeps its place in the list, and the old object is destroyed by this
            // assignment.
            o = std::move(obj);
            return *o;
        }
    }
    objects_.emplace_back(std::move(key), std::move(obj));
    return *objects_.back().second;
}

void set_instance_initializer(std::function<void(Instance&)> init) {
    Runtime::get().set_initializer(std::move(init));
}

void set_txn_server_hooks(std::function<void(Instance&)> loading,
                          std::function<void(Instance&)> unloading) {
    Runtime::get().set_txn_hooks(std::move(loading), std::move(unloading));
}

}  // namespace platform::automation
