// Member calls and object control on a component of this library.
// Internal to a component library (exports.cpp).
#pragma once

#include <cstdint>

#include "platform/automation/abi.h"

namespace platform::automation {

// hd_invoke: the member of DISPID dispid with args in declared order.
int32_t invoke(hd_object h, int32_t dispid, uint16_t flags, hd_variant* args, uint32_t nargs,
               hd_variant* result);
// hd_object_control: Activate, Deactivate, CanBePooled under the events lock.
int32_t object_control(hd_object h, int32_t operation, int32_t* answer);

}  // namespace platform::automation
