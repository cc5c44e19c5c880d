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

// Appends fragment to out with the token field after every form's opening
// tag.
void append_with_token(std::string& out, std::string_view fragment, std::string_view token);

// Appends the whole page to out in one pass: wrap_document of the fragment
// with the token injected (none when token is empty). The host builds each
// answer so, into a buffer its worker keeps.
void append_document(std::string& out, std::string_view title, std::string_view fragment, std::string_view token);

// The whole page: head with title and style sheet, body calling
// f_setfocus() after load when the page defines it.
std::string wrap_document(std::string_view title, std::string_view fragment);

}  // namespace host
