// The menu bar and its drop-down menus. Technicians (user type 1) get the
// Maintenance menu as well; every other user type gets only Support.
#include <string>
#include <string_view>

#include "engine/nv_html.h"

namespace {

// Every "%s" in text, letters in any case, replaced by the product name.
std::string replace_percent_s(std::string_view text) {
    // Reserved at the input length, since each two-character %s is replaced by a longer name and
    // the output can only grow.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone % at the end, or a % before any other character, is copied as it stands. "%%s"
        // becomes "%" followed by the name: the first % is copied, and the second pairs with the
        // s.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'S')) {
            out += "Pelliton";
            // Skips the s, which the name replaces.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Hides the knowledge base's product drop-down while a menu lies over it
// (old browsers draw select boxes above every layer).
constexpr std::string_view kMenuScript =
    "\n<SCRIPT language=JavaScript>\nfunction hideSelect()    "
    "\n{\tif ((document.all) && (document.title==\"Knowledge Base\")) // Only do this for knowledgebase"
    "\n    {"
    "\n        for (formIdx=0; formIdx<document.forms.length; formIdx++) "
    "\n        {"
    "\n            var theForm = document.forms[formIdx];"
    "\n            for(elementIdx= 0; elementIdx<theForm.elements.length; elementIdx++)"
    "\n            {"
    "\n                if(theForm[elementIdx].name == \"product_no_0\") "
    "\n                {    theForm[elementIdx].style.visibility = \"hidden\";    }"
    "\n            }"
    "\n        }"
    "\n    }"
    "\n}"
    "\n"
    "\nfunction unhideSelect()"
    "\n{\tif ((document.all) && (document.title==\"Knowledge Base\")) // Only do this for knowledgebase"
    "\n    {"
    "\n        for (formIdx=0; formIdx<document.forms.length; formIdx++) "
    "\n        {"
    "\n            var theForm = document.forms[formIdx];"
    "\n            for(elementIdx=0; elementIdx<theForm.elements.length; elementIdx++)"
    "\n            {"
    "\n                if(theForm[elementIdx].name == \"product_no_0\") "
    "\n                {    theForm[elementIdx].style.visibility = \"visible\";    }"
    "\n            }"
    "\n        }"
    "\n    }"
    "\n}"
    "</SCRIPT>";

// Support heading cell: hovering shows supportmenu, lifts LayerMenu to z-index 1 above the page
// layer and hides the knowledge base drop-down; leaving the cell undoes all three.
constexpr std::string_view kMenuBarStart =
    "\n<div id=\"LayerMenu\" style=\"position:absolute; width:200px; height:115px; z-index:1\">"
    "\n<table width=\"150\" cellspacing=\"0\" cellpadding=\"0\" id=\"mainmenu\">"
    "\n  <tr> "
    "\n    <td width=\"150\" nowrap class=\"qvMenu\" "
    "onMouseOver=\"supportmenu.style.visibility='visible';LayerMenu.style.zIndex=1;hideSelect();\" "
    "onMouseOut=\"supportmenu.style.visibility='hidden';LayerMenu.style.zIndex=0;unhideSelect();\">";

// The Maintenance heading works the same way with maintenancemenu, but leaves the knowledge base
// drop-down alone.
constexpr std::string_view kMaintenanceCell =
    "\n    <td width=\"150\" nowrap class=\"qvMenu\" "
    "onMouseOver=\"maintenancemenu.style.visibility='visible';LayerMenu.style.zIndex=1;\" "
    "onMouseOut=\"maintenancemenu.style.visibility='hidden';LayerMenu.style.zIndex=0;\">";

// Starts the bar table's second row. The drop-down starts hidden and keeps itself visible while
// the pointer is on it, so moving down from the heading does not close it.
constexpr std::string_view kSupportMenuStart =
    "\n  <tr> "
    "\n    <td valign=\"top\"> "
    "\n\t<table width=\"150\" cellspacing=\"0\" "
    "onMouseOver=\"this.style.visibility='visible';LayerMenu.style.zIndex=1;hideSelect();\" "
    "onMouseOut=\"this.style.visibility='hidden';LayerMenu.style.zIndex=0;unhideSelect();\" "
    "class=\"qvDDMenu\" id=\"supportmenu\" style=\"VISIBILITY:hidden\">";

// No new row here: the maintenance drop-down is the next cell of the row that kSupportMenuStart
// opened, so it stands under the Maintenance heading.
constexpr std::string_view kMaintenanceMenuStart =
    "\n    <td valign=\"top\"> "
    "\n\t<table width=\"150\" class=\"qvDDMenu\" id=\"maintenancemenu\" "
    "onMouseOver=\"this.style.visibility='visible';LayerMenu.style.zIndex=1;\" "
    "onMouseOut=\"this.style.visibility='hidden';LayerMenu.style.zIndex=0;\" cellspacing=\"0\" "
    "style=\"VISIBILITY:hidden\" >";

// Opening cells of a drop-down entry, up to its link's address. The first
// entry's mouse-over has no closing semicolon and the third's starts with a
// blank; harmless, and kept so that the output stays as the hosts know it.
constexpr std::string_view kEntryCell =
    "\n          <td height=\"16\" class=\"qvDDMenu\" onMouseOver=\"this.style.fontWeight='bold';\" "
    "onMouseOut=\"this.style.fontWeight='';\"><A class=\"qvDDMenuOption\" href=\"";
constexpr std::string_view kFirstEntryCell =
    "\n          <td height=\"16\" class=\"qvDDMenu\" onMouseOver=\"this.style.fontWeight='bold'\" "
    "onMouseOut=\"this.style.fontWeight='';\"><A class=\"qvDDMenuOption\" href=\"";
constexpr std::string_view kBlankEntryCell =
    "\n          <td height=\"16\" class=\"qvDDMenu\" onMouseOver=\" this.style.fontWeight='bold';\" "
    "onMouseOut=\"this.style.fontWeight='';\"><A class=\"qvDDMenuOption\" href=\"";

// Appends one row holding one link. page goes into href and caption into the link unchanged, so
// both must already be valid markup.
void append_entry(std::string& out, std::string_view cell, std::string_view page,
                  const std::string& caption) {
    out += "\n        <tr> ";
    out += cell;
    out += page;
    out += "\">";
    out += caption;
    out += "</a></td>"
           "\n        </tr>";
}

}  // namespace

std::string nv_html::of_getbasemenu(int ai_user_type) const {
    const std::string file = language_file();
    // Only type 1 counts as a technician; 0, 2 or any other value gives the Support menu alone.
    const bool technician = ai_user_type == 1;
    // A translated About title may name the product as %s; the default text names it directly.
    const std::string about = replace_percent_s(text(file, "about", "title", "About Pelliton"));

    // The script that defines hideSelect and unhideSelect comes before the bar whose handlers call
    // them.
    std::string out(kMenuScript);
    out += kMenuBarStart;
    out += text(file, "main menu", "support", "Support");
    out += "</td>";
    // The headings in bar order are Support, Maintenance (technicians only), Change Password, Log
    // Off, About, and an empty cell of width 150.
    if (technician) {
        out += kMaintenanceCell;
        out += text(file, "main menu", "maintenance", "Maintenance");
        out += "</td>";
    }
    // Change Password and About have no drop-down, so their cells carry no mouse handlers.
    out += "\n    <td width=\"150\" nowrap class=\"qvMenu\" ><A class=\"qvMenuOption\" "
           "href=\"qvChangePass.asp\">";
    out += text(file, "menutools", "changepass", "Change Password");
    // Log-off ends a session, so it is a post (the host adds its token to
    // every form); the style sheet makes the button look like the links.
    out += "</a></td>"
           "\n    <td width=\"150\" nowrap class=\"qvMenu\" ><form class=\"qvMenuForm\" method=post "
           "action=\"qvLogOff.asp\" target=_top><button type=submit class=\"qvMenuOption\" id=LogOff>";
    out += text(file, "toolbar buttons", "logoff", "Log Off");
    out += "</button></form></td>"
           "\n    <td width=\"150\" nowrap class=\"qvMenu\" ><A class=\"qvMenuOption\" "
           "href=\"qvAbout.asp\">";
    out += about;
    out += "</a></td>"
           "\n    <td width=\"150\"></td>"
           "\n  </tr>";

    // The drop-down row follows the headings, with the Support list in the first column under its
    // heading.
    out += kSupportMenuStart;
    // Entries appear in menu order; each takes its caption from the language file and its address
    // from a fixed page name.
    append_entry(out, kFirstEntryCell, "qvUserInfoPage.asp", text(file, "web menu", "mysupport", "My Support"));
    append_entry(out, kEntryCell, "qvLogACall.asp", text(file, "support menu", "logcall", "Log A Call"));
    append_entry(out, kBlankEntryCell, "qvViewAllCalls.asp",
                 text(file, "support menu", "viewall", "View All Calls"));
    append_entry(out, kEntryCell, "qvViewOpenCalls.asp",
                 text(file, "support menu", "viewopen", "View Open Calls"));
    append_entry(out, kEntryCell, "qvKnowledgeBase.asp",
                 text(file, "support menu", "knowledge", "Knowledge Base"));
    out += "\n      </table>"
           "\n\t</td>";

    // Skipped for other users, so the Maintenance column is absent from both rows and the columns
    // still line up.
    if (technician) {
        out += kMaintenanceMenuStart;
        append_entry(out, kEntryCell, "qvListCustomers.asp",
                     text(file, "toolbar buttons", "customers", "Customers"));
        append_entry(out, kEntryCell, "qvListProducts.asp",
                     text(file, "toolbar buttons", "products", "Products"));
        out += "\n    </table>"
               "\n\t</td>";
    }
    // Closes the drop-down row, the bar table and LayerMenu.
    out += "\n  </tr>"
           "\n</table>"
           "\n</div>"
           "\n<br>";
    return out;
}
