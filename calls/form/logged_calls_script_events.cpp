// The change handler and the page-load routine of the call page's script.
#include "calls/form/logged_calls_script.h"
#include "calls/form/logged_calls_script_internal.h"

namespace logged_calls_script {

namespace {

// A branch that copies the drop-down's value into its code column.
std::string copy_case(std::string_view column, std::string_view code) {
    // Emits one switch branch that copies the changed value into its code column on the same row.
    // asData has already been turned to null for the none text or "-1", so picking none clears the
    // column.
    std::string s;
    s.append("\tcase \"").append(column).append("\":\n");
    s.append("\t\tdwClient.SetItem(alRow,\"").append(code).append("\",asData);\n");
    s += "\t\tbreak;\n";
    return s;
}

// A check box that enables its date and fills it with now when empty.
std::string date_box_case(std::string_view box, std::string_view date) {
    // Emits the branch of a check box that controls a date input. Unticking (0) only disables the
    // input and keeps the stored date. Ticking (1) fills the date with today and now, but only
    // when it is null, so an existing date survives, and then enables the input. Any other value
    // does nothing.
    std::string s;
    s.append("\tcase \"").append(box).append("\":\n");
    s += "\t\tif(asData==0)\n";
    s.append("\t\t\tdwClient_dataForm.").append(date).append("_0.disabled = true;\n");
    s += "\t\telse if(asData==1)\n\t\t{\n";
    s.append("\t\t\tif(dwClient.GetItem(1,\"").append(date).append("\")==null)\n");
    s.append("\t\t\t\tdwClient.SetItem(1,\"").append(date).append("\",new DW_DatetimeClass2(DW_Today(),DW_Now()));\n");
    s.append("\t\t\tdwClient_dataForm.").append(date).append("_0.disabled = false;\n");
    s += "\t\t}\n\t\tbreak;\n";
    return s;
}

// Reads customer and product of the current row and rebuilds the serial
// and contract lists (absent on a customer's page).
constexpr std::string_view kRebuildLists =
    "\t\tll_product_no = dwClient.GetItem(dwClient.GetRow(),\"product_no\");\n"
    "\t\tll_cust_no = dwClient.GetItem(dwClient.GetRow(),\"cust_no\");\n"
    "\t\tif(typeof GetSerialNos==\"function\") GetSerialNos(ll_cust_no,ll_product_no);\n"
    "\t\tif(typeof GetContracts==\"function\") GetContracts(ll_cust_no,ll_product_no);\n";

}  // namespace

// Builds dwClient_ItemChanged, which normalises asData once and then switches on the column.
// Technicians also get the sub-category rebuild and the list rebuild on a product change.
std::string of_getitemchangedjavascript(const logged_calls_script_context& ctx, std::string_view as_none) {
    const bool tech = detail::technician(ctx);
    // Quoted once with js_text so the none text compares as a safe string literal at each place it
    // appears in the script.
    const std::string none = js_text(as_none);
    std::string s = "\n// dwClient_ItemChanged\n"
                    "function dwClient_ItemChanged(alRow,asColumn,asData)\n"
                    "{\n"
                    "\tvar ll_cust_no,ll_product_no,lo_list,li_i;\n";
    // The none text and "-1" both become null before the switch, so every branch below stores null
    // rather than that text.
    s += "\tif((asData==" + none + ")||(asData==\"-1\"))\n\t\tasData = null;\n";
    s += "\tswitch(asColumn)\n\t{\n";
    // The customer branch adds the list rebuild for every user type. Its typeof guards make it a
    // no-op where GetSerialNos and GetContracts are not defined, as on a customer's page.
    s += "\tcase \"cust_name\":\n"
         "\t\tdwClient.SetItem(alRow,\"cust_no\",asData);\n";
    s += kRebuildLists;
    s += "\t\tbreak;\n";
    s += "\tcase \"call_category_description\":\n";
    // Technicians empty the sub-category list and refill it from arrCategories entries whose [0]
    // equals the new category, with [1] as value and [2] as text. sub_category is then cleared
    // because the old one may belong to another category.
    if (tech) {
        s += "\t\tlo_list = dwClient_dataForm.sub_category_description_0;\n"
             "\t\twhile(lo_list.options.length>0)\n\t\t\tlo_list.remove(0);\n";
        s += "\t\tlo_list.add(f_GetElement(\"\"," + none + "));\n";
        s += "\t\tif(asData!=null)\n"
             "\t\t\tfor(li_i=0;li_i<arrCategories.length;li_i++)\n"
             "\t\t\t\tif(arrCategories[li_i][0]==asData)\n"
             "\t\t\t\t\tlo_list.add(f_GetElement(arrCategories[li_i][1],arrCategories[li_i][2]));\n"
             "\t\tdwClient.SetItem(alRow,\"sub_category\",null);\n";
    }
    s += "\t\tdwClient.SetItem(alRow,\"call_category\",asData);\n\t\tbreak;\n";
    // The blank option carries "" as its value, so choosing it stores null.
    s += "\tcase \"sub_category_description\":\n"
         "\t\tif(asData==\"\")\n\t\t\tasData = null;\n"
         "\t\tdwClient.SetItem(alRow,\"sub_category\",asData);\n\t\tbreak;\n";
    s += "\tcase \"product_description\":\n"
         "\t\tdwClient.SetItem(alRow,\"product_no\",asData);\n";
    // The product branch rebuilds the lists only for technicians, unlike the customer branch.
    if (tech) s += kRebuildLists;
    s += "\t\tbreak;\n";
    s += copy_case("serial_no", "serial_no");
    // CheckAllowance exists only in the technician's contract piece, hence the typeof guard.
    s += "\tcase \"contract_description\":\n"
         "\t\tif(asData==\"\")\n\t\t\tasData = null;\n"
         "\t\tdwClient.SetItem(alRow,\"customer_contract_no\",asData);\n"
         "\t\tif(typeof CheckAllowance==\"function\") CheckAllowance(asData);\n"
         "\t\tbreak;\n";
    s += copy_case("call_type_description", "call_type");
    s += copy_case("call_status_description", "status_no");
    s += copy_case("call_priority_description", "priority_no");
    s += copy_case("user_name", "assigned_to");
    s += date_box_case("cbx_due_date", "due_date");
    s += date_box_case("call_closed", "date_closed");
    s += "\t}\n"
         "}\n"
         "// end dwClient_ItemChanged\n";
    return s;
}

// Builds f_setfocus, which copies the loaded row into the inputs. f_mirror also calls
// dwClient_ItemChanged, so code columns and dependent lists follow exactly as if the user had
// chosen each value.
std::string of_getsetfocusjavascript(const logged_calls_script_context& ctx, std::string_view as_none) {
    (void)ctx;
    const std::string none = js_text(as_none);
    std::string s = "\n// f_setfocus\n"
                    "function f_setfocus()\n"
                    "{\n"
                    "\tvar lv_value,li_i,la_focus;\n"
                    "\tfunction f_mirror(as_column,av_value)\n"
                    "\t{\n"
                    "\t\tdwClient_dataForm[as_column+\"_0\"].value = av_value;\n"
                    "\t\tdwClient_ItemChanged(1,as_column,av_value);\n"
                    "\t}\n"
                    "\tfunction f_item(as_column)\n"
                    "\t{\n"
                    "\t\treturn dwClient.GetItem(1,as_column);\n"
                    "\t}\n";
    // Each step runs in its own try with an empty catch. A missing input or an undefined function,
    // as on a customer's page, then skips only that step and not the rest of the load.
    auto step = [&](std::string_view body) {
        s.append("\ttry\n\t{\n").append(body).append("\t}\n\tcatch(e)\n\t{\n\t}\n");
    };
    step("\t\tf_mirror(\"cust_name\",f_item(\"cust_name\"));\n");
    // Runs outside any try: a row without date_logged always gets today and now.
    s += "\tif(f_item(\"date_logged\")==null)\n"
         "\t\tdwClient.SetItem(1,\"date_logged\",new DW_DatetimeClass2(DW_Today(),DW_Now()));\n";
    step("\t\tlv_value = f_item(\"contact_name\");\n"
         "\t\tif(lv_value!=null)\n\t\t\tdwClient_dataForm.contact_name_0.value = lv_value;\n");
    // The category is mirrored before the sub-category. Its ItemChanged branch rebuilds the
    // sub-category list and clears sub_category, which the next step then sets again.
    step("\t\tf_mirror(\"call_type_description\",f_item(\"call_type_description\"));\n"
         "\t\tf_mirror(\"call_category_description\",f_item(\"call_category_description\"));\n");
    step("\t\tlv_value = f_item(\"sub_category_description\");\n"
         "\t\tif(lv_value!=-1)\n\t\t\tf_mirror(\"sub_category_description\",lv_value);\n");
    // A null product becomes the none text, which ItemChanged maps back to null.
    step("\t\tlv_value = f_item(\"product_description\");\n"
         "\t\tif(lv_value==null)\n\t\t\tlv_value = " + none + ";\n"
         "\t\tf_mirror(\"product_description\",lv_value);\n");
    // The lists are rebuilt before the serial and contract values are mirrored, so their options
    // exist to be selected. GetSerialNos and GetContracts are technician-only, and the try absorbs
    // the failure elsewhere.
    step("\t\tGetSerialNos(f_item(\"cust_name\"),f_item(\"product_description\"));\n"
         "\t\tf_mirror(\"serial_no\",f_item(\"serial_no\"));\n");
    step("\t\tGetContracts(f_item(\"cust_name\"),f_item(\"product_description\"));\n"
         "\t\tlv_value = f_item(\"contract_description\");\n"
         "\t\tif(lv_value!=-1)\n\t\t\tf_mirror(\"contract_description\",lv_value);\n");
    step("\t\tf_mirror(\"call_status_description\",f_item(\"call_status_description\"));\n");
    step("\t\tlv_value = f_item(\"call_priority_description\");\n"
         "\t\tif(lv_value==\"\")\n\t\t\tlv_value = " + none + ";\n"
         "\t\tf_mirror(\"call_priority_description\",lv_value);\n");
    for (std::string_view c : {"call_description", "problem", "solution"}) {
        std::string body = "\t\tlv_value = f_item(\"" + std::string(c) + "\");\n";
        body += "\t\tif(lv_value!=null)\n\t\t\tdwClient_dataForm." + std::string(c) + "_0.value = lv_value;\n";
        step(body);
    }
    // A null assignee becomes -1, which ItemChanged turns back into null for assigned_to.
    step("\t\tlv_value = f_item(\"user_name\");\n"
         "\t\tif(lv_value==null)\n\t\t\tlv_value = -1;\n"
         "\t\tf_mirror(\"user_name\",lv_value);\n");
    for (std::string_view c : {"cbx_due_date", "call_duration", "cc_hours", "cc_mins", "cc_secs"})
        step("\t\tf_mirror(\"" + std::string(c) + "\",f_item(\"" + std::string(c) + "\"));\n");
    // Clears the box for 0 and then runs ItemChanged. For call_closed this disables or fills
    // date_closed; out_of_hours has no branch in the switch.
    for (std::string_view c : {"out_of_hours", "call_closed"}) {
        const std::string col(c);
        step("\t\tlv_value = f_item(\"" + col + "\");\n"
             "\t\tif(lv_value==0)\n\t\t\tdwClient_dataForm." + col + "_0.checked = false;\n"
             "\t\tdwClient_ItemChanged(1,\"" + col + "\",lv_value);\n");
    }
    for (std::string_view c : {"total_duration", "cc_total_hours", "cc_total_mins", "cc_total_secs"})
        step("\t\tf_mirror(\"" + std::string(c) + "\",f_item(\"" + std::string(c) + "\"));\n");
    // The row as loaded is where the user starts: the page's set-up, here
    // and on the server, is no change of the user's.
    s += "\tdwClient.SetItemStatus(1,0,dwClient.GetItemStatus(1,0)>=2 ? 2 : 0);\n";
    // Tries each input in order and stops at the first one that actually became
    // document.activeElement. A hidden, disabled or missing input is passed over.
    s += "\tla_focus = new Array(\"cust_name_0\",\"contact_name_0\",\"call_type_description_0\","
         "\"call_category_description_0\",\"sub_category_description_0\",\"contract_description_0\","
         "\"product_description_0\",\"serial_no_0\",\"call_status_description_0\","
         "\"call_priority_description_0\",\"call_description_0\");\n"
         "\tfor(li_i=0;li_i<la_focus.length;li_i++)\n"
         "\t{\n"
         "\t\ttry\n\t\t{\n"
         "\t\t\tdwClient_dataForm[la_focus[li_i]].focus();\n"
         "\t\t\tif(document.activeElement==dwClient_dataForm[la_focus[li_i]])\n\t\t\t\tbreak;\n"
         "\t\t}\n\t\tcatch(e)\n\t\t{\n\t\t}\n"
         "\t}\n"
         "}\n"
         "// end f_setfocus\n";
    return s;
}

}  // namespace logged_calls_script
