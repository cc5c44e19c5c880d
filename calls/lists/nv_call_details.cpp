// The call details page: request cycle, the customer's fields, tabs and title.
#include "calls/lists/nv_call_details.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/call_args.h"
#include "calls/common/call_tabs.h"
#include "calls/common/call_visibility.h"
#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/definition/definition.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

// Both views also exist with an "_ms" suffix, used against SQL Server.
constexpr std::string_view kHeader = "d_view_weblogged_call_header_info";
constexpr std::string_view kConfirmation = "d_view_call_confirmation";

// Accepts only a non-empty run of letters, digits and underscores not starting with a digit:
// "cf_serial_no" passes, "2x" and "a.b" do not. Names taken from stored text must pass before they
// reach DESTROY.
bool is_identifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The view of a name (either form of the two views); "" for any other.
std::string_view view_of(std::string_view name) {
    // One "_ms" suffix is dropped before a case-blind match, so "D_VIEW_CALL_CONFIRMATION_MS"
    // gives kConfirmation.
    if (name.ends_with("_ms")) name.remove_suffix(3);
    if (platform::text::iequals(name, kHeader)) return kHeader;
    if (platform::text::iequals(name, kConfirmation)) return kConfirmation;
    return {};
}

}  // namespace

// The five fields are call number, user, connection, view and offset. After the check-in the view
// and call number are checked, the SQL Server form chosen, the call retrieved and, for anyone but
// a technician, the fields the user may not see removed before drawing. Every path past the
// retrieval, errors included, is shown inside the call's tabs.
std::string nv_call_details::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                       const std::string& as_browsername, const std::string& as_selflink,
                                       const std::string& as_selflinkargs, const std::string& as_action,
                                       const std::string& as_context) {
    (void)as_browsername;  // the view is generated without a browser setting
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    const std::string none = engine::page_text(is_ini, "general items", "none", "(None)");
    const std::string notassigned = engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)");

    const std::vector<std::string> fields = call_args::split(as_argstring);
    int32_t user_id = 0, connection_id = 0, offset = 0;
    std::string_view view;
    // Any other field count leaves the ids at 0 and no view, so the check-in or the view check
    // ends the request.
    if (fields.size() == 5) {
        il_call_no = call_args::to_key(fields[0]);
        user_id = call_args::to_key(fields[1]);
        connection_id = call_args::to_key(fields[2]);
        view = view_of(fields[3]);
        offset = call_args::offset_seconds(fields[4]);
    }
    (void)of_settrans();  // a failed connect ends at the check-in
    // The check-in comes before the view check, so an ended session is reported over a bad view.
    if (of_checkinuser(connection_id, user_id) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(user_id);
    // Only the two views, whatever else field 4 names.
    if (view.empty() || il_call_no < 1) return "CallNotFound";
    const bool sql_server = platform::text::iequals(of_getdbserver(), "sql server");
    std::string dataobject(view);
    if (sql_server) dataobject += "_ms";
    // Anyone but a technician sees only a call the header view's rule shows him.
    if (ii_user_type != 1 && view == kConfirmation && !call_visible_to(of_sqlca(), il_call_no, user_id, sql_server))
        return "CallNotFound";

    std::string result = platform::dw::html_escape(of_init(dataobject, as_objectname, "", as_selflink, as_selflinkargs));
    // A read-only view: nothing posted is taken but paging.
    const bool paging = platform::text::iequals(as_action, "PageNext") || platform::text::iequals(as_action, "PagePrior");
    // Any action other than paging is passed as "", so posted edits are never applied.
    if (result.empty() && setaction(paging ? as_action : "", as_context) < 0) result = of_geterrorhtml();
    if (result.empty()) {
        // For call 7 and user 3 on the header view: "7\n3\n(None)\n(Not Assigned)\n" then the
        // offset.
        std::string args = std::to_string(il_call_no);
        if (view == kHeader) args += "\n" + std::to_string(user_id);
        args += "\n" + none + "\n" + notassigned + "\n" + std::to_string(offset);
        const int16_t rows = retrieveex(args);
        if (rows < 0) result = of_geterrorhtml();
        else if (rows == 0) return "CallNotFound";
    }
    if (result.empty()) {
        of_translate();
        // is_rights is read here for of_setpositions and for the tabs' edit right.
        is_rights = of_getrights(user_id);
        // A field the user may not see must not reach the page.
        if (ii_user_type != 1 && of_setpositions(dataobject) != 1) {
            engine::page_log("Call " + std::to_string(il_call_no) + ": fields could not be hidden");
            result = "The call's details could not be shown.";
        } else {
            result = generate();
        }
    }
    std::vector<std::string> labels, attributes;
    tabs(labels, attributes);
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return html.of_getbasepage(html.of_getbasetabs(of_gettitle(), labels, attributes, result, 1), ii_user_type);
}

