// The record lists' request cycle, labels and scripts.
#include "records/record_list_page.h"

#include <nlohmann/json.hpp>

#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"

namespace record_lists {

// Each quote and tilde gets a tilde in front, so a label such as Page "x" becomes Page ~"x~" and
// stays one string literal; the expression then shows, say, "Page 2 / 5" on the second of five
// pages.
std::string page_counter(const std::string& as_page_text) {
    // A DataWindow expression inside a Modify value: the text is a string
    // literal in double quotes there, so its own quotes are escaped with "~".
    std::string literal;
    for (char c : as_page_text) {
        if (c == '"' || c == '~') literal += '~';
        literal += c;
    }
    return "cf_page.expression='" +
           platform::dw::modify_quoted("\"" + literal + " \" + string(page())+\" / \" + string(pageCount())") + "'";
}

}  // namespace record_lists

std::string record_list_page::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& /*as_browsername*/, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    const list_traits& t = of_traits();
    of_setappinifile();
    std::string result =
        platform::dw::html_escape(of_init(t.dataobject, as_objectname, "", as_selflink, as_selflinkargs));
    std::vector<std::string> own;
    int32_t connection = 0;
    // record_fields is both the least and the most number of own fields; only a successful read
    // with one field gives the customer whose rows are listed.
    if (of_readargs(as_argstring, t.record_fields, t.record_fields, own, connection, il_user_id) && !own.empty())
        il_cust_no = of_tolong(own[0]);
    // The session and rights check can answer the request by itself, before anything is retrieved.
    if (std::optional<std::string> answer = of_startrequest(connection, il_user_id, t.technicians_only))
        return *answer;
    // One customer's rows, by its number, when record_fields is 1, else every row; a retrieve
    // error becomes the result.
    if (result.empty() && (t.record_fields == 1 ? retrieveex(std::to_string(il_cust_no)) : retrieve()) < 0)
        result = platform::dw::html_escape(getlasterrorstring());
    of_setcolumnlinks();
    // The list has no update table: a posted action can page it, never write.
    if (setaction(as_action, as_context) < 0) {
        const std::string error = platform::dw::html_escape(getlasterrorstring());
        // A failed action with no error text leaves the earlier result.
        if (!error.empty()) result = error;
    }
    // Under the strip a menu error is dropped and any result shows in front of the list; without
    // the strip any error is the whole answer.
    if (t.tabbed) {
        of_generate_menuitems(il_user_id);
    } else {
        if (result.empty()) result = platform::dw::html_escape(of_generate_menuitems(il_user_id));
        if (!result.empty()) return result;
    }

    of_translate();
    nv_html html = of_html();
    std::string text = generate();
    // More than one page of 20 rows: 21 rows get the Prior and Next buttons, 20 do not.
    if (rowcount() > 20) text += html.of_getnextpriorbuttons();
    text += scripts();
    if (t.tabbed) return of_tabbedpage(result + text);
    return "\n" + html.of_getbasepage(html.of_getbasepagetitle(of_gettitle()) + text, ii_user_type);
}

std::string record_list_page::scripts() {
    std::string out;
    // Lists whose New link is opened by script get its object and address as data.
    if (of_traits().new_script)
        out += engine::page_script("list_new_data", {{"object", of_traits().new_object}, {"new", of_newaddress()}},
                                   {record_lists::list_new_js()});
    if (of_traits().tabbed)
        out += engine::page_script("list_buttons_data", nlohmann::json::object(), {record_lists::list_buttons_js()});
    return out;
}

std::string record_list_page::of_generate_menuitems(int32_t al_user_id) {
    // With the right the link stays and nothing is modified; otherwise the answer is the Modify's
    // result.
    if (of_hasright(al_user_id, of_traits().new_right)) return "";
    return modify(std::string(of_traits().new_object) + ".visible='0'");
}

void record_list_page::of_relabellist(std::span<const record_label> a_labels) {
    of_relabel(a_labels);
    // Without the page counter the list still shows every row.
    of_modifylabel(record_lists::page_counter(of_text("common report items", "page", "Page")));
}

// ---- the contract's script members ------------------------------------------------------

std::map<std::string, std::string> record_list_page::of_clickedlinks() {
    // One entry: the New link's object opens the New address.
    return {{of_traits().new_object, of_newaddress()}};
}

std::string record_list_page::of_getclickedjavascript() {
    const nlohmann::json slots = {{"links", of_clickedlinks()}};
    // Tabbed lists get the marked template bare; the others get the clicked template inside its
    // own SCRIPT element.
    if (of_traits().tabbed) return engine::script_template(record_lists::list_members_js(), "clicked_marked", slots);
    return "\n<SCRIPT language=JavaScript>\n" +
           engine::script_template(record_lists::list_members_js(), "clicked", slots) + "</SCRIPT>";
}

// The lists under the strip load list_buttons.js, whose pager the text
// calls; the others do not, and the text pages by itself.
std::string record_list_page::of_getbuttonclickedjavascript() {
    const nlohmann::json none = nlohmann::json::object();
    if (of_traits().tabbed)
        return engine::script_template(record_lists::list_members_js(), "buttonclicked_marked", none);
    return "<SCRIPT language=JavaScript>\n" +
           engine::script_template(record_lists::list_members_js(), "buttonclicked_alone", none) + "</SCRIPT>";
}

std::string record_list_page::of_getjavascript() {
    // The Clicked script is included only for lists whose New link uses list_new.js.
    return "<SCRIPT language=JavaScript>" + (of_traits().new_script ? of_getclickedjavascript() : std::string()) +
           of_getbuttonclickedjavascript() + "\n</SCRIPT>";
}
