// The visits of the page mix and the browser that runs them.
#include "bench/mixed_load_mix.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mixed {

// Holds references to session and keys, so both must outlive the browser; the user is copied. The
// seed fixes this browser's sequence of choices.
Browser::Browser(Session& session, const User& user, bool technician, const Keys& keys, uint64_t seed)
    : session_(session), user_(user), technician_(technician), keys_(keys), rng_(seed) {}

void Browser::record(std::string_view kind, const Answer& a, int status, std::string_view must_hold) {
    // Technicians and customers are counted apart: "call-view" becomes "call-view-tech" or
    // "call-view-cust".
    const std::string name = std::string(kind) + (technician_ ? "-tech" : "-cust");
    // Every answer's time is kept, whether it failed or not, including answers that never arrived
    // (status 0).
    measured_.ms[name].push_back(a.ms);
    // A default time point means the load has not started, so no minute is recorded.
    if (load_started != std::chrono::steady_clock::time_point{}) {
        // Whole minutes since the start: 150 s gives minute 2, and the vector grows with zeros up
        // to that index.
        const auto minute = static_cast<size_t>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - load_started).count() / 60);
        if (measured_.worst_by_minute.size() <= minute) measured_.worst_by_minute.resize(minute + 1, 0);
        measured_.worst_by_minute[minute] = std::max(measured_.worst_by_minute[minute], a.ms);
    }
    const std::string why = failure_of(a, status, must_hold);
    if (why.empty()) return;
    // Only the first failure of each kind in this browser writes its body to a file named by user
    // and kind; later failures are only counted.
    if (++measured_.failed[name] == 1 && !failures_dir.empty())
        std::ofstream(failures_dir + "/" + user_.name + "-" + name + ".html") << a.body;
    // At most five reasons are kept per browser, across all kinds together.
    if (measured_.reasons.size() < 5) measured_.reasons.push_back(user_.name + " " + name + ": " + why);
}

// Counts a failure that has no answer, so it adds to failed but not to ms or the worst of any
// minute.
void Browser::fail(std::string_view kind, const std::string& why) {
    const std::string name = std::string(kind) + (technician_ ? "-tech" : "-cust");
    ++measured_.failed[name];
    if (measured_.reasons.size() < 5) measured_.reasons.push_back(user_.name + " " + name + ": " + why);
}

// The answer is returned even when it failed; callers decide what to do next by its status.
Answer Browser::get(std::string_view kind, const std::string& path, std::string_view must_hold, int status) {
    Answer a = session_.get(path);
    record(kind, a, status, must_hold);
    return a;
}

Answer Browser::post(std::string_view kind, const std::string& path, const Form& form, std::string_view must_hold,
                     int status) {
    Answer a = session_.post(path, form);
    record(kind, a, status, must_hold);
    return a;
}

// Uniform over the indices; 0 for an empty list, which the visits treat as nothing to pick.
long Browser::pick(const std::vector<long>& from) {
    if (from.empty()) return 0;
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
}

// True with probability p: 0.5 gives true one time in two.
bool Browser::chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