// Returns 1 only when every control it meant to remove is gone. The fixed controls go for every
// view; the detail columns and computes, in tag order when it sorts, are then hidden by access
// rights (header view) or by the customers' web view (confirmation view).
int16_t nv_call_details::of_setpositions(const std::string& as_dataobject) {
    static constexpr const char* fixed[] = {
        "sub_category_description_t", "sub_category_description", "cf_serial_no_t", "cf_serial_no",
        "call_priority_description_t", "call_priority_description", "cf_contract_description_t",
        "cf_contract_description", "call_duration_t", "cf_call_duration", "out_of_hours", "out_of_hours_t",
        "cbx_due_date", "due_date_t", "cf_due_date", "call_closed", "call_closed_t", "date_closed", "date_closed_t",
        "cf_total_duration", "total_duration_t"};
    bool hidden_all = true;
    // of_hide comes first so each control is tried even after an earlier failure.
    for (const char* control : fixed) hidden_all = of_hide(control) && hidden_all;

    std::vector<std::string> fields, computes;
    // A negative object count counts as none.
    fields.resize(static_cast<size_t>(std::max<int16_t>(0, of_getobjects(fields, "column", "detail", true))));
    computes.resize(static_cast<size_t>(std::max<int16_t>(0, of_getobjects(computes, "compute", "detail", true))));
    fields.insert(fields.end(), computes.begin(), computes.end());
    std::vector<std::string> sorted;
    // A sorted list may hold empty slots where positions were skipped; the loops below pass over
    // them.
    if (of_sortobjects(fields, sorted) == 1) fields = sorted;

    const std::string_view view = view_of(as_dataobject);
    if (view == kHeader) {
        const std::optional<platform::Value> closed = ids_datastore.get_item(1, "call_closed");
        const std::optional<platform::Value> published = ids_datastore.get_item(1, "publish_to_web");
        auto number = [](const std::optional<platform::Value>& v) {
            return v && v->kind() == platform::Kind::Number ? std::optional<double>(v->num()) : std::nullopt;
        };
        // Open calls use block 0; otherwise published calls use 80 and closed ones 40, so closed
        // and published gives 80. A missing or non-numeric value matches no case and leaves
        // ii_accessoption as it was.
        if (number(closed) == 0.0) ii_accessoption = 0;
        else if (number(published) == 1.0) ii_accessoption = 80;
        else if (number(closed) == 1.0) ii_accessoption = 40;
        for (const std::string& field : fields) {
            if (field.empty()) continue;
            const int32_t n = of_getaccessindex(field);
            // The right checked is the block plus the field's index: block 40 and index 5 check
            // right 45. Index 0 or a right past INT16_MAX hides the field.
            const int32_t at = ii_accessoption + n;
            if (n == 0 || at > INT16_MAX || !of_allowaccess(static_cast<int16_t>(at), is_rights))
                hidden_all = of_hide(field) && of_hide(field + "_t") && hidden_all;
        }
    } else if (view == kConfirmation) {
        const std::string visible = customer_view();
        std::vector<std::string> hidden;
        if (platform::text::blank(visible)) {
            // With no web view only the description, the call number and the problem stay.
            for (const std::string& field : fields)
                if (!field.empty() && field != "call_description" && field != "cf_callno" && field != "problem")
                    hidden.push_back(field);
        } else {
            // Only items "<control>.visible = '0'" naming a control hide it;
            // anything else in the text is ignored, so it cannot reach Modify.
            std::vector<std::string> items;
            nv_string::of_parsetoarray(visible, "\t", items);
            for (const std::string& item : items) {
                // The spacing must match exactly: "problem.visible = '0'" hides "problem", while
                // "problem.visible='0'" is skipped.
                const size_t at = item.find(".visible = '0'");
                if (at == std::string::npos) continue;
                const std::string name(platform::text::trim(std::string_view(item).substr(0, at)));
                if (is_identifier(name)) hidden.push_back(name);
            }
        }
        hidden.push_back("solution");  // never shown to a customer in this view
        for (const std::string& field : hidden) hidden_all = of_hide(field) && of_hide(field + "_t") && hidden_all;
    }
    return hidden_all ? 1 : -1;
}

