// The new password's rules and the page's texts.
#include "frame/change_password_rules.h"

#include "config/language.h"
#include "config/password.h"
#include "platform/text.h"

namespace change_password {

// Each entry is read with its English default, which is also used when the file's value is blank;
// message02 and message03 share the same English text.
texts read_texts(const std::string& as_ini) {
    auto text = [&](std::string_view key, std::string_view english) {
        return config::language_text_not_blank(as_ini, "change password", key, english);
    };
    return {text("message01", "Please enter your old password."),
            text("message02", "Please enter your new password."),
            text("message03", "Please enter your new password."),
            text("message04", "The new password is incorrect."),
            text("message05", "The old password is incorrect."),
            text("message06", "Your password has been successfully changed."),
            text("toolong", "The new password is too long."),
            text("control", "The new password may not hold control characters.")};
}

// Each check reads the whole text set anew, and only the first problem found is returned.
std::string new_password_problem(const std::string& as_ini, std::string_view as_new,
                                 std::string_view as_confirmation) {
    if (platform::text::trim(as_new).empty()) return read_texts(as_ini).enter_new;
    if (platform::text::trim(as_confirmation).empty()) return read_texts(as_ini).enter_confirm;
    if (as_new != as_confirmation) return read_texts(as_ini).differ;
    // The limit counts bytes, not characters, so a character that takes several bytes in UTF-8
    // uses up more than one.
    if (as_new.size() > config::kMaxPasswordLength) return read_texts(as_ini).too_long;
    // The logon's rule: C0, DEL and C1 (U+0080..U+009F, C2 80..C2 9F in UTF-8).
    for (size_t i = 0; i < as_new.size(); ++i) {
        const auto b = static_cast<unsigned char>(as_new[i]);
        // A 0xC2 byte followed by a byte up to 0x9F marks a C1 character.
        const bool c1 = b == 0xC2 && i + 1 < as_new.size() && static_cast<unsigned char>(as_new[i + 1]) <= 0x9F;
        // For example, "ab\tc" fails here because the tab is 0x09. Spaces inside or around the
        // password are allowed, since trimming only decides whether the field is blank.
        if (b < 0x20 || b == 0x7F || c1) return read_texts(as_ini).control;
    }
    return "";
}

}  // namespace change_password
