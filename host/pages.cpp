/*
 * Maps page names to the component each one creates, builds the newline-joined argument string a
 * component receives, and expands the address a page goes to after a successful save. find_page
 * picks an entry from one static table. build_args turns that entry's field list into values from
 * the session ids, the time-zone text and the query. expand_follow fills an entry's follow
 * template from the query and the key read after the save.
 */
#include "host/pages.h"

#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace host {

namespace {

// Shorthands for the table. q names a query key that always yields a line, empty when the key is
// missing; q_if yields a line only when the key is present.
constexpr FieldSpec U{Field::user}, C{Field::conn}, CUST{Field::cust}, TZ{Field::tz};
constexpr FieldSpec q(std::string_view name) { return {Field::query, name}; }
constexpr FieldSpec q_if(std::string_view name) { return {Field::query_if, name}; }

// The order here is the order the search lines are appended, so a search component reads them by
// position.
constexpr std::string_view kSearchKeys[] = {"range",    "datefrom",     "dateto",         "Callfrom",
                                            "Callto",   "loggedby",     "account_manager", "customer",
                                            "customer_group", "product", "assignedto",     "callstatus"};

// Built once, on first use, as a function-local static. Each entry is page, component, fields,
// then optional follow template, key column, fallback follow and title.
const std::vector<PageEntry>& table() {
    static const std::vector<PageEntry> pages = {
        {"qvUserInfoPage.asp", "Pelto.nv_user_info_page", {U, C}},
        {"qvLogACall.asp", "Pelto.nv_logged_calls", {CUST, U, C, TZ}, "qvViewACall.asp?call_no={#}&confirm=1",
         "call_no", "qvEditACall.asp?call_no={#}"},
        {"qvEditACall.asp", "Pelto.nv_logged_calls", {CUST, U, C, q("call_no"), TZ}},
        {"qvViewACall.asp", "Pelto.nv_call_details", {q("call_no"), U, C, {Field::call_view}, TZ}},
        {"qvViewAllCalls.asp", "Pelto.nv_view_all_calls", {{Field::search}, U, C, TZ}},
        {"qvViewOpenCalls.asp", "Pelto.nv_opened_calls", {{Field::search}, U, C, TZ}},
        {"qvListAdditionalCalls.asp", "Pelto.nv_view_additional_calls", {q("call_no"), C, U, TZ}},
        {"qvAddAdditionalCall.asp", "Pelto.nv_mnt_additional_call", {q("call_no"), C, U, TZ}},
        {"qvEditAdditionalCall.asp", "Pelto.nv_mnt_additional_call",
         {q("call_no"), q("additional_call_no"), C, U, TZ}, "qvListAdditionalCalls.asp?call_no={call_no}"},
        {"qvViewAdditionalCall.asp", "Pelto.nv_additional_call_details", {q("additional_call_no"), U, C, TZ}},
        {"qvCallActivity.asp", "Pelto.nv_call_activity",
         {q("activity_id"), q("call_no"), q("additional_call_no"), U, C, TZ, {Field::cancel_url}}},
        {"qvKnowledgeBase.asp", "Pelto.nv_kb_results",
         {q("searchstr"), q("product"), q("searchoptions"), q("keywordoptions"), CUST, C, U, TZ},
         {}, {}, {}, "Knowledge Base"},
        {"qvChangePass.asp", "Pelto.nv_change_password", {U, C}},
        {"qvAbout.asp", "Pelto.nv_about", {U, C}},
        {"qvCustomFields.asp", "Pelto.nv_mnt_custom_fields", {q("system_type"), q("system_no"), C, U}},
        {"qvViewCustomFields.asp", "Pelto.nv_view_custom_fields", {q("system_type"), q("system_no"), C, U}},
        {"qvListCustomers.asp", "Pelto.nv_list_customers", {C, U}},
        // A number that does not exist is saved as a new customer under a number of its own.
        {"qvMntCustomers.asp", "Pelto.nv_mnt_customers", {q("cust_no"), C, U}, "qvMntCustomers.asp?cust_no={#}",
         "cust_no"},
        {"qvAddCustomer.asp", "Pelto.nv_mnt_customers", {C, U}, "qvMntCustomers.asp?cust_no={#}", "cust_no"},
        {"qvListCustomerContacts.asp", "Pelto.nv_list_customer_contacts", {q("cust_no"), C, U}},
        {"qvMntCustomercontact.asp", "Pelto.nv_mnt_customer_contacts", {q("cust_no"), q("contact_name"), C, U},
         "qvListCustomerContacts.asp?cust_no={cust_no}"},
        {"qvMntCustomerContacts.asp", "Pelto.nv_mnt_customer_contacts", {q("cust_no"), q("contact_name"), C, U},
         "qvListCustomerContacts.asp?cust_no={cust_no}"},
        {"qvAddCustomerContact.asp", "Pelto.nv_mnt_customer_contacts", {q("cust_no"), C, U},
         "qvListCustomerContacts.asp?cust_no={cust_no}"},
        {"qvMntCustomerNotes.asp", "Pelto.nv_mnt_customer_notes", {q("cust_no"), C, U}},
        {"qvListProducts.asp", "Pelto.nv_list_products", {C, U}},
        {"qvMntProduct.asp", "Pelto.nv_mnt_products", {q("prod_no"), C, U}, "qvListProducts.asp"},
        {"qvAddProduct.asp", "Pelto.nv_mnt_products", {C, U}, "qvMntProduct.asp?prod_no={#}", "prod_no"},
        {"qvMntProductNotes.asp", "Pelto.nv_mnt_product_notes", {q("prod_no"), C, U}},
        {"qvListCustomerProducts.asp", "Pelto.nv_list_customer_products", {q("cust_no"), C, U}},
        {"qvMntCustomerProduct.asp", "Pelto.nv_mnt_customer_products",
         {q("cust_no"), q("prod_no"), q_if("serial_no"), C, U},
         "qvListCustomerProducts.asp?cust_no={cust_no}"},
        {"qvAddCustomerProduct.asp", "Pelto.nv_mnt_customer_products", {q("cust_no"), C, U},
         "qvListCustomerProducts.asp?cust_no={cust_no}"},
    };
    return pages;
}

using platform::text::iequals;

// A missing key gives "". Each CR or LF becomes a space, so a value can never add lines to the
// newline-joined argument string.
std::string query_value(const Pairs& query, std::string_view key) {
    return one_line(query.get(key).value_or(""));
}

}  // namespace

