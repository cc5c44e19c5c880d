// The customer notes page: request cycle, label, title and tabs.
#include "records/nv_mnt_customer_notes.h"

#include "config/nv_custom_fields.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

std::string nv_mnt_customer_notes::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                             const std::string& /*as_browsername*/, const std::string& as_selflink,
                                             const std::string& as_selflinkargs, const std::string& as_action,
                                             const std::string& as_context) {
    // The cached custom-tab lookup is cleared at each request, so tab_request looks it up once per
    // request even though both of_gettabs and of_gettabsjava call it.
    custom_tab_.reset();
    is_ini = of_getlanguageinifile();
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    std::vector<std::string> args;
    int32_t connection = 0;
    // Only an argument string of exactly three lines is read. Any other count leaves connection at
    // 0 and the three members as they were, and the check-in below decides what happens.
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 3) {
        il_cust_no = of_tolong(args[0]);
        connection = of_tolong(args[1]);
        il_logged_by = of_tolong(args[2]);
    }
    // The check-in must succeed before anything is read for the user; otherwise the page returns
    // just the "SessionEnded" marker.
    if (of_checkinuser(connection, il_logged_by) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_logged_by);
    of_beginrequest(il_logged_by, ii_user_type);
    // Only user type 1 gets past this point; every other type gets the no-rights page.
    if (ii_user_type != 1) return of_norightspage(ii_user_type);
    // The only posted action that writes is a save of the notes; a delete
    // is no action of this page and is never handed to the engine.
    const bool notes_right = of_hasright(il_logged_by, "EDITNOTES");
    // A posted save without EDITNOTES gets the no-rights page before any form is bound.
    if (as_action == "Update" && !notes_right) return of_norightspage(ii_user_type);
    // The comparison ignores case, so "DeleteRow" and "DELETEROW" are dropped too; every other
    // action, including "Update", passes through unchanged.
    const std::string action = of_lower(as_action) == "deleterow" ? std::string() : as_action;

    ib_display_only = !notes_right;
    // On SQL Server each form name takes the "_ms" suffix; for an editable form that gives
    // d_mnt_customer_notes_ms.
    const bool ms = platform::text::iequals(of_getdbserver(), "sql server");
    auto bind = [&](bool display) {
        const std::string form = std::string(display ? "d_mnt_customer_notes_display" : "d_mnt_customer_notes") +
                                 (ms ? "_ms" : "");
        // of_init reports failure as text, and an empty string means the form is bound.
        std::string error = of_init(form, as_objectname, "", as_selflink, as_selflinkargs);
        if (error.empty()) {
            // Without its service class a save would go unchecked.
            if (setserverserviceclasses("uo_customer_notes_serviceclass") != 1)
                error = "The notes form's save checks are missing.";
            else if (retrieveex(std::to_string(il_cust_no)) < 0)
                error = getlasterrorstring();
        }
        // The error is escaped here because it is placed straight into the page's HTML.
        return platform::dw::html_escape(error);
    };
    std::string result = bind(ib_display_only);
    // No customer, no notes to edit: the read-only form, which cannot insert one.
    if (result.empty() && !ib_display_only && rowcount() == 0) {
        // The flag is changed before rebinding, so the submit button and the tabs both follow the
        // read-only form.
        ib_display_only = true;
        // Rebinding repeats the service-class setup and the retrieval against the display form.
        result = bind(true);
    }
    // The action runs against whichever form was bound last.
    const int16_t rc = setaction(action, as_context);
    // A save that did not succeed is never shown as one.
    if ((rc < 0 && rc != -4) || (action == "Update" && rc != 1))
        result = of_failuremessage(getlasterror(), getlasterrorstring());

    // Runs after the final bind, so the heading change reaches the form that generate() renders.
    of_translate();
    result += generate();
    // The submit button is added only for an editable form; it calls the client-side Update.
    if (!ib_display_only)
        result += "<P></P><BR><P align=center><INPUT id=INPUT1 onclick=\"dwClient.Update();\" type=button value=\"" +
                  platform::dw::html_escape(of_text("web buttons", "submit", "Submit")) + "\"></P>";
    // of_gettabs also sets ii_current_tab, and that value is passed on to the tab builder below.
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html = of_html();
    return "\n" +
           html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, result, ii_current_tab),
                               ii_user_type);
}