namespace {

// What each page holds when it is the page asked for (its data block, its
// form or a link only it has).
constexpr std::string_view kList = "id=\"dwClient_dw\"";
constexpr std::string_view kCallForm = "logged_calls_data";
constexpr std::string_view kHome = "user_info_page_data";

// The address a form posts to, from its action (HTML-escaped).
std::string form_action(std::string_view html, std::string_view object) {
    // The form is found by its name, object + "_dataForm", and the first action after it is taken.
    const std::string form = "<form name=\"" + std::string(object) + "_dataForm\"";
    size_t at = html.find(form);
    if (at == std::string_view::npos) return "";
    constexpr std::string_view kAction = "action=\"";
    at = html.find(kAction, at);
    if (at == std::string_view::npos) return "";
    const size_t start = at + kAction.size(), end = html.find('"', start);
    // The action is relative, so a slash is put before it and each &amp; is turned back to &:
    // "page.asp?a=1&amp;b=2" becomes "/page.asp?a=1&b=2".
    std::string out = "/" + std::string(html.substr(start, end - start));
    for (size_t amp = out.find("&amp;"); amp != std::string::npos; amp = out.find("&amp;", amp + 1))
        out.replace(amp, 5, "&");
    return out;
}

// Posts the action of client object dwClient back to the page it came from,
// as the engine's script posts it: the sealed context, then what changed.
// A page without them fails the request: posting without is no visit.
Answer post_back(Browser& b, std::string_view kind, const std::string& page, const std::string& action,
                 const std::string& changes, std::string_view must_hold, int status = 200) {
    // All three are read from the same page body, so the post carries what that page was served
    // with.
    const std::string to = form_action(page, "dwClient"), token = csrf_token(page),
                      context = form_context(page, "dwClient");
    if (to.empty() || token.empty() || context.empty()) {
        b.fail(kind, "the page has no form to post back (address, token or sealed context)");
        // No request is made and no time recorded; the empty Answer has status 0, so callers
        // checking for 200 or 303 stop here.
        return {};
    }
    // The changes follow the context after "|"; empty changes leave a trailing "|".
    return b.post(kind, to, {{"hd_csrf", token}, {"dwClient_action", action}, {"dwClient_context", context + "|" + changes}},
                  must_hold, status);
}

void list(Browser& b, std::string_view kind, const std::string& path) {
    const Answer a = b.get(kind, path, kList);
    // Only a 200 answer replaces the remembered list, so a failed list keeps the previous page for
    // Next and for customers' call views.
    if (a.status != 200) return;
    b.list_path = path;
    b.list_page = a.body;
}

void list_next(Browser& b) {
    // With no list seen yet, Next loads the all-calls list instead, recorded as list-all.
    if (b.list_page.empty()) return list(b, "list-all", "/qvViewAllCalls.asp");
    // Next posts back the page last shown, so repeated visits walk forward page by page; an answer
    // other than 200 leaves the browser on the same page.
    const Answer a = post_back(b, "list-next", b.list_page, "PageNext", "", kList);
    if (a.status == 200) b.list_page = a.body;
}

// One criterion of the search panel, as its GO link sends it; each
// criterion is a page kind of its own ("list-search-status"): their costs
// differ by orders at a million calls.
void list_search(Browser& b) {
    const Keys& k = b.keys();
    // "-1" leaves a criterion unset and range "1" means no date range; exactly one of the five is
    // set below.
    std::string range = "1", from, to, customer = "-1", assigned = "-1", status = "-1", product = "-1", kind;
    // Five equally likely cases; the last sets range "2" with both ends of the dates.
    switch (std::uniform_int_distribution<int>(0, 4)(b.rng())) {
        case 0: customer = std::to_string(b.pick(k.customer_nos)), kind = "customer"; break;
        case 1: assigned = std::to_string(b.pick(k.technician_ids)), kind = "assigned"; break;
        case 2: status = std::to_string(std::uniform_int_distribution<int>(1, 4)(b.rng())), kind = "status"; break;
        case 3: product = std::to_string(b.pick(k.products)), kind = "product"; break;
        default: range = "2", from = "2024-01-01", to = "2024-01-31", kind = "dates"; break;
    }
    // Either list page, one time in two.
    const std::string page = b.chance(0.5) ? "/qvViewAllCalls.asp" : "/qvViewOpenCalls.asp";
    list(b, "list-search-" + kind,
         page + "?range=" + range + "&datefrom=" + from + "&dateto=" + to + "&Callfrom=&Callto=&loggedby=-1" +
             "&account_manager=-1&customer=" + customer + "&customer_group=-1&product=" + product +
             "&assignedto=" + assigned + "&callstatus=" + status);
}

// Two to four criteria of the search panel at once, as its GO link sends
// them: the combinations whose count is an intersection of large sets.
void list_combined(Browser& b) {
    const Keys& k = b.keys();
    // The last slot is the range, "1" until the date case sets "2".
    std::string values[6] = {"-1", "-1", "-1", "-1", "-1", "1"};  // customer, assigned, status, product, logged by, range
    std::string from, to;
    int slots[6] = {0, 1, 2, 3, 4, 5};
    // Shuffling the slots and taking the first n picks n distinct criteria: with n = 3 and slots
    // shuffled to 4, 0, 2, the logged-by user, customer and status are set.
    std::shuffle(std::begin(slots), std::end(slots), b.rng());
    const int n = std::uniform_int_distribution<int>(2, 4)(b.rng());
    for (int i = 0; i < n; ++i) {
        switch (slots[i]) {
            case 0: values[0] = std::to_string(b.pick(k.customer_nos)); break;
            case 1: values[1] = std::to_string(b.pick(k.technician_ids)); break;
            // Status here ranges from 1 to 5, where list_search uses 1 to 4.
            case 2: values[2] = std::to_string(std::uniform_int_distribution<int>(1, 5)(b.rng())); break;
            case 3: values[3] = std::to_string(b.pick(k.products)); break;
            case 4: values[4] = std::to_string(b.pick(k.technician_ids)); break;
            default: values[5] = "2", from = "2024-01-01", to = "2024-12-31"; break;
        }
    }
    const std::string page = b.chance(0.5) ? "/qvViewAllCalls.asp" : "/qvViewOpenCalls.asp";
    // Every combination is recorded under the one kind "list-combined", unlike list_search.
    list(b, "list-combined",
         page + "?range=" + values[5] + "&datefrom=" + from + "&dateto=" + to + "&Callfrom=&Callto=&loggedby=" +
             values[4] + "&account_manager=-1&customer=" + values[0] + "&customer_group=-1&product=" + values[3] +
             "&assignedto=" + values[1] + "&callstatus=" + values[2]);
}

// Technicians open any call; customers one their last list showed.
void call_view(Browser& b) {
    long call = 0;
    if (b.technician()) {
        // Technicians pick among the calls read before the load; customers only among the call
        // numbers their last list page links to.
        call = b.pick(b.keys().calls);
    } else {
        if (b.list_page.empty()) return list(b, "list-all", "/qvViewAllCalls.asp");
        call = b.pick(numbers_after(b.list_page, "qvViewACall.asp?call_no"));
        // A page with no call links gives 0, and the open list is loaded instead of a call.
        if (call == 0) return list(b, "list-open", "/qvViewOpenCalls.asp");
    }
    b.get("call-view", "/qvViewACall.asp?call_no=" + std::to_string(call), "call_no");
}

// An open call's page and, every other time, its save with a new title.
void call_edit(Browser& b) {
    // A browser that owns no open calls picks 0, and the visit becomes a call view.
    const long call = b.pick(b.own_open_calls);
    if (call == 0) return call_view(b);
    const Answer page = b.get("call-edit", "/qvEditACall.asp?call_no=" + std::to_string(call), kCallForm);
    // The save follows only a 200 page, and then only one time in two.
    if (page.status != 200 || !b.chance(0.5)) return;
    // visits counts this browser's saves and new calls, so titles differ: the third gives "Load
    // test edit 3".
    const std::string title = "Load test edit " + std::to_string(++b.visits);
    // Only row 1's description changes; the answer must again be the call form.
    post_back(b, "call-save", page.body, "Update", "row=1&call_description_0=" + url_encode(title), kCallForm);
}

// A new call: the empty form, its save, and the confirmation it leads to.
void new_call(Browser& b) {
    const Answer form = b.get("new-call", "/qvLogACall.asp", kCallForm);
    if (form.status != 200) return;
    std::string changes = "row=1&call_description_0=" + url_encode("Load test call " + std::to_string(++b.visits)) +
                          "&problem_0=" + url_encode("The printer in the office stops after a few pages.");
    // Technicians also choose a customer, a product and a call type, and send user_name "-1";
    // customers send only the title and the problem.
    if (b.technician())
        changes += "&cust_name_0=" + std::to_string(b.pick(b.keys().customer_nos)) +
                   "&product_description_0=" + std::to_string(b.pick(b.keys().products)) +
                   "&call_type_description_0=2&user_name_0=-1";
    // A working save answers 303 with a redirect, so no text is required of its body.
    const Answer saved = post_back(b, "new-call-save", form.body, "Update", changes, "", 303);
    // Without a call number in Location, no confirmation is fetched.
    if (saved.status != 303 || saved.location.find("call_no=") == std::string::npos) return;
    // A Location without a leading slash gets one, so the request path always starts with "/".
    b.get("call-confirm", (saved.location[0] == '/' ? "" : "/") + saved.location, "call_no");
}

// Every answer must hold "dwSearch"; kb-rare and kb-common use no product and keyword option 1.
void kb(Browser& b, std::string_view kind, const std::string& word, const std::string& product = "",
        int keyword_option = 1) {
    b.get(kind,
          "/qvKnowledgeBase.asp?searchstr=" + url_encode(word) + "&product=" + product +
              "&searchoptions=1&keywordoptions=" + std::to_string(keyword_option),
          "dwSearch");
}

// Two to four common words, any or all, a product's calls every third time:
// the searches whose total is a union or an intersection of large sets.
void kb_words(Browser& b) {
    static constexpr const char* kWords[] = {"printer", "error", "update", "network", "email", "server", "user", "driver"};
    // A copy, so the shuffle leaves the table untouched; taking the first n after it gives n
    // distinct words.
    std::vector<std::string> words(std::begin(kWords), std::end(kWords));
    std::shuffle(words.begin(), words.end(), b.rng());
    const int n = std::uniform_int_distribution<int>(2, 4)(b.rng());
    std::string text;
    // Joined by single spaces, as in "network printer email".
    for (int i = 0; i < n; ++i) text += (i ? " " : "") + words[static_cast<size_t>(i)];
    // A product one time in three, otherwise the product parameter is empty.
    const std::string product = b.chance(1.0 / 3) ? std::to_string(b.pick(b.keys().products)) : "";
    // Keyword option 1 or 2 at even odds.
    kb(b, "kb-words", text, product, b.chance(0.5) ? 1 : 2);
}

}  // namespace

