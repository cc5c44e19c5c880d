// Shared reads and checks of the further-call and call activity pages.
#include "calls/common/further_calls.h"

#include <ctime>
#include <vector>

#include "engine/page_text.h"
#include "platform/db/transaction.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace further_calls {

namespace {

using platform::Kind;
using platform::Value;
namespace db = platform::db;

// Real offsets lie within a day; anything beyond is no browser's.
constexpr int32_t max_offset_minutes = 24 * 60;

// The first row of a statement, read as numbers unless wants says
// otherwise; false when there is none or the read failed.
bool first_row(db::Transaction* trans, std::string_view sql, std::vector<db::Param> params,
               std::vector<Value>& row, std::vector<db::Want> wants = {}) {
    // A null transaction counts as a failed read.
    if (!trans) return false;
    // Without explicit wants, every column is read as a number, one want per slot in row.
    if (wants.empty()) wants.assign(row.size(), db::Want::Number);
    return trans->select_into(sql, params, row, wants) == 0;
}

// Holds only for a numeric value equal to n; null or text never matches.
bool is_number(const Value& v, double n) { return v.kind() == Kind::Number && v.num() == n; }

}  // namespace

int32_t offset_minutes(std::string_view text) {
    // Text that is not a number becomes 0. The range is inclusive: "1440" and "-1440" pass, while
    // "1441" gives 0.
    const int32_t minutes = platform::text::to_long(text).value_or(0);
    return minutes < -max_offset_minutes || minutes > max_offset_minutes ? 0 : minutes;
}

call_facts read_call(db::Transaction* trans, int32_t call_no) {
    call_facts facts;
    std::vector<Value> row{Value(), Value(), Value()};
    // On a missing call or failed read, the default facts are returned, with found false and
    // everything else unset.
    if (!first_row(trans,
                   "SELECT LOGGED_CALLS.CALL_CLOSED, LOGGED_CALLS.PUBLISH_TO_WEB, LOGGED_CALLS.DATE_LOGGED "
                   "FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :call_no",
                   {db::Param("call_no", Value(call_no))}, row,
                   {db::Want::Number, db::Want::Number, db::Want::DateTime}))
        return facts;
    facts.found = true;
    // Only exactly 1 counts as closed or published; null, 0 or any other number is false.
    facts.closed = is_number(row[0], 1);
    facts.published = is_number(row[1], 1);
    // A null or non-date DATE_LOGGED leaves date_logged empty.
    if (row[2].kind() == Kind::DateTime) facts.date_logged = row[2].datetime();
    return facts;
}

entry_facts read_entry(db::Transaction* trans, int32_t additional_call_no) {
    entry_facts facts;
    std::vector<Value> row{Value()};
    if (!first_row(trans,
                   "SELECT ADDITIONAL_CALLS.CALL_NO FROM ADDITIONAL_CALLS "
                   "WHERE ADDITIONAL_CALLS.ADDITIONAL_CALL_NO = :additional_call_no",
                   {db::Param("additional_call_no", Value(additional_call_no))}, row))
        return facts;
    facts.found = true;
    // found can be true while call_no is empty, when the stored CALL_NO is null or not a whole
    // 32-bit number.
    facts.call_no = as_long(row[0]);
    return facts;
}

bool customer_sees_call(db::Transaction* trans, int32_t user_id, int32_t call_no) {
    std::vector<Value> row{Value()};
    // COUNT(*) always returns one row, so a call the user may not see gives 0 rather than no row.
    // The result is true only for a numeric count above 0. The contact-name branch requires a
    // non-blank name, so blank contacts never match each other.
    return first_row(
        trans,
        "SELECT COUNT(*) FROM LOGGED_CALLS, USERS "
        "WHERE LOGGED_CALLS.CALL_NO = :call_no AND USERS.USER_ID = :user_id "
        "AND LOGGED_CALLS.CUST_NO = USERS.CUST_NO "
        "AND ((LOGGED_CALLS.LOGGED_BY = USERS.USER_ID AND USERS.USER_CALLS = 1) "
        "OR (USERS.WEB_CALLS = 0 AND LOGGED_CALLS.CONTACT_NAME = USERS.CONTACT_NAME "
        "AND LOGGED_CALLS.CONTACT_NAME <> '') "
        "OR (LOGGED_CALLS.WEB_CALL = 1 AND USERS.WEB_CALLS = 1 AND USERS.USER_CALLS = 0) "
        "OR (USERS.WEB_CALLS = 0 AND USERS.USER_CALLS = 0))",
        {db::Param("call_no", Value(call_no)), db::Param("user_id", Value(user_id))}, row) &&
           row[0].kind() == Kind::Number && row[0].num() > 0;
}

