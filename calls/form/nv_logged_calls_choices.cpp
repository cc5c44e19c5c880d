// The call form's lists that the browser rebuilds from the page script's
// arrays: their options are not the drop-down's rows, so a posted choice is
// looked up in the tables the arrays come from, for the customer, product
// and category the posted form holds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/form/nv_logged_calls.h"
#include "platform/text.h"

namespace {

using platform::Kind;
using platform::Value;
namespace db = platform::db;

// The code a drop-down column holds (its value as text), or nullopt for no
// choice or anything that is no whole number.
std::optional<long> code_of(const std::optional<Value>& v) {
    if (!v || v->is_null()) return std::nullopt;
    std::optional<double> n = v->kind() == Kind::Number   ? std::optional<double>(v->num())
                              : v->kind() == Kind::String ? platform::parse_number(v->str())
                                                          : std::nullopt;
    if (!n || *n < 1 || *n > 2147483647.0 || *n != static_cast<double>(static_cast<long>(*n))) return std::nullopt;
    return static_cast<long>(*n);
}

// Whether the statement finds a row for the parameters.
bool exists(db::Transaction& sqlca, const std::string& sql, std::vector<db::Param> params) {
    std::vector<Value> row{Value()};
    return sqlca.select_into(sql, params, row, std::vector<db::Want>{db::Want::Number}) == 0 &&
           row[0].kind() == Kind::Number && row[0].num() > 0;
}

}  // namespace

bool nv_logged_calls::of_offeredchoice(int32_t al_row, const std::string& as_column, const Value& a_value,
                                       bool ab_listed) {
    const bool sub_category = as_column == "sub_category_description";
    const bool serial = as_column == "serial_no";
    const bool contract = as_column == "contract_description";
    if (ii_user_type != 1 || !(sub_category || serial || contract))
        return nv_remote_datawindow::of_offeredchoice(al_row, as_column, a_value, ab_listed);
    // No choice: null, the empty option the script adds, the placeholders.
    const std::string text = a_value.is_null() ? std::string() : a_value.to_text();
    if (text.empty() || text == "-1" || (serial && text == "(None)")) return true;
    db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return false;
    auto code = [&](const char* column) { return code_of(ids_datastore.get_item(al_row, column)); };
    const std::optional<long> customer = code("cust_name");
    if (sub_category) {
        const std::optional<long> category = code("call_category_description"), sub = code_of(a_value);
        return category && sub &&
               exists(*sqlca,
                      "SELECT COUNT(*) FROM CATEGORY_SUB_CATEGORIES WHERE CALL_CATEGORY = :category "
                      "AND SUB_CATEGORY_ID = :sub",
                      {db::Param("category", Value(*category)), db::Param("sub", Value(*sub))});
    }
    if (serial) {
        const std::optional<long> product = code("product_description");
        return customer && product &&
               exists(*sqlca,
                      "SELECT COUNT(*) FROM CUSTOMER_PRODUCTS WHERE CUST_NO = :customer AND PRODUCT_NO = :product "
                      "AND SERIAL_NO = :serial",
                      {db::Param("customer", Value(*customer)), db::Param("product", Value(*product)),
                       db::Param("serial", Value(text))});
    }
    const std::optional<long> customer_contract = code_of(a_value);
    return customer && customer_contract &&
           exists(*sqlca,
                  "SELECT COUNT(*) FROM CUSTOMER_CONTRACTS WHERE CUST_NO = :customer "
                  "AND CUSTOMER_CONTRACT_NO = :contract",
                  {db::Param("customer", Value(*customer)), db::Param("contract", Value(*customer_contract))});
}
