// The page table: which component each page name creates, how its argument
// string is built from the session and the query, and where a page goes
// after a save that answers "SUCCESS" or "".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/request.h"

namespace host {

// One field of an argument string.
enum class Field {
    user,        // the session's user id
    conn,        // the session's connection id
    cust,        // the session's customer number (0 for technicians)
    tz,          // the browser's time-zone offset in minutes
    query,       // the query key `name` (CR/LF removed)
    query_if,    // the same, only when the query has the key (an empty value counts)
    call_view,   // the call details view: the confirmation after a new call
    cancel_url,  // the activity page's way back: the further call, else the call (never empty)
    search,      // the twelve search keys, only when the query has one
};

struct FieldSpec {
    Field kind;
    std::string_view name = {};
};

struct PageEntry {
    std::string_view page;    // as the pages name it
    std::string_view progid;  // the component
    std::vector<FieldSpec> fields;
    // After "SUCCESS" or "": a page with "{key}" replaced by the query's
    // key and "{#}" by the new row's key column; "" shows the page again.
    std::string_view follow = {};
    std::string_view key_column = {};  // read with getitemnumber(1, ...) for "{#}"
    // Used for the new call's page while the details page is not there.
    std::string_view follow_fallback = {};
    std::string_view title = "Pelliton";
};

// The session values an argument string may use.
struct Ids {
    int32_t user_id = 0;
    int32_t conn_id = 0;
    int32_t cust_no = 0;
};

// The page of a name, letter case ignored; nullptr when unknown.
const PageEntry* find_page(std::string_view name);

// The argument string of a page: fields joined by "\n".
std::string build_args(const PageEntry& page, const Ids& ids, const Pairs& query, const std::string& tz);

// The follow-up address of a template; new_key is the number read from the
// component (0 when none).
std::string expand_follow(std::string_view tmpl, const Pairs& query, int64_t new_key);

// Page names the host serves itself.
inline constexpr std::string_view kLogonPage = "qvLogon.asp";
inline constexpr std::string_view kValidatePage = "qvValidateLogon.asp";
inline constexpr std::string_view kLogOffPage = "qvLogOff.asp";
inline constexpr std::string_view kCheckCallPage = "qvCheckCall.asp";
inline constexpr std::string_view kHomePage = "qvUserInfoPage.asp";
inline constexpr std::string_view kAboutPage = "qvAbout.asp";

}  // namespace host
