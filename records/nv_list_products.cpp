// The product list's request cycle, labels and scripts.
#include "records/nv_list_products.h"

#include "config/nv_string.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/nv_list_customers.h"

std::string nv_list_products::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& /*as_browsername*/, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    of_setappinifile();
    std::string result =
        platform::dw::html_escape(of_init("d_list_products_web", as_objectname, "", as_selflink, as_selflinkargs));
    std::vector<std::string> args;
    int32_t connection = 0, user = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 2) {
        connection = of_tolong(args[0]);
        user = of_tolong(args[1]);
    }
    if (of_checkinuser(connection, user) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(user);
    of_beginrequest(user, ii_user_type);
    if (result.empty() && retrieve() < 0) result = platform::dw::html_escape(getlasterrorstring());
    of_setcolumnlinks();
    // The list has no update table: a posted action can page it, never write.
    if (setaction(as_action, as_context) < 0) {
        const std::string error = platform::dw::html_escape(getlasterrorstring());
        if (!error.empty()) result = error;
    }
    if (!result.empty()) return result;
    result = platform::dw::html_escape(of_generate_menuitems(user));
    if (!result.empty()) return result;

    of_translate();
    nv_html html = of_html();
    std::string text = generate();
    if (rowcount() > 20) text += html.of_getnextpriorbuttons();
    text += record_lists::new_link_script("t_newproduct", "qvAddProduct.asp");
    return "\n" + html.of_getbasepage(html.of_getbasepagetitle(of_gettitle()) + text, ii_user_type);
}

int16_t nv_list_products::of_translate() {
    struct label {
        const char* control;
        const char* key;
        const char* english;
    };
    static constexpr label labels[] = {
        {"prod_no_t", "key", "Product Number"},
        {"product_description_t", "description", "Description"},
    };
    for (const label& l : labels) {
        const std::string text = of_text("product details tab", l.key, l.english);
        if (!platform::text::trim(text).empty()) of_relabel(l.control, text);
    }
    of_modifylabel(record_lists::page_counter(of_text("common report items", "page", "Page")));
    return 1;
}

std::string nv_list_products::of_setcolumnlinks() {
    return setcolumnlink("description", "qvMntProduct.asp", "prod_no='string(prod_no)'", "");
}

std::string nv_list_products::of_generate_menuitems(int32_t al_user_id) {
    if (of_hasright(al_user_id, "ADDPRODUCT")) return "";
    return modify("t_newproduct.visible='0'");
}

std::string nv_list_products::of_gettitle() { return of_text("toolbar buttons", "products", "Products"); }

std::string nv_list_products::of_getclickedjavascript() {
    return "\n<SCRIPT language=JavaScript>\n" + record_lists::clicked_call({{"t_newproduct", "qvAddProduct.asp"}}) +
           "</SCRIPT>";
}

std::string nv_list_products::of_getbuttonclickedjavascript() {
    return "<SCRIPT language=JavaScript>\n" + record_lists::buttonclicked_call() + "</SCRIPT>";
}

using nv_list_products_class = page_class<nv_list_products>;

HD_REGISTER_CLASS(
    nv_list_products_class("nv_list_products")
        .property("ii_user_type", &nv_list_products::ii_user_type)
        .property("is_rights", &nv_list_products::is_rights)
        .method("onetripex", &nv_list_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_list_products::of_translate)
        .method("of_get_technician_access_index", &nv_list_products::of_get_technician_access_index, {"as_access"})
        .method("of_getbuttonclickedjavascript", &nv_list_products::of_getbuttonclickedjavascript)
        .method("of_setcolumnlinks", &nv_list_products::of_setcolumnlinks)
        .method("of_check_rights", &nv_list_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getclickedjavascript", &nv_list_products::of_getclickedjavascript)
        .method("of_generate_menuitems", &nv_list_products::of_generate_menuitems, {"al_user_id"})
        .method("of_gettitle", &nv_list_products::of_gettitle)
        .build());
