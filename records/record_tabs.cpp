// The record tab strips' click scripts.
#include "records/record_tabs.h"

#include <initializer_list>

#include "records/records_page.h"

namespace record_tabs {

namespace {

// Script lines are joined raw, each after a CRLF, and a newline comes before the closing quote.
// Any text inside them must already be escaped with attr_script_text.
std::string attribute(std::initializer_list<std::string> lines) {
    std::string s = "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"";
    for (const std::string& line : lines) s.append("\r\n").append(line);
    s += "\n\"";
    return s;
}

std::string go(std::string_view link) {
    return "  window.parent.document.location.href='" + records::attr_script_text(link) + "';";
}

// For item status 1 or 3 the user must confirm the changes text. Cancel returns false, so the tab
// does not navigate.
std::string ask_changes(const guard_texts& t) {
    return "  if((li_status==1)||(li_status==3))\r\n  {\r\n\t\tif(!confirm('" + records::attr_script_text(t.changes) +
           "'))\r\n\t\t{\r\n\t\t\treturn false;\r\n\t\t}\r\n  }";
}

}  // namespace

// A record not yet saved has no link: the tab then stays.
std::string plain(std::string_view as_link) {
    // An empty link gives a script that only returns false, so the click does nothing.
    return attribute({as_link.empty() ? std::string("  return false;") : go(as_link)});
}

std::string guarded_new(const guard_texts& as_texts, std::string_view as_key_column, std::string_view as_link,
                        std::string_view as_page_with_key) {
    const std::string key(as_key_column);
    // With a key page, the browser appends the URL-encoded key it read. For a page of custform?no=
    // and a key of 42, the target is custform?no=42.
    const std::string jump =
        as_page_with_key.empty()
            ? go(as_link)
            : "  window.parent.document.location.href='" + records::attr_script_text(as_page_with_key) +
                  "'+encodeURIComponent(ls_key);\r\n  return false;";
    // The key test comes before the changes test, so an unsaved row only alerts. A key that is
    // null, empty or -1 counts as unsaved.
    return attribute({"  var ls_key,li_status;",
                      "  ls_key = dwClient.GetItem(dwClient.GetRow(),'" + key + "');",
                      "  li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);",
                      "  if((ls_key==null)||(ls_key=='')||(ls_key==-1))",
                      "  {",
                      "\t  alert('" + records::attr_script_text(as_texts.newrecord) + "');",
                      "     return false;",
                      "  }",
                      ask_changes(as_texts),
                      jump});
}

std::string guarded_changes(const guard_texts& as_texts, std::string_view as_link) {
    return attribute({"  var li_status;", "  li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);",
                      ask_changes(as_texts), go(as_link)});
}

}  // namespace record_tabs
