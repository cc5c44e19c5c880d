// Fixed identifiers in GUID text form, derived from names so that every
// build of a library gives its classes the same CLSIDs and IIDs.
#pragma once

#include <string>
#include <string_view>

namespace platform::automation {

// "{XXXXXXXX-XXXX-5XXX-YXXX-XXXXXXXXXXXX}" from a hash of kind and name
// (kind separates CLSID, IID, LIBID and AppID of one name).
std::string derive_guid(std::string_view kind, std::string_view name);

}  // namespace platform::automation
