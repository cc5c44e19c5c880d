// The custom-field pages' shared half: request, record check, rights,
// title and refusal pages.
#include "frame/custom_field_page.h"

#include <climits>

#include <nlohmann/json.hpp>

#include "calls/common/call_visibility.h"
#include "config/language.h"
#include "config/nv_string.h"
#include "engine/script_template.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace {

using platform::Kind;
using platform::Value;
using platform::db::Param;
using platform::db::Want;

// Used by both of_exists and of_iscallopen. A CALL_CLOSED of number 1 means closed; any other
// value, including null, means open.
constexpr std::string_view kCallClosedSql =
    "SELECT LOGGED_CALLS.CALL_CLOSED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :al_no";

// The maintenance rights sit after the call-view blocks of a rights string.
constexpr int16_t kMaintenanceBase = 40;

// The one value of a one-column statement, or nullopt when there is no row
// or the read failed.
std::optional<Value> single(platform::db::Transaction* t, std::string_view sql, int32_t no, Want want) {
    if (!t) return std::nullopt;
    // The row holds one empty Value that select_into fills.
    std::vector<Value> row{Value()};
    const Param p("al_no", Value(no));
    // Any result other than kSqlOk gives nullopt, whether the statement failed or found no row.
    if (t->select_into(sql, {&p, 1}, row, std::vector<Want>{want}) != platform::db::kSqlOk) return std::nullopt;
    return row[0];
}

}  // namespace

namespace custom_fields {

// Only the exact upper-case letters count, so "l" is not a known kind.
bool known_kind(std::string_view as_kind) { return as_kind == "L" || as_kind == "C" || as_kind == "P"; }

std::vector<std::string> tab_attributes(std::string_view as_script, const std::vector<std::string>& as_targets) {
    std::vector<std::string> out;
    for (size_t i = 0; i < as_targets.size(); ++i)
        out.push_back(as_targets[i].empty() ? std::string() : engine::script_template(as_script, "tab", {{"tab", i}}));
    return out;
}

}  // namespace custom_fields

// ---- one request -----------------------------------------------------------------

bool custom_field_page::of_beginrequest(const std::string& as_argstring) {
    // Both caches belong to a single request, so rights and the call's open state from an earlier
    // request are never reused.
    rights_.reset();
    call_open_.reset();
    // This marks the start of the request: the database counters are marked and any transaction
    // left open is rolled back.
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    int32_t connection = 0;
    std::vector<std::string> args;
    // The argument string must split on "\n" into exactly four parts: system type, system number,
    // connection id and user id. Otherwise the connection stays 0 and the members keep their
    // earlier values.
    if (!as_argstring.empty() && nv_string::of_parsetoarray(as_argstring, "\n", args) == 4) {
        is_system_type = args[0];
        // Text that is not a number becomes 0.
        il_system_no = platform::text::to_key(args[1]).value_or(0);
        connection = platform::text::to_key(args[2]).value_or(0);
        il_user_id = platform::text::to_key(args[3]).value_or(0);
    }
    // The check-in runs first, so the user type below comes from the check-in when the session
    // knows the user.
    if (of_checkinuser(connection, il_user_id) != 1) return false;
    ii_user_type = of_getusertype(il_user_id);
    return true;
}

bool custom_field_page::of_exists() {
    // A number below 1 is treated as no record, without reading the database.
    if (il_system_no < 1) return false;
    if (is_system_type == "L") {
        // The one read tells whether the call exists and whether it is open.
        const std::optional<Value> closed = single(of_sqlca(), kCallClosedSql, il_system_no, Want::Number);
        if (!closed) return false;
        // The open state is cached here so that of_requestcallopen does not read the call again.
        call_open_ = !(closed->kind() == Kind::Number && closed->num() == 1);
        return true;
    }
    // Every kind other than "L" and "C" reads PRODUCTS. of_checkrecord has already refused unknown
    // kinds before this runs.
    const std::string_view sql =
        is_system_type == "C" ? "SELECT CUSTOMERS.CUST_NO FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_no"
                              : "SELECT PRODUCTS.PRODUCT_NO FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_no";
    return single(of_sqlca(), sql, il_system_no, Want::Number).has_value();
}

// Support rights (EDITCALLDETAILS) are found by the base's lookup of the
// support profile; customer and product rights by the maintenance profile.
bool custom_field_page::of_hasright(const std::string& as_access, bool ab_maintenance) {
    // Only users of type 1 can hold any right.
    if (ii_user_type != 1) return false;
    // The rights string is read at most once per request, because of_beginrequest clears it.
    if (!rights_) rights_ = of_getrights(il_user_id);
    int16_t index = 0;
    if (!ab_maintenance) {
        index = nv_remote_datawindow::of_get_technician_access_index(as_access);
    } else {
        nv_datastore lds;
        if (lds.set_dataobject("d_mnt_maintenance_profile")) {
            std::vector<std::string> columns;
            const int16_t count = of_getdatastoreobjects(lds, columns, "column", "detail", true);
            // Column mntN maps to index 40 + N, and the loop stops at the first match. For
            // example, mnt3 tagged EDITCUSTOMER gives 43.
            for (int16_t n = 1; n <= count && n <= INT16_MAX - kMaintenanceBase && index == 0; ++n)
                if (lds.describe("mnt" + std::to_string(n) + ".tag") == as_access)
                    index = static_cast<int16_t>(kMaintenanceBase + n);
        }
    }
    // When no column matched, the index stays 0, which of_allowaccess always refuses.
    return of_allowaccess(index, *rights_);
}

