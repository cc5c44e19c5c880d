// The call activity page's request cycle: arguments, check-in, the
// technician, the call, further call and record asked for, form set-up,
// retrieval, the posted action and the generated page.
#include "calls/further/nv_call_activity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/further_calls.h"
#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace {

// One answer for every not-found case listed in the header.
constexpr std::string_view call_not_found = "CallNotFound";
// The browser name the engine is given for a Netscape browser.
constexpr std::string_view kInternetExplorer5 = "Mozilla/4.0 (compatible; MSIE 5.x;) : Microsoft Internet Explorer 5.0";

// The request's seven argument lines. The optional numbers are empty when a line gives no number.
struct activity_request {
    bool parsed = false;  // exactly 7 fields
    std::optional<int32_t> activity, call_no, additional_call_no;  // nullopt: no number
    int32_t user_id = 0, connection_id = 0, offset_minutes = 0;
    std::string cancel;
};

activity_request parse_arguments(const std::string& as_argstring) {
    activity_request r;
    std::vector<std::string> args;
    // Any count other than seven leaves parsed false and every field at its default.
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) != 7) return r;
    // An empty record or further-call field means none (0).
    auto number = [](const std::string& text) {
        // Empty text means 0 for the record and the further call. The call number has no such
        // default, so an empty call line yields no number and ends in CallNotFound.
        return text.empty() ? std::optional<int32_t>(0) : platform::text::to_key(text);
    };
    r.parsed = true;
    r.activity = number(args[0]);
    r.call_no = platform::text::to_key(args[1]);
    r.additional_call_no = number(args[2]);
    r.user_id = platform::text::to_key(args[3]).value_or(0);
    r.connection_id = platform::text::to_key(args[4]).value_or(0);
    r.offset_minutes = further_calls::offset_minutes(args[5]);
    // Kept as given; onetripex accepts it only through is_host_page_address.
    r.cancel = args[6];
    return r;
}

}  // namespace