bool nv_call_details::of_hide(const std::string& as_control) {
    // A control that is already absent, or a form without a definition, counts as hidden, so
    // repeated names do not fail.
    if (modify("DESTROY " + as_control).empty()) return true;
    const platform::dw::Definition* def = ids_datastore.definition();
    return !def || !def->find_object(as_control);
}

// Each object's tag is split on ";" and the first "pos=N" part places it in slot N-1; tags pos=2
// and pos=4 give ["", a, "", b]. A missing position, one outside 1 to 1000 or a repeat returns the
// input unchanged with -1.
int16_t nv_call_details::of_sortobjects(const std::vector<std::string>& as_objects,
                                        std::vector<std::string>& as_returned) {
    std::vector<std::string> slots;
    for (const std::string& object : as_objects) {
        const std::string tag = describe(object + ".tag");
        long position = 0;
        std::vector<std::string> parts;
        nv_string::of_parsetoarray(tag, ";", parts);
        for (const std::string& part : parts) {
            if (part.rfind("pos=", 0) != 0) continue;
            position = call_args::to_long(std::string_view(part).substr(4));
            break;
        }
        if (position < 1 || position > 1000 ||
            (static_cast<size_t>(position) <= slots.size() && !slots[static_cast<size_t>(position) - 1].empty())) {
            as_returned = as_objects;
            return -1;
        }
        if (slots.size() < static_cast<size_t>(position)) slots.resize(static_cast<size_t>(position));
        slots[static_cast<size_t>(position) - 1] = object;
    }
    as_returned = slots;
    return 1;
}

// The stored text for user type 2; "" without a transaction, when the select fails or the value is
// not a string.
std::string nv_call_details::customer_view() {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return "";
    std::vector<platform::Value> row{platform::Value("")};
    const platform::db::Want want[] = {platform::db::Want::String};
    const long rc = sqlca->select_into("SELECT WEB_VIEWS.VISIBLE_FIELDS FROM WEB_VIEWS WHERE WEB_VIEWS.USER_TYPE = 2",
                                       {}, row, want);
    return rc == 0 && row[0].kind() == platform::Kind::String ? row[0].str() : "";
}

// A blank view hides everything. Otherwise an item "name.visible = value" split on "=" into
// exactly two parts decides, with names trimmed and compared lowercased; "Problem.visible = '0'"
// makes "problem" not visible, and a field no item names is visible.
bool nv_call_details::of_isvisible(const std::string& as_field) {
    const std::string visible = customer_view();
    if (platform::text::blank(visible)) return false;
    const std::string wanted = platform::text::lower(platform::text::trim(as_field)) + ".visible";
    std::vector<std::string> items;
    nv_string::of_parsetoarray(visible, "\t", items);
    for (const std::string& item : items) {
        std::vector<std::string> parts;
        if (nv_string::of_parsetoarray(item, "=", parts) != 2) continue;
        if (platform::text::lower(platform::text::trim(parts[0])) != wanted) continue;
        return platform::text::trim(parts[1]) != "'0'";
    }
    return true;
}

int16_t nv_call_details::of_display_additional_calls() { return display_additional_calls(of_sqlca()); }

