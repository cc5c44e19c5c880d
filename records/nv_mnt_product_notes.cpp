// The product notes page: what it is, its title and tabs.
#include "records/nv_mnt_product_notes.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

const record_notes_page::notes_traits& nv_mnt_product_notes::of_traits() const {
    // Positional: the edit right EDITPRODNOTES, the form d_mnt_product_notes, its service class
    // and the key column prod_no. It is built once, on the first call.
    static const notes_traits traits = {"EDITPRODNOTES", "d_mnt_product_notes", "uo_product_notes_serviceclass",
                                        "prod_no"};
    return traits;
}

// Uses the same description lookup as the product pages, giving "" when the product has none.
std::string nv_mnt_product_notes::of_getproductname(int32_t al_prodno) { return of_productdescription(al_prodno); }

std::string nv_mnt_product_notes::of_gettitle() {
    // il_prod_no is not optional here: it starts at 0 and is always looked up.
    return of_recordtitle("product notes tab", "Product Notes", of_getproductname(il_prod_no));
}

record_tabs::strip nv_mnt_product_notes::of_tabstrip() {
    // Draws the product tab strip with notes as the current page. It is editable only when the
    // page is not display-only.
    return product_tabs::draw(of_producttabs(product_tabs::page::notes, !ib_display_only, il_prod_no, il_logged_by));
}

using nv_mnt_product_notes_class = page_class<nv_mnt_product_notes>;

// Exposes the page as nv_mnt_product_notes. il_prod_no is bound directly as a plain number, so it
// cannot be null, and of_setdefaults is listed without parameters.
HD_REGISTER_CLASS(
    nv_mnt_product_notes_class("nv_mnt_product_notes")
        .property("ii_user_type", &nv_mnt_product_notes::ii_user_type)
        .property("ii_current_tab", &nv_mnt_product_notes::ii_current_tab)
        .property("il_prod_no", &nv_mnt_product_notes::il_prod_no)
        .property("is_rights", &nv_mnt_product_notes::is_rights)
        .property("il_logged_by", &nv_mnt_product_notes::il_logged_by)
        .property("ib_display_only", &nv_mnt_product_notes::ib_display_only)
        .method("onetripex", &nv_mnt_product_notes::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_product_notes::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_product_notes::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_product_notes::of_setdefaults)
        .method("of_check_rights", &nv_mnt_product_notes::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getproductname", &nv_mnt_product_notes::of_getproductname, {"al_prodno"})
        .method("of_gettitle", &nv_mnt_product_notes::of_gettitle)
        .method("of_gettabs", &nv_mnt_product_notes::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_product_notes::of_gettabsjava, {"as_tabsjava"})
        .build());
