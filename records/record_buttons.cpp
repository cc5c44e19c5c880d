// The Submit and Delete buttons of the record forms.
#include "records/record_buttons.h"

#include "config/nv_string.h"
#include "platform/dw/html/html.h"
#include "records/records_page.h"

namespace record_buttons {

namespace {

// Shared opening of every non-empty paragraph.
constexpr std::string_view kOpen = "<P></P><BR><P align=center>";

std::string submit_button(const texts& t) {
    return "<INPUT id=CB_SUBMIT onclick=\"dwClient.Update();\" type=button value=\"" +
           platform::dw::html_escape(t.submit) + "\">";
}

// The prompt is a script literal inside the onclick attribute.
std::string delete_button(const texts& t) {
    // The prompt sits inside a script string within the attribute, so it gets script escaping; the
    // button text gets HTML escaping.
    return "<INPUT id=CB_DELETE onclick=\"if(confirm('" + records::attr_script_text(t.prompt) +
           "')) dwClient.DeleteRow(dwClient.GetRow());\" type=button value=\"" + platform::dw::html_escape(t.del) +
           "\">";
}

}  // namespace

std::string paragraph(const state& s, const texts& t) {
    // E.g. the delete right with delete_needs_row and no row held gives no Delete button.
    const bool may_delete = s.del && (s.has_row || !s.delete_needs_row);
    // A new record shows Submit only, even with the delete right.
    if ((s.add || s.edit) && s.new_record) return std::string(kOpen) + submit_button(t) + "</P>";
    if (s.edit) {
        std::string p = std::string(kOpen) + submit_button(t);
        if (may_delete) p += "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + delete_button(t) + "</P>";
        return p;
    }
    // Without the edit right there is no Submit; Delete stands alone when allowed.
    if (may_delete) return std::string(kOpen) + delete_button(t) + "</P>";
    return "";
}

std::string delete_prompt(std::string_view as_dialog, std::string_view as_name) {
    // Only the quoted "'%s'" is replaced; the name is wrapped in apostrophes again, e.g. "ACME"
    // gives "Delete 'ACME' from your list of customers?".
    return nv_string::of_globalreplace(std::string(as_dialog), "'%s'", "'" + std::string(as_name) + "'", false);
}

}  // namespace record_buttons
