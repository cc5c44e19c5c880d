// Calling components as the pages do: create by programmatic name on the
// calling (worker) thread, call one entry with Variants, read what the host
// needs, release.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/automation/client.h"

namespace host {

// The seven arguments of a page entry (onetripex).
struct PageArgs {
    std::string objectname = "dwClient";
    std::string argstring;
    std::string browsername;
    std::string selflink;
    std::string selflinkargs;
    std::string action;
    std::string context;
    // The session's token (of_setsessiontoken before onetripex).
    std::string session_token;
};

enum class Outcome {
    page,            // html holds the fragment
    session_ended,   // "SessionEnded"
    call_not_found,  // "CallNotFound"
    done,            // "SUCCESS" or "": new_key read when asked
    not_registered,  // no such component in the registration file
    failed,          // code holds the automation failure
    unreachable,     // the component could not reach the database (of_databaseunreachable)
    busy,            // the database was busy and nothing was stored (of_databasebusy)
};

struct PageResult {
    Outcome outcome = Outcome::failed;
    int32_t code = 0;
    int64_t new_key = 0;
    // The component's text answer as it came back (page: the fragment); read
    // in place through html(), never copied.
    platform::automation::Variant answer;
    std::string shown;  // the answer's display form when it was not text

    std::string_view html() const {
        const std::optional<std::string_view> t = answer.text();
        return t ? *t : std::string_view(shown);
    }
};

// True when progid is in the registration file.
bool is_registered(platform::automation::Client& client, std::string_view progid);

// Creates a component; 0, or the creation code. missing is set when the
// name is not registered.
int32_t create_component(platform::automation::Client& client, std::string_view progid,
                         platform::automation::Component& out, bool& missing);

// Calls progid.onetripex with args and maps the sentinels. When key_column
// is not empty and the page answers "SUCCESS" or "", the new row's key is
// read with getitemnumber(1, key_column) before the component is released.
// A page that reports the database unreachable answers unreachable,
// whatever its text: a request that failed for want of the database is
// never shown as a session end or as a page with a driver's error. One that
// reports it busy (a lock wait ran out and nothing was stored) answers busy.
PageResult call_page(platform::automation::Client& client, std::string_view progid, const PageArgs& args,
                     std::string_view key_column);

// Calls a member that answers text (nv_logon.onetripex(), ...); unreachable
// as above for components that offer of_databaseunreachable.
PageResult call_text(platform::automation::Client& client, std::string_view progid, std::string_view member,
                     std::span<platform::automation::Variant> args);

}  // namespace host
