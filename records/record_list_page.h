// record_list_page: the request cycle of the record lists (customers,
// products, one customer's contacts and products): the rows 20 to a page,
// each linking to its record's page, a "New" link for users who may add
// one, under the page title or the customer tab strip. A list changes no
// data. One onetripex call answers the page, "SessionEnded", the
// insufficient-rights page or an error text alone (the lists without a
// strip; those with one show it in front of the list).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "records/records_page.h"

class record_list_page : public records_page {
public:
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) final;
    // Each row links to its record's page: "" or the error.
    virtual std::string of_setcolumnlinks() = 0;
    // Hides the New link without its right: "" or the Modify's error.
    std::string of_generate_menuitems(int32_t al_user_id);

    // ---- members that return script by contract ---------------------------------------
    // The dwClient_Clicked script (of_clickedlinks).
    std::string of_getclickedjavascript();
    // The dwClient_ButtonClicked script: the paging of a list with Prior
    // and Next buttons of its own.
    std::string of_getbuttonclickedjavascript();
    // "<SCRIPT language=JavaScript>", dwClient_Clicked (lists with a New
    // link's script), dwClient_ButtonClicked, "\n</SCRIPT>".
    std::string of_getjavascript();

protected:
    // What a list is.
    struct list_traits {
        const char* dataobject;
        int record_fields;       // 1: the rows of one customer ("cust_no\nconn\nuser"), 0: every row
        bool technicians_only;   // others get the insufficient-rights page
        const char* new_object;  // the New link's object
        const char* new_right;   // the right that shows it
        bool new_script;         // the page opens it with list_new.js (else its own link does)
        bool tabbed;             // under the customer tab strip, paged with list_buttons.js
    };
    virtual const list_traits& of_traits() const = 0;
    // The address the New link opens.
    virtual std::string of_newaddress() { return ""; }
    // The links of the contract's dwClient_Clicked: the New link's.
    virtual std::map<std::string, std::string> of_clickedlinks();
    // Relabels the headings and the page counter.
    void of_relabellist(std::span<const record_label> a_labels);

    // The user, and the customer whose rows are listed (record_fields 1).
    int32_t il_user_id = 0;
    int32_t il_cust_no = 0;

private:
    std::string scripts();
};

namespace record_lists {

// The page counter's expression: "Page 2 / 5" with [common report items] page.
std::string page_counter(const std::string& as_page_text);
// The "New" link's script file of the lists, the paging script file of the
// lists with the tab strip, and the templates of the members' script text
// (compiled in).
std::string_view list_new_js();
std::string_view list_buttons_js();
std::string_view list_members_js();

}  // namespace record_lists
