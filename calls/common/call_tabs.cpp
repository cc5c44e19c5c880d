// The call tab strip.
#include "calls/common/call_tabs.h"

#include <vector>

#include "config/nv_custom_fields.h"
#include "engine/page_text.h"
#include "platform/db/transaction.h"
#include "platform/dw/html/html.h"

namespace {

// A tab's cell attributes: the hand cursor and a jump to link (digits and
// page names only, escaped for the attribute all the same).
std::string tab_attributes(const std::string& link, bool additional_page) {
    // The link sits inside a double-quoted attribute, hence the escape; the script moves the
    // parent frame, not the tab strip's own frame.
    std::string s = "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"\nwindow.parent.document.location.href='" +
                    platform::dw::html_escape(link) + "';";
    // On the further-calls page the handler ends with return false after setting the location.
    if (additional_page) s += "\nreturn false;";
    return s + "\"";
}

}  // namespace

void call_tabs(const call_tabs_input& in, std::vector<std::string>& labels, std::vector<std::string>& attributes) {
    const std::string number = std::to_string(in.call_no);
    // assign drops whatever the caller's vectors held; Call Details is always the first tab.
    labels.assign(1, engine::page_text(in.ini, "call details tab", "tabname", "Call Details"));
    if (in.on_additional_page) {
        // From the further-calls page, Call Details opens the edit page only for a technician
        // (type 1) with the edit right on an open call, else the view page.
        const bool edit = in.call_open && in.user_type == 1 && in.can_edit;
        attributes.assign(1, tab_attributes((edit ? "qvEditACall.asp?call_no=" : "qvViewACall.asp?call_no=") + number,
                                            true));
    } else {
        // On the details page Call Details is the current tab, so it gets "" attributes.
        attributes.assign(1, "");
    }
    std::string custom;
    nv_custom_fields fields;
    // Technicians only; of_isvisible fills custom with the tab label, which comes from the
    // database and is escaped for the label.
    if (in.user_type == 1 && fields.of_isvisible("L", in.trans, custom)) {
        labels.push_back(platform::dw::html_escape(custom));
        // user_type is already 1 here, so only the right and the open call choose the edit page.
        const bool edit = in.can_edit && in.call_open;
        attributes.push_back(tab_attributes(
            (edit ? "qvCustomFields.asp?system_type=L&system_no=" : "qvViewCustomFields.asp?system_type=L&system_no=") +
                number,
            in.on_additional_page));
    }
    // Example: a technician on the details page with custom fields shown and additional_tab true
    // gets three tabs; on the further-calls page Additional Calls is the current tab with ""
    // attributes.
    if (in.on_additional_page || in.additional_tab) {
        labels.push_back(engine::page_text(in.ini, "additional calls tab", "tabname", "Additional Calls"));
        attributes.push_back(in.on_additional_page ? std::string()
                                                   : tab_attributes("qvListAdditionalCalls.asp?call_no=" + number, false));
    }
}

int16_t display_additional_calls(platform::db::Transaction* trans) {
    // No transaction reads as 0, like a missing row.
    if (!trans) return 0;
    std::vector<platform::Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    // A failed select or an empty row gives 0.
    if (trans->select_into("SELECT SYSPARAMS.DISPLAY_ADDITIONAL_CALLS FROM SYSPARAMS", {}, row, want) != 0 ||
        row.empty())
        return 0;
    // A null or non-numeric value gives -1.
    if (row[0].kind() != platform::Kind::Number) return -1;
    const double v = row[0].num();
    // The range test comes before the cast so it never overflows; 1.0 gives 1, while 2.5 or 40000
    // give -1.
    return v >= INT16_MIN && v <= INT16_MAX && v == static_cast<double>(static_cast<int16_t>(v)) ? static_cast<int16_t>(v)
                                                                                                  : -1;
}
