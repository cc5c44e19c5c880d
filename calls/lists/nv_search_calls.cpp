// The call search panel: request cycle, drop-downs, defaults and its script.
#include "calls/lists/nv_search_calls.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/call_args.h"
#include "calls/common/client_lists.h"
#include "config/nv_logfile.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace search_calls {
// Each returns one piece of the panel's script; of_getjavascript joins all six after the data
// block in this order, and the of_get...javascript getters each hand out one piece alone.
std::string_view search_calls_data_js();
std::string_view search_calls_itemerror_js();
std::string_view search_calls_itemchanged_js();
std::string_view search_calls_buttonclicked_js();
std::string_view search_calls_fieldswitched_js();
std::string_view search_calls_setfocus_js();
}  // namespace search_calls

namespace {

// The name under which engine::page_script places the JSON from script_data beside the script
// pieces.
constexpr std::string_view kDataBlockId = "search_calls_data";

// One drop-down column of the panel; key and description name the child list's columns that
// of_insert_blank_row fills when that list comes back with no rows.
struct dropdown {
    const char* column;
    const char* key;          // placeholder row when the list is empty
    const char* description;  // "" : no placeholder of the panel's own
};
// The seven drop-downs, in the order populate_dddws fills them and of_setclientlists passes them
// on; is_client_list accepts only these columns. logged_by, account_manager and assigned_to have
// an empty key, so they never get a placeholder row.
constexpr dropdown kDropdowns[] = {
    {"product_no", "product_no", "description"},
    {"logged_by", "", ""},
    {"account_manager", "", ""},
    {"customer_group_no", "group_no", "description"},
    {"customer_no", "cust_no", "cust_name"},
    {"assigned_to", "", ""},
    {"call_status", "status_no", "description"},
};

}  // namespace

// Each step runs only while result is still empty, and the first non-empty result is the whole
// answer. The user check runs even after of_init failed, so an ended session takes precedence over
// a form error.
std::string nv_search_calls::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                       const std::string& as_browsername, const std::string& as_selflink,
                                       const std::string& as_selflinkargs, const std::string& /*as_action*/,
                                       const std::string& /*as_context*/) {
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    std::string result = of_init("d_search_calls_criteria", as_objectname, as_browsername, as_selflink,
                                 as_selflinkargs);

    // Exactly 15 fields, else every value stays 0.
    std::vector<std::string> fields = call_args::split(as_argstring);
    if (fields.size() != 15) fields.assign(15, std::string());
    // num(i) reads field i as a number; field 0 is the user id and field 1 the connection, which
    // of_checkinuser takes in the reverse order (connection, user).
    auto num = [&](size_t i) { return call_args::to_long(fields[i]); };
    if (of_checkinuser(num(1), num(0)) != 1) return "SessionEnded";

    // Texts returned alone are shown as the page: escaped here, once.
    if (result.empty()) result = platform::dw::html_escape(of_settitle(as_selflink));
    // of_getaccess is not escaped because it returns the insufficient-rights page itself. It
    // relies on of_settitle having set ib_all_calls; a self link naming neither list leaves it at
    // its earlier value (true by default), so VIEWALLCALLS is checked.
    if (result.empty()) result = of_getaccess(as_objectname, as_browsername, as_selflink, as_selflinkargs, num(0));
    if (result.empty()) result = platform::dw::html_escape(of_populatealldddws());
    if (result.empty()) result = platform::dw::html_escape(of_setclientlists());
    if (result.empty()) {
        // Fields map to of_setdefaults as 2 range option, 3 and 4 dates, 7 logged by, 8 account
        // manager, 9 customer, 10 customer group (passed before customer), 11 product, 12 assigned
        // to, 13 status, 14 call count. The call range goes in as -1, -1 so of_setdefaults skips
        // it; fields 5 and 6 follow through set_call_range as 64-bit call numbers, and then blank
        // ends are emptied.
        const int32_t row = insertrow(0);
        // A negative row means the insert failed, and the form's error page is answered.
        if (row < 0) {
            result = of_geterrorhtml();
        } else if (of_setdefaults(static_cast<int16_t>(row), num(2), call_args::to_date(fields[3]),
                                  call_args::to_date(fields[4]), -1, -1, num(7), num(8), num(10), num(9), num(11),
                                  num(12), num(13), num(14)) != 1 ||
                   !set_call_range(static_cast<int16_t>(row), call_args::to_call_no(fields[5]),
                                   call_args::to_call_no(fields[6])) ||
                   !open_call_range_ends(static_cast<int16_t>(row), fields)) {
            // A panel that does not show the criteria of the list below misleads.
            result = platform::dw::html_escape("The search criteria could not be shown.");
        }
    }
    // Any failure answers that text without the script, so a translated form is produced only for
    // a panel that was fully built.
    if (!result.empty()) return result;
    // of_translate runs after every other Modify and its result is not checked; the answer is the
    // script, a newline, then the generated form.
    of_translate();
    return of_getjavascript() + "\n" + generate();
}