// Every heading gets a trailing colon; the result is always 1.
int16_t nv_call_details::of_translate() {
    static constexpr const char* labels[][3] = {
        {"title_t", "web items", "confirmcall"},
        {"call_no_t", "log a support call", "callnumber"},
        {"cust_name_t", "customer details tab", "singular"},
        {"date_logged_t", "call details tab", "datelogged"},
        {"contact_name_t", "call details tab", "contactname"},
        {"call_type_description_t", "call types", "singular"},
        {"call_category_description_t", "call categories", "singular"},
        {"sub_category_description_t", "sub categories", "singular"},
        {"product_description_t", "product details tab", "singular"},
        {"cf_serial_no_t", "customer products tab", "serialno"},
        {"call_status_description_t", "call status", "singular"},
        {"call_priority_description_t", "call priority", "singular"},
        {"cf_contract_description_t", "call details tab", "contract"},
        {"call_description_t", "call details tab", "description"},
        {"problem_t", "call details tab", "problem"},
        {"solution_t", "call details tab", "solution"},
        {"user_name_t", "call details tab", "assignedto"},
        {"call_duration_t", "call details tab", "callduration"},
        {"out_of_hours_t", "call details tab", "outofhours"},
        {"due_date_t", "call details tab", "duedate"},
        {"call_closed_t", "call details tab", "callclosed"},
        {"date_closed_t", "call details tab", "dateclosed"},
        {"total_duration_t", "call details tab", "totalduration"},
    };
    for (const auto& l : labels) {
        const std::string text = engine::page_text(is_ini, l[1], l[2], "");
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l[0]) + ".text='" + platform::dw::modify_quoted(text + ":") + "'");
    }
    return 1;
}

// The argument's call number wins; only when it is below 1 is the current row's call_no used, and
// only within 1 to INT32_MAX.
int32_t nv_call_details::call_number() {
    if (il_call_no >= 1) return il_call_no;
    const std::optional<platform::Value> v = ids_datastore.get_item(getrow(), "call_no");
    if (v && v->kind() == platform::Kind::Number && v->num() >= 1 && v->num() <= INT32_MAX)
        return static_cast<int32_t>(v->num());
    return il_call_no;
}

std::string nv_call_details::of_gettitle() {
    // For example "Call Details - Call Number: 1234".
    return engine::page_text(is_ini, "call details tab", "tabname", "Call Details") + " - " +
           engine::page_text(is_ini, "log a support call", "callnumber", "Call Number") + ": " +
           std::to_string(call_number());
}

void nv_call_details::tabs(std::vector<std::string>& labels, std::vector<std::string>& attributes) {
    call_tabs_input in;
    in.ini = is_ini;
    in.user_type = ii_user_type;
    in.call_no = call_number();
    // Technician rights count only on a technician's string.
    in.can_edit = ii_user_type == 1 && of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), is_rights);
    const std::optional<platform::Value> closed = ids_datastore.get_item(getrow(), "call_closed");
    // The call counts as open only when call_closed is the number 0; a missing value counts as
    // closed.
    in.call_open = closed && closed->kind() == platform::Kind::Number && closed->num() == 0;
    // Technicians always get the additional tab; others only when display_additional_calls returns
    // non-zero.
    in.additional_tab = ii_user_type == 1 || of_display_additional_calls() != 0;
    in.trans = of_sqlca();
    call_tabs(in, labels, attributes);
}

// Both getters build the labels and attributes together and keep one; each always returns 1.
int16_t nv_call_details::of_gettabs(std::vector<std::string>& as_tabs) {
    std::vector<std::string> attributes;
    tabs(as_tabs, attributes);
    return 1;
}

int16_t nv_call_details::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    std::vector<std::string> labels;
    tabs(labels, as_tabsjava);
    return 1;
}

// Registers the page and its methods by name, with their parameter names, for the page engine's
// calls.
HD_REGISTER_CLASS(
    page_class<nv_call_details>("nv_call_details")
        .with_inherited("is_default_library_list")
        .method("onetripex", &nv_call_details::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_call_details::of_translate)
        .method("of_sortobjects", &nv_call_details::of_sortobjects, {"as_objects", "as_returned"})
        .method("of_setpositions", &nv_call_details::of_setpositions, {"as_dataobject"})
        .method("of_display_additional_calls", &nv_call_details::of_display_additional_calls)
        .method("of_isvisible", &nv_call_details::of_isvisible, {"as_field"})
        .method("of_gettitle", &nv_call_details::of_gettitle)
        .method("of_gettabs", &nv_call_details::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_call_details::of_gettabsjava, {"as_tabsjava"})
        .build());
