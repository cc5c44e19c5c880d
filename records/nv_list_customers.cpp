// The customer list: what it is, its labels, links and title.
#include "records/nv_list_customers.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

// Unlike the two customer sub-lists, the second field is 0 and the last is false. The table names
// d_list_customers_web, "t_newcustomer" and the ADDCUSTOMER right.
const record_list_page::list_traits& nv_list_customers::of_traits() const {
    static constexpr list_traits traits = {"d_list_customers_web", 0, true, "t_newcustomer", "ADDCUSTOMER", true,
                                           false};
    return traits;
}

int16_t nv_list_customers::of_translate() {
    // The heading labels come from [customer details tab], while "New" takes its text from
    // [toolbar buttons].
    static constexpr record_label labels[] = {
        {"cust_no_t", "customer details tab", "key", "Customer Number"},
        {"cust_name_t", "customer details tab", "name", "Name"},
        {"address_t", "customer details tab", "address", "Address"},
        {"phone_no_t", "customer details tab", "phone", "Phone"},
        {"t_newcustomer", "toolbar buttons", "new", "New"},
    };
    of_relabellist(labels);
    return 1;
}

std::string nv_list_customers::of_setcolumnlinks() {
    // There is one link and no Modify, since the list needs no customer number, so setcolumnlink's
    // result ("" or the error) is returned as is.
    return setcolumnlink("cust_name", "qvMntCustomers.asp", "cust_no='string(cust_no)'", "");
}

// Plain text from [toolbar buttons], with no customer name appended, unlike the sub-lists' titles.
std::string nv_list_customers::of_gettitle() { return of_text("toolbar buttons", "customers", "Customers"); }

using nv_list_customers_class = page_class<nv_list_customers>;

// Besides the methods, exposes ii_user_type and is_rights as properties that callers reach by
// name.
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