// A negative end is skipped, not cleared, and does not count as a failure. Each end is tried even
// after the other failed, because set_item is evaluated before && all_set. Example: from = -1, to
// = 500 writes call_to only and returns whether that write took.
bool nv_search_calls::set_call_range(int16_t ai_row, int64_t from, int64_t to) {
    bool all_set = true;
    for (const auto& [column, value] : {std::pair{"call_from", from}, std::pair{"call_to", to}})
        if (value >= 0)
            all_set = ids_datastore.set_item(ai_row, column, platform::Value(static_cast<long long>(value))) == 1 &&
                      all_set;
    return all_set;
}

// The lowered self link is tested for the open-calls name first. A link containing neither returns
// "" without touching ib_all_calls or the title.
std::string nv_search_calls::of_settitle(const std::string& as_selflink) {
    const std::string link = platform::text::lower(as_selflink);
    std::string title;
    if (link.find("qvviewopencalls") != std::string::npos) {
        ib_all_calls = false;
        title = engine::page_text(is_ini, "support menu", "viewopen", "View Open Calls");
    } else if (link.find("qvviewallcalls") != std::string::npos) {
        ib_all_calls = true;
        title = engine::page_text(is_ini, "support menu", "viewall", "View All Calls");
    } else {
        return "";
    }
    // The translated title passes through modify_quoted before being placed inside the single
    // quotes of the Modify expression; the Modify's result is returned.
    return modify("title_t.text='" + platform::dw::modify_quoted(title) + "'");
}

std::string nv_search_calls::of_getaccess(const std::string& as_objectname, const std::string& as_browsername,
                                          const std::string& as_selflink, const std::string& as_selflinkargs,
                                          int32_t al_user_id) {
    // Each list has its own right, heading and icon; the heading uses the same language.ini key as
    // the title of_settitle set for that list.
    if (ib_all_calls)
        return of_check_access_rights(al_user_id, "VIEWALLCALLS",
                                      engine::page_text(is_ini, "support menu", "viewall", "View All Calls"),
                                      as_objectname, as_browsername, as_selflink, as_selflinkargs,
                                      "Graphics\\Allcalls32.gif");
    return of_check_access_rights(al_user_id, "VIEWOPENCALLS",
                                  engine::page_text(is_ini, "support menu", "viewopen", "View Open Calls"),
                                  as_objectname, as_browsername, as_selflink, as_selflinkargs,
                                  "Graphics\\opencalls.gif");
}

// Linear scan of the kDropdowns columns with an exact, case-sensitive comparison.
bool nv_search_calls::is_client_list(std::string_view as_column) {
    for (const dropdown& d : kDropdowns)
        if (as_column == d.column) return true;
    return false;
}

// All seven columns, in kDropdowns order, go to client_lists::modify_syntax with the translated
// "(All)" in a one-element list. An empty syntax runs no Modify and returns "".
std::string nv_search_calls::of_setclientlists() {
    std::vector<std::string_view> columns;
    for (const dropdown& d : kDropdowns) columns.emplace_back(d.column);
    const std::string syntax = client_lists::modify_syntax(
        of_sqlca(), getdatastore(), "", columns, {engine::page_text(is_ini, "general items", "all", "(All)")});
    return syntax.empty() ? "" : modify(syntax);
}

// An empty filter makes populate_dddws fill every drop-down.
std::string nv_search_calls::of_populatealldddws() { return populate_dddws(""); }

