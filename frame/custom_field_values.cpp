// Controls, checks and texts of the custom fields.
#include "frame/custom_field_values.h"

#include "config/language.h"
#include "config/nv_string.h"
#include "engine/script_template.h"
#include "platform/dw/html/html.h"

namespace custom_fields {

// Control names carry the field number; for field 3 of kind kText on the edit form, the result is
// dddw_value_3, num_value_3, date_value_3 and t_dateformat_3.
std::vector<std::string> removed_controls(const field& f, bool ab_readonly) {
    const std::string n = std::to_string(f.n);
    const std::string label = "label_" + n, text = "value_" + n, number = "num_value_" + n,
                      date = "date_value_" + n, hint = "t_dateformat_" + n, list = "dddw_value_" + n;
    std::vector<std::string> out;
    // An unused field loses every control, and the drop-down is listed only for the edit form.
    if (!f.in_use) {
        out = {label, text, number, date, hint};
        if (!ab_readonly) out.push_back(list);
        return out;
    }
    switch (f.kind) {
        case kText: out = {number, date, hint}; break;
        case kNumber: out = {text, date, hint}; break;
        // A date field keeps its format hint next to the date control.
        case kDate: out = {text, number}; break;
        case kList:
            // A list field removes nothing on the read-only form; on the edit form it keeps the
            // drop-down and loses the other value controls.
            if (ab_readonly) return {};
            return {text, number, date, hint};
        default: return {};
    }
    // On the edit form the drop-down goes first in the list.
    if (!ab_readonly) out.insert(out.begin(), list);
    return out;
}

bool fits_text(std::string_view as_value) {
    size_t chars = 0;
    // Only UTF-8 lead bytes are counted, so fifty two-byte characters (100 bytes) still fit.
    for (const unsigned char c : as_value)
        if ((c & 0xC0) != 0x80) ++chars;  // continuation bytes are part of the character before
    return chars <= kTextLength;
}

std::string invalid_message(const std::string& as_ini, const std::string& as_label) {
    return nv_string::of_globalreplace(
        config::language_text_not_blank(as_ini, "common dialogs", "invalid", "Invalid '%s'"), "%s", as_label);
}

std::string too_long_message(const std::string& as_ini, const std::string& as_label) {
    return nv_string::of_globalreplace(
        config::language_text_not_blank(as_ini, "web items", "customfieldtoolong",
                                        "'%s' takes at most 50 characters."),
        "%s", as_label);
}

nlohmann::json itemerror_fields(const std::vector<field>& a_fields, const std::string& as_ini,
                                const std::string& as_today) {
    nlohmann::json out = nlohmann::json::object();
    for (const field& f : a_fields) {
        // Only number and date fields in use get an entry, because text and list fields have no
        // item-error reset.
        if (!f.in_use || (f.kind != kNumber && f.kind != kDate)) continue;
        const bool number = f.kind == kNumber;
        // The key is the control's name; for example, number field 7 gives "num_value_7" with a
        // reset of 0.
        out[(number ? "num_value_" : "date_value_") + std::to_string(f.n)] = {
            {"message", invalid_message(as_ini, f.label)},
            {"reset", number ? nlohmann::json(0) : nlohmann::json(as_today)}};
    }
    return out;
}

std::string itemerror_script(std::string_view as_script, const std::vector<field>& a_fields,
                             const std::string& as_ini, const std::string& as_today) {
    return engine::script_template(as_script, "itemerror",
                                   {{"fields", itemerror_fields(a_fields, as_ini, as_today)}}, "\r\n");
}

}  // namespace custom_fields
