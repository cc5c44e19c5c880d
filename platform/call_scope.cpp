#include "platform/call_scope.h"

namespace platform {

namespace {

struct ThreadCalls {
    uint64_t serial = 0;  // of the running outer call
    uint64_t next = 0;
    int depth = 0;
};

thread_local ThreadCalls calls;

}  // namespace

OuterCall::OuterCall() {
    if (calls.depth++ == 0) calls.serial = ++calls.next;
}

OuterCall::~OuterCall() {
    if (--calls.depth == 0) calls.serial = 0;
}

uint64_t outer_call_serial() { return calls.serial; }

}  // namespace platform
