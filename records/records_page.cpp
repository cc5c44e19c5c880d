// The record pages' shared half: maintenance rights, error texts and pages,
// mandatory flags and the writing of a posted delete.
#include "records/records_page.h"

#include <charconv>
#include <vector>

#include "config/db_error_message.h"
#include "config/language.h"
#include "config/nv_string.h"
#include "config/nv_datetime.h"
#include "engine/nv_datastore.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"
#include "records/record_mandatory.h"

namespace {

using platform::Kind;
using platform::Value;

// The maintenance rights sit after the call-view blocks of a customer's string.
constexpr int16_t kMaintenanceBase = 40;

}  // namespace

namespace records {

// js_string returns the literal with its enclosing quotes. Dropping the first and last character
// leaves the escaped inside, which sits between quotes the caller writes.
std::string js_inner(std::string_view s) {
    std::string quoted = platform::dw::js_string(s);
    return quoted.substr(1, quoted.size() - 2);
}

// Script escaping comes first and HTML escaping second, because the browser decodes the
// attribute's entities before it parses the script.
std::string attr_script_text(std::string_view s) { return platform::dw::html_escape(js_inner(s)); }

}  // namespace records

// ---- rights -----------------------------------------------------------------------

int16_t records_page::of_get_technician_access_index(const std::string& as_access) {
    nv_datastore lds;
    if (!lds.set_dataobject("d_mnt_maintenance_profile")) return 0;
    std::vector<std::string> columns;
    // Only the number of columns is used here; each mnt1 to mntN tag is then read by name.
    const int16_t count = of_getdatastoreobjects(lds, columns, "column", "detail", true);
    // The first exact tag match wins, so a match on mnt3 gives 43. The second bound keeps 40 + n
    // within int16_t.
    for (int16_t n = 1; n <= count && n <= INT16_MAX - kMaintenanceBase; ++n)
        if (lds.describe("mnt" + std::to_string(n) + ".tag") == as_access)
            return static_cast<int16_t>(kMaintenanceBase + n);
    return 0;
}

bool records_page::of_readargs(const std::string& as_argstring, int ai_min, int ai_max,
                               std::vector<std::string>& as_own, int32_t& al_connection, int32_t& al_user) {
    std::vector<std::string> fields;
    // The last two fields are the connection and the user, so n counts the own fields. The fields
    // 12, 7, 1001 and 55 give own fields 12 and 7, connection 1001 and user 55.
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", fields) - 2;
    // The outputs are reset before the bounds test, so a false return leaves them empty and zero.
    // Fewer than two fields give a negative n, which fails whenever ai_min is not negative.
    as_own.clear();
    al_connection = 0;
    al_user = 0;
    if (n < ai_min || n > ai_max) return false;
    as_own.assign(fields.begin(), fields.begin() + n);
    // A field that is not a plain key number becomes 0.
    al_connection = of_tolong(fields[static_cast<size_t>(n)]);
    al_user = of_tolong(fields[static_cast<size_t>(n) + 1]);
    return true;
}

