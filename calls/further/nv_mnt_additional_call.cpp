// The further-call page's request cycle: arguments, check-in, the call and
// the further call asked for, rights, form set-up, retrieval, the posted
// action and the generated page.
#include "calls/further/nv_mnt_additional_call.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/call_tabs.h"
#include "calls/common/further_calls.h"
#include "config/nv_datetime.h"
#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace {

// Returned bare rather than as a page when the call or further call is missing, belongs to another
// call, or is hidden from the customer, and also when a retrieved entry has gone or moved since
// the check.
constexpr std::string_view call_not_found = "CallNotFound";
// Returned bare when the check-in fails. The check-in runs before any call is read, so an ended
// session answers this even if the arguments also name a missing call.
constexpr std::string_view session_ended = "SessionEnded";

// The request as the argument string gives it.
struct entry_request {
    // When false, onetripex leaves il_call_no, il_logged_by, il_timezoneoffset and ib_new_call as
    // they were, and checks in with connection 0.
    bool parsed = false;       // 4 or 5 fields
    bool new_entry = false;    // 4 fields
    std::optional<int32_t> call_no;  // a positive number, else nullopt
    std::optional<int32_t> entry;    // 5 fields: a positive number, else nullopt
    int32_t connection_id = 0, user_id = 0, offset_minutes = 0;
};

// Splits on newlines and reads the last three fields from the end, so both layouts share them. For
// example, "12\n7\n3\n-60" gives call 12, connection 7, user 3 and the offset from "-60".
// "12\n40\n7\n3\n-60" also gives entry 40 from args[1].
entry_request parse_arguments(const std::string& as_argstring) {
    entry_request r;
    std::vector<std::string> args;
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", args);
    // Any other count, such as 3 or 6 fields, returns the defaults untouched.
    if (n != 4 && n != 5) return r;  // connection 0: no session
    // A text that to_key rejects, and any zero or negative value, counts as absent, so "0", "-5"
    // and "abc" all become nullopt.
    auto positive = [](std::string_view text) -> std::optional<int32_t> {
        std::optional<int32_t> v = platform::text::to_key(text);
        return v && *v > 0 ? v : std::nullopt;
    };
    r.parsed = true;
    r.new_entry = n == 4;
    r.call_no = positive(args[0]);
    if (!r.new_entry) r.entry = positive(args[1]);
    // An unreadable connection or user field becomes 0 instead of failing the parse.
    r.connection_id = platform::text::to_key(args[n - 3]).value_or(0);
    r.user_id = platform::text::to_key(args[n - 2]).value_or(0);
    r.offset_minutes = further_calls::offset_minutes(args[n - 1]);
    return r;
}

}  // namespace

