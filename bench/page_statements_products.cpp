// The product pages of the page table (bench/page_statements.h), for a
// technician on the demo's first product, which every generated database
// holds (config/schema/schema_demo.cpp).
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

namespace {

using platform::Value;

constexpr long kProduct = 1;

// The check-in, the user type and the rights string.
Steps start(const Ids& ids) {
    Steps s;
    s.tech_checkin(ids).user_type(ids.tech_user).rights(ids.tech_user);
    return s;
}

// The tab strip's custom-field test, the title's product description and
// the chrome's title.
Steps& end(Steps& s) {
    s.def("d_mnt_web_custom_fields", {Value("P"), num(-1)});
    s.sql("SELECT PRODUCTS.DESCRIPTION FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_prodno",
          {{"al_prodno", num(kProduct)}});
    return s.title();
}

}  // namespace

void add_product_pages(std::vector<PageCase>& c) {
    c.push_back({"products", Who::technician, "GET", "qvListProducts.asp", "", "qvMntProduct.asp",
                 [](const Ids& ids) {
                     // The list comes before the rights that its New link needs.
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user).def("d_list_products_web");
                     return s.rights(ids.tech_user).title().done();
                 }});
    c.push_back({"product", Who::technician, "GET", "qvMntProduct.asp?prod_no=1", "", "description",
                 [](const Ids& ids) {
                     Steps s = start(ids);
                     s.def("dddw_customer_product_status", {kNone});
                     s.def("d_mnt_product_detail_web", {num(kProduct)}).def("d_get_product_ref_label");
                     return end(s).done();
                 }});
    c.push_back({"product-notes", Who::technician, "GET", "qvMntProductNotes.asp?prod_no=1", "", "notes",
                 [](const Ids& ids) {
                     Steps s = start(ids);
                     s.def("d_mnt_product_notes", {num(kProduct)});
                     return end(s).done();
                 }});
}

}  // namespace hdbench