std::optional<std::string> records_page::of_startrequest(int32_t al_connection, int32_t al_user_id,
                                                         bool ab_technicians_only) {
    // Nothing else runs for a session that fails the check-in; the caller gets the text
    // SessionEnded.
    if (of_checkinuser(al_connection, al_user_id) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(al_user_id);
    // Rights and the custom tab cached by an earlier request on this object are dropped here, once
    // the type is known.
    of_beginrequest(al_user_id, ii_user_type);
    // Only user type 1 passes a technicians-only page. Any other type gets the refusal page in its
    // own chrome.
    if (ab_technicians_only && ii_user_type != 1) return of_norightspage(ii_user_type);
    return std::nullopt;
}

void records_page::of_beginrequest(int32_t al_user_id, int16_t ai_user_type) {
    custom_tab_.reset();
    request_user_ = al_user_id;
    request_user_type_ = ai_user_type;
    rights_user_.reset();
    rights_.clear();
}

bool records_page::of_hasright(int32_t al_user_id, const std::string& as_access) {
    // The rights string is cached per user: the same user again reuses it, while another user is
    // read anew.
    if (rights_user_ != al_user_id) {
        // The request's user type is known: only another user costs the type read.
        if (request_user_ == al_user_id)
            rights_ = request_user_type_ == 1 ? of_getrights(al_user_id) : std::string();
        else
            rights_ = of_gettechnicianrights(al_user_id);
        rights_user_ = al_user_id;
    }
    // is_rights is set on every call, cached or not, so it holds the string of the last test.
    is_rights = rights_;
    return of_allowaccess(of_get_technician_access_index(as_access), is_rights);
}

bool records_page::of_check_rights(int16_t al_user_id, const std::string& as_access) {
    rights_user_.reset();  // the member reads the string anew at every test
    return of_hasright(al_user_id, as_access);
}

bool records_page::of_actionallowed(int32_t al_user_id, const std::string& as_action,
                                    const action_rights& a_rights) {
    const std::vector<std::string>* needed = nullptr;
    // A save matches only the exact text Update, while a delete matches any spelling of deleterow.
    // Other actions leave needed null and pass.
    if (as_action == "Update") needed = &a_rights.save;
    else if (of_lower(as_action) == "deleterow") needed = &a_rights.del;
    if (!needed) return true;
    // Any one listed right is enough. An empty list refuses the action.
    for (const std::string& right : *needed)
        if (of_hasright(al_user_id, right)) return true;
    return false;
}

// ---- texts and pages -----------------------------------------------------------------

std::string records_page::of_geterrormessage(int32_t sqldbcode) { return config::db_error_message(sqldbcode); }

std::string records_page::of_getcustomername(int32_t al_custno) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return {};
    std::vector<Value> row{Value()};
    platform::db::Param no("al_custno", Value(al_custno));
    // The customer number is bound as a parameter, and the one column is asked for as a string.
    const long found =
        sqlca->select_into("SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_custno", {&no, 1},
                           row, std::vector<platform::db::Want>{platform::db::Want::String});
    // A non-zero result, or a name that is not a string, gives "".
    if (found != 0 || row[0].kind() != Kind::String) return {};
    return row[0].str();
}

std::string records_page::of_productdescription(int32_t al_prodno) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return {};
    std::vector<Value> row{Value()};
    platform::db::Param no("al_prodno", Value(al_prodno));
    const long found =
        sqlca->select_into("SELECT PRODUCTS.DESCRIPTION FROM PRODUCTS WHERE PRODUCTS.PRODUCT_NO = :al_prodno",
                           {&no, 1}, row, std::vector<platform::db::Want>{platform::db::Want::String});
    // Here a non-zero sqlcode also gives "".
    if (found != 0 || sqlca->sqlcode != 0 || row[0].kind() != Kind::String) return {};
    return row[0].str();
}

nv_html records_page::of_html() {
    // The ini path is passed as a function, so it is read only when nv_html calls it.
    return nv_html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
}

std::string records_page::of_text(std::string_view as_section, std::string_view as_key,
                                  std::string_view as_default) {
    return config::language_text(of_getlanguageinifile(), as_section, as_key, as_default);
}

std::string records_page::of_norightspage(int16_t ai_user_type) {
    // The refusal form is bound in place of the page's own.
    std::string result = platform::dw::html_escape(of_init("d_insufficient_rights", "dwClient", "", "", ""));
    const std::string text = of_text("common dialogs", "norights", "");
    // Unset, the form's own refusal text shows.
    if (!text.empty()) (void)setitemstring(1, "as_msg", text);
    // generate() runs after the text is set, so the refusal form shows that text.
    result += generate();
    return "\n" + of_html().of_getbasepage(result, ai_user_type);
}

std::string records_page::of_errorpage(const std::string& as_message, const std::string& as_link,
                                       const std::string& as_title) {
    return of_html().of_displaymessage(as_message, true, of_text("web items", "return", "Return"), as_link, "",
                                       as_title);
}

