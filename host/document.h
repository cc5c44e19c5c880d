// The outer document around a component's fragment: components answer
// fragments without html, head or body; the host adds the style sheet, the
// title and the focus call, and puts the anti-forgery token into each form.
#pragma once

#include <string>
#include <string_view>

namespace host {

// fragment with `<input type=hidden name=hd_csrf value=token>` right after
// the opening tag of every <form ...> (letter case ignored).
std::string inject_token(std::string_view fragment, std::string_view token);

// The whole page: head with title and style sheet, body calling
// f_setfocus() after load when the page defines it.
std::string wrap_document(std::string_view title, std::string_view fragment);

}  // namespace host
