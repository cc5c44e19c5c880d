/*
 * Checks logons and opens and deletes sessions through the component named by kWebUser, which each
 * entry point creates anew with create_component before calling its of_ members. validate_user
 * calls of_checkuser, then of_opensession when the user is accepted, then reads of_getfailure and
 * the user's ids to fill LogonResult. Failure messages pass through strip_logins and html_escape,
 * so login items in database text are removed before the text is shown as HTML.
 * acceptable_logon_field screens a name or password before any of this.
 */
#include "host/logon.h"

#include <vector>

#include "host/page_call.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace host {

namespace pa = platform::automation;

namespace {

constexpr std::string_view kWebUser = "Pelto.nv_webuser";
constexpr std::string_view kIncorrect = "Either the username and/or password entered are incorrect.";

// A nonzero return from the call counts as failure, and a result that is not an integer also gives
// nullopt.
std::optional<int64_t> integer_of(pa::Component& c, std::string_view member) {
    pa::Variant v;
    if (c.call(member, {}, &v) != 0) return std::nullopt;
    return v.integer();
}

// Both a failed call and a result that is not text give "", which callers treat as no text.
std::string text_of(pa::Component& c, std::string_view member, std::span<pa::Variant> args = {}) {
    pa::Variant v;
    if (c.call(member, args, &v) != 0) return "";
    const std::optional<std::string_view> t = v.text();
    return t ? std::string(*t) : "";
}

// The customer number of the accepted user: null (a technician) is 0.
std::optional<int64_t> customer_of(pa::Component& c) {
    pa::Variant v;
    if (c.call("of_getcustomer", {}, &v) != 0) return std::nullopt;
    // A null customer becomes 0. A value that is neither null nor an integer gives nullopt, which
    // validate_user treats as missing ids.
    return v.is_null() ? std::optional<int64_t>(0) : v.integer();
}

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

bool acceptable_logon_field(const std::optional<std::string>& value) {
    // A missing or empty value, one longer than kMaxLogonField bytes, or one that is not UTF-8 is
    // refused before its bytes are scanned.
    if (!value || value->empty() || value->size() > kMaxLogonField || !pa::valid_utf8(*value)) return false;
    for (size_t i = 0; i < value->size(); ++i) {
        const unsigned char c = static_cast<unsigned char>((*value)[i]);
        // C0 controls and DEL.
        if (c < 0x20 || c == 0x7f) return false;
        // C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < value->size() && static_cast<unsigned char>((*value)[i + 1]) <= 0x9f) return false;
    }
    return true;
}

// Removes uid=, pwd= and password= items with their values, matching without regard to case and
// copying everything else. For example, "a;PWD=x;b" becomes "a;;b", because the value stops at the
// ";" and that ";" is kept.
std::string strip_logins(std::string_view text) {
    static constexpr std::string_view kKeys[] = {"uid=", "pwd=", "password="};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t matched = 0;
        for (std::string_view k : kKeys) {
            if (platform::text::iequals(text.substr(i, k.size()), k)) {
                matched = k.size();
                break;
            }
        }
        if (!matched) {
            out += text[i++];
            continue;
        }
        // Skip the item's value: braced, or up to the next ";", quote or line end.
        i += matched;
        // An unclosed brace swallows the rest of the text.
        if (i < text.size() && text[i] == '{') {
            const size_t close = text.find('}', i);
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            while (i < text.size() && text[i] != ';' && text[i] != '\'' && text[i] != '"' && text[i] != '\n' &&
                   text[i] != '\r')
                ++i;
        }
    }
    return out;
}

std::string safe_failure_message(std::string_view message, std::string_view errtext) {
    // When message ends with errtext, only that tail is stripped and escaped and the head is kept
    // as given. For example, "Cannot connect: uid=sa;x" with errtext "uid=sa;x" gives "Cannot
    // connect: ;x".
    if (!errtext.empty() && message.size() >= errtext.size() &&
        message.substr(message.size() - errtext.size()) == errtext) {
        const std::string_view head = message.substr(0, message.size() - errtext.size());
        return std::string(head) + platform::dw::html_escape(strip_logins(errtext));
    }
    return platform::dw::html_escape(strip_logins(message));
}

std::string incorrect_text(pa::Client& client) {
    pa::Component c;
    bool missing = false;
    // Failing to create the component falls back to kIncorrect, as does an empty message.
    if (create_component(client, kWebUser, c, missing) != 0) return std::string(kIncorrect);
    std::vector<pa::Variant> args = {pa::Variant(int16_t{0})};
    std::string text = text_of(c, "of_getdbmessage", args);
    return text.empty() ? std::string(kIncorrect) : text;
}

