// The lookup arrays of the call page's script (sub-categories, serial
// numbers, contracts) and the client functions that rebuild the dependent
// lists from them. The serial numbers and contracts are one customer's, the
// call's: the page gets another customer's from the host when the
// technician picks one (nv_call_customer_lists).
#include <cctype>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/form/logged_calls_script.h"
#include "calls/form/logged_calls_script_internal.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/text.h"

namespace logged_calls_script {

namespace {

// UpperText is a text upper-cased on read, so allowance_type compares exactly with "C", "U" and
// "H" in CheckAllowance.
enum class Field { Text, Number, UpperText };

struct Column {
    const char* name;
    Field field;
};

// What a lookup is retrieved with.
enum class Args { None, Customer, CustomerAndDate };

// One lookup array: its name in the script, its key in the page's data
// block, the DataWindow it is read from and the fields of an entry.
struct Lookup {
    std::string_view array;
    const char* key;
    const char* dataobject;
    std::span<const Column> columns;
    Args args;
};

// Field order fixes script indices: [0] category, [1] sub-category id (option value), [2]
// description (option text).
constexpr Column kCategoryColumns[] = {
    {"call_category", Field::Text}, {"sub_category_id", Field::Text}, {"sub_category_description", Field::Text}};
// [0] customer and [1] product are what GetSerialNos filters on; [2] is both value and text of an
// option.
constexpr Column kSerialColumns[] = {
    {"cust_no", Field::Text}, {"product_no", Field::Text}, {"serial_no", Field::Text}};
// Indices used by GetContracts and CheckAllowance are as follows. [1] is the option text and [2]
// the option value and the allowance lookup key. [3] is matched against arrContractTypes[0]. [4]
// is the allowance flag, [5] the type, [6] the allowance, [7] the calls used and [8] the duration
// used.
constexpr Column kContractColumns[] = {
    {"cust_no", Field::Text},          {"description", Field::Text},      {"customer_contract_no", Field::Text},
    {"contract_no", Field::Text},      {"contract_allowance", Field::Number}, {"allowance_type", Field::UpperText},
    {"allowance_value", Field::Number}, {"total_calls_used", Field::Number}, {"total_duration_used", Field::Number}};
constexpr Column kContractTypeColumns[] = {{"contract_no", Field::Text}, {"product_no", Field::Text}};
// [1] current and [2] total contract counts; GetContracts warns when either is 0.
constexpr Column kWarnColumns[] = {
    {"cust_no", Field::Text}, {"current_contracts", Field::Text}, {"total_contracts", Field::Text}};

constexpr Lookup kCategories{"arrCategories", "categories", "d_get_all_sub_categories", kCategoryColumns,
                             Args::None};
constexpr Lookup kSerials{"arrSerials", "serials", "d_get_customer_serials", kSerialColumns, Args::Customer};
constexpr Lookup kContracts{"arrContracts", "contracts", "d_get_customer_current_contracts", kContractColumns,
                            Args::CustomerAndDate};
constexpr Lookup kContractTypes{"arrContractTypes", "contract_types", "d_get_customer_contract_products",
                                kContractTypeColumns, Args::Customer};
constexpr Lookup kCustomersToWarn{"arrCustomersToWarn", "customers_to_warn", "d_get_customer_warning",
                                  kWarnColumns, Args::CustomerAndDate};
// The lists customer_lists returns, each under its key.
constexpr const Lookup* kCustomerLookups[] = {&kSerials, &kContracts, &kContractTypes, &kCustomersToWarn};

// An entry's field: a text (null as "") or a number (null as 0).
struct Item {
    bool number = false;
    std::string text;  // a text field's value
    double value = 0;  // a number field's value
};

// Number fields: null gives 0, a numeric value is taken as is, and text is parsed, with 0 when
// parsing fails. Text fields: null gives "", and UpperText upper-cases the result.
Item item(const std::optional<platform::Value>& v, Field f) {
    Item out;
    const bool null = !v || v->is_null();
    if (f == Field::Number) {
        out.number = true;
        if (null) return out;
        if (v->kind() == platform::Kind::Number) {
            out.value = v->num();
        } else if (const auto n = platform::parse_number(v->to_text())) {
            out.value = *n;
        }
        return out;
    }
    if (!null) out.text = v->to_text();
    if (f == Field::UpperText) out.text = platform::text::upper(out.text);
    return out;
}

// The entries of a lookup, read on the page's transaction, in row order. A
// DataWindow that cannot be set up or retrieved gives none; a customer's
// lookup without a customer reads nothing.
std::vector<std::vector<Item>> entries(const logged_calls_script_context& ctx, const Lookup& lookup) {
    std::vector<std::vector<Item>> out;
    if (!ctx.trans) return out;
    const bool customer = ctx.customer && *ctx.customer >= 1;
    if (lookup.args != Args::None && !customer) return out;
    auto ds = std::make_unique<platform::dw::DataStore>();
    if (!ds->set_dataobject(lookup.dataobject) || ds->set_trans_object(ctx.trans) != 1) return out;
    std::vector<platform::db::Param> args;
    if (lookup.args != Args::None) args.emplace_back(platform::Value(*ctx.customer));
    if (lookup.args == Args::CustomerAndDate)
        args.emplace_back(platform::Value(ctx.today.value_or(platform::today_local())));
    // A negative (failed) retrieve makes the 1-based loop run zero times, so the result is empty.
    const long rows = ds->retrieve(args);
    for (long r = 1; r <= rows; ++r) {
        std::vector<Item>& entry = out.emplace_back();
        for (const Column& c : lookup.columns) entry.push_back(item(ds->get_item(r, c.name), c.field));
    }
    return out;
}

// "var name = new Array();" and one assignment per entry: texts escaped in
// double quotes, numbers bare.
std::string array_of(const logged_calls_script_context& ctx, const Lookup& lookup) {
    std::string s = "var " + std::string(lookup.array) + " = new Array();\n";
    long index = 0;
    for (const std::vector<Item>& entry : entries(ctx, lookup)) {
        // Indices count up from 0 in row order, e.g. arrSerials[0], arrSerials[1].
        s.append(lookup.array).append("[").append(std::to_string(index++)).append("] = new Array(");
        bool comma = false;
        for (const Item& i : entry) {
            if (comma) s += ",";
            comma = true;
            s += i.number ? platform::format_number(i.value) : js_text(i.text);
        }
        s += ");\n";
    }
    return s;
}

// The same entries as JSON arrays; whole numbers as integers.
nlohmann::json json_of(const logged_calls_script_context& ctx, const Lookup& lookup) {
    nlohmann::json rows = nlohmann::json::array();
    for (const std::vector<Item>& entry : entries(ctx, lookup)) {
        nlohmann::json& row = rows.emplace_back(nlohmann::json::array());
        for (const Item& i : entry) {
            // Values below 9e15 in magnitude are exactly representable, so a whole one such as
            // 12.0 goes out as 12, while 1.5 stays a double. Text items never reach this check.
            const bool whole = std::abs(i.value) < 9e15 && i.value == std::trunc(i.value);
            if (!i.number) row.push_back(i.text);
            else if (whole) row.push_back(static_cast<int64_t>(i.value));
            else row.push_back(i.value);
        }
    }
    return rows;
}

}  // namespace

// Emitted for every user type, since ItemChanged's category branch reads arrCategories.
std::string of_getsubcategories(const logged_calls_script_context& ctx) {
    return "\n// arrCategories\n" + array_of(ctx, kCategories) + "// end arrCategories\n";
}

// GetSerialNos always leaves the blank none option. Serials are added only when both customer and
// product are set (not null or -1) and match an entry's [0] and [1].
std::string of_getserialjavascript(const logged_calls_script_context& ctx, std::string_view as_none) {
    if (!detail::technician(ctx)) return {};
    std::string s = "\n// serial numbers\n";
    s += array_of(ctx, kSerials);
    s += "function ClearSerialNos()\n"
         "{\n"
         "\tvar lo_list = dwClient_dataForm.serial_no_0;\n"
         "\twhile(lo_list&&lo_list.options.length>0)\n"
         "\t\tlo_list.remove(0);\n"
         "}\n"
         "function GetSerialNos(al_CustNo,al_ProdNo)\n"
         "{\n"
         "\tvar lo_list,li_i;\n"
         "\tClearSerialNos();\n"
         "\tlo_list = dwClient_dataForm.serial_no_0;\n"
         "\tif(!lo_list)\n"
         "\t\treturn;\n";
    s += "\tlo_list.add(f_GetElement(\"\"," + js_text(as_none) + "));\n";
    s += "\tif((al_CustNo==null)||(al_CustNo==-1)||(al_ProdNo==null)||(al_ProdNo==-1))\n"
         "\t\treturn;\n"
         "\tfor(li_i=0;li_i<arrSerials.length;li_i++)\n"
         "\t\tif((arrSerials[li_i][0]==al_CustNo)&&(arrSerials[li_i][1]==al_ProdNo))\n"
         "\t\t\tlo_list.add(f_GetElement(arrSerials[li_i][2],arrSerials[li_i][2]));\n"
         "}\n"
         "// end serial numbers\n";
    return s;
}

// GetContracts lists the customer's contracts. Without a product every contract is listed. With
// one, a contract is listed only when arrContractTypes pairs its contract_no with that product,
// and listing any such contract sets lb_covered. The first warning entry for the customer then
// picks one message: no contracts, none current, or nothing covering the product.
std::string of_getcontractjavascript(const logged_calls_script_context& ctx, std::string_view as_none) {
    if (!detail::technician(ctx)) return {};
    std::string s = "\n// contracts\n";
    s += array_of(ctx, kContracts);
    s += array_of(ctx, kContractTypes);
    s += array_of(ctx, kCustomersToWarn);
    s += "function ClearContracts()\n"
         "{\n"
         "\tvar lo_list = dwClient_dataForm.contract_description_0;\n"
         "\twhile(lo_list&&lo_list.options.length>0)\n"
         "\t\tlo_list.remove(0);\n"
         "\tdwClient.SetItem(1,\"warn_message\",\"\");\n"
         "\tdwClient.SetItem(1,\"allowance_message\",\"\");\n"
         "}\n"
         "function GetContracts(al_CustNo,al_ProdNo)\n"
         "{\n"
         "\tvar lo_list,li_i,li_j,lb_product,lb_listed,lb_covered = false,ls_warn = \"\";\n"
         "\tClearContracts();\n"
         "\tlo_list = dwClient_dataForm.contract_description_0;\n"
         "\tif(!lo_list)\n"
         "\t\treturn;\n";
    s += "\tlo_list.add(f_GetElement(\"\"," + js_text(as_none) + "));\n";
    // CheckAllowance reports only for contracts whose [4] is 1. "C" gives calls left as [6]-[7].
    // "U" applies only when the format is exactly "Standard". "H" applies only for "hh:mm:ss":
    // e.g. [6]=2 and [8]=5400 leaves 7200-5400=1800 seconds, shown as "30 minutes", while under 60
    // seconds counts as reached.
    s += "\tif((al_CustNo==null)||(al_CustNo==-1))\n"
         "\t\treturn;\n"
         "\tlb_product = (al_ProdNo!=null)&&(al_ProdNo!=-1);\n"
         "\tfor(li_i=0;li_i<arrContracts.length;li_i++)\n"
         "\t{\n"
         "\t\tif(arrContracts[li_i][0]!=al_CustNo)\n"
         "\t\t\tcontinue;\n"
         "\t\tlb_listed = !lb_product;\n"
         "\t\tfor(li_j=0;lb_product&&!lb_listed&&li_j<arrContractTypes.length;li_j++)\n"
         "\t\t\tif((arrContractTypes[li_j][0]==arrContracts[li_i][3])&&(arrContractTypes[li_j][1]==al_ProdNo))\n"
         "\t\t\t\tlb_listed = true;\n"
         "\t\tif(!lb_listed)\n"
         "\t\t\tcontinue;\n"
         "\t\tif(lb_product)\n"
         "\t\t\tlb_covered = true;\n"
         "\t\tlo_list.add(f_GetElement(arrContracts[li_i][2],arrContracts[li_i][1]));\n"
         "\t}\n"
         "\tfor(li_i=0;li_i<arrCustomersToWarn.length;li_i++)\n"
         "\t{\n"
         "\t\tif(arrCustomersToWarn[li_i][0]!=al_CustNo)\n"
         "\t\t\tcontinue;\n"
         "\t\tif(arrCustomersToWarn[li_i][2]==0)\n"
         "\t\t\tls_warn = \"This customer has no contract.\";\n"
         "\t\telse if(arrCustomersToWarn[li_i][1]==0)\n"
         "\t\t\tls_warn = \"This customer is currently out of contract.\";\n"
         "\t\telse if(lb_product&&!lb_covered)\n"
         "\t\t\tls_warn = \"This customer has no contract for this product.\";\n"
         "\t\tdwClient.SetItem(1,\"warn_message\",ls_warn);\n"
         "\t\tbreak;\n"
         "\t}\n"
         "}\n"
         "function CheckAllowance(al_CustomerContractNo)\n"
         "{\n"
         "\tvar ls_format = dwClient.GetItem(1,\"system_durationformat\"),ls_text = \"\",li_i,la_c,ll_left;\n"
         "\tif((al_CustomerContractNo!=null)&&(al_CustomerContractNo!=-1))\n"
         "\t{\n"
         "\t\tfor(li_i=0;li_i<arrContracts.length;li_i++)\n"
         "\t\t{\n"
         "\t\t\tla_c = arrContracts[li_i];\n"
         "\t\t\tif(la_c[2]!=al_CustomerContractNo)\n"
         "\t\t\t\tcontinue;\n"
         "\t\t\tif(la_c[4]==1)\n"
         "\t\t\t{\n"
         "\t\t\t\tif(la_c[5]==\"C\")\n"
         "\t\t\t\t{\n"
         "\t\t\t\t\tll_left = la_c[6]-la_c[7];\n"
         "\t\t\t\t\tif(ll_left==1)\n"
         "\t\t\t\t\t\tls_text = \"There is 1 call remaining under this contract\";\n"
         "\t\t\t\t\telse if(ll_left>1)\n"
         "\t\t\t\t\t\tls_text = \"There are \"+ll_left+\" calls remaining under this contract\";\n"
         "\t\t\t\t\telse\n"
         "\t\t\t\t\t\tls_text = \"The allowance for this contract has already been reached\";\n"
         "\t\t\t\t}\n"
         "\t\t\t\telse if((la_c[5]==\"U\")&&(ls_format==\"Standard\"))\n"
         "\t\t\t\t{\n"
         "\t\t\t\t\tll_left = la_c[6]-la_c[8];\n"
         "\t\t\t\t\tif(ll_left==1)\n"
         "\t\t\t\t\t\tls_text = \"There is 1 unit remaining under this contract\";\n"
         "\t\t\t\t\telse if(ll_left>1)\n"
         "\t\t\t\t\t\tls_text = \"There are \"+ll_left+\" units remaining under this contract\";\n"
         "\t\t\t\t\telse\n"
         "\t\t\t\t\t\tls_text = \"The allowance for this contract has already been reached\";\n"
         "\t\t\t\t}\n"
         "\t\t\t\telse if((la_c[5]==\"H\")&&(ls_format==\"hh:mm:ss\"))\n"
         "\t\t\t\t{\n"
         "\t\t\t\t\tll_left = la_c[6]*3600-la_c[8];\n"
         "\t\t\t\t\tif(ll_left>=60)\n"
         "\t\t\t\t\t\tls_text = \"There is \"+f_Convert_From_Seconds(ll_left)+\" remaining under this contract\";\n"
         "\t\t\t\t\telse\n"
         "\t\t\t\t\t\tls_text = \"The allowance for this contract has already been reached\";\n"
         "\t\t\t\t}\n"
         "\t\t\t}\n"
         "\t\t\tbreak;\n"
         "\t\t}\n"
         "\t}\n"
         "\tdwClient.SetItem(1,\"allowance_message\",ls_text);\n"
         "}\n"
         "function f_Convert_From_Seconds(al_seconds)\n"
         "{\n"
         "\tvar li_hours = Math.floor(al_seconds/3600);\n"
         "\tvar li_minutes = Math.floor((al_seconds-li_hours*3600)/60);\n"
         "\tvar ls_text = \"\";\n"
         "\tif(li_hours>0)\n"
         "\t\tls_text = (li_hours==1) ? \"1 hour\" : li_hours+\" hours\";\n"
         "\tif(li_minutes>0)\n"
         "\t{\n"
         "\t\tif(ls_text!=\"\")\n"
         "\t\t\tls_text += \" and \";\n"
         "\t\tls_text += (li_minutes==1) ? \"1 minute\" : li_minutes+\" minutes\";\n"
         "\t}\n"
         "\treturn ls_text;\n"
         "}\n"
         "// end contracts\n";
    return s;
}

// Without a customer, entries reads nothing, so all four keys hold empty arrays.
nlohmann::json customer_lists(const logged_calls_script_context& ctx) {
    nlohmann::json lists = nlohmann::json::object();
    for (const Lookup* l : kCustomerLookups) lists[l->key] = json_of(ctx, *l);
    return lists;
}

// Categories go to every user type. Technicians also get the four customer lists, the customer
// they belong to (null when none) and the page the script asks for another customer's lists.
void detail::add_lookups(const logged_calls_script_context& ctx, nlohmann::json& data) {
    data[kCategories.key] = json_of(ctx, kCategories);
    if (!detail::technician(ctx)) return;
    data.update(customer_lists(ctx));
    data["lists_customer"] = ctx.customer && *ctx.customer >= 1 ? nlohmann::json(*ctx.customer) : nlohmann::json();
    data["lists_page"] = kCustomerListsPage;
}

}  // namespace logged_calls_script
