// Forms that belong to their session: the posted context's check between
// its application and its action. Rows must be the form's record's; session
// values are put in; each choice the browser changed must be one the page
// offered. Refusals name the field by the label the form shows.
#include <string>
#include <string_view>
#include <utility>

#include "engine/nv_remote_datawindow.h"
#include "engine/page_text.h"
#include "platform/text.h"

namespace {

// A refusal of language.ini with its English default, never blank: a blank
// refusal would read as a success.
std::string refusal_text(const std::string& as_ini, std::string_view as_section, std::string_view as_key,
                         std::string_view as_english) {
    std::string text = engine::page_text(as_ini, as_section, as_key, as_english);
    return platform::text::trim_blanks(text).empty() ? std::string(as_english) : text;
}

// The text with every "%s" made the label and every "%n" the number.
std::string with_label(std::string_view as_text, const std::string& as_label, long al_number) {
    std::string out;
    for (size_t i = 0; i < as_text.size(); ++i) {
        if (as_text[i] == '%' && i + 1 < as_text.size() && (as_text[i + 1] == 's' || as_text[i + 1] == 'n')) {
            out += as_text[++i] == 's' ? as_label : std::to_string(al_number);
            continue;
        }
        out += as_text[i];
    }
    return out;
}

}  // namespace

bool nv_remote_datawindow::of_offeredchoice(int32_t /*al_row*/, const std::string& /*as_column*/,
                                            const platform::Value& a_value, bool ab_listed) {
    if (ab_listed || a_value.is_null()) return true;
    return a_value.kind() == platform::Kind::String && a_value.str().empty();
}

void nv_remote_datawindow::of_setsessionvalue(const std::string& as_column, const platform::Value& a_value,
                                              bool ab_newrowsonly) {
    for (session_value& v : iv_sessionvalues) {
        if (platform::text::iequals(v.column, as_column)) {
            v = {as_column, a_value, ab_newrowsonly};
            return;
        }
    }
    iv_sessionvalues.push_back({as_column, a_value, ab_newrowsonly});
}

void nv_remote_datawindow::of_setformrecord(const std::string& as_column, const platform::Value& a_value) {
    for (auto& [column, value] : iv_formrecord) {
        if (platform::text::iequals(column, as_column)) {
            value = a_value;
            return;
        }
    }
    iv_formrecord.emplace_back(as_column, a_value);
}

void nv_remote_datawindow::of_setformoriginal(const std::string& as_column, const platform::Value& a_value) {
    for (auto& [column, value] : iv_formoriginal) {
        if (platform::text::iequals(column, as_column)) {
            value = a_value;
            return;
        }
    }
    iv_formoriginal.emplace_back(as_column, a_value);
}

// "" when every stored row of the posted context was read with the declared
// values, else why not.
std::string nv_remote_datawindow::of_formoriginalcheck() {
    namespace dw = platform::dw;
    for (const auto& [column, value] : iv_formoriginal) {
        const int col = ids_datastore.column_number(column);
        if (col < 1) return "The posted form belongs to another record.";
        for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filter, dw::Buffer::Delete}) {
            const long rows = buffer == dw::Buffer::Primary  ? ids_datastore.row_count()
                              : buffer == dw::Buffer::Filter ? ids_datastore.filtered_count()
                                                             : ids_datastore.deleted_count();
            for (long row = 1; row <= rows; ++row) {
                const auto status = ids_datastore.get_item_status(row, 0, buffer);
                if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified) continue;
                if (!(ids_datastore.get_item(row, col, buffer, true).value_or(platform::Value()) == value))
                    return "The posted form belongs to another record.";
            }
        }
    }
    return "";
}

std::string nv_remote_datawindow::of_postedcheck(std::span<const platform::dw::PostedItem> a_items) {
    namespace dw = platform::dw;
    constexpr const char* other_record = "The posted form belongs to another record.";
    for (const auto& [column, value] : iv_formrecord) {
        const int col = ids_datastore.column_number(column);
        if (col < 1) return other_record;
        for (const dw::PostedItem& item : a_items)
            if (item.column == col) return other_record;
        for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filter, dw::Buffer::Delete}) {
            const long rows = buffer == dw::Buffer::Primary  ? ids_datastore.row_count()
                              : buffer == dw::Buffer::Filter ? ids_datastore.filtered_count()
                                                             : ids_datastore.deleted_count();
            for (long row = 1; row <= rows; ++row)
                if (!(ids_datastore.get_item(row, col, buffer).value_or(platform::Value()) == value))
                    return other_record;
        }
    }
    if (std::string why = of_formoriginalcheck(); !why.empty()) return why;
    for (const session_value& v : iv_sessionvalues) {
        if (ids_datastore.column_number(v.column) < 1) continue;
        for (long row = 1; row <= ids_datastore.row_count(); ++row) {
            const auto status = ids_datastore.get_item_status(row, 0, dw::Buffer::Primary);
            const bool is_new = status == dw::RowStatus::New || status == dw::RowStatus::NewModified;
            if (v.new_rows_only && !is_new) continue;
            if (!(ids_datastore.get_item(row, v.column).value_or(platform::Value()) == v.value) &&
                ids_datastore.set_item(row, v.column, v.value) != 1)
                return "the value of " + v.column + " cannot be kept";
        }
    }
    for (const dw::PostedItem& item : a_items) {
        const std::optional<platform::Value> value = ids_datastore.get_item(item.row, item.column);
        if (!value) continue;
        const long failures = ids_datastore.child_failures();
        const std::optional<bool> listed = ids_datastore.html_choice_offered(item.control, item.row, *value);
        // A list that could not be read offers nothing: the post is refused with the reason.
        if (ids_datastore.child_failures() != failures) {
            const std::string error = ids_datastore.getlasterrorstring();
            return error.empty() ? "A drop-down list could not be read." : error;
        }
        if (!listed) continue;  // not a list: nothing was offered to choose from
        const std::string column = ids_datastore.column_name(item.column);
        if (of_offeredchoice(item.row, column, *value, *listed)) continue;
        return engine::page_text(of_getlanguageinifile(), "common dialogs", "notoffered",
                                 "Please choose one of the values offered for") +
               " " + of_fieldlabel(item.control, item.row) + ".";
    }
    return "";
}

std::string nv_remote_datawindow::of_refusedvalue(const platform::dw::RefusedValue& a_refused) {
    const std::string label = of_fieldlabel(a_refused.control, a_refused.row);
    const std::string ini = of_getlanguageinifile();
    if (a_refused.why == platform::dw::RefusedValue::Why::Length) {
        const std::string text = refusal_text(ini, "common dialogs", "toolong", "'%s' takes at most %n characters.");
        return with_label(text, label, a_refused.limit);
    }
    return with_label(refusal_text(ini, "common dialogs", "invalid", "Invalid '%s'"), label, 0);
}

// The page relabels its form only after the posted action: a refusal,
// which comes before, relabels it first so that it names the field as the
// user reads it.
std::string nv_remote_datawindow::of_fieldlabel(const std::string& as_control, long al_row) {
    (void)of_translate();
    std::string label = ids_datastore.html_label(as_control, al_row);
    if (!label.empty()) return label;
    const platform::dw::Definition* def = std::as_const(ids_datastore).definition();
    const platform::dw::ObjectDef* control = def ? def->find_object(as_control) : nullptr;
    if (!control) return as_control;
    return control->column.empty() ? control->name : control->column;
}
