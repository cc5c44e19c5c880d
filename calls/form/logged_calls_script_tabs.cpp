// The onClick attributes of the call page's tabs: an unsaved call cannot
// leave the page, a changed one asks first.
#include <string>
#include <vector>

#include "calls/form/logged_calls_script.h"
#include "config/language.h"
#include "platform/dw/html/html.h"

namespace logged_calls_script {

namespace {

// A text for a single-quoted script literal inside a double-quoted HTML
// attribute: escaped for the script, then for the attribute.
std::string attr_text(std::string_view s) { return platform::dw::html_escape(js_inner(s)); }

// The onClick script refuses an unsaved call, whose call_no is null, empty or -1, and asks for
// confirmation when the row status is 1 or 3. It then runs jump.
std::string tab_attribute(const std::string& newrecord, const std::string& changes, const std::string& jump) {
    std::string s = "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"";
    // The two messages pass through attr_text because they sit in single-quoted literals inside
    // the double-quoted attribute. jump is inserted unchanged.
    const std::string lines[] = {
        "  var ll_call_no,li_status;",
        "  ll_call_no = dwClient.GetItem(dwClient.GetRow(),'call_no');",
        "  li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);",
        "  if((ll_call_no==null)||(ll_call_no=='')||(ll_call_no==-1))",
        "  {",
        "\t  alert('" + attr_text(newrecord) + "');",
        "     return false;",
        "  }",
        "  if((li_status==1)||(li_status==3))",
        "  { \t",
        "\t\tif(!confirm('" + attr_text(changes) + "'))",
        "\t\t{",
        "\t\t\treturn false;",
        "\t\t}",
        "  }",
        jump,
    };
    // Lines are joined with CRLF, and the final quote closes the onClick attribute.
    for (const std::string& line : lines) s.append("\r\n").append(line);
    s += "\r\n\"";
    return s;
}

}  // namespace

// The string result is always empty; the attributes go into as_tabsjava. With no call number, the
// custom-fields link is left empty.
std::string of_gettabsjava(const tabs_input& in, std::vector<std::string>& as_tabsjava) {
    const std::string changes = config::language_text(
        in.ini, "web items", "changesdetected",
        "Changes have been detected,if you continue you will lose these changes. Continue?");
    const std::string newrecord =
        config::language_text(in.ini, "web items", "newrecord", "You must save this record before you continue.");
    std::string link;
    if (in.call_no) {
        link = in.can_edit_call ? "qvCustomFields.asp?system_type=L&system_no="
                                : "qvViewCustomFields.asp?system_type=L&system_no=";
        link += std::to_string(*in.call_no);
    }
    // This replaces any previous content. The first slot always holds an empty string, and it is
    // the only entry when user_type is not 1.
    as_tabsjava.assign(1, std::string());
    if (in.user_type != 1) return {};
    if (in.custom_fields_visible)
        as_tabsjava.push_back(
            tab_attribute(newrecord, changes, "  window.parent.document.location.href='" + link + "';"));
    // The additional-calls tab is always added for user_type 1. It reads call_no in the browser
    // when clicked, not from in.
    as_tabsjava.push_back(tab_attribute(
        newrecord, changes, "  window.parent.document.location.href='qvListAdditionalCalls.asp?call_no='+ll_call_no;"));
    return {};
}

}  // namespace logged_calls_script