// The cached optionals are cleared first. Each holds facts about one request's call, so a later
// request on the same object must not see them.
std::string nv_mnt_additional_call::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                              const std::string& as_browsername, const std::string& as_selflink,
                                              const std::string& as_selflinkargs, const std::string& as_action,
                                              const std::string& as_context) {
    is_browsername = as_browsername;
    custom_tab_.reset();
    can_edit_.reset();
    il_entry_.reset();
    call_open_.reset();
    call_logged_.reset();
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    const entry_request req = parse_arguments(as_argstring);
    if (req.parsed) {
        il_call_no = req.call_no.value_or(0);
        il_logged_by = req.user_id;
        // The argument gives minutes and the members hold seconds: -60 becomes -3600.
        il_timezoneoffset = req.offset_minutes * 60;
        ib_new_call = req.new_entry;
    }
    if (of_checkinuser(req.connection_id, il_logged_by) != 1) return std::string(session_ended);
    ii_user_type = of_getusertype(il_logged_by);
    // Any user type other than technician (1) or customer (2) gets a message page whose Return
    // link goes to qvUserInfoPage.asp, not the further-calls list.
    if (ii_user_type != 1 && ii_user_type != 2)
        return of_message(platform::dw::html_escape("The further-call page is open to technicians and customers only."),
                          "qvUserInfoPage.asp");

    // The call and the further call must exist and belong together.
    if (!req.call_no || (!req.new_entry && !req.entry)) return std::string(call_not_found);
    const further_calls::call_facts call = further_calls::read_call(of_sqlca(), *req.call_no);
    if (!call.found) return std::string(call_not_found);
    // Cached so that of_iscallopen answers for this call without reading it again.
    call_open_ = !call.closed;
    if (call.date_logged) {
        const platform::Value shifted =
            nv_datetime::of_relativedatetime(platform::Value(*call.date_logged), -static_cast<long>(il_timezoneoffset));
        if (shifted.kind() == platform::Kind::DateTime) call_logged_ = shifted.datetime();
    }
    if (req.entry) {
        const further_calls::entry_facts entry = further_calls::read_entry(of_sqlca(), *req.entry);
        // An existing entry counts only if it exists and its call number equals the requested
        // call. il_entry_ is set only after this check, so later steps see a verified entry.
        if (!entry.found || entry.call_no != req.call_no) return std::string(call_not_found);
        il_entry_ = req.entry;
    }
    // A new entry passes 0 here. For customers any nonzero entry is refused, because they may only
    // add.
    if (std::string refusal = of_refusal(call, il_entry_.value_or(0)); !refusal.empty()) return refusal;
    // The action name is compared case-insensitively.
    const bool deleting = platform::text::iequals(as_action, "deleterow");
    if (ib_new_call && deleting)
        return of_message(platform::dw::html_escape("Only a saved further call can be deleted."));

    // Texts returned with the page are escaped here, once.
    std::string error = platform::dw::html_escape(of_init_dw(as_objectname, "", as_selflink, as_selflinkargs));
    // Only the technician form has the user_name list. It is filled with the (Not Assigned) text
    // passed along, and a failure is both logged and shown in front of the form.
    if (error.empty() && ii_user_type == 1 && of_populatedddw("user_name", not_assigned_text()) < 0) {
        error = platform::dw::html_escape(getlasterrorstring());
        engine::page_log(getlasterrorstring());
    }
    // The technician's script reads the duration format, which no control
    // shows: without it the script cannot tell a typed duration from parts.
    if (error.empty() && ii_user_type == 1)
        (void)modify("DataWindow.HTMLGen.ClientColumns='system_durationformat'");
    // Without its service class a save would go unchecked: no page then.
    if (error.empty() && setserverserviceclasses("uo_additionalcall_serviceclass ") != 1)
        error = platform::dw::html_escape("The further-call form's save checks are missing.");
    // Retrieval arguments are newline-separated: entry 42 with a technician offset of -3600 gives
    // "42\n-3600". Customers pass only the entry.
    if (error.empty() && il_entry_) {
        std::string args = std::to_string(*il_entry_);
        if (ii_user_type == 1) args += "\n" + std::to_string(il_timezoneoffset);
        // A failed retrieve keeps the page going with the error, while a row count other than one
        // or a changed call number answers CallNotFound.
        if (retrieveex(args) < 0) {
            error = platform::dw::html_escape(getlasterrorstring());
            engine::page_log(getlasterrorstring());
        } else if (rowcount() != 1 || further_calls::as_long(ids_datastore.get_item(1, "call_no")) != il_call_no) {
            return std::string(call_not_found);  // deleted or moved since the check
        }
    }
    // Whatever a posted form says, a new entry is the session user's, from
    // the web. A form made for another call (a new entry's included) writes
    // nothing.
    of_setsessionvalue("logged_by", platform::Value(il_logged_by), true);
    // Set with the same flag as logged_by, next to it, before the action runs.
    of_setsessionvalue("web_additional_call", platform::Value(1), true);
    of_setformrecord("call_no", platform::Value(il_call_no));
    // And to its entry: a new entry's form posted at a stored entry's
    // address, or a stored entry's at the new-entry address, is of another
    // action than the one the address was checked for.
    of_setformrecord("additional_call_no", il_entry_ ? platform::Value(*il_entry_) : platform::Value());
    // The action runs only when set-up raised no error; otherwise the page is rebuilt with the
    // error in front.
    if (error.empty()) {
        const int16_t rc = setaction(as_action, as_context);
        // A negative result is logged with its code and text. The shown error is the refusal page
        // when the save was refused, else the generic error HTML. An empty error text leaves error
        // empty, so the form is built as usual.
        if (rc < 0) {
            const std::string text = getlasterrorstring();
            engine::page_log("ErrorCode : " + std::to_string(getlasterror()));
            engine::page_log("ErrorString : " + text);
            if (!text.empty()) error = of_saverefused() ? of_refusalhtml() : of_geterrorhtml();
        } else if (!ib_new_call && deleting) {
            // The deletion is written here; its result decides the answer.
            if (update() != 1) return of_message(of_geterrorhtml());
            return "";
        } else if (!ib_new_call && as_action == "Update" && rc == 1) {
            return "";
        }
    }
    // A form still without rows gets a fresh row appended by insertrow(0). An existing entry's
    // retrieve has already left exactly one row.
    if (error.empty() && rowcount() == 0) {
        const int32_t row = insertrow(0);
        if (row < 1) {
            error = of_geterrorhtml();
            engine::page_log("Error Inserting Row");
        } else if (of_setdefaults(static_cast<int16_t>(row)) != 1) {
            // A new entry saved without them would be stored wrong: no form.
            engine::page_log("Error Setting Defaults");
            return of_message(platform::dw::html_escape("The new further call could not be prepared."));
        }
    }
    // The current row is narrowed to int16_t for the members that take ai_row.
    const int16_t row = static_cast<int16_t>(getrow());
    // The assignee list is also set after a refused save, so the redisplayed form keeps its list.
    if (error.empty() || of_saverefused()) of_setdropdown(row);
    if (ii_user_type == 1) {
        // Both steps must succeed. When an error is already being shown, their failure does not
        // replace the page.
        const bool ready = of_setformats(row) == 1 && setitemnumber(row, "cc_timezoneoffset", il_timezoneoffset) == 1;
        // A save without the browser's offset would store the dates shifted: no form.
        if (!ready && error.empty())
            return of_message(platform::dw::html_escape("The further call's times could not be shown."));
    }
    // Labels are changed before generate() so the generated HTML carries the translated texts.
    of_translate();
    // Any error text goes with the generated form; of_page places it in front.
    return of_page(error, generate());
}

