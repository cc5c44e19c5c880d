// One spelling of a user name, for everything keyed on a name: the account
// a logon finds (USERS.USER_NAME_KEY), the guess counts, the device
// cookies, the logon lane's queue of known devices. Computed here, never by
// a database, so that SQLite and PostgreSQL agree: the forms a person
// cannot tell apart on the logon form are one.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The name without format characters (Unicode general category Cf: the
// soft hyphen, zero-width joiners, U+FFF9..U+FFFB, U+0600..U+0605 among
// them), then NFKC-normalised and case-folded with the default-ignorable
// code points removed (Unicode's NFKC_Casefold, through ICU): "Support",
// "ＳＵＰＰＯＲＴ", "SU" U+00AD "PPORT" and "SUPPORT" U+FFF9 all give
// "support". Invalid UTF-8 counts as U+FFFD. Applying it again changes
// nothing.
std::string canonical_name(std::string_view name);

// canonical_name bounded for a key: itself up to 120 bytes, else "#" and
// the hex BLAKE2b-256 of it (65 bytes).
std::string canonical_name_key(std::string_view name);

// The longest key canonical_name_key gives, in bytes.
inline constexpr size_t kMaxNameKeyBytes = 120;

}  // namespace platform::text