custom_field_page::verdict custom_field_page::of_checkrecord(bool ab_edit) {
    // An unknown kind is refused before any database read.
    if (!custom_fields::known_kind(is_system_type)) return verdict::bad_kind;
    // A customer learns nothing of records he may not see, not even that they exist.
    if (!of_exists()) return ii_user_type == 1 ? verdict::no_record : verdict::no_rights;
    if (is_system_type == "L") {
        // Editing a call needs both the EDITCALLDETAILS right and a call that is still open.
        if (ab_edit)
            return of_hasright("EDITCALLDETAILS", false) && of_requestcallopen() ? verdict::ok
                                                                                       : verdict::no_rights;
        // A technician may view every existing call; a customer only those that call_visible_to
        // allows.
        if (ii_user_type == 1) return verdict::ok;
        return call_visible_to(of_sqlca(), il_system_no, il_user_id, of_sqlserver()) ? verdict::ok
                                                                                     : verdict::no_rights;
    }
    // Customer and product records are never shown to a customer.
    if (ii_user_type != 1) return verdict::no_rights;
    if (!ab_edit) return verdict::ok;
    return of_hasright(is_system_type == "C" ? "EDITCUSTOMER" : "EDITPRODUCT", true) ? verdict::ok
                                                                                     : verdict::no_rights;
}

std::string custom_field_page::of_refusalpage(verdict a_verdict) {
    std::string message;
    // Every verdict other than bad_kind and no_record, including no_rights, shows the no-rights
    // text.
    switch (a_verdict) {
        case verdict::bad_kind:
            message =
                of_text("web items", "customfieldkind", "Custom fields belong to a call, a customer or a product.");
            break;
        case verdict::no_record:
            message = of_text("web items", "customfieldrecord", "The record does not exist.");
            break;
        default: message = of_text("common dialogs", "norights", "Insufficient Rights"); break;
    }
    // The message is escaped before it goes into the page title.
    return "\n" + of_html().of_getbasepage("<P class=qvPageTitle>" + platform::dw::html_escape(message) + "</P>",
                                           ii_user_type);
}

// ---- members of the contract -------------------------------------------------------

bool custom_field_page::of_iscallopen(int32_t al_system_no) {
    const std::optional<Value> closed = single(of_sqlca(), kCallClosedSql, al_system_no, Want::Number);
    // A missing call or a failed read counts as open.
    return !(closed && closed->kind() == Kind::Number && closed->num() == 1);
}

bool custom_field_page::of_requestcallopen() {
    // A value already cached by of_exists is used without another read.
    if (!call_open_) call_open_ = of_iscallopen(il_system_no);
    return *call_open_;
}

int16_t custom_field_page::of_setdefaults() {
    (void)setitemstring(getrow(), "system_type", is_system_type);
    return setitemnumber(getrow(), "system_no", il_system_no);
}

std::string custom_field_page::of_getcustomername(int32_t al_custno) {
    const std::optional<Value> v = single(
        of_sqlca(), "SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_no", al_custno, Want::String);
    // Gives "" when there is no such customer, the read fails or the name is null.
    return v && v->kind() == Kind::String ? v->str() : std::string();
}

std::string custom_field_page::of_getproductname(int32_t al_prodno) {
    const std::optional<Value> v =
        single(of_sqlca(), "SELECT PRODUCTS.DESCRIPTION FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_no", al_prodno,
               Want::String);
    return v && v->kind() == Kind::String ? v->str() : std::string();
}

std::string custom_field_page::of_tabname() {
    // With no rows there is no tab name; a null name also gives "".
    if (rowcount() < 1) return {};
    return getitemstring(1, "sys_fields_tabname").value_or("");
}

std::string custom_field_page::of_gettitle() {
    std::string record;
    // An unknown kind gives "" without reading the tab name.
    if (is_system_type == "L")
        record = of_text("log a support call", "callnumber", "Call Number") + ": " + std::to_string(il_system_no);
    else if (is_system_type == "C")
        record = of_getcustomername(il_system_no);
    else if (is_system_type == "P")
        record = of_getproductname(il_system_no);
    else
        return "";
    // The whole title is escaped. For example, tab "Details" and call 42 give "Details - Call
    // Number: 42".
    return platform::dw::html_escape(of_tabname() + " - " + record);
}

// ---- helpers ------------------------------------------------------------------------

std::string custom_field_page::of_text(std::string_view as_section, std::string_view as_key,
                                       std::string_view as_default) {
    // of_getlanguageinifile sets the language path first if it is still blank.
    return config::language_text(of_getlanguageinifile(), as_section, as_key, as_default);
}

nv_html custom_field_page::of_html() {
    return nv_html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
}

std::string custom_field_page::of_page(const std::string& as_body, const std::vector<std::string>& as_tabsjava) {
    std::vector<std::string> tabs;
    of_gettabs(tabs);
    nv_html html = of_html();
    return "\n" + html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, as_tabsjava, as_body, 2), ii_user_type);
}

std::optional<int32_t> custom_field_page::of_itemlong(int32_t al_row, const std::string& as_column) {
    std::optional<Value> v = ids_datastore.get_item(al_row, as_column);
    if (!v || v->kind() != Kind::Number) return std::nullopt;
    const double d = v->num();
    // Anything that is not a whole number in int32 range gives nullopt; for example, 2.5 does.
    if (d < INT32_MIN || d > INT32_MAX || d != static_cast<double>(static_cast<int32_t>(d))) return std::nullopt;
    return static_cast<int32_t>(d);
}

// The configured server kind is compared without regard to case.
bool custom_field_page::of_sqlserver() { return platform::text::iequals(of_getdbserver(), "sql server"); }