// Stops at the first list whose fill fails, leaving later lists unfilled. A list filled with 0
// rows and a non-empty key gets a placeholder with value -1 and the "(All)" text. Example: as_only
// = "customer_no" fills only that list and, if empty, adds cust_no -1 with cust_name "(All)". An
// as_only that names no drop-down fills nothing and returns "".
std::string nv_search_calls::populate_dddws(std::string_view as_only) {
    const std::string all = engine::page_text(is_ini, "general items", "all", "(All)");
    for (const dropdown& d : kDropdowns) {
        if (!as_only.empty() && as_only != d.column) continue;
        const int16_t rows = of_populatedddw(d.column, all);
        // A negative row count is a fill failure, and the datastore's last error text is returned.
        if (rows < 0) return getlasterrorstring();
        if (rows == 0 && *d.key && of_insert_blank_row(d.column, d.key, d.description, -1, all) != 1)
            return "The list " + std::string(d.column) + " could not be prepared.";
    }
    return "";
}

// A missing child list is only logged and still returns 1. A failed insert, or either failed
// set_item, is logged and returns -1. ai_default_value is stored widened to long.
int16_t nv_search_calls::of_insert_blank_row(const std::string& as_column, const std::string& as_child_column,
                                             const std::string& as_child_description, int16_t ai_default_value,
                                             const std::string& as_default_desc) {
    platform::dw::DataStore* child = ids_datastore.get_child(as_column);
    if (!child) {
        nv_logfile log;
        log.of_log("Error on GetChild for column " + as_column);
        return 1;
    }
    // A row number below 1 from insert_row is treated as a failed insert.
    const long row = child->insert_row(0);
    if (row < 1 || child->set_item(row, as_child_column, platform::Value(static_cast<long>(ai_default_value))) != 1 ||
        child->set_item(row, as_child_description, platform::Value(as_default_desc)) != 1) {
        nv_logfile log;
        log.of_log("Error on the placeholder row for column " + as_column);
        return -1;
    }
    return 1;
}

// Numbers of 0 or less, and dates equal to kNoDate, are skipped, so those columns keep the form's
// values. ii_selection is overwritten by each exclusive field given, in the order account manager,
// group, customer, so the last one wins. Example: account manager 7 and customer 12 both set their
// columns, and ii_selection ends at 1. If none is given, ii_selection keeps its earlier value.
int16_t nv_search_calls::of_setdefaults(int16_t ai_row, int32_t al_range, platform::Date adt_date_from,
                                        platform::Date adt_date_to, int32_t al_call_from, int32_t al_call_to,
                                        int32_t al_logged_by, int32_t al_account_manager,
                                        int32_t al_customer_group_no, int32_t al_customer, int32_t al_product,
                                        int32_t al_assigned_to, int32_t al_call_status, int32_t al_call_count) {
    using platform::Value;
    // The date masks are set before any date is written; the result, always 1, is not checked.
    of_setdateformat(ai_row);
    // Every value is tried; any that did not take fails the whole.
    bool all_set = true;
    auto set_value = [&](const char* column, const Value& value) {
        // set_item is evaluated first, so an earlier failure does not skip later values.
        all_set = ids_datastore.set_item(ai_row, column, value) == 1 && all_set;
    };
    auto set = [&](const char* column, long value) { set_value(column, Value(value)); };
    if (al_range > 0) set("range_option", al_range);
    if (adt_date_from != call_args::kNoDate) set_value("date_from", Value(adt_date_from));
    if (adt_date_to != call_args::kNoDate) set_value("date_to", Value(adt_date_to));
    // Only ends of 0 or more are written; onetripex passes -1 for both and sets the real range
    // afterwards.
    all_set = set_call_range(ai_row, al_call_from, al_call_to) && all_set;
    if (al_logged_by > 0) set("logged_by", al_logged_by);
    if (al_account_manager > 0) {
        set("account_manager", al_account_manager);
        ii_selection = 3;
    }
    if (al_customer_group_no > 0) {
        set("customer_group_no", al_customer_group_no);
        ii_selection = 2;
    }
    if (al_customer > 0) {
        set("customer_no", al_customer);
        ii_selection = 1;
    }
    if (al_product > 0) set("product_no", al_product);
    if (al_assigned_to > 0) set("assigned_to", al_assigned_to);
    if (al_call_status > 0) set("call_status", al_call_status);
    if (al_call_count > 0) set("call_count", al_call_count);
    return all_set ? 1 : -1;
}