// A linear scan ignoring letter case; the first matching entry wins. Two entries may share a
// component but never a page name.
const PageEntry* find_page(std::string_view name) {
    for (const PageEntry& p : table())
        if (iequals(p.page, name)) return &p;
    return nullptr;
}

// Example: qvEditACall.asp with cust_no 7, user_id 3, conn_id 9, query call_no=42 and tz "60"
// gives "7\n3\n9\n42\n60", one line per field in table order.
std::string build_args(const PageEntry& page, const Ids& ids, const Pairs& query, const std::string& tz) {
    std::vector<std::string> fields;
    for (const FieldSpec& f : page.fields) {
        switch (f.kind) {
            case Field::user: fields.push_back(std::to_string(ids.user_id)); break;
            case Field::conn: fields.push_back(std::to_string(ids.conn_id)); break;
            case Field::cust: fields.push_back(std::to_string(ids.cust_no)); break;
            case Field::tz: fields.push_back(tz); break;
            case Field::query: fields.push_back(query_value(query, f.name)); break;
            // An absent key adds no line, so every later field moves up one line. A key present
            // with an empty value still adds an empty line.
            case Field::query_if:
                if (query.has(f.name)) fields.push_back(query_value(query, f.name));
                break;
            case Field::call_view:
                // Only a confirm value of exactly "1" picks the confirmation view. A missing or
                // different value picks the header view.
                fields.push_back(query_value(query, "confirm") == "1" ? "d_view_call_confirmation"
                                                                       : "d_view_weblogged_call_header_info");
                break;
            // call_no=5 with no additional_call_no gives "qvEditACall.asp?call_no=5". With
            // additional_call_no=2 it gives the additional call's edit page for 5 and 2.
            case Field::cancel_url: {
                // Back to the further call the activity was opened from, else to the call.
                const std::string call = platform::dw::url_encode(query_value(query, "call_no"));
                const std::string entry = query_value(query, "additional_call_no");
                fields.push_back(entry.empty() || entry == "0"
                                     ? "qvEditACall.asp?call_no=" + call
                                     : "qvEditAdditionalCall.asp?call_no=" + call +
                                           "&additional_call_no=" + platform::dw::url_encode(entry));
                break;
            }
            // Either all twelve lines or none. If one key is present, the missing ones still fill
            // their positions as empty lines.
            case Field::search: {
                bool any = false;
                for (std::string_view k : kSearchKeys) any = any || query.has(k);
                if (any)
                    for (std::string_view k : kSearchKeys) fields.push_back(query_value(query, k));
                break;
            }
        }
    }
    // No trailing newline is added; a page with no fields gets "".
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '\n';
        out += fields[i];
    }
    return out;
}

// "qvViewACall.asp?call_no={#}&confirm=1" with new_key 57 becomes
// "qvViewACall.asp?call_no=57&confirm=1". "{cust_no}" takes the query's cust_no, URL-encoded.
std::string expand_follow(std::string_view tmpl, const Pairs& query, int64_t new_key) {
    std::string out;
    while (!tmpl.empty()) {
        const size_t open = tmpl.find('{');
        // The search for '}' starts only after the '{', so a '}' before any '{' is copied as it
        // stands.
        const size_t close = open == std::string_view::npos ? open : tmpl.find('}', open);
        // No '{', or a '{' that is never closed: the rest is copied verbatim and expansion ends.
        if (close == std::string_view::npos) {
            out += tmpl;
            break;
        }
        out += tmpl.substr(0, open);
        const std::string_view key = tmpl.substr(open + 1, close - open - 1);
        out += key == "#" ? std::to_string(new_key) : platform::dw::url_encode(query_value(query, key));
        // Resumes after the placeholder; text between placeholders is copied by the next pass.
        tmpl.remove_prefix(close + 1);
    }
    return out;
}

}  // namespace host