// The text is looked up in the notes dialog section, with "Notes" as the fallback.
int16_t nv_mnt_customer_notes::of_translate() {
    const std::string text = of_text("notes dialog", "title", "Notes");
    // A heading the form lacks keeps its default text.
    if (!platform::text::trim(text).empty())
        (void)modify("notes_t.text = '" + platform::dw::modify_quoted(text) + "'");
    return 1;
}

// Writes the page's customer number into the current row and returns setitemnumber's code as it
// is.
int16_t nv_mnt_customer_notes::of_setdefaults() { return setitemnumber(getrow(), "cust_no", il_cust_no); }

std::string nv_mnt_customer_notes::of_gettitle() {
    // Only the customer's name is escaped; the tab label is used as read.
    return of_text("customer notes tab", "tabname", "Customer Notes") + " - " +
           platform::dw::html_escape(of_getcustomername(il_cust_no));
}

// The customer number comes from the member when it is 1 or more, otherwise from the current row's
// cust_no when that is 1 or more, and is otherwise left unset. For example, il_cust_no 0 with a
// row cust_no of 7 gives 7.
customer_tabs::request nv_mnt_customer_notes::tab_request() {
    customer_tabs::request r;
    r.which = customer_tabs::page::notes;
    r.editable = !ib_display_only;
    if (il_cust_no >= 1) r.cust_no = il_cust_no;
    else if (std::optional<int32_t> row = of_itemlong(getrow(), "cust_no"); row && *row >= 1) r.cust_no = row;
    r.edit_customer = of_hasright(il_logged_by, "EDITCUSTOMER");
    // The lookup runs once per request. The name is filled in by of_isvisible and kept only when
    // the tab is visible; otherwise nullopt is cached, so the lookup is not repeated.
    if (!custom_tab_) {
        nv_custom_fields fields;
        std::string name;
        custom_tab_ = fields.of_isvisible("C", of_sqlca(), name) ? std::optional<std::string>(name) : std::nullopt;
    }
    r.custom_tab = *custom_tab_;
    r.details = of_text("customer details tab", "tabname", "Customer Details");
    r.products = of_text("customer products tab", "tabname", "Customer Products");
    r.contacts = of_text("customer contacts tab", "tabname", "Customer Contacts");
    r.notes = of_text("customer notes tab", "tabname", "Customer Notes");
    r.texts.changes = of_text("web items", "changesdetected",
                              "Changes have been detected,if you continue you will lose these changes. Continue?");
    return r;
}

int16_t nv_mnt_customer_notes::of_gettabs(std::vector<std::string>& as_tabs) {
    const customer_tabs::request r = tab_request();
    as_tabs = customer_tabs::labels(r);
    // The current tab is derived from the same request as the labels, so the highlighted tab
    // matches the strip that is built.
    ii_current_tab = customer_tabs::current(r);
    return 1;
}

std::string nv_mnt_customer_notes::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    // Reuses the cached custom-tab result, so the attributes line up with the labels from
    // of_gettabs. The method always returns an empty string.
    as_tabsjava = customer_tabs::attributes(tab_request());
    return "";
}

using nv_mnt_customer_notes_class = page_class<nv_mnt_customer_notes>;

// Only the members listed here can be reached by name from the automation layer.
HD_REGISTER_CLASS(
    nv_mnt_customer_notes_class("nv_mnt_customer_notes")
        .property("ii_user_type", &nv_mnt_customer_notes::ii_user_type)
        .property("ii_current_tab", &nv_mnt_customer_notes::ii_current_tab)
        .property("il_cust_no", &nv_mnt_customer_notes::il_cust_no)
        .property("is_rights", &nv_mnt_customer_notes::is_rights)
        .property("is_ini", &nv_mnt_customer_notes::is_ini)
        .property("il_logged_by", &nv_mnt_customer_notes::il_logged_by)
        .property("ib_display_only", &nv_mnt_customer_notes::ib_display_only)
        .method("onetripex", &nv_mnt_customer_notes::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_customer_notes::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_customer_notes::of_get_technician_access_index,
                {"as_access"})
        .method("of_setdefaults", &nv_mnt_customer_notes::of_setdefaults)
        .method("of_getcustomername", &nv_mnt_customer_notes::of_getcustomername, {"al_custno"})
        .method("of_check_rights", &nv_mnt_customer_notes::of_check_rights, {"al_user_id", "as_access"})
        .method("of_gettabs", &nv_mnt_customer_notes::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_customer_notes::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_mnt_customer_notes::of_gettitle)
        .build());
