// Invoke: calls, property reads and writes, and object control, each
// answered from the class description so that a call by name and a call by
// DISPID reach the same member.
#include "platform/automation/dispatch.h"

#include <new>

#include "platform/automation/runtime.h"

namespace platform::automation {

namespace {

int32_t property_access(const Member& m, Object& obj, uint16_t flags, hd_variant* args,
                        uint32_t nargs, hd_variant* result) {
    if (flags & HD_INVOKE_PROPPUT) {
        if (nargs != 1 || !m.put) return HD_E_PROP_ASSIGN;
        return m.put(obj, args[0]);
    }
    if (nargs != 0 || !m.get) return HD_E_PROP_FIND;
    hd_variant tmp{};
    if (int32_t rc = m.get(obj, tmp); rc != 0) {
        clear(tmp);
        return rc;
    }
    if (result) {
        clear(*result);
        *result = tmp;
    } else {
        clear(tmp);
    }
    return 0;
}

int32_t call_member(const Member& m, Object& obj, uint16_t flags, hd_variant* args,
                    uint32_t nargs, hd_variant* result) {
    if (m.kind == HD_MEMBER_PROPERTY) return property_access(m, obj, flags, args, nargs, result);
    if (flags & HD_INVOKE_PROPPUT) return HD_E_PROP_ASSIGN;
    // No public function of that name takes this many arguments.
    if (nargs != m.params.size()) return HD_E_CALL;
    return m.call(obj, args, result);
}

// The code for a DISPID that names no member, by what was asked for.
int32_t unknown_member(uint16_t flags) {
    if (flags & HD_INVOKE_PROPPUT) return HD_E_PROP_ASSIGN;
    if (flags & HD_INVOKE_METHOD) return HD_E_CALL;
    return HD_E_PROP_FIND;
}

}  // namespace

int32_t invoke(hd_object h, int32_t dispid, uint16_t flags, hd_variant* args, uint32_t nargs,
               hd_variant* result) {
    Runtime& rt = Runtime::get();
    int32_t code = 0;
    Component* c = rt.enter(h, code);
    if (!c) return code;
    if (!c->object) return HD_E_NO_OBJECT;
    if (!c->instance) return HD_E_NO_INSTANCE;
    if ((flags & (HD_INVOKE_METHOD | HD_INVOKE_PROPGET | HD_INVOKE_PROPPUT)) == 0)
        return HD_E_CALL;
    if (nargs > 0 && !args) return HD_E_CALL;
    const Member* m = c->cls->member(dispid);
    if (!m) return unknown_member(flags);
    // Holding a reference keeps the object alive should the call release
    // the component.
    rt.add_ref(h);
    int32_t rc = 0;
    {
        CallScope scope(h, c->instance);
        try {
            rc = call_member(*m, *c->object, flags, args, nargs, result);
        } catch (const std::bad_alloc&) {
            rc = HD_E_NO_MEMORY;
        } catch (...) {
            rc = HD_E_CALL;
        }
    }
    rt.release(h);
    return rc;
}

int32_t object_control(hd_object h, int32_t operation, int32_t* answer) {
    Runtime& rt = Runtime::get();
    int32_t code = 0;
    Component* c = rt.enter(h, code);
    if (!c) return code;
    if (!c->object) return HD_E_NO_OBJECT;
    if (operation < HD_CONTROL_ACTIVATE || operation > HD_CONTROL_CAN_BE_POOLED)
        return HD_E_INVALIDARG;
    std::unique_lock lk(rt.events_lock(), std::defer_lock);
    if (!lk.try_lock_for(rt.lock_timeout())) return HD_E_FAIL;
    rt.add_ref(h);
    int32_t rc = 0;
    {
        CallScope scope(h, c->instance);
        try {
            switch (operation) {
                case HD_CONTROL_ACTIVATE:
                    rt.txn_loading(*c->instance);
                    c->object->activate();
                    break;
                case HD_CONTROL_DEACTIVATE:
                    c->object->deactivate();
                    rt.txn_unloading(*c->instance);
                    break;
                default: {
                    bool pool = c->object->can_be_pooled();
                    if (answer) *answer = pool ? 1 : 0;
                    break;
                }
            }
        } catch (...) {
            rc = HD_E_FAIL;
        }
    }
    lk.unlock();
    rt.release(h);
    return rc;
}

}  // namespace platform::automation
