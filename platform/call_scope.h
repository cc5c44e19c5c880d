// The outermost call a host makes into a component, as a unit of work on
// its thread: settings files are looked at once per such call, not once
// per value read from them.
#pragma once

#include <cstdint>

namespace platform {

// Marks a call from outside the library for as long as it lives; calls
// made from inside it (one component calling another) belong to it.
class OuterCall {
public:
    OuterCall();
    ~OuterCall();
    OuterCall(const OuterCall&) = delete;
    OuterCall& operator=(const OuterCall&) = delete;
};

// A number that names the outer call running on this thread, different for
// every outer call; 0 when none is running (tools, tests, start-up).
uint64_t outer_call_serial();

// Work that must not outlive the outer call running on this thread (a
// read transaction held for it): fn(ctx) runs when that call returns, once
// however often it was asked for. False, and nothing registered, when no
// outer call is running, or when 8 are waiting already.
using CallEndFn = void (*)(void* ctx);
bool at_call_end(CallEndFn fn, void* ctx);
// Withdraws what ctx registered on this thread (before ctx goes away).
void forget_call_end(void* ctx);

}  // namespace platform
