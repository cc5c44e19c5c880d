// What a form's mandatory check counts as no entry: the saves that repeat
// the forms' checks on the server (record forms, call form) share one rule,
// and the call page's script tests the same.
#pragma once

#include "platform/text.h"
#include "platform/value.h"

namespace engine {

// Null, or a text that is empty or blank after trimming (platform::text::
// trim: blanks, TABs, line ends, vertical tabs, form feeds; the script's
// /^[ \t\n\r\v\f]*$/).
[[nodiscard]] inline bool empty_entry(const platform::Value& v) {
    return v.is_null() || (v.kind() == platform::Kind::String && platform::text::trim(v.str()).empty());
}

}  // namespace engine