std::string records_page::of_failuremessage(int32_t al_code, const std::string& as_text) {
    // The order of preference is: the classified database message as it stands (already HTML),
    // then the given text escaped, then savefailed escaped.
    std::string message = of_geterrormessage(al_code);
    if (!message.empty()) return message;
    if (!as_text.empty()) return platform::dw::html_escape(as_text);
    return platform::dw::html_escape(config::language_text_not_blank(
        of_getlanguageinifile(), "common dialogs", "savefailed", "The changes could not be saved."));
}

// ---- the delete flow ---------------------------------------------------------------------

int16_t records_page::of_writedelete(const std::string& as_editable, const std::vector<record_guard::key>& a_keys,
                                     int32_t& al_code, std::string& as_text) {
    // The outputs are reset first, so a success returns with code 0 and no text.
    al_code = 0;
    as_text.clear();
    const platform::dw::Definition* form = ids_datastore.definition();
    // A form with an update table writes its own delete buffer and reports the engine's error.
    if (form && !form->update.table.empty()) {
        if (update() == 1) return 1;
        al_code = getlasterror();
        as_text = getlasterrorstring();
        return -1;
    }
    // On the read-only path, the rows must belong to the requested record before anything is
    // written. An al_code of -1 marks this refusal.
    if (std::string why = record_guard::problem(ids_datastore, a_keys); !why.empty()) {
        al_code = -1;
        as_text = why;
        return -1;
    }
    nv_datastore lds;
    // These setup failures return with al_code 0 and a fixed text.
    if (!lds.set_dataobject(as_editable)) {
        as_text = "The form " + as_editable + " is missing.";
        return -1;
    }
    if (lds.set_trans_object(of_sqlca()) != 1) {
        as_text = "No database connection.";
        return -1;
    }
    // A row copied without all its values would delete by the wrong keys.
    auto copy_failed = [&as_text] {
        as_text = "The rows to delete could not be prepared.";
        return -1;
    };
    namespace dw = platform::dw;
    const long deleted = ids_datastore.deleted_count();
    // Each row of the delete buffer becomes a new row of lds, copied column by column by name. A
    // column for which no value comes back is left unset.
    for (long r = 1; r <= deleted; ++r) {
        const long row = lds.insert_row(0);
        if (row < 1) return copy_failed();
        for (int c = 1; c <= static_cast<int>(lds.column_count()); ++c) {
            const std::string name = lds.column_name(c);
            if (std::optional<Value> v = ids_datastore.get_item(r, name, dw::Buffer::Delete, true))
                if (lds.set_item(row, c, *v) != 1) return copy_failed();
        }
    }
    // reset_update makes the inserted rows count as retrieved. Deleting them then moves them to
    // the delete buffer of lds, so update() issues deletes, not inserts.
    lds.reset_update();
    // The code always deletes row 1, because the remaining rows move up after each delete.
    while (lds.row_count() > 0)
        if (lds.delete_row(1) != 1) return copy_failed();
    if (lds.update() == 1) return 1;
    al_code = lds.getlasterror();
    as_text = lds.getlasterrorstring();
    return -1;
}

// ---- helpers ----------------------------------------------------------------------------

std::map<std::string, int16_t> records_page::of_mandatoryflags() { return record_mandatory::flags(of_sqlca()); }

std::string records_page::of_populatedropdowns(std::span<const std::pair<std::string, std::string>> a_lists) {
    // Lists are read when the form shows them or a posted code is checked:
    // a save goes on to the next page and shows none.
    ib_deferdddw = true;
    for (const auto& [column, none] : a_lists) {
        // Database errors are counted before each fill. A failure that adds a database error stops
        // the loop with that text, and the later lists stay unfilled.
        const long errors = ids_datastore.dberror_count();
        if (of_populatedddw(column, none) < 0) {
            if (ids_datastore.dberror_count() == errors) continue;  // not a database error
            std::string error = getlasterrorstring();
            return error.empty() ? "The list of " + column + " could not be read." : error;
        }
    }
    return "";
}

std::string records_page::of_listfailure() {
    // When no child list failed there is no text. The text is escaped because the page shows it as
    // HTML.
    if (ids_datastore.child_failures() == 0) return "";
    const std::string error = getlasterrorstring();
    return platform::dw::html_escape(error.empty() ? "A drop-down list could not be read." : error);
}