LogonResult validate_user(pa::Client& client, const std::string& name, const std::string& password,
                          const std::function<bool()>& still_there) {
    LogonResult r;
    pa::Component c;
    bool missing = false;
    if (const int32_t rc = create_component(client, kWebUser, c, missing); rc != 0) {
        r.code = rc;
        return r;
    }
    std::vector<pa::Variant> args = {pa::Variant(name), pa::Variant(password)};
    pa::Variant answer;
    // A nonzero return means the call itself failed. Its code becomes r.code and nothing else is
    // filled in.
    const int32_t checked = c.call("of_checkuser", args, &answer);
    if (checked != 0) {
        r.code = checked;
        return r;
    }
    // The password was right: no row and no session for a browser that left
    // while it was checked.
    if (answer.integer() == 1 && still_there && !still_there()) {
        r.left = true;
        return r;
    }
    // Only an accepted user gets a session. of_opensession's answer replaces the check's answer,
    // so a session that fails to open changes the result.
    if (answer.integer() == 1) {
        if (const int32_t rc = c.call("of_opensession", {}, &answer); rc != 0) {
            r.code = rc;
            return r;
        }
    }
    // An answer that is not an integer counts as -1.
    r.result = static_cast<int>(answer.integer().value_or(-1));
    // nv_webuser's reason (0 none, 1 refused, 2 database error, 3 database
    // unreachable, 4 busy); a component without it is taken at its word.
    const int64_t failure = integer_of(c, "of_getfailure").value_or(r.result == -1 ? 1 : 0);
    r.unreachable = failure == 3;
    // busy holds only when the user was not accepted. counts marks a plain refusal: result -1 with
    // failure 1.
    r.busy = failure == 4 && r.result != 1;
    r.counts = r.result == -1 && failure == 1;
    if (r.result == 1) {
        const auto uid = integer_of(c, "of_getuserid");
        const auto conn = integer_of(c, "of_getconnectionid");
        const auto cust = customer_of(c);
        // All three ids must be present and fit int32_t, and the connection id must be positive.
        // Otherwise the result is 0 and no ids are set.
        if (!uid || !conn || !cust || !fits_int32(*uid) || !fits_int32(*conn) || !fits_int32(*cust) || *conn <= 0) {
            r.result = 0;  // accepted, but without ids the host could use
            return r;
        }
        r.user_id = static_cast<int32_t>(*uid);
        r.conn_id = static_cast<int32_t>(*conn);
        r.cust_no = static_cast<int32_t>(*cust);
        r.cust_name = text_of(c, "of_getcustomername");
        r.session_token = text_of(c, "of_getsessiontoken");
    } else if (r.result != 0) {
        r.result = -1;
        const std::optional<int64_t> code = integer_of(c, "of_getsqldbcode");
        std::vector<pa::Variant> code_arg = {pa::Variant(static_cast<int16_t>(code.value_or(0)))};
        const std::string msg = text_of(c, "of_getdbmessage", code_arg);
        if (code.value_or(0) == 0)
            r.message = msg.empty() ? std::string(kIncorrect) : msg;
        else
            r.message = safe_failure_message(msg, text_of(c, "of_getsqlerrtext"));
    }
    return r;
}

bool prepare_check(pa::Client& client) {
    pa::Component c;
    bool missing = false;
    pa::Variant answer;
    // True only when the component is created, the call succeeds and its answer is 1.
    return create_component(client, kWebUser, c, missing) == 0 && c.call("of_preparecheck", {}, &answer) == 0 &&
           answer.integer() == 1;
}

int32_t delete_session(pa::Client& client, int32_t conn_id, const std::string& token, bool& unreachable) {
    // unreachable is cleared first, so it stays false when the component cannot be created or
    // called. The return value is the call's error code, or else the answer, with -1 for an answer
    // that is not an integer.
    unreachable = false;
    pa::Component c;
    bool missing = false;
    if (const int32_t rc = create_component(client, kWebUser, c, missing); rc != 0) return rc;
    std::vector<pa::Variant> args = {pa::Variant(conn_id), pa::Variant(token)};
    pa::Variant answer;
    if (const int32_t rc = c.call("of_deletesession", args, &answer); rc != 0) return rc;
    unreachable = integer_of(c, "of_getfailure").value_or(0) == 3;
    return static_cast<int32_t>(answer.integer().value_or(-1));
}

}  // namespace host
