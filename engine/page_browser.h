// The browser some pages generate their HTML for instead of the one that
// asked: Netscape 7.02 gets the HTML of an older browser it handles better.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view kNetscape702 =
    "Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.0.2) Gecko/20030208 Netscape/7.02";
inline constexpr std::string_view kExplorer5 = "Mozilla/4.0 (compatible; MSIE 5.x;) : Microsoft Internet Explorer 5.0";

// as_browsername, or instead when it is Netscape 7.02.
inline std::string page_browser(std::string_view as_browsername, std::string_view instead = kExplorer5) {
    return std::string(as_browsername == kNetscape702 ? instead : as_browsername);
}

}  // namespace engine