bool customer_sees_entry(db::Transaction* trans, int32_t user_id, int32_t additional_call_no) {
    std::vector<Value> row{Value()};
    // Unlike customer_sees_call, this statement joins no customer number; it tests only the entry
    // against the user's USER_CALLS and WEB_CALLS settings.
    return first_row(
        trans,
        "SELECT COUNT(*) FROM ADDITIONAL_CALLS, USERS "
        "WHERE ADDITIONAL_CALLS.ADDITIONAL_CALL_NO = :additional_call_no AND USERS.USER_ID = :user_id "
        "AND ((ADDITIONAL_CALLS.LOGGED_BY = USERS.USER_ID AND USERS.USER_CALLS = 1) "
        "OR (ADDITIONAL_CALLS.WEB_ADDITIONAL_CALL = 1 AND USERS.WEB_CALLS = 1 AND USERS.USER_CALLS = 0) "
        "OR (USERS.WEB_CALLS = 0 AND USERS.USER_CALLS = 0))",
        {db::Param("additional_call_no", Value(additional_call_no)), db::Param("user_id", Value(user_id))},
        row) &&
           row[0].kind() == Kind::Number && row[0].num() > 0;
}

int16_t customer_rights_block(const call_facts& call) {
    // An open call gives 0 whether or not it is published.
    if (!call.closed) return 0;
    return call.published ? 80 : 40;
}

bool customer_sees_further_calls(db::Transaction* trans, int32_t user_id, int32_t call_no, const call_facts& call,
                                 const std::function<bool(int16_t)>& allowed) {
    // The checks short-circuit: a missing call runs no query, and allowed is asked only after the
    // visibility query passes. Example: a closed, published call asks allowed(81); a closed,
    // unpublished one asks allowed(41); an open one asks allowed(1).
    return call.found && customer_sees_call(trans, user_id, call_no) &&
           allowed(static_cast<int16_t>(customer_rights_block(call) + 1));
}

platform::DateTime now_stored() {
    // The current clock to the second, broken down in UTC by gmtime_r. Milliseconds are always 0.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, hence the +1900 and +1 to get a calendar date.
    return platform::DateTime{platform::Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                              platform::Time{tm.tm_hour, tm.tm_min, tm.tm_sec, 0}};
}

std::optional<int32_t> as_long(const std::optional<Value>& v) {
    if (!v || v->kind() != Kind::Number) return std::nullopt;
    const double d = v->num();
    // Rejects values outside the 32-bit range and fractions: 2.5 gives nullopt, while 7.0 gives 7.
    if (d < INT32_MIN || d > INT32_MAX || d != static_cast<double>(static_cast<int32_t>(d))) return std::nullopt;
    return static_cast<int32_t>(d);
}

std::string activity_link(const std::string& as_ini, int32_t al_call_no,
                          std::optional<int32_t> al_additional_call_no) {
    // activity_id=0 asks the activity page for a new record.
    std::string href = "qvCallActivity.asp?activity_id=0&call_no=" + std::to_string(al_call_no);
    if (al_additional_call_no) href += "&additional_call_no=" + std::to_string(*al_additional_call_no);
    // The address is escaped before going into the attribute, so its '&' separators are written as
    // entities. The label comes from the [call activity] title text, with "Call Activity" as the
    // default.
    return "<P align=center><A id=A_CALLACTIVITY href=\"" + platform::dw::html_escape(href) + "\">" +
           platform::dw::html_escape(engine::page_text(as_ini, "call activity", "title", "Call Activity")) +
           "</A></P>";
}

bool is_host_page_address(std::string_view address) {
    // With no '?', query is npos and substr keeps the whole address as the page.
    const size_t query = address.find('?');
    const std::string_view page = address.substr(0, query);
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // Seven characters is the least that fits "qv", one name character and ".asp".
    if (page.size() < 7 || !(page[0] == 'q' || page[0] == 'Q') || !(page[1] == 'v' || page[1] == 'V')) return false;
    // The name is what lies between "qv" and the four-character extension. Example:
    // "qvCallActivity.asp?call_no=5" gives the name "CallActivity" and the extension ".asp".
    const std::string_view name = page.substr(2, page.size() - 6), ext = page.substr(page.size() - 4);
    // Only all-lower or all-upper extensions pass; ".Asp" is refused.
    if (!(ext == ".asp" || ext == ".ASP")) return false;
    for (char c : name)
        if (!alnum(c)) return false;
    if (query == std::string_view::npos) return true;
    // The query may hold only letters, digits and = & _ - . %, so quotes, '<', '/', ':' and spaces
    // all refuse the address.
    for (char c : address.substr(query + 1))
        if (!alnum(c) && c != '=' && c != '&' && c != '_' && c != '-' && c != '.' && c != '%') return false;
    return true;
}

}  // namespace further_calls
