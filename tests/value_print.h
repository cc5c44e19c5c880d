// Shows platform::Value in googletest failure messages as kind and text.
#pragma once

#include <ostream>

#include "platform/value.h"

namespace platform {

inline void PrintTo(const Value& v, std::ostream* os) {
    static constexpr const char* kNames[] = {"null", "text", "number", "date", "datetime", "time"};
    *os << kNames[static_cast<int>(v.kind())];
    if (!v.is_null()) *os << " '" << v.to_text() << "'";
}

}  // namespace platform
