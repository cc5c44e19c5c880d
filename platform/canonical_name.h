// One spelling of a user name, for what is keyed on a name outside the
// database's own comparison (guess counts, device cookies): the forms a
// person cannot tell apart on the logon form are one.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The name NFKC-normalised, case-folded and without default-ignorable code
// points (Unicode's NFKC_Casefold, through ICU): "Support", "ＳＵＰＰＯＲＴ"
// and "SU" U+00AD "PPORT" all give "support". Invalid UTF-8 counts as
// U+FFFD. Applying it again changes nothing.
std::string canonical_name(std::string_view name);

// canonical_name bounded for a key: itself up to 120 bytes, else "#" and
// the hex BLAKE2b-256 of it (65 bytes).
std::string canonical_name_key(std::string_view name);

}  // namespace platform::text