std::string nv_mnt_additional_call::of_message(const std::string& as_html, const std::string& as_link) {
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    // With no link given, Return leads to the call's further-calls list: call 12 gives
    // "qvListAdditionalCalls.asp?call_no=12".
    const std::string back =
        as_link.empty() ? "qvListAdditionalCalls.asp?call_no=" + std::to_string(il_call_no) : as_link;
    return html.of_displaymessage(as_html, true, engine::page_text(is_ini, "web items", "return", "Return"), back, "",
                                  of_gettitle());
}

// Technicians need EDITCALLDETAILS and an open call. Customers face more checks in order:
// visibility, rights block, no existing entry, DISPLAY_ADDITIONAL_CALLS equal to 1, then an open
// call.
std::string nv_mnt_additional_call::of_refusal(const further_calls::call_facts& call, int32_t al_entry) {
    const std::string norights = engine::page_text(is_ini, "common dialogs", "norights", "Insufficient Rights");
    const std::string closed = engine::page_text(is_ini, "additional calls", "callclosed",
                                                 "The call is closed: its further calls cannot be changed.");
    if (ii_user_type == 1) {
        if (!can_edit_calls()) return of_message(norights);
        return call.closed ? of_message(closed) : std::string();
    }
    // A customer: only his own calls exist for him; on them he only adds.
    if (!further_calls::customer_sees_call(of_sqlca(), il_logged_by, il_call_no) ||
        !of_allowaccess(static_cast<int16_t>(further_calls::customer_rights_block(call) + 1),
                        of_getrights(il_logged_by)))
        return std::string(call_not_found);
    // Any existing entry is refused to customers, as is adding when the display check does not
    // return 1.
    if (al_entry != 0 || display_additional_calls(of_sqlca()) != 1) return of_message(norights);
    return call.closed ? of_message(closed) : std::string();
}

