// The customer-product pages of the page table (bench/page_statements.h),
// for a technician on the customer user's customer and one of its holdings.
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

namespace {

using platform::Value;

// The tab strip's custom-field test and the chrome's title.
Steps& end(Steps& s) { return s.def("d_mnt_web_custom_fields", {Value("C"), num(-1)}).title(); }

// The holding's form: the two lists, the rows of the product (the page
// keeps the serial number asked for) and the product's name for the title.
Steps holding(const Ids& ids, bool is_new) {
    Steps s;
    s.tech_checkin(ids).user_type(ids.tech_user).rights(ids.tech_user);
    s.def("dddw_product", {Value("(Please Select)")}).def("dddw_customer_product_status", {Value("(Product Default)")});
    s.def("d_mnt_customer_products_web", {num(ids.cust_no), is_new ? Value() : num(ids.cust_product)});
    if (!is_new)
        s.sql("SELECT PRODUCTS.DESCRIPTION FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_product_no",
              {{"al_product_no", num(ids.cust_product)}});
    return s;
}

}  // namespace

void add_customer_product_pages(std::vector<PageCase>& c) {
    c.push_back({"customer-products", Who::technician, "GET", "qvListCustomerProducts.asp?cust_no={cust_no}", "",
                 "qvMntCustomerProduct.asp", [](const Ids& ids) {
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user);
                     s.def("d_list_customers_products_web", {num(ids.cust_no)}).rights(ids.tech_user);
                     s.sql("SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_custno",
                           {{"al_custno", num(ids.cust_no)}});
                     return end(s).done();
                 }});
    c.push_back({"customer-product", Who::technician, "GET",
                 "qvMntCustomerProduct.asp?cust_no={cust_no}&prod_no={cust_product}&serial_no={cust_serial}", "",
                 "serial_no", [](const Ids& ids) {
                     Steps s = holding(ids, false);
                     return end(s).done();
                 }});
    c.push_back({"add-customer-product", Who::technician, "GET", "qvAddCustomerProduct.asp?cust_no={cust_no}", "",
                 "products_description", [](const Ids& ids) {
                     Steps s = holding(ids, true);
                     return end(s).done();
                 }});
}

}  // namespace hdbench
