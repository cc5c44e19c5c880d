#include "platform/call_scope.h"

#include <algorithm>

namespace platform {

namespace {

struct EndHook {
    CallEndFn fn;
    void* ctx;
};

// Trivially destructible: component libraries are loaded and unloaded at
// run time, and thread-local objects with destructors tie them down.
constexpr int kMaxHooks = 8;

struct ThreadCalls {
    uint64_t serial = 0;  // of the running outer call
    uint64_t next = 0;
    int depth = 0;
    int hooks = 0;
    EndHook at_end[kMaxHooks];
};

thread_local ThreadCalls calls;

}  // namespace

OuterCall::OuterCall() {
    if (calls.depth++ == 0) calls.serial = ++calls.next;
}

OuterCall::~OuterCall() {
    if (--calls.depth != 0) return;
    // Hooks run with no call in progress, so they cannot register again.
    EndHook taken[kMaxHooks];
    const int n = calls.hooks;
    std::copy(calls.at_end, calls.at_end + n, taken);
    calls.hooks = 0;
    for (int i = 0; i < n; ++i) taken[i].fn(taken[i].ctx);
    calls.serial = 0;
}

uint64_t outer_call_serial() { return calls.serial; }

bool at_call_end(CallEndFn fn, void* ctx) {
    if (calls.depth == 0 || calls.hooks == kMaxHooks) return false;
    for (int i = 0; i < calls.hooks; ++i)
        if (calls.at_end[i].fn == fn && calls.at_end[i].ctx == ctx) return true;
    calls.at_end[calls.hooks++] = {fn, ctx};
    return true;
}

void forget_call_end(void* ctx) {
    const EndHook* end = std::remove_if(calls.at_end, calls.at_end + calls.hooks,
                                        [ctx](const EndHook& h) { return h.ctx == ctx; });
    calls.hooks = static_cast<int>(end - calls.at_end);
}

}  // namespace platform