bool nv_mnt_additional_call::can_edit_calls() {
    // Computed once per request, because onetripex resets can_edit_. A non-technician gets false
    // without the rights string being read.
    if (!can_edit_)
        can_edit_ = ii_user_type == 1 &&
                    of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), of_getrights(il_logged_by));
    return *can_edit_;
}

bool nv_mnt_additional_call::of_iscallopen(int32_t al_call_no) {
    // The cached state serves only the request's own call. Another number, or a call before the
    // cache is filled, is read from the database.
    if (call_open_ && al_call_no == il_call_no) return *call_open_;
    return !further_calls::read_call(of_sqlca(), al_call_no).closed;
}

std::string nv_mnt_additional_call::of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                                               const std::string& as_selflink, const std::string& as_selflinkargs) {
    std::string form;
    // Technicians get the form with date, duration and assignee, customers the comment-only form.
    // Any other type gets an empty form name, but onetripex refuses those types earlier.
    if (ii_user_type == 1) form = "d_mnt_webadditional_call_tech";
    else if (ii_user_type == 2) form = "d_mnt_webadditional_call";
    return of_init(form, as_objectname, as_browsername, as_selflink, as_selflinkargs);
}

std::string nv_mnt_additional_call::not_assigned_text() {
    // Also used as the (Not Assigned) text when the user_name list is filled.
    return engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)");
}

using nv_mnt_additional_call_class = page_class<nv_mnt_additional_call>;

// Only the listed properties and methods are reachable by name. of_refusal, of_message, of_page
// and the other private members stay internal, and il_entry_ is not exposed.
HD_REGISTER_CLASS(
    nv_mnt_additional_call_class("nv_mnt_additional_call")
        .with_inherited("is_default_library_list")
        .property("il_logged_by", &nv_mnt_additional_call::il_logged_by)
        .property("is_durationformat", &nv_mnt_additional_call::is_durationformat)
        .property("ii_user_type", &nv_mnt_additional_call::ii_user_type)
        .property("is_ini", &nv_mnt_additional_call::is_ini)
        .property("il_call_no", &nv_mnt_additional_call::il_call_no)
        .property("il_timezoneoffset", &nv_mnt_additional_call::il_timezoneoffset)
        .property("is_browsername", &nv_mnt_additional_call::is_browsername)
        .property("ib_new_call", &nv_mnt_additional_call::ib_new_call)
        .method("onetripex", &nv_mnt_additional_call::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_additional_call::of_translate)
        .method("of_setdefaults", &nv_mnt_additional_call::of_setdefaults, {"ai_row"})
        .method("of_setformats", &nv_mnt_additional_call::of_setformats, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_additional_call::of_getjavascript)
        .method("of_getitemerrorjavascript", &nv_mnt_additional_call::of_getitemerrorjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_additional_call::of_getonsubmitjavascript)
        .method("of_convertdurationsjavascript", &nv_mnt_additional_call::of_convertdurationsjavascript)
        .method("of_getcalcdurationjavascript", &nv_mnt_additional_call::of_getcalcdurationjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_additional_call::of_getitemchangedjavascript, {"as_none"})
        .method("of_convert_to_hhmmss", &nv_mnt_additional_call::of_convert_to_hhmmss,
                {"al_duration", "ai_hrs", "ai_mins", "ai_secs"})
        .method("of_getsetfocusjavascript", &nv_mnt_additional_call::of_getsetfocusjavascript)
        .method("of_setdropdown", &nv_mnt_additional_call::of_setdropdown, {"ai_row"})
        .method("of_setdropdown_value", &nv_mnt_additional_call::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_init_dw", &nv_mnt_additional_call::of_init_dw,
                {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_getbuttonclickedjavascript", &nv_mnt_additional_call::of_getbuttonclickedjavascript)
        .method("of_getstopwatchjavascript", &nv_mnt_additional_call::of_getstopwatchjavascript)
        .method("of_gettitle", &nv_mnt_additional_call::of_gettitle)
        .method("of_gettabs", &nv_mnt_additional_call::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_additional_call::of_gettabsjava, {"as_tabsjava"})
        .method("of_iscallopen", &nv_mnt_additional_call::of_iscallopen, {"al_call_no"})
        .build());
