// Forms that belong to their session: the posted context's check between
// its application and its action. Rows must be the form's record's; session
// values are put in; each choice the browser changed must be one the page
// offered.
#include "engine/nv_remote_datawindow.h"
#include "engine/page_text.h"
#include "platform/text.h"

namespace {

// The label a user knows a column by: its "<column>_t" text without the
// trailing colon, else the column's name.
std::string label_of(nv_datastore& ds, const std::string& column) {
    std::string text = ds.describe(column + "_t.text");
    if (text == "!" || text == "?") text.clear();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string_view t = platform::text::trim(text);
    while (!t.empty() && t.back() == ':') t.remove_suffix(1);
    return t.empty() ? column : std::string(t);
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
               " " + label_of(ids_datastore, column) + ".";
    }
    return "";
}
