// The customer list's request cycle and its labels and script.
#include "records/nv_list_customers.h"

#include <nlohmann/json.hpp>

#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

namespace record_lists {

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

std::string new_link_script(const std::string& as_object, const std::string& as_page) {
    return engine::page_script("list_new_data", {{"object", as_object}, {"new", as_page}}, {list_new_js()});
}

std::string clicked_call(const std::map<std::string, std::string>& as_links) {
    return "function dwClient_Clicked(alRow,asObjName)\n{\n\treturn hd_list_open(asObjName," +
           engine::script_json(as_links) + ");\n}\n";
}

std::string buttonclicked_call() {
    return "function dwClient_ButtonClicked(alRow,asObjName)\n{\n\thd_list_page(asObjName);\n}\n";
}

}  // namespace record_lists

std::string nv_list_customers::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                         const std::string& /*as_browsername*/, const std::string& as_selflink,
                                         const std::string& as_selflinkargs, const std::string& as_action,
                                         const std::string& as_context) {
    of_setappinifile();
    std::string result = platform::dw::html_escape(
        of_init("d_list_customers_web", as_objectname, "", as_selflink, as_selflinkargs));
    std::vector<std::string> args;
    int32_t connection = 0, user = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 2) {
        connection = of_tolong(args[0]);
        user = of_tolong(args[1]);
    }
    if (of_checkinuser(connection, user) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(user);
    of_beginrequest(user, ii_user_type);
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    if (result.empty() && retrieve() < 0) result = platform::dw::html_escape(getlasterrorstring());
    of_setcolumnlinks();
    if (setaction(as_action, as_context) < 0) {
        const std::string error = platform::dw::html_escape(getlasterrorstring());
        if (!error.empty()) result = error;
    }
    if (result.empty()) result = platform::dw::html_escape(of_generate_menuitems(user));
    if (!result.empty()) return result;

    of_translate();
    nv_html html = of_html();
    std::string text = generate();
    if (rowcount() > 20) text += html.of_getnextpriorbuttons();
    text += record_lists::new_link_script("t_newcustomer", "qvAddCustomer.asp");
    return "\n" + html.of_getbasepage(html.of_getbasepagetitle(of_gettitle()) + text, ii_user_type);
}

int16_t nv_list_customers::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
    };
    static constexpr label labels[] = {
        {"cust_no_t", "customer details tab", "key", "Customer Number"},
        {"cust_name_t", "customer details tab", "name", "Name"},
        {"address_t", "customer details tab", "address", "Address"},
        {"phone_no_t", "customer details tab", "phone", "Phone"},
        {"t_newcustomer", "toolbar buttons", "new", "New"},
    };
    for (const label& l : labels) {
        const std::string text = of_text(l.section, l.key, l.english);
        // A heading the form lacks keeps its default text.
        if (!blank(text)) (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + "'");
    }
    // Without the page counter the list still shows every row.
    (void)modify(record_lists::page_counter(of_text("common report items", "page", "Page")));
    return 1;
}

std::string nv_list_customers::of_setcolumnlinks() {
    return setcolumnlink("cust_name", "qvMntCustomers.asp", "cust_no='string(cust_no)'", "");
}

std::string nv_list_customers::of_generate_menuitems(int32_t al_user_id) {
    if (of_hasright(al_user_id, "ADDCUSTOMER")) return "";
    return modify("t_newcustomer.visible='0'");
}

std::string nv_list_customers::of_gettitle() { return of_text("toolbar buttons", "customers", "Customers"); }

std::string nv_list_customers::of_getclickedjavascript() {
    return "\n<SCRIPT language=JavaScript>\n" + record_lists::clicked_call({{"t_newcustomer", "qvAddCustomer.asp"}}) +
           "</SCRIPT>";
}

std::string nv_list_customers::of_getbuttonclickedjavascript() {
    return "<SCRIPT language=JavaScript>\n" + record_lists::buttonclicked_call() + "</SCRIPT>";
}

using nv_list_customers_class = page_class<nv_list_customers>;

HD_REGISTER_CLASS(
    nv_list_customers_class("nv_list_customers")
        .property("ii_user_type", &nv_list_customers::ii_user_type)
        .property("is_rights", &nv_list_customers::is_rights)
        .method("onetripex", &nv_list_customers::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_list_customers::of_translate)
        .method("of_get_technician_access_index", &nv_list_customers::of_get_technician_access_index,
                {"as_access"})
        .method("of_getbuttonclickedjavascript", &nv_list_customers::of_getbuttonclickedjavascript)
        .method("of_setcolumnlinks", &nv_list_customers::of_setcolumnlinks)
        .method("of_check_rights", &nv_list_customers::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getclickedjavascript", &nv_list_customers::of_getclickedjavascript)
        .method("of_generate_menuitems", &nv_list_customers::of_generate_menuitems, {"al_user_id"})
        .method("of_gettitle", &nv_list_customers::of_gettitle)
        .build());