std::string nv_call_activity::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& as_browsername, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    custom_tab_.reset();
    // A browser name containing "netscape", in any case, is replaced by the fixed name before it
    // reaches of_init_dw. Any other name passes unchanged.
    const std::string browser = platform::text::lower(as_browsername).find("netscape") != std::string::npos
                                    ? std::string(kInternetExplorer5)
                                    : as_browsername;
    of_setappinifile();
    // Set first, because every message page below reads its texts from it.
    is_ini = of_getlanguageinifile();
    const activity_request req = parse_arguments(as_argstring);
    int32_t offset_seconds = 0;
    // Cleared each request, so a Cancel address never carries over from an earlier request.
    is_cancel.clear();
    // Unparsed arguments leave the members as they were. The empty optionals in req then lead to
    // CallNotFound once check-in passes for a technician.
    if (req.parsed) {
        il_call_no = req.call_no.value_or(0);
        il_additional_call_no = req.additional_call_no.value_or(0);
        il_user_id = req.user_id;
        offset_seconds = req.offset_minutes * 60;
        if (further_calls::is_host_page_address(req.cancel)) is_cancel = req.cancel;
    }
    (void)of_settrans();  // a failed connect ends at the check-in
    if (of_checkinuser(req.connection_id, il_user_id) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_user_id);
    // Anyone but a technician gets the insufficient-rights page, with Return leading to
    // qvUserInfoPage.asp.
    if (ii_user_type != 1) {
        nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
        return html.of_displaymessage(engine::page_text(is_ini, "common dialogs", "norights", "Insufficient Rights"),
                                      true, engine::page_text(is_ini, "web items", "return", "Return"),
                                      "qvUserInfoPage.asp", "", of_gettitle());
    }

    // The call must exist; a further call must be one of it; a record asked
    // for must be a number (0 or one with no row: a new record).
    if (!req.activity || *req.activity < 0 || !req.call_no || *req.call_no < 1 || !req.additional_call_no ||
        *req.additional_call_no < 0)
        return std::string(call_not_found);
    if (!further_calls::read_call(of_sqlca(), il_call_no).found) return std::string(call_not_found);
    // A further call whose entry is missing has no call number, so it compares unequal and ends
    // here too.
    if (il_additional_call_no != 0 &&
        further_calls::read_entry(of_sqlca(), il_additional_call_no).call_no != il_call_no)
        return std::string(call_not_found);

    // Records are never deleted: the form would come back empty, and a
    // second Submit add a record.
    if (platform::text::iequals(as_action, "deleterow"))
        return of_message(platform::dw::html_escape("Call activity records cannot be deleted."));

    // An init error is escaped and later answered alone through of_message.
    std::string result = platform::dw::html_escape(of_init_dw(as_objectname, browser, as_selflink, as_selflinkargs));
    // Without its service class a save would go unchecked: no page then.
    if (result.empty() && setserverserviceclasses("uo_callactivity_serviceclass") != 1)
        result = platform::dw::html_escape("The activity form's save checks are missing.");
    // The script reads the duration format, which no control shows.
    if (result.empty()) (void)modify("DataWindow.HTMLGen.ClientColumns='system_durationformat'");
    if (result.empty()) {
        // A new record retrieves with activity 0, e.g. "0\n5400". A stored record that belongs to
        // another call answers CallNotFound rather than showing it.
        if (retrieveex(std::to_string(*req.activity) + "\n" + std::to_string(offset_seconds)) < 0)
            result = platform::dw::html_escape(getlasterrorstring());
        else if (rowcount() > 0 && further_calls::as_long(ids_datastore.get_item(1, "call_no")) != il_call_no)
            return std::string(call_not_found);
    }
    // Whatever a posted form says, a new record is the session user's, on
    // this further call. A form made for another call (a new record's
    // included) writes nothing.
    of_setsessionvalue("user_id", platform::Value(il_user_id), true);
    // Further call 0 is stored as a null value.
    of_setsessionvalue("additional_call_no",
                       additional_call() ? platform::Value(*additional_call()) : platform::Value(), true);
    of_setformrecord("call_no", platform::Value(il_call_no));
    // A stored record's address takes only that record's form; a new
    // record's address only forms of its further call (the record saved
    // there and shown again included), so that no form is saved as another.
    if (result.empty() && rowcount() > 0) {
        // A stored record binds the form to its own id and to the further call stored on the row,
        // whatever the request said.
        of_setformrecord("call_activity_id", platform::Value(*req.activity));
        of_setformrecord("additional_call_no",
                         ids_datastore.get_item(1, "additional_call_no").value_or(platform::Value()));
    } else {
        // A new record binds only the further call from the request, or null.
        of_setformrecord("additional_call_no",
                         additional_call() ? platform::Value(*additional_call()) : platform::Value());
    }
    std::string refusal;  // a refused save: the form again, as posted, under it
    // A refused save keeps the page and puts the refusal text above the form. Any other action
    // failure ends on the message page.
    if (result.empty() && setaction(as_action, as_context) < 0) {
        engine::page_log("ErrorCode : " + std::to_string(getlasterror()));
        engine::page_log("ErrorString : " + getlasterrorstring());
        if (of_saverefused()) refusal = of_refusalhtml();
        else result = of_geterrorhtml();
    }
    if (!result.empty()) return of_message(result);
    bool defaulted = false;
    // No row means a new record, or a retrieval that found none. A row is inserted and given its
    // defaults and time-zone offset.
    if (rowcount() < 1) {
        const int32_t row = insertrow(0);
        if (row > 0) {
            // A new record saved without its call or offset would be stored wrong.
            if (of_setdefaults(static_cast<int16_t>(row)) != 1 ||
                setitemnumber(getrow(), "cc_timezoneoffset", offset_seconds) != 1)
                return of_message(platform::dw::html_escape("The new activity record could not be prepared."));
            // of_setdefaults already sets the formats, so of_setformats runs only for rows it did
            // not prepare.
            defaulted = true;
        }
    }
    // A stored or saved record shows its duration the same way a new one does.
    if (!defaulted && of_setformats(static_cast<int16_t>(getrow())) != 1)
        return of_message(platform::dw::html_escape("The activity record's duration could not be shown."));
    of_translate();
    // The refusal text goes in front of the generated form; of_page wraps both in the rest of the
    // page.
    return of_page(refusal + generate());
}

std::string nv_call_activity::of_message(const std::string& as_html) {
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    // Return leads to the accepted Cancel address, else to the further-calls list of the call,
    // e.g. "qvListAdditionalCalls.asp?call_no=1234".
    const std::string back =
        is_cancel.empty() ? "qvListAdditionalCalls.asp?call_no=" + std::to_string(il_call_no) : is_cancel;
    return html.of_displaymessage(as_html, true, engine::page_text(is_ini, "web items", "return", "Return"), back, "",
                                  of_gettitle());
}

std::optional<int32_t> nv_call_activity::additional_call() const {
    // Any value of 0 or less means no further call.
    return il_additional_call_no > 0 ? std::optional<int32_t>(il_additional_call_no) : std::nullopt;
}

std::string nv_call_activity::of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                                         const std::string& as_selflink, const std::string& as_selflinkargs) {
    return of_init("d_mnt_call_activity", as_objectname, as_browsername, as_selflink, as_selflinkargs);
}

