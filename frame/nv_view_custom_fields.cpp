// The custom-field view page: request cycle, controls and script.
#include "frame/nv_view_custom_fields.h"

#include <nlohmann/json.hpp>

#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/script_template.h"
#include "frame/custom_field_values.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"

namespace custom_fields_script {
// The view page's script text. It is shared by the page script, the click handler and the tab
// attributes.
std::string_view custom_fields_view_js();
}

// Follows the edit page's cycle without the service class, the drop-downs, the form record or the
// default new row. The action passed in is used as it stands.
std::string nv_view_custom_fields::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                             const std::string& /*as_browsername*/, const std::string& as_selflink,
                                             const std::string& as_selflinkargs, const std::string& as_action,
                                             const std::string& as_context) {
    if (!of_beginrequest(as_argstring)) return "SessionEnded";
    // false asks for the view check. Any other verdict answers its refusal page before retrieving.
    if (const verdict v = of_checkrecord(false); v != verdict::ok) return of_refusalpage(v);

    std::string error = of_init("d_mnt_web_custom_fields_details", as_objectname, "", as_selflink, as_selflinkargs);
    // Same argument form as the edit page: kind, a newline, then the number.
    if (error.empty() && retrieveex(is_system_type + "\n" + std::to_string(il_system_no)) < 0)
        error = getlasterrorstring();
    error = platform::dw::html_escape(error);
    // A read-only form: an action other than paging is answered -4 and changes nothing.
    if (const int16_t rc = setaction(as_action, as_context); rc < 0 && rc != -4)
        error = platform::dw::html_escape(getlasterrorstring());
    // Runs after the action, so the controls removed match the row the action left current.
    of_getpositions();

    // A line break stands where the edit page puts its submit button. The script data carries the
    // details link and the tab targets.
    std::string body = error + generate() + "<BR>";
    body += engine::page_script("custom_fields_view_data", {{"details", of_detailslink()}, {"tabs", of_tabtargets()}},
                                {custom_fields_script::custom_fields_view_js()});
    std::vector<std::string> tabsjava;
    of_gettabsjava(tabsjava);
    return of_page(body, tabsjava);
}

// Builds each field straight from the current row and never reads its label. true selects the view
// form's set of controls to remove. With no current row every field is kind 0 and not in use.
int16_t nv_view_custom_fields::of_getpositions() {
    const int32_t row = getrow();
    for (int n = 1; n <= custom_fields::kFields; ++n) {
        custom_fields::field f;
        f.n = n;
        const std::string k = std::to_string(n);
        f.kind = row >= 1 ? of_itemlong(row, "sys_fields_datatype_" + k).value_or(0) : 0;
        f.in_use = row >= 1 && of_itemlong(row, "choose_field_" + k).value_or(0) == 1;
        for (const std::string& control : custom_fields::removed_controls(f, true)) (void)modify("DESTROY " + control);
    }
    return 1;
}

// The match is exact and case-sensitive. Kind "C" with number 42 gives
// "qvMntCustomers.asp?cust_no=42", while "c" or any other kind gives "".
std::string nv_view_custom_fields::of_detailslink() {
    const std::string n = std::to_string(il_system_no);
    if (is_system_type == "L") return "qvViewACall.asp?call_no=" + n;
    if (is_system_type == "C") return "qvMntCustomers.asp?cust_no=" + n;
    if (is_system_type == "P") return "qvMntProduct.asp?prod_no=" + n;
    return "";
}

std::string nv_view_custom_fields::of_getclickedjavascript() {
    // Fills the script's "clicked" part with the details link, its lines joined by CR LF.
    return engine::script_template(custom_fields_script::custom_fields_view_js(), "clicked",
                                   {{"details", of_detailslink()}}, "\r\n");
}

std::string nv_view_custom_fields::of_getjavascript() {
    // Unlike the edit page's script block, no CR LF follows the opening tag.
    return "<SCRIPT language=JavaScript>" + of_getclickedjavascript() + "\n</SCRIPT>";
}

int16_t nv_view_custom_fields::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    // Uses the view script's text and the same tab targets as the page data.
    as_tabsjava = custom_fields::tab_attributes(custom_fields_script::custom_fields_view_js(), of_tabtargets());
    return 1;
}

using nv_view_custom_fields_class = page_class<nv_view_custom_fields>;

// Registers the read-only page. It exposes no of_init_dropdowns or of_getitemerrorjavascript, and
// of_iscallopen takes its argument under the name al_call_no.
HD_REGISTER_CLASS(
    nv_view_custom_fields_class("nv_view_custom_fields")
        .property("ii_user_type", &nv_view_custom_fields::ii_user_type)
        .property("il_system_no", &nv_view_custom_fields::il_system_no)
        .property("il_user_id", &nv_view_custom_fields::il_user_id)
        .property("is_system_type", &nv_view_custom_fields::is_system_type)
        .method("onetripex", &nv_view_custom_fields::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_iscallopen", &nv_view_custom_fields::of_iscallopen, {"al_call_no"})
        .method("of_getjavascript", &nv_view_custom_fields::of_getjavascript)
        .method("of_setdefaults", &nv_view_custom_fields::of_setdefaults)
        .method("of_getpositions", &nv_view_custom_fields::of_getpositions)
        .method("of_getclickedjavascript", &nv_view_custom_fields::of_getclickedjavascript)
        .method("of_gettabs", &nv_view_custom_fields::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_view_custom_fields::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_view_custom_fields::of_gettitle)
        .method("of_getproductname", &nv_view_custom_fields::of_getproductname, {"al_prodno"})
        .method("of_getcustomername", &nv_view_custom_fields::of_getcustomername, {"al_custno"})
        .build());