int16_t records_page::of_dropdownvalue(int16_t ai_row, const std::string& as_dropdown_field,
                                       const std::string& as_code, const std::string& as_description,
                                       int32_t al_value, int32_t al_default_value, const std::string& as_none) {
    // An invisible drop-down is left untouched and counts as success.
    if (describe(as_dropdown_field + ".visible") != "1") return 1;
    platform::dw::DataStore* child = ids_datastore.get_child(as_dropdown_field);
    if (!child) return -1;
    // A filled list only needs the row's value, set as text.
    if (child->row_count() > 0) return setitemstring(ai_row, as_dropdown_field, std::to_string(al_value));
    // An empty lookup table: the placeholder alone.
    const long added = child->insert_row(0);
    // insert_row(0) appends a row; this placeholder carries the default code and the none text.
    if (added < 1) return -1;
    if (child->set_item(added, as_code, Value(al_default_value)) != 1 ||
        child->set_item(added, as_description, Value(as_none)) != 1)
        return -1;
    return setitemstring(ai_row, as_dropdown_field, std::to_string(al_default_value));
}

std::string records_page::of_onerowtext(const std::string& as_dataobject, const std::string& as_column) {
    nv_datastore lds;
    if (!lds.set_dataobject(as_dataobject) || lds.set_trans_object(of_sqlca()) != 1) return "";
    // retrieve gives the row count, so both 0 rows and 2 rows give "".
    if (lds.retrieve() != 1) return "";
    const Value label = lds.get_item(1, as_column).value_or(Value());
    return label.kind() == Kind::String ? label.str() : "";
}

void records_page::of_relabel(const std::string& as_control, const std::string& as_text) {
    // modify_quoted escapes the text for the single quotes of the Modify expression.
    of_modifylabel(as_control + ".text = '" + platform::dw::modify_quoted(as_text) + "'");
}

void records_page::of_modifylabel(const std::string& as_expression) {
    const std::string error = modify(as_expression);
    // The Modify error text is discarded, and a failed relabel leaves the form's own label.
    static_cast<void>(error);
}

std::optional<int32_t> records_page::of_itemlong(int32_t al_row, const std::string& as_column) {
    std::optional<Value> v = ids_datastore.get_item(al_row, as_column);
    if (!v || v->kind() != Kind::Number) return std::nullopt;
    const double d = v->num();
    // The range is tested before the cast, because the cast is undefined outside int32_t. For
    // example, 42.0 gives 42, while 12.5 and 3e9 give nullopt.
    if (d < INT32_MIN || d > INT32_MAX || d != static_cast<double>(static_cast<int32_t>(d))) return std::nullopt;
    return static_cast<int32_t>(d);
}

std::string records_page::of_lower(std::string_view as_text) { return platform::text::lower(as_text); }

// to_key gives nothing for any other spelling, and that becomes 0.
int32_t records_page::of_tolong(std::string_view as_text) { return platform::text::to_key(as_text).value_or(0); }

bool records_page::of_stamprow(int32_t al_row, bool ab_new, int32_t al_logged_by, int32_t al_cust_no) {
    const platform::Value read =
        ids_datastore.get_item(al_row, "date_modified", platform::dw::Buffer::Primary, true).value_or(platform::Value());
    // One stamp, derived from the value read and the local time, serves both dates of a new row.
    const platform::Value stamp = nv_datetime::of_nextstamp(read, platform::now_local());
    // The sets stop at the first failure, which returns false before date_modified is set.
    if (ab_new && (setitemnumber(al_row, "user_modified", al_logged_by) != 1 ||
                   setitemnumber(al_row, "user_created", al_logged_by) != 1 ||
                   ids_datastore.set_item(al_row, "date_created", stamp) != 1 ||
                   setitemnumber(al_row, "cust_no", al_cust_no) != 1))
        return false;
    return ids_datastore.set_item(al_row, "date_modified", stamp) == 1;
}