// Fields 5 and 6 map to call_from and call_to, and a blank field gets a null Value. This must run
// after set_call_range so that it overwrites what a blank field was parsed to. Unlike
// set_call_range, it returns at the first failure, so call_to is not tried when call_from failed.
bool nv_search_calls::open_call_range_ends(int16_t ai_row, const std::vector<std::string>& fields) {
    // An end left empty is open and stays empty, never the 0 it reads as.
    for (const auto& [field, column] : {std::pair<size_t, const char*>{5, "call_from"}, {6, "call_to"}})
        if (platform::text::blank(fields[field]) && ids_datastore.set_item(ai_row, column, platform::Value()) != 1)
            return false;
    return true;
}

// The row argument is unused, because the mask is set on the columns through Modify. is_dateformat
// is cleared first so an earlier request's format is never reused. With no transaction, a failed
// select, or a non-string value, both masks are given the empty string.
int16_t nv_search_calls::of_setdateformat(int16_t /*ai_row*/) {
    is_dateformat.clear();
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        // One string slot for the single selected column; success is taken as select_into
        // returning 0 with a string value read.
        std::vector<platform::Value> row{platform::Value("")};
        const platform::db::Want want[] = {platform::db::Want::String};
        // Unread, the dates show in the form's own mask.
        if (sqlca->select_into("SELECT SYSPARAMS.SYSTEM_DATEFORMAT FROM SYSPARAMS ", {}, row, want) == 0 &&
            row[0].kind() == platform::Kind::String)
            is_dateformat = row[0].str();
    }
    const std::string mask = platform::dw::modify_quoted(is_dateformat);
    (void)modify("date_from.Editmask.mask = '" + mask + "'");
    (void)modify("date_to.Editmask.mask = '" + mask + "'");
    return 1;
}

// Reads the language file afresh rather than using is_ini. Range choices are built as text, tab,
// code, joined with "/", keeping the codes 1, 2 and 3 fixed.
int16_t nv_search_calls::of_translate() {
    const std::string ini = of_getlanguageinifile();
    auto text = [&](const char* section, const char* key, const char* fallback) {
        return engine::page_text(ini, section, key, fallback);
    };
    // Untranslated choices keep the form's English ones, with the same codes.
    (void)modify("range_option.values = '" +
           platform::dw::modify_quoted(text("viewcalls", "all", "All") + "\t1/" +
                                       text("general items", "daterange", "Date Range") + "\t2/" +
                                       text("general items", "callrange", "Call Range") + "\t3") +
           "'");
    // Each entry gives a control, the language.ini section and key of its text, and the suffix
    // appended to that text.
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* suffix;
    };
    static constexpr label labels[] = {
        {"st_from", "general items", "datefrom", ":"},
        {"st_to", "general items", "dateto", ":"},
        {"logged_by_t", "viewcalls", "loggedby", ":"},
        {"product_no_t", "product details tab", "singular", ":"},
        {"assigned_to_t", "call details tab", "assignedto", ":"},
        {"call_status_t", "call status", "singular", ":"},
        {"cb_go", "general buttons", "go", ""},
        {"total_calls_t", "common report items", "totalcalls", " : "},
    };
    // A blank translation leaves the control's text as the form has it.
    for (const label& l : labels) {
        const std::string t = text(l.section, l.key, "");
        if (platform::text::blank(t)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text='" + platform::dw::modify_quoted(t + l.suffix) + "'");
    }
    // group_label is written as data in row 1, not through Modify, so row 1 must exist.
    const std::string group = text("customer details tab", "singular", "");
    // Unset, the group choice keeps the form's own label.
    if (!platform::text::blank(group)) (void)setitemstring(1, "group_label", group);
    return 1;
}

// ---- the script ------------------------------------------------------------------

nlohmann::json nv_search_calls::script_data() {
    // is_ini is reused when set; otherwise the language file is read here, so this also works when
    // is_ini is empty.
    const std::string ini = is_ini.empty() ? of_getlanguageinifile() : is_ini;
    auto text = [&](const char* section, const char* key, const char* fallback) {
        return engine::page_text(ini, section, key, fallback);
    };
    // Each %s in this template is replaced by a field name; the default "Invalid '%s'" with "Date
    // From" gives "Invalid 'Date From'".
    const std::string invalid = text("common dialogs", "invalid", "Invalid '%s'");
    // A key missing from language.ini gives "" here, and the colon-ended default is then used
    // instead.
    auto label = [&](const char* section, const char* key, const char* fallback) {
        const std::string t = text(section, key, "");
        return t.empty() ? std::string(fallback) : t;
    };
    // page is the list page chosen by ib_all_calls; selection is the ii_selection that
    // of_setdefaults decided, so this must be built after of_setdefaults.
    return {
        {"page", ib_all_calls ? "qvViewAllCalls.asp" : "qvViewOpenCalls.asp"},
        {"selection", ii_selection},
        {"all", text("general items", "all", "(All)")},
        {"texts",
         {{"invalid_date_from", nv_string::of_globalreplace(invalid, "%s", text("general items", "datefrom", "Date From"))},
          {"invalid_date_to", nv_string::of_globalreplace(invalid, "%s", text("general items", "dateto", "Date To"))},
          {"invalid_call_range", nv_string::of_globalreplace(invalid, "%s", text("report001", "callrange", "Call Range"))}}},
        {"labels",
         {{"customer", label("customer details tab", "singular", "Customer:")},
          {"customer_group", label("customer groups", "singular", "Customer Group:")},
          {"account_manager", label("customer details tab", "accountmanager", "Account Manager:")}}},
    };
}

