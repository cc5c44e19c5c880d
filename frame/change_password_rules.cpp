// The new password's rules and the page's texts.
#include "frame/change_password_rules.h"

#include <algorithm>

#include "config/language.h"
#include "config/password.h"
#include "platform/text.h"

namespace change_password {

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

std::string new_password_problem(const std::string& as_ini, std::string_view as_new,
                                 std::string_view as_confirmation) {
    if (platform::text::trim(as_new).empty()) return read_texts(as_ini).enter_new;
    if (platform::text::trim(as_confirmation).empty()) return read_texts(as_ini).enter_confirm;
    if (as_new != as_confirmation) return read_texts(as_ini).differ;
    if (as_new.size() > config::kMaxPasswordLength) return read_texts(as_ini).too_long;
    const bool control = std::any_of(as_new.begin(), as_new.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
    if (control) return read_texts(as_ini).control;
    return "";
}

}  // namespace change_password