// Reads the user's rights into is_rights, which the header says the custom-field tab reads. The
// empty string means both LOGSUPPORTCALL and LOGNEWSUPPORTCALL are held. The other parameters are
// not used.
std::string nv_call_activity::of_check_rights(int16_t al_user_id, const std::string& /*as_objectname*/,
                                              const std::string& /*as_browsername*/,
                                              const std::string& /*as_selflink*/,
                                              const std::string& /*as_selflinkargs*/) {
    is_rights = of_gettechnicianrights(al_user_id);
    if (of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), is_rights) &&
        of_allowaccess(of_get_technician_access_index("LOGNEWSUPPORTCALL"), is_rights))
        return "";
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return html.of_displaymessage(engine::page_text(is_ini, "common dialogs", "norights", "Insufficient Rights"),
                                  true, engine::page_text(is_ini, "web items", "return", "Return"),
                                  "qvUserInfoPage.asp", "", of_gettitle());
}

int16_t nv_call_activity::of_get_user_info(std::string& as_user_name, std::string& as_full_name) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return -1;
    // One slot for each selected column, matched by the two String wants.
    std::vector<platform::Value> row{platform::Value(), platform::Value()};
    platform::db::Param id("il_user_id", platform::Value(il_user_id));
    const std::vector<platform::db::Want> wants{platform::db::Want::String, platform::db::Want::String};
    // Any non-zero select result, including no row for the user, returns -1 and leaves both
    // outputs unchanged.
    if (sqlca->select_into("SELECT USERS.USER_NAME, USERS.USER_FULLNAME FROM USERS WHERE USERS.USER_ID = :il_user_id",
                           {&id, 1}, row, wants) != 0)
        return -1;
    // A value that is not a string, such as a null column, becomes empty text.
    as_user_name = row[0].kind() == platform::Kind::String ? row[0].str() : std::string();
    as_full_name = row[1].kind() == platform::Kind::String ? row[1].str() : std::string();
    return 1;
}

using nv_call_activity_class = page_class<nv_call_activity>;

// Registers the page for automation. The methods carry the parameter names callers use; as_none is
// accepted but unused by the pieces it belongs to.
HD_REGISTER_CLASS(
    nv_call_activity_class("nv_call_activity")
        .with_inherited("is_default_library_list")
        .property("ii_user_type", &nv_call_activity::ii_user_type)
        .property("il_cust_no", &nv_call_activity::il_cust_no)
        .property("il_call_no", &nv_call_activity::il_call_no)
        .property("il_additional_call_no", &nv_call_activity::il_additional_call_no)
        .property("il_user_id", &nv_call_activity::il_user_id)
        .property("is_ini", &nv_call_activity::is_ini)
        .property("is_durationformat", &nv_call_activity::is_durationformat)
        .property("is_rights", &nv_call_activity::is_rights)
        .property("is_browsername", &nv_call_activity::is_browsername)
        .method("onetripex", &nv_call_activity::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_call_activity::of_translate)
        .method("of_getupdatestartjavascript", &nv_call_activity::of_getupdatestartjavascript)
        .method("of_getitemchangedjavascript", &nv_call_activity::of_getitemchangedjavascript, {"as_none"})
        .method("of_getcalcdurationjavascript", &nv_call_activity::of_getcalcdurationjavascript)
        .method("of_convertdurationsjavascript", &nv_call_activity::of_convertdurationsjavascript)
        .method("of_getjavascript", &nv_call_activity::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_call_activity::of_getonsubmitjavascript)
        .method("of_getitemerrorjavascript", &nv_call_activity::of_getitemerrorjavascript)
        .method("of_init_dw", &nv_call_activity::of_init_dw,
                {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_check_rights", &nv_call_activity::of_check_rights,
                {"al_user_id", "as_objectname", "as_browsername", "as_selflink", "as_selflinkargs"})
        .method("of_getsetfocusjavascript", &nv_call_activity::of_getsetfocusjavascript, {"as_none"})
        .method("of_setdefaults", &nv_call_activity::of_setdefaults, {"ai_row"})
        .method("of_convert_to_hhmmss", &nv_call_activity::of_convert_to_hhmmss,
                {"al_duration", "ai_hrs", "ai_mins", "ai_secs"})
        .method("of_setformats", &nv_call_activity::of_setformats, {"ai_row"})
        .method("of_getstopwatchjavascript", &nv_call_activity::of_getstopwatchjavascript)
        .method("of_getbuttonclickedjavascript", &nv_call_activity::of_getbuttonclickedjavascript)
        .method("of_gettabs", &nv_call_activity::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_call_activity::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_call_activity::of_gettitle)
        .method("of_get_user_info", &nv_call_activity::of_get_user_info, {"as_user_name", "as_full_name"})
        .method("of_getmandatoryjavascript", &nv_call_activity::of_getmandatoryjavascript,
                {"as_column", "as_html_column", "as_errmsg"})
        .build());
