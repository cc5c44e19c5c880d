#include "platform/call_scope.h"

#include <utility>
#include <vector>

namespace platform {

namespace {

struct EndHook {
    CallEndFn fn;
    void* ctx;
};

struct ThreadCalls {
    uint64_t serial = 0;  // of the running outer call
    uint64_t next = 0;
    int depth = 0;
    std::vector<EndHook> at_end;
};

thread_local ThreadCalls calls;

}  // namespace

OuterCall::OuterCall() {
    if (calls.depth++ == 0) calls.serial = ++calls.next;
}

OuterCall::~OuterCall() {
    if (--calls.depth != 0) return;
    // A hook may register again (a new call would); run the ones taken now.
    std::vector<EndHook> hooks;
    hooks.swap(calls.at_end);
    for (const EndHook& h : hooks) h.fn(h.ctx);
    calls.serial = 0;
}

uint64_t outer_call_serial() { return calls.serial; }

bool at_call_end(CallEndFn fn, void* ctx) {
    if (calls.depth == 0) return false;
    for (const EndHook& h : calls.at_end)
        if (h.fn == fn && h.ctx == ctx) return true;
    calls.at_end.push_back({fn, ctx});
    return true;
}

void forget_call_end(void* ctx) {
    std::erase_if(calls.at_end, [ctx](const EndHook& h) { return h.ctx == ctx; });
}

}  // namespace platform
