/*
 * Turns a call of the database page Pelto.nv_call_customer_lists into a status, a body and a log
 * reason. The user id, the connection id and the customer number go in as three newline-separated
 * lines, along with the session token. Each failed outcome maps to its own status, a sentence for
 * the user and a reason for the log line.
 */
#include "host/customer_lists.h"

#include "host/page_call.h"

namespace host {

namespace {

ListsAnswer refused(int status, std::string sentence, std::string why) {
    return {status, std::move(sentence), std::move(why)};
}

}  // namespace

ListsAnswer customer_lists_answer(platform::automation::Client& client, const Session& session,
                                  const Pairs& query) {
    PageArgs a;
    // A missing cust_no is sent as an empty third line.
    a.argstring = std::to_string(session.user_id) + "\n" + std::to_string(session.conn_id) + "\n" +
                  one_line(query.get("cust_no").value_or(""));
    a.session_token = session.token;
    const PageResult r = call_page(client, "Pelto.nv_call_customer_lists", a, {});
    switch (r.outcome) {
        case Outcome::not_registered:
            return refused(404, "This page is not available yet.", "customer lists: not registered");
        case Outcome::unreachable:
            return refused(503, "The database cannot be reached; try again shortly.",
                           "customer lists: the database cannot be reached");
        case Outcome::busy:
            return refused(503, "The database is busy; try again shortly.", "customer lists: the database is busy");
        case Outcome::session_ended:
            return refused(403, "Your session has ended. Please log on again.", "customer lists: session ended");
        case Outcome::page: break;
        // Any other outcome becomes 500, with the result's code in the log reason.
        default:
            return refused(500, "The lists cannot be read.", "customer lists failed: " + std::to_string(r.code));
    }
    const std::string_view text = r.html();
    // The literal answer "NotOffered" means the customer is refused. Any other text must begin
    // with "{" to be passed on as the JSON body, otherwise the answer is 500.
    if (text == "NotOffered")
        return refused(403, "This customer cannot be chosen here.", "customer lists: customer not offered");
    if (!text.starts_with('{')) return refused(500, "The lists cannot be read.", "customer lists: not a list");
    return {200, std::string(text), {}};
}

}  // namespace host