// Built once on first use and shared by every browser. Weights over entries marked both or
// technician sum to 99, over those marked both to 59.
const std::vector<PageKind>& page_mix() {
    using W = Who;
    static const std::vector<PageKind> mix = {
        {"home", W::both, 8, [](Browser& b) { b.get("home", "/qvUserInfoPage.asp", kHome); }},
        {"list-open", W::both, 10, [](Browser& b) { list(b, "list-open", "/qvViewOpenCalls.asp"); }},
        {"list-all", W::both, 8, [](Browser& b) { list(b, "list-all", "/qvViewAllCalls.asp"); }},
        {"list-next", W::both, 8, list_next},
        {"list-search", W::technician, 8, list_search},
        {"list-combined", W::technician, 4, list_combined},
        {"call-view", W::both, 12, call_view},
        {"call-edit", W::technician, 12, call_edit},
        {"new-call", W::both, 4, new_call},
        // Error codes are found in a few dozen calls of a million; "printer" in most.
        {"kb-rare", W::both, 5,
         [](Browser& b) { kb(b, "kb-rare", "E" + std::to_string(std::uniform_int_distribution<int>(1000, 20999)(b.rng()))); }},
        {"kb-common", W::both, 1, [](Browser& b) { kb(b, "kb-common", "printer"); }},
        {"kb-words", W::both, 3, kb_words},
        {"customer", W::technician, 5,
         [](Browser& b) {
             // An empty customer list sends cust_no=0; the page must hold "cust_name".
             b.get("customer", "/qvMntCustomers.asp?cust_no=" + std::to_string(b.pick(b.keys().customer_nos)),
                   "cust_name");
         }},
        {"customers", W::technician, 2, [](Browser& b) { b.get("customers", "/qvListCustomers.asp", "qvMntCustomers.asp"); }},
        {"product", W::technician, 3,
         [](Browser& b) {
             // As with customers, an empty product list sends prod_no=0.
             b.get("product", "/qvMntProduct.asp?prod_no=" + std::to_string(b.pick(b.keys().products)), "description");
         }},
        {"products", W::technician, 2, [](Browser& b) { b.get("products", "/qvListProducts.asp", "qvMntProduct.asp"); }},
        {"further-calls", W::technician, 4,
         [](Browser& b) {
             // Uses the spread sample of calls and expects a list page, checked like the call
             // lists.
             b.get("further-calls", "/qvListAdditionalCalls.asp?call_no=" + std::to_string(b.pick(b.keys().calls)),
                   kList);
         }},
    };
    return mix;
}

bool log_on(Session& session, const std::string& user, const std::string& password, std::string* why) {
    const Answer form = session.get("/qvLogon.asp");
    // A form without a token stops before any post, and why names the step that failed.
    if (form.status != 200 || csrf_token(form.body).empty()) {
        *why = "the logon form: " + failure_of(form, 200, "hd_csrf");
        return false;
    }
    const Answer a =
        session.post("/qvValidateLogon.asp", {{"hd_csrf", csrf_token(form.body)}, {"sle_username", user}, {"sle_password", password}});
    // Both are needed: a 303 answer and an hd_session cookie, which finish stores from the
    // answer's Set-Cookie.
    if (a.status == 303 && session.has_cookie("hd_session")) return true;
    *why = "the logon of " + user + ": " + (a.status == 303 ? "no session cookie" : failure_of(a, 303, ""));
    return false;
}

}  // namespace mixed