// The data block comes first, then the six pieces in a fixed order; onetripex calls this after
// of_setdefaults, so the selection reflects the request.
std::string nv_search_calls::of_getjavascript() {
    namespace sc = search_calls;
    return engine::page_script(kDataBlockId, script_data(),
                               {sc::search_calls_data_js(), sc::search_calls_itemerror_js(),
                                sc::search_calls_itemchanged_js(), sc::search_calls_buttonclicked_js(),
                                sc::search_calls_fieldswitched_js(), sc::search_calls_setfocus_js()});
}

// Each getter returns a std::string copy of the same piece that of_getjavascript bundles.
std::string nv_search_calls::of_getitemerrorjavascript() {
    return std::string(search_calls::search_calls_itemerror_js());
}
std::string nv_search_calls::of_getitemchangedjavascript(const std::string& /*as_none*/) {
    return std::string(search_calls::search_calls_itemchanged_js());
}
std::string nv_search_calls::of_getbuttonclickedjavascript() {
    return std::string(search_calls::search_calls_buttonclicked_js());
}
std::string nv_search_calls::of_getfieldswitchedjavascript() {
    return std::string(search_calls::search_calls_fieldswitched_js());
}
std::string nv_search_calls::of_getsetfocusjavascript() {
    return std::string(search_calls::search_calls_setfocus_js());
}

// Registers the class as "nv_search_calls" with four properties and the listed methods, each with
// its argument names. The protected and private helpers are not among them.
HD_REGISTER_CLASS(
    page_class<nv_search_calls>("nv_search_calls")
        .with_inherited("is_default_library_list")
        .property("is_ini", &nv_search_calls::is_ini)
        .property("is_dateformat", &nv_search_calls::is_dateformat)
        .property("ib_all_calls", &nv_search_calls::ib_all_calls)
        .property("ii_selection", &nv_search_calls::ii_selection)
        .method("onetripex", &nv_search_calls::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_search_calls::of_translate)
        .method("of_getitemchangedjavascript", &nv_search_calls::of_getitemchangedjavascript, {"as_none"})
        .method("of_getsetfocusjavascript", &nv_search_calls::of_getsetfocusjavascript)
        .method("of_setdateformat", &nv_search_calls::of_setdateformat, {"ai_row"})
        .method("of_getitemerrorjavascript", &nv_search_calls::of_getitemerrorjavascript)
        .method("of_getjavascript", &nv_search_calls::of_getjavascript)
        .method("of_populatealldddws", &nv_search_calls::of_populatealldddws)
        .method("of_getbuttonclickedjavascript", &nv_search_calls::of_getbuttonclickedjavascript)
        .method("of_settitle", &nv_search_calls::of_settitle, {"as_selflink"})
        .method("of_insert_blank_row", &nv_search_calls::of_insert_blank_row,
                {"as_column", "as_child_column", "as_child_description", "ai_default_value", "as_default_desc"})
        .method("of_getaccess", &nv_search_calls::of_getaccess,
                {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs", "al_user_id"})
        .method("of_setdefaults", &nv_search_calls::of_setdefaults,
                {"ai_row", "al_range", "adt_date_from", "adt_date_to", "al_call_from", "al_call_to", "al_logged_by",
                 "al_account_manager", "al_customer_group_no", "al_customer", "al_product", "al_assigned_to",
                 "al_call_status", "al_call_count"})
        .method("of_getfieldswitchedjavascript", &nv_search_calls::of_getfieldswitchedjavascript)
        .build());
