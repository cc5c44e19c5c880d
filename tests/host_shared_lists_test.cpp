// The search panel's drop-down lists through the web host
// (qvSearchLists.asp, host/shared_lists.cpp, calls/lists/nv_search_lists.cpp):
// the panel draws each drop-down's chosen option alone with its list's
// versioned address; the list answers the options the panel drew before,
// for the users the panel is drawn for, cacheable by their browser only.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/schema/schema.h"
#include "host_test_util.h"
#include "platform/text.h"
#include "test_db.h"

namespace {

using hdtest::Browser;
using hdtest::has;
using Options = std::vector<std::pair<std::string, std::string>>;

class HostSharedLists : public hdtest::HostFixture {
protected:
    // Turns the list cache of the install on or off (the next request reads it).
    void list_cache(bool on) {
        // The install's tressa.ini is edited in place; the host reads it on the next request, so a
        // toggle takes effect without a restart.
        const std::string ini = dir_.file("install/tressa.ini");
        std::string text = hdtest::read_text(ini);
        const std::string line = "\nListCache=0\n";
        // Any existing "\nListCache=0\n" is removed first, and its trailing newline is kept, so
        // "a\nListCache=0\nb" becomes "a\nb"; calling list_cache(false) twice still leaves a
        // single line.
        const size_t at = text.find(line);
        if (at != std::string::npos) text.erase(at, line.size() - 1);
        // "[Database1]" is 11 characters, so "\nListCache=0" goes straight after the header and
        // the header's own line break follows it; the ini must hold that section.
        if (!on) text.insert(text.find("[Database1]") + 11, line.substr(0, line.size() - 1));
        hdtest::write_text(ini, text);
    }
};

// Each search-panel drop-down column checked below; the page must name a select as column + "_".
constexpr const char* kColumns[] = {"product_no", "logged_by", "account_manager", "customer_group_no",
                                    "customer_no", "assigned_to", "call_status"};

// Reverses the HTML escaping of attribute values and option texts; "&amp;" comes last so
// "&amp;lt;" yields "&lt;" and is not decoded twice to "<".
std::string unescape(std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        // The search resumes after the inserted text, so a replacement is never rescanned in the
        // same pass.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

// The select of a column's control in the panel: its opening tag and options.
struct Select {
    std::string list;    // the data-hd-list address, "" without
    std::string chosen;  // the selected option's value
    // Value and text pairs in the order the page draws them.
    Options options;
};

// Takes the first select whose name starts with column + "_"; nullopt when the page has none, and
// the Select stays empty of list and chosen when its head or options lack them.
std::optional<Select> select_of(const std::string& page, const std::string& column) {
    const size_t at = page.find("<select name=\"" + column + "_");
    if (at == std::string::npos) return std::nullopt;
    // The opening tag ends at the first '>' after the name, so only that tag is searched for
    // data-hd-list.
    const size_t head_end = page.find('>', at);
    const size_t end = page.find("</select>", at);
    Select s;
    const std::string head = page.substr(at, head_end - at);
    const std::string mark = "data-hd-list=\"";
    if (const size_t l = head.find(mark); l != std::string::npos)
        s.list = unescape(head.substr(l + mark.size(), head.find('"', l + mark.size()) - l - mark.size()));
    // Only options before this select's "</select>" count; a failed find gives npos, which is past
    // end and stops the loop.
    for (size_t o = page.find("<option value=\"", head_end); o < end; o = page.find("<option value=\"", o + 1)) {
        // 15 is the length of the text <option value=" and v_end is the value's closing quote.
        const size_t v = o + 15, v_end = page.find('"', v);
        // The text runs from the '>' that closes the option tag to "</option>", and it is
        // unescaped like the value.
        const size_t t = page.find('>', v_end) + 1, t_end = page.find("</option>", t);
        s.options.emplace_back(unescape(page.substr(v, v_end - v)), unescape(page.substr(t, t_end - t)));
        // The 10 characters compared are the quote, a space and "selected", so only a selected
        // flag written right after the value marks the chosen option.
        if (page.compare(v_end, 10, "\" selected") == 0) s.chosen = s.options.back().first;
    }
    return s;
}

// Parses a list answer's "options" array of [value, text] pairs; at() and parse throw when the
// body is not such JSON, which fails the test.
Options options_of(const std::string& json) {
    Options out;
    const nlohmann::json list = nlohmann::json::parse(json);
    for (const auto& o : list.at("options")) out.emplace_back(o[0], o[1]);
    return out;
}

// The same page is fetched with the list cache off and then on, so each lean drop-down can be
// matched against its whole drawn form.
TEST_P(HostSharedLists, TheListsHoldWhatThePanelDrewAndFollowTheirVersion) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string page = "/qvViewAllCalls.asp?customer=1";

    // Without the list cache nothing tells a list's version: every option is drawn.
    list_cache(false);
    // With the cache off every select must carry no address and more than one option; these become
    // the expected list contents.
    auto full = b.get(page);
    ASSERT_TRUE(full && full->status == 200);
    std::map<std::string, Options> before;
    for (const char* column : kColumns) {
        const auto s = select_of(full->body, column);
        ASSERT_TRUE(s) << column;
        EXPECT_EQ(s->list, "") << column;
        EXPECT_GT(s->options.size(), 1u) << column;
        before[column] = s->options;
    }

    list_cache(true);
    auto lean = b.get(page);
    ASSERT_TRUE(lean && lean->status == 200);
    std::map<std::string, std::string> versions;  // each list's own: its tables' versions
    for (const char* column : kColumns) {
        SCOPED_TRACE(column);
        const auto s = select_of(lean->body, column);
        ASSERT_TRUE(s);
        // The address names the column and ends with a version after "&v=", and the version is
        // kept to compare after a data change.
        ASSERT_TRUE(s->list.starts_with(std::string("qvSearchLists.asp?list=") + column + "&v=")) << s->list;
        versions[column] = s->list.substr(s->list.find("&v=") + 3);
        // The chosen option alone: the form posts the same before the list arrives.
        ASSERT_EQ(s->options.size(), 1u);
        // The page is asked for customer=1, so that customer is the single drawn option.
        if (std::string(column) == "customer_no") EXPECT_EQ(s->options[0].first, "1");
        auto list = b.get("/" + s->list);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->status, 200) << list->body;
        EXPECT_EQ(list->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // A year-long, private, immutable cache is acceptable only because the address changes
        // with the version.
        EXPECT_EQ(list->get_header_value("Cache-Control"), "private, max-age=31536000, immutable");
        EXPECT_EQ(options_of(list->body), before[column]) << "the same options, order, values and texts";
    }
    // Leaving the options out of the page must make it smaller.
    EXPECT_LT(lean->body.size(), full->body.size());

    // A change made elsewhere shows on the next page: another version of the
    // lists that show it, the new text; the others keep their address.
    db().exec("UPDATE CUSTOMERS SET CUST_NAME = 'Renamed <&> Ltd' WHERE CUST_NO = 1");
    auto next = b.get(page);
    ASSERT_TRUE(next);
    const auto s = select_of(next->body, "customer_no");
    ASSERT_TRUE(s);
    // The customers list changes version, while call_status, whose tables are untouched, keeps the
    // same one.
    EXPECT_FALSE(has(s->list, "&v=" + versions["customer_no"])) << s->list;
    const auto statuses = select_of(next->body, "call_status");
    ASSERT_TRUE(statuses);
    EXPECT_TRUE(has(statuses->list, "&v=" + versions["call_status"])) << statuses->list;
    auto list = b.get("/" + s->list);
    ASSERT_TRUE(list && list->status == 200);
    bool renamed = false;
    for (const auto& [value, text] : options_of(list->body)) renamed = renamed || (value == "1" && text == "Renamed <&> Ltd");
    EXPECT_TRUE(renamed) << list->body;
    // The chosen option is drawn from current data, and not from the cached list.
    EXPECT_EQ(s->options, (Options{{"1", "Renamed <&> Ltd"}})) << "the chosen option is drawn with its text";
}

// Every refusal is a 403 in plain text with no-store, so a browser never caches a refusal under a
// list's address.
TEST_P(HostSharedLists, OnlyThoseThePanelIsDrawnForGetItsLists) {
    ASSERT_TRUE(start());
    Browser tech(host_->port()), customer(host_->port()), nobody(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    const std::string lists = "/qvSearchLists.asp";
    struct Case {
        Browser& who;
        std::string query;
        const char* why;
    } cases[] = {
        {tech, "?list=cust_name", "a column that is no drop-down of the panel"},
        {tech, "?list=", "no list"},
        {tech, "", "no list"},
        {tech, "?list=customer_no%0A1", "a line feed, which would add a field"},
        {customer, "?list=customer_no&v=1", "a customer user gets no panel"},
        {nobody, "?list=customer_no&v=1", "no session"},
    };
    // A list name with an encoded line feed is refused like any unknown name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = c.who.get(lists + c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_TRUE(has(r->get_header_value("Content-Type"), "text/plain")) << r->body;
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    }
    // Any version is accepted for a valid list; the version only changes the address.
    auto ok = tech.get(lists + "?list=customer_no&v=1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    auto form = tech.get("/qvViewAllCalls.asp");
    ASSERT_TRUE(form);
    // A POST with a valid anti-forgery token is still answered 405, because lists are only
    // fetched.
    auto posted = tech.post(lists + "?list=customer_no", {{"hd_csrf", Browser::token_of(form->body)}});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);

    // A technician without either call list's right (positions 104 and 105).
    std::string rights = config::technician_rights();
    // Rights are a string of '0' and '1' flags whose positions count from 1, so positions 104 and
    // 105 are indices 103 and 104.
    rights[103] = rights[104] = '0';
    db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = 1");
    auto refused = tech.get(lists + "?list=customer_no&v=1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

constexpr const char* kTechCallLists[] = {"cust_name", "product_description", "call_type_description",
                                          "call_category_description", "call_status_description",
                                          "call_priority_description", "user_name"};
constexpr const char* kCustomerCallLists[] = {"call_type_description", "call_category_description",
                                              "call_status_description", "user_name"};

// The call form's and the knowledge base's shared lists, as the panel's:
// the chosen option drawn (the same as before), the rest from the address,
// the same options as the whole drawn list; the lists the browser rebuilds
// or that are one customer's stay drawn whole.
TEST_P(HostSharedLists, TheCallFormAndKnowledgeBaseDrawTheirSharedListsOnce) {
    ASSERT_TRUE(start());
    Browser tech(host_->port()), customer(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    // The newest stored call gives the edit page a real call to open.
    long call = 0;
    EXPECT_GE(trans().query("SELECT MAX(CALL_NO) FROM LOGGED_CALLS", {},
                            std::vector<platform::db::Want>{platform::db::Want::Number},
                            [&](const std::vector<platform::Value>& row) {
                                call = static_cast<long>(row[0].num());
                                return true;
                            }),
              0);
    // The read's transaction is committed so it holds nothing open while the host works.
    EXPECT_GE(trans().commit(), 0);
    ASSERT_GT(call, 0);
    const std::vector<std::string> tech_lists(std::begin(kTechCallLists), std::end(kTechCallLists));
    // lists are columns drawn as one option plus an address; drawn are columns that must stay
    // whole, with no address, in both modes.
    struct Case {
        Browser& who;
        std::string page;
        std::string prefix;
        std::vector<std::string> lists;
        std::vector<std::string> drawn;  // drawn whole with or without versions
    } cases[] = {
        {tech, "/qvLogACall.asp", "call.", tech_lists, {"sub_category_description"}},
        {tech, "/qvEditACall.asp?call_no=" + std::to_string(call), "call.", tech_lists, {"sub_category_description"}},
        {customer, "/qvLogACall.asp", "call.", {std::begin(kCustomerCallLists), std::end(kCustomerCallLists)},
         {"product_description"}},
        {tech, "/qvKnowledgeBase.asp?product=1", "kb.", {"product_no"}, {}},
        {customer, "/qvKnowledgeBase.asp", "kb.", {"product_no"}, {}},
    };
    // Each page toggles the cache itself, so the order of the cases does not matter.
    for (Case& c : cases) {
        SCOPED_TRACE(c.page);
        list_cache(false);
        auto full = c.who.get(c.page);
        ASSERT_TRUE(full && full->status == 200);
        list_cache(true);
        auto lean = c.who.get(c.page);
        ASSERT_TRUE(lean && lean->status == 200);
        EXPECT_LT(lean->body.size(), full->body.size());
        for (const std::string& column : c.lists) {
            SCOPED_TRACE(column);
            const auto whole = select_of(full->body, column), one = select_of(lean->body, column);
            // A stored call shows its customer as text; the demo's customer
            // form hides the assigned user.
            if (!whole) {
                // A missing select is allowed only for the customer column of a stored call or the
                // hidden assigned user, and the lean page must lack it too.
                EXPECT_TRUE(column == "cust_name" || column == "user_name");
                EXPECT_FALSE(one);
                continue;
            }
            ASSERT_TRUE(one);
            EXPECT_EQ(whole->list, "");
            // The prefix ("call." or "kb.") keeps the lists of different pages apart in one
            // address space.
            ASSERT_TRUE(one->list.starts_with("qvSearchLists.asp?list=" + c.prefix + column + "&v=")) << one->list;
            ASSERT_EQ(one->options.size(), 1u);
            EXPECT_EQ(one->chosen, whole->chosen) << "the form posts the same before the list arrives";
            auto list = c.who.get("/" + one->list);
            ASSERT_TRUE(list);
            ASSERT_EQ(list->status, 200) << list->body;
            EXPECT_EQ(list->get_header_value("Cache-Control"), "private, max-age=31536000, immutable");
            // An option the list does not hold (the placeholder of an
            // empty list, a stored code no longer listed) is drawn first.
            Options filled = options_of(list->body);
            // When the drawn option is absent from the list, the whole page shows it first: list
            // [A,B] and chosen X must equal whole [X,A,B].
            if (std::find(filled.begin(), filled.end(), one->options[0]) == filled.end())
                filled.insert(filled.begin(), one->options[0]);
            EXPECT_EQ(filled, whole->options) << "the same options, order, values and texts";
        }
        for (const std::string& column : c.drawn) {
            const auto whole = select_of(full->body, column), s = select_of(lean->body, column);
            ASSERT_TRUE(whole && s) << column;
            EXPECT_EQ(s->list, "") << column;
            EXPECT_EQ(s->options, whole->options) << column;
        }
    }
    // A technician's and a customer's lists never share an address: one
    // browser may keep both.
    auto tech_form = tech.get("/qvLogACall.asp"), customer_form = customer.get("/qvLogACall.asp");
    ASSERT_TRUE(tech_form && customer_form);
    const auto tech_type = select_of(tech_form->body, "call_type_description");
    const auto customer_type = select_of(customer_form->body, "call_type_description");
    ASSERT_TRUE(tech_type && customer_type);
    // The addresses differ, so a browser shared by both logons never serves one user's list to the
    // other.
    EXPECT_NE(tech_type->list, customer_type->list);
}

// Each list answers only the users whose pages draw it.
TEST_P(HostSharedLists, AListAnswersOnlyThoseWhosePagesDrawIt) {
    ASSERT_TRUE(start());
    Browser tech(host_->port()), customer(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    // The answer's status, or -1 when no answer came; version 1 is enough because only access is
    // tested.
    const auto status = [](Browser& who, const std::string& list) {
        auto r = who.get("/qvSearchLists.asp?list=" + list + "&v=1");
        return r ? r->status : -1;
    };
    struct Case {
        Browser& who;
        std::string list;
        int status;
        const char* why;
    } cases[] = {
        {tech, "call.cust_name", 200, "the new-call form's customers"},
        {tech, "call.user_name", 200, "the assignable users"},
        {tech, "call.serial_no", 403, "one customer's list"},
        {tech, "call.sub_category_description", 403, "a list the technician's script rebuilds"},
        {tech, "call.problem", 403, "no drop-down"},
        {tech, "call.", 403, "no column"},
        {tech, "kb.product_no", 200, "the knowledge base's products"},
        {tech, "kb.customer_no", 403, "no list of the knowledge base"},
        {customer, "call.call_type_description", 200, "the customer's form draws it"},
        {customer, "call.sub_category_description", 403, "not on the customer's form"},
        {customer, "call.cust_name", 403, "the customers list"},
        {customer, "call.product_description", 403, "the customer's own products stay on the page"},
        {customer, "call.call_priority_description", 403, "not on the customer's form"},
        {customer, "kb.product_no", 200, "the knowledge base is open to customers"},
        {customer, "customer_no", 403, "the technicians' search panel"},
    };
    // Only lists that a form draws for that user type are answered; script-rebuilt, one-customer
    // and unknown lists are refused.
    for (const Case& c : cases) EXPECT_EQ(status(c.who, c.list), c.status) << c.why;

    // The fields the organisation shows customers decide (WEB_VIEWS; the
    // demo's hide the assigned user).
    EXPECT_EQ(status(customer, "call.user_name"), 403);
    // Customer visibility comes from WEB_VIEWS: showing only user_name opens that list and closes
    // the call-type list.
    db().exec("UPDATE WEB_VIEWS SET VISIBLE_FIELDS = 'user_name.visible = 1' WHERE USER_TYPE = 2");
    EXPECT_EQ(status(customer, "call.user_name"), 200);
    EXPECT_EQ(status(customer, "call.call_type_description"), 403) << "no longer shown";

    // Rights positions: 101 LOGSUPPORTCALL, 102 LOGNEWSUPPORTCALL, 103
    // EDITCALLDETAILS, 108 KNOWLEDGEBASE.
    const auto rights = [&](std::initializer_list<int> off) {
        std::string r = config::technician_rights();
        for (int position : off) r[static_cast<size_t>(position - 1)] = '0';
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + r + "' WHERE PROFILE_NO = 1");
    };
    rights({102});
    // Either the new-call or the edit page is enough to be answered the customers list.
    EXPECT_EQ(status(tech, "call.cust_name"), 200) << "the edit page draws it";
    rights({102, 103});
    EXPECT_EQ(status(tech, "call.cust_name"), 403) << "neither call page";
    EXPECT_EQ(status(tech, "kb.product_no"), 200);
    rights({101});
    EXPECT_EQ(status(tech, "call.product_description"), 403) << "no call page without LOGSUPPORTCALL";
    // Without the knowledge base right its list is refused, while the call lists still answer.
    rights({108});
    EXPECT_EQ(status(tech, "kb.product_no"), 403);
    EXPECT_EQ(status(tech, "call.product_description"), 200);
}

HD_INSTANTIATE_DB_TEST(HostSharedLists);

}  // namespace
