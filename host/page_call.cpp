#include "host/page_call.h"

#include <unordered_map>
#include <vector>

namespace host {

namespace pa = platform::automation;

namespace {

// A library's runtime instance, and with it the thread's database
// connection, lives only while one of its components lives. Each worker
// keeps the last component of every library alive until the next one is
// made, so a connection outlives its request instead of being opened anew
// each time.
void keep_as_anchor(const pa::Component& made) {
    thread_local std::unordered_map<const pa::LibraryApi*, pa::Component> anchors;
    const pa::LibraryApi* api = made.api();
    if (!api || !api->add_ref || api->add_ref(made.handle()) < 0) return;
    anchors[api] = pa::Component(api, made.handle());
}

}  // namespace

bool is_registered(pa::Client& client, std::string_view progid) { return client.find(progid).has_value(); }

int32_t create_component(pa::Client& client, std::string_view progid, pa::Component& out, bool& missing) {
    missing = false;
    const int32_t rc = client.create(progid, out);
    if (rc != 0 && !is_registered(client, progid)) missing = true;
    if (rc == 0) keep_as_anchor(out);
    return rc;
}

namespace {

PageResult from_answer(pa::Variant out) {
    PageResult r;
    if (!out.text()) r.shown = out.to_display();
    r.answer = std::move(out);
    const std::string_view text = r.html();
    if (text == "SessionEnded") {
        r.outcome = Outcome::session_ended;
    } else if (text == "CallNotFound") {
        r.outcome = Outcome::call_not_found;
    } else if (text == "SUCCESS" || text.empty()) {
        r.outcome = Outcome::done;
    } else {
        r.outcome = Outcome::page;
    }
    return r;
}

PageResult creation_failure(int32_t rc, bool missing) {
    PageResult r;
    r.outcome = missing ? Outcome::not_registered : Outcome::failed;
    r.code = rc;
    return r;
}

// True when the component says its database could not be reached; a
// component without the member never says so.
bool database_unreachable(pa::Component& c) {
    pa::Variant out;
    return c.call("of_databaseunreachable", {}, &out) == 0 && out.boolean().value_or(false);
}

// The same for a database that was busy.
bool database_busy(pa::Component& c) {
    pa::Variant out;
    return c.call("of_databasebusy", {}, &out) == 0 && out.boolean().value_or(false);
}

// Calls member of a made component and maps its text answer.
PageResult answer_of(pa::Component& c, std::string_view member, std::span<pa::Variant> args) {
    pa::Variant out;
    if (const int32_t rc = c.call(member, args, &out); rc != 0) {
        PageResult r;
        r.code = rc;
        return r;
    }
    if (database_unreachable(c) || database_busy(c)) {
        PageResult r;
        r.outcome = database_unreachable(c) ? Outcome::unreachable : Outcome::busy;
        return r;
    }
    return from_answer(std::move(out));
}

}  // namespace

PageResult call_page(pa::Client& client, std::string_view progid, const PageArgs& a, std::string_view key_column) {
    pa::Component page;
    bool missing = false;
    if (const int32_t rc = create_component(client, progid, page, missing); rc != 0)
        return creation_failure(rc, missing);
    std::vector<pa::Variant> token = {pa::Variant(a.session_token)};
    page.call("of_setsessiontoken", token, nullptr);
    std::vector<pa::Variant> args = {pa::Variant(a.objectname), pa::Variant(a.argstring),
                                     pa::Variant(a.browsername), pa::Variant(a.selflink),
                                     pa::Variant(a.selflinkargs), pa::Variant(a.action),
                                     pa::Variant(a.context)};
    PageResult r = answer_of(page, "onetripex", args);
    if (r.outcome == Outcome::done && !key_column.empty()) {
        std::vector<pa::Variant> key_args = {pa::Variant(int32_t{1}), pa::Variant(key_column)};
        pa::Variant key;
        if (page.call("getitemnumber", key_args, &key) == 0) {
            const std::optional<double> n = key.number();
            if (n && *n >= 1 && *n <= 2147483647.0) r.new_key = static_cast<int64_t>(*n);
        }
    }
    return r;
}

PageResult call_text(pa::Client& client, std::string_view progid, std::string_view member,
                     std::span<pa::Variant> args) {
    pa::Component c;
    bool missing = false;
    if (const int32_t rc = create_component(client, progid, c, missing); rc != 0) return creation_failure(rc, missing);
    return answer_of(c, member, args);
}

}  // namespace host
