// The call page reached as the web host reaches it: Pelto.nv_logged_calls
// created from the hdcalls library, called with a logged-on user's argument
// string on a demo install, and saved with the context and browser part a
// browser would post.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "config/language_defaults.h"
#include "config/schema/schema.h"
#include "config/schema/schema_call_sets.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "platform/value.h"
#include "test_db.h"

// The sanitizer runtimes up to GCC 13 / LLVM 16 can mistake a dynamic TLS
// block of a loaded library for an old glibc header, and the leak checker's
// tracer then crashes at exit after every test passed. Not intercepting
// __tls_get_addr avoids the misreading.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;
using platform::Value;

using hdtest::has;
// Whether the generated form has an input for the control (first row).
bool has_input(const std::string& page, const std::string& control) {
    return has(page, "name=\"" + control + "_0\"");
}

// A save the server refused: the form again, with the message (escaped
// once) at its head.
::testing::AssertionResult refused_with(const std::string& page, const std::string& message) {
    const std::string head = "<P id=hd_refusal><B>" + platform::dw::html_escape(message) + "</B></P>";
    const size_t at = page.find(head), form = page.find("dwClient_dataForm");
    if (at == std::string::npos || form == std::string::npos || form < at)
        return ::testing::AssertionFailure() << "no form under \"" << message << "\": " << page.substr(0, 300);
    return ::testing::AssertionSuccess();
}

// The value attribute of the form's input for the control (first row).
std::string input_value(const std::string& page, const std::string& control) {
    const std::string name = "name=\"" + control + "_0\"";
    const size_t at = page.find(name);
    if (at == std::string::npos) return "<no input>";
    const size_t tag = page.rfind('<', at);
    const size_t close = page.find('>', at);
    const std::string input = page.substr(tag, close - tag);
    const size_t value = input.find("value=\"");
    if (value == std::string::npos) return "";
    return input.substr(value + 7, input.find('"', value + 7) - value - 7);
}

// What the form shows in the control (first row): an input's value, a
// text area's text, as written in the page.
std::string field_text(const std::string& page, const std::string& control) {
    const std::string area = "<textarea name=\"" + control + "_0\"";
    const size_t at = page.find(area);
    if (at == std::string::npos) return input_value(page, control);
    const size_t text = page.find('>', at) + 1;
    return page.substr(text, page.find("</textarea>", text) - text);
}

pa::Client& client() {
    static hdtest::TempFolder dir;
    static pa::Client* c = [] {
        hdtest::use_private_secret();
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(HD_TEST_LIB_HDCALLS), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

using hdtest::local_now;

// Demo users (config/schema/schema_demo.h) and the connections this suite gives them.
constexpr int kTech = 1, kSupport = 2, kCustomer = 3, kOtherCustomer = 4;
constexpr int kTechConn = 10, kCustomerConn = 11, kOtherCustomerConn = 12, kSupportConn = 13;

// Sessions as the host vouches for them: a binding per logon, the host's
// clock, twelve hours of lifetime.
constexpr int64_t kNow = 1800000000, kLifetime = 12 * 3600;
platform::dw::HtmlSession session(const char* binding, int64_t now = kNow) { return {binding, now, kLifetime}; }

// The host's clock reading at a local date and time, as a session header
// gives it to the page.
int64_t clock_at(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

const char* const kRowChangedText = "Unable to update this record as another user has already modified it.";

class CallPage : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        client();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = local_now();
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2},
                                      std::tuple{kOtherCustomerConn, "NORTHFIELD", 2},
                                      std::tuple{kSupportConn, "SUPPORT", 1}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
        hdtest::write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }

    // One request of a session: the host's session header before the
    // posted context.
    std::string request_in(const platform::dw::HtmlSession& s, const std::string& argstring,
                           const std::string& action = "", const std::string& context = "") {
        return request(argstring, action, platform::dw::session_header(s) + context);
    }
    // Opens a form in one session and posts it with a browser part in another.
    std::string save_in(const platform::dw::HtmlSession& made, const std::string& made_args,
                        const platform::dw::HtmlSession& posted, const std::string& posted_args,
                        const std::string& browser_part) {
        std::string ctx = hdtest::context_of(request_in(made, made_args));
        EXPECT_FALSE(ctx.empty());
        return request_in(posted, posted_args, "Update", ctx + "|row=1&" + browser_part);
    }
    // Posts a browser part in a technician's session whose host clock reads
    // at, on the form given or a fresh one.
    std::string save_at(int64_t at, const std::string& args, const std::string& browser_part,
                        std::string form = "") {
        const platform::dw::HtmlSession s = session("tech", at);
        if (form.empty()) form = request_in(s, args);
        return request_in(s, args, "Update", hdtest::context_of(form) + "|row=1&" + browser_part);
    }
    bool is_postgres() const { return GetParam() == "postgres"; }

    // One request on a fresh component.
    std::string request(const std::string& argstring, const std::string& action = "",
                        const std::string& context = "") {
        Component page;
        EXPECT_EQ(client().create("Pelto.nv_logged_calls", page), 0) << client().last_error();
        std::vector<Variant> args = {Variant("dwClient"), Variant(argstring), Variant("Mozilla/5.0"),
                                     Variant("qvEditACall.asp"), Variant(""), Variant(action), Variant(context)};
        Variant result;
        int32_t rc = page.call("onetripex", args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }

    // A shared list of the call form as nv_call_lists answers it.
    std::string call_list(int user, int conn, const std::string& column) {
        Component lists;
        EXPECT_EQ(client().create("Pelto.nv_call_lists", lists), 0) << client().last_error();
        std::vector<Variant> args = {Variant(""), Variant(std::to_string(user) + "\n" + std::to_string(conn) + "\n" + column),
                                     Variant(""), Variant(""), Variant(""), Variant(""), Variant("")};
        Variant result;
        return lists.call("onetripex", args, &result) == 0 ? result.to_display() : "failure";
    }

    static std::string tech_new(int offset_minutes = 0) {
        return "0\n" + std::to_string(kTech) + "\n" + std::to_string(kTechConn) + "\n" +
               std::to_string(offset_minutes);
    }
    static std::string tech_edit(const std::string& call, int offset_minutes = 0) {
        return "0\n" + std::to_string(kTech) + "\n" + std::to_string(kTechConn) + "\n" + call + "\n" +
               std::to_string(offset_minutes);
    }
    static std::string customer_args(int user, int conn, const std::string& cust, const std::string& call = "") {
        std::string args = cust + "\n" + std::to_string(user) + "\n" + std::to_string(conn) + "\n";
        return call.empty() ? args + "0" : args + call + "\n0";
    }

    // A date of one call row as stored: "yyyy-mm-dd hh:mm:ss", "" for null.
    std::string call_date(long call_no, const std::string& column) {
        std::vector<Value> row{Value()};
        platform::db::Param p("n", Value(call_no));
        EXPECT_GE(trans().select_into("SELECT " + column + " FROM LOGGED_CALLS WHERE CALL_NO = :n", {&p, 1}, row,
                                      std::vector<platform::db::Want>{platform::db::Want::DateTime}),
                  0);
        return row[0].is_null() ? "" : row[0].to_text();
    }
    // A value of one call row.
    Value call_value(long call_no, const std::string& column) {
        std::vector<Value> row{Value()};
        platform::db::Param p("n", Value(call_no));
        EXPECT_GE(trans().select_into("SELECT " + column + " FROM LOGGED_CALLS WHERE CALL_NO = :n", {&p, 1}, row),
                  0);
        return row[0];
    }
    long number(const std::string& sql) {
        std::vector<Value> row{Value()};
        EXPECT_GE(trans().select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number}),
                  0);
        return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
    }
    long first_call_of(int cust_no) {
        return number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CUST_NO = " + std::to_string(cust_no));
    }
    long next_call_no() {
        return number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'logged_calls' AND COLUMN_NAME = 'call_no'");
    }

    // Posts the page's own context with a browser part, as the Submit does.
    std::string save(const std::string& args, const std::string& page, const std::string& browser_part) {
        std::string ctx = hdtest::context_of(page);
        EXPECT_FALSE(ctx.empty()) << page.substr(0, 400);
        return request(args, "Update", ctx + "|row=1&" + browser_part);
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

TEST(CallPageComponent, MembersFollowTheInterfaceOrder) {
    Component page;
    ASSERT_EQ(client().create("Pelto.nv_logged_calls.1.0", page), 0) << client().last_error();
    const hd_type_info* t = page.type_info();
    ASSERT_NE(t, nullptr);
    const char* want[] = {"ii_accessoption", "success", "failure", "ii_user_type", "il_logged_by", "il_cust_no",
                          "il_call_no", "il_timezoneoffset", "is_ini", "is_durationformat", "is_rights",
                          "is_browsername", "ii_contactname"};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(std::string(t->members[i].name), want[i]) << i;
    const std::vector<std::string> names = hdtest::member_names(*t);
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("ib_new_call") + 1, at("onetripex"));
    EXPECT_EQ(at("onetripex") + 1, at("of_translate"));
    EXPECT_EQ(at("of_translate") + 1, at("of_getupdatestartjavascript"));
    EXPECT_EQ(at("of_getsetfocusjavascript") + 1, at("of_setdropdowns"));
    EXPECT_EQ(at("of_getcontractjavascript") + 1, at("generate")) << "the base's functions follow";
}

TEST_P(CallPage, NewCallFormPerUserType) {
    std::string tech = request(tech_new());
    ASSERT_EQ(tech.rfind("\n", 0), 0u) << tech.substr(0, 300);
    for (const char* input : {"cust_name", "solution", "serial_no", "contract_description", "date_logged"})
        EXPECT_TRUE(has_input(tech, input)) << input;
    EXPECT_TRUE(has(tech, "Additional Calls"));
    EXPECT_TRUE(has(tech, "Log a Support Call"));
    EXPECT_TRUE(has(tech, "dwClient_OnSubmit"));
    EXPECT_TRUE(has(tech, "id=\"maintenancemenu\""));

    // The argument string's customer number is not the customer's own: the
    // user's own customer is used.
    std::string customer = request(customer_args(kCustomer, kCustomerConn, "2"));
    for (const char* input : {"call_description", "problem", "contact_name", "call_type_description"})
        EXPECT_TRUE(has_input(customer, input)) << input;
    for (const char* input : {"cust_name", "solution", "serial_no", "date_logged", "user_name"})
        EXPECT_FALSE(has_input(customer, input)) << input;
    EXPECT_TRUE(has(customer, "Carol Baker")) << "the user's contact name";
    EXPECT_FALSE(has(customer, "Additional Calls"));
    EXPECT_FALSE(has(customer, "maintenancemenu"));
}

// The page's script files follow one data block; a customer's page carries
// only the file for every user.
TEST_P(CallPage, ScriptFilesFollowTheirDataBlock) {
    const std::string block = "<script type=\"application/json\" id=\"logged_calls_data\">";
    const std::string tech = request(tech_new());
    const size_t data = tech.find(block);
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(tech.find(block, data + 1), std::string::npos) << "one data block";
    EXPECT_GT(tech.find("function dwClient_ItemChanged"), data);
    EXPECT_GT(tech.find("function dwClient_OnSubmit"), tech.find("function dwClient_ItemChanged"));
    EXPECT_TRUE(has(tech, "\"technician\":true"));

    const std::string customer = request(customer_args(kCustomer, kCustomerConn, "2"));
    EXPECT_TRUE(has(customer, block));
    EXPECT_TRUE(has(customer, "function dwClient_ItemChanged"));
    EXPECT_TRUE(has(customer, "\"technician\":false"));
    for (const char* absent : {"function dwClient_OnSubmit", "function Stopwatch", "arrSerials", "\"checks\""})
        EXPECT_FALSE(has(customer, absent)) << absent;
}

TEST_P(CallPage, ExistingCallsAndTheirOwners) {
    const long own = first_call_of(1), other = first_call_of(2);
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    const std::string description = call_value(own, "CALL_DESCRIPTION").str();

    EXPECT_TRUE(has(request(tech_edit(std::to_string(own))), description));
    EXPECT_TRUE(has(request(tech_edit(std::to_string(other))), call_value(other, "CALL_DESCRIPTION").str()));
    EXPECT_TRUE(has(request(customer_args(kCustomer, kCustomerConn, "1", std::to_string(own))), description));
    struct Case {
        std::string args;
        const char* why;
    } cases[] = {
        {customer_args(kCustomer, kCustomerConn, "2", std::to_string(other)), "another customer's call"},
        {customer_args(kOtherCustomer, kOtherCustomerConn, "1", std::to_string(own)), "another customer's call"},
        {tech_edit("999999"), "no such call"},
        {tech_edit("abc"), "not a number"},
        {tech_edit("-5"), "negative"},
        {tech_edit("0"), "zero"},
        {tech_edit("99999999999999"), "beyond 32 bits"},
        {tech_edit(""), "empty"},
        {tech_edit(std::to_string(own) + "x"), "trailing text"},
    };
    for (const Case& c : cases) EXPECT_EQ(request(c.args), "CallNotFound") << c.why;
}

// The drop-down lists come from the process's list cache between requests:
// the page is the same with the cache on or off, and a list changed by
// another program shows at the next request.
TEST_P(CallPage, ListsFromTheCacheLeaveThePageAsItWas) {
    // The drop-downs of a page as the browser ends up with them, in order:
    // name, then each option's value, text and choice. A shared list is
    // filled from its address (nv_call_lists) as the client runtime fills
    // it: the drawn choice stays first when the list does not hold it.
    const auto lists = [&](const std::string& page) {
        using Option = std::tuple<std::string, std::string, bool>;
        const auto unescape = [](std::string s) {
            for (const auto& [from, to] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                           std::pair{"&#39;", "'"}, std::pair{"&amp;", "&"}})
                for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
                    s.replace(at, std::string_view(from).size(), to);
            return s;
        };
        std::string out;
        for (size_t at = page.find("<select"); at != std::string::npos; at = page.find("<select", at + 1)) {
            const size_t head_end = page.find('>', at), end = page.find("</select>", at);
            const std::string head = page.substr(at, head_end - at);
            std::vector<Option> options;
            for (size_t o = page.find("<option value=\"", head_end); o < end; o = page.find("<option value=\"", o + 1)) {
                const size_t v = o + 15, v_end = page.find('"', v);
                const size_t t = page.find('>', v_end) + 1, t_end = page.find("</option>", t);
                options.emplace_back(unescape(page.substr(v, v_end - v)), unescape(page.substr(t, t_end - t)),
                                     page.compare(v_end, 10, "\" selected") == 0);
            }
            const std::string mark = "data-hd-list=\"qvSearchLists.asp?list=call.";
            if (const size_t l = head.find(mark); l != std::string::npos) {
                EXPECT_EQ(options.size(), 1u) << head;
                const std::string column = head.substr(l + mark.size(), head.find("&amp;", l) - l - mark.size());
                const nlohmann::json list = nlohmann::json::parse(call_list(kTech, kTechConn, column));
                std::vector<Option> filled;
                bool found = false;
                for (const auto& o : list.at("options")) {
                    const std::string value = o[0].get<std::string>();
                    const bool chosen = !found && !options.empty() && value == std::get<0>(options[0]);
                    found = found || chosen;
                    filled.emplace_back(value, o[1].get<std::string>(), chosen);
                }
                if (!found && !options.empty()) filled.insert(filled.begin(), options[0]);
                options = filled;
            }
            out += head.substr(0, head.find(' ', 8)) + "\n";
            for (const auto& [value, text, chosen] : options)
                out += value + "|" + text + (chosen ? "|selected\n" : "\n");
        }
        return out;
    };
    const std::string args = tech_edit(std::to_string(first_call_of(1)));
    const std::string first = lists(request(args));
    ASSERT_TRUE(has(first, "|Question")) << first.substr(0, 400);
    EXPECT_EQ(lists(request(args)), first) << "answered from the cache";
    hdtest::write_text(dir_.file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" +
                                                    db().dbparm() + "\nListCache=0\n");
    EXPECT_EQ(lists(request(args)), first) << "the cache off";
    hdtest::write_tressa(dir_, db().dbparm());
    auto other = db().connect_another();
    ASSERT_EQ(other->execute("UPDATE CALL_TYPES SET DESCRIPTION = 'Enquiry' WHERE CALL_TYPE = 2"), 0);
    const std::string changed = lists(request(args));
    EXPECT_TRUE(has(changed, "|Enquiry"));
    EXPECT_FALSE(has(changed, "|Question"));
}

TEST_P(CallPage, BadArgumentStringsEndTheSession) {
    const std::string conn = std::to_string(kTechConn);
    struct Case {
        std::string args;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"0\n1\n" + conn, "three fields"},
        {"0\n1\n" + conn + "\n1\n0\n0", "six fields"},
        {"0\n1\n99\n0", "no such connection"},
        {"0\n3\n" + conn + "\n0", "another user's connection"},
        {"0\nx\n" + conn + "\n0", "user id not a number"},
        {"0\n1\n" + conn + "x\n0", "connection not a number"},
    };
    for (const Case& c : cases) EXPECT_EQ(request(c.args), "SessionEnded") << c.why;
}

TEST_P(CallPage, TechnicianRightsDecideNewAndExistingCalls) {
    const long call = first_call_of(1);
    // Position 103 is EDITCALLDETAILS, 102 LOGNEWSUPPORTCALL.
    std::string rights = config::technician_rights();
    rights[102] = '0';
    db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = 1");
    EXPECT_TRUE(has_input(request(tech_new()), "cust_name"));
    std::string refused = request(tech_edit(std::to_string(call)));
    EXPECT_TRUE(has(refused, "Insufficient Rights")) << refused.substr(0, 300);
    EXPECT_TRUE(has(refused, "qvUserInfoPage.asp"));
    rights = config::technician_rights();
    rights[101] = '0';
    db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = 1");
    EXPECT_TRUE(has(request(tech_new()), "Insufficient Rights"));
    EXPECT_TRUE(has_input(request(tech_edit(std::to_string(call))), "call_description"));
}

// A technician's new call: the allocated number, the dates moved back by the
// browser's offset, durations in seconds, the codes of the drop-downs.
TEST_P(CallPage, TechnicianSavesANewCall) {
    struct Case {
        int offset_minutes;
        const char* typed;
        const char* stored;
    } cases[] = {
        {0, "2026-03-10 14:00:00", "2026-03-10 14:00:00"},
        {-120, "2026-03-10 14:00:00", "2026-03-10 12:00:00"},
        {-120, "2026-03-10 00:30:00", "2026-03-09 22:30:00"},
        {300, "2026-03-10 23:00:00", "2026-03-11 04:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const long expected = next_call_no() + 1;
        std::string form = request(tech_new(c.offset_minutes));
        std::string result =
            save(tech_new(c.offset_minutes), form,
                 std::string("cust_name_0=1&product_description_0=1&call_type_description_0=2&"
                             "user_name_0=-1&call_description_0=Saved%20call&problem_0=It%20broke&"
                             "date_logged_0=") + c.typed + "&cc_hours_0=1&cc_mins_0=2&cc_secs_0=5");
        EXPECT_EQ(result, "") << "the empty text means saved: " << result.substr(0, 300);
        EXPECT_EQ(next_call_no(), expected);
        EXPECT_EQ(call_value(expected, "CALL_DESCRIPTION"), Value("Saved call"));
        EXPECT_EQ(call_value(expected, "CUST_NO").to_text(), "1");
        EXPECT_EQ(call_value(expected, "PRODUCT_NO").to_text(), "1");
        EXPECT_EQ(call_value(expected, "CALL_TYPE").to_text(), "2");
        EXPECT_TRUE(call_value(expected, "ASSIGNED_TO").is_null()) << "the placeholder stores null";
        EXPECT_TRUE(call_value(expected, "SERIAL_NO").is_null()) << "(None) is never stored";
        EXPECT_EQ(call_value(expected, "LOGGED_BY").to_text(), "1");
        EXPECT_EQ(call_value(expected, "CALL_DURATION").to_text(), "3725") << "1:02:05 in seconds";
        EXPECT_FALSE(call_value(expected, "DATE_MODIFIED").is_null());
        std::vector<Value> when{Value()};
        platform::db::Param p("n", Value(expected));
        EXPECT_GE(trans().select_into("SELECT DATE_LOGGED FROM LOGGED_CALLS WHERE CALL_NO = :n", {&p, 1}, when,
                                      std::vector<platform::db::Want>{platform::db::Want::DateTime}),
                  0);
        EXPECT_EQ(when[0].to_text(), c.stored);
    }
}

// Saves through the page write the calls' change log and leave its
// triggers as the hosts' sets of calls saw them (a change there would
// make every host build its sets again).
TEST_P(CallPage, SavesAreLoggedAndLeaveTheLogsTriggersAlone) {
    auto triggers = [&] {
        std::vector<Value> row{Value()};
        EXPECT_EQ(trans().select_into("SELECT " + config::call_changes_triggers_sql(trans().dialect(), true), {}, row,
                                      std::vector<platform::db::Want>{platform::db::Want::String}),
                  0)
            << trans().sqlerrtext;
        return row[0].to_text();
    };
    const std::string before = triggers();
    ASSERT_FALSE(before.empty());
    db().exec("DELETE FROM CALL_CHANGES");
    const long made = next_call_no() + 1;
    EXPECT_EQ(save(tech_new(), request(tech_new()),
                   "cust_name_0=1&product_description_0=1&call_type_description_0=2&user_name_0=-1&"
                   "call_description_0=Logged&problem_0=It%20broke"),
              "");
    const long edited = first_call_of(1);
    const std::string args = tech_edit(std::to_string(edited));
    EXPECT_TRUE(has(save(args, request(args), "call_description_0=Edited&problem_0=Still%20broken"), "Edited"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM CALL_CHANGES WHERE CALL_NO IN (" + std::to_string(made) + ", " +
                     std::to_string(edited) + ")"),
              2);
    EXPECT_EQ(triggers(), before);
}

TEST_P(CallPage, ARefusedNewCallIsNeverReportedAsSaved) {
    struct Case {
        const char* edit;
        const char* sql;  // run before the save
        const char* why;
    } cases[] = {
        {"call_description_0=x", "", "no customer chosen"},
        {"cust_name_0=-1&call_description_0=x", "", "the placeholder customer"},
        {"cust_name_0=1&call_description_0=x&problem_0=y",
         "DELETE FROM NEXT_ID WHERE TABLE_NAME = 'logged_calls'", "no key counter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
        std::string form = request(tech_new());
        if (*c.sql) db().exec(c.sql);
        std::string result = save(tech_new(), form, c.edit);
        EXPECT_TRUE(has(result, "<P id=hd_refusal><B>")) << "the form again: " << result.substr(0, 200);
        EXPECT_TRUE(has(result, "dwClient_dataForm"));
        EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls);
    }
}

// What the user left alone: texts keep the forms' initial empty text (never
// null), and an empty logging time becomes the time of the save, as a
// fresh request then shows it in browser time. No field is mandatory here.
TEST_P(CallPage, UntouchedFieldsOfASavedCall) {
    db().exec("UPDATE SYSPARAMS SET MANDATORY = '00000000000000'");
    struct Case {
        bool technician;
        int offset_minutes;
        const char* edit;
        const char* why;
    } cases[] = {
        {true, 0, "cust_name_0=1", "a technician's new call, nothing typed"},
        {true, -120, "cust_name_0=1&!date_logged_0=", "the logging time emptied, browser two hours ahead"},
        {false, 0, "", "a customer's new call, nothing typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const long expected = next_call_no() + 1;
        const std::string args = c.technician ? tech_new(c.offset_minutes)
                                              : customer_args(kOtherCustomer, kOtherCustomerConn, "2");
        EXPECT_EQ(save(args, request(args), c.edit), "");
        ASSERT_EQ(next_call_no(), expected);
        for (const char* column : {"CALL_DESCRIPTION", "PROBLEM"})
            EXPECT_EQ(call_value(expected, column), Value("")) << column;
        if (c.technician) {
            EXPECT_EQ(call_value(expected, "CONTACT_NAME"), Value(""));
            EXPECT_EQ(call_value(expected, "SOLUTION"), Value(""));
        }
        // The time of the save, stamped from the same clock as the change.
        EXPECT_FALSE(call_value(expected, "DATE_LOGGED").is_null());
        if (c.technician) {
            EXPECT_EQ(call_value(expected, "DATE_LOGGED"), call_value(expected, "DATE_MODIFIED"));
        }
    }

    // An edit that empties the logging time stores the time of the save too.
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string args = tech_edit(std::to_string(call), 300);
    std::string page = save(args, request(args), "!date_logged_0=");
    EXPECT_TRUE(has(page, "dwClient_dataForm")) << page.substr(0, 300);
    EXPECT_EQ(call_value(call, "DATE_LOGGED"), call_value(call, "DATE_MODIFIED"));
    EXPECT_EQ(input_value(page, "date_logged"), input_value(request(args), "date_logged"))
        << "shown in browser time";
}

TEST_P(CallPage, CustomerSavesANewCallForHisOwnCustomer) {
    const long expected = next_call_no() + 1;
    const std::string args = customer_args(kOtherCustomer, kOtherCustomerConn, "1");
    std::string form = request(args);
    EXPECT_EQ(save(args, form, "call_description_0=From%20the%20web&problem_0=Help"), "");
    EXPECT_EQ(call_value(expected, "CUST_NO").to_text(), "2") << "the user's customer, not the argument's";
    EXPECT_EQ(call_value(expected, "LOGGED_BY").to_text(), std::to_string(kOtherCustomer));
    EXPECT_EQ(call_value(expected, "WEB_CALL").to_text(), "1");
}

// An existing call: saved and shown again; closing stamps; dates shifted
// back only when changed; a context of another call refused.
TEST_P(CallPage, TechnicianEditsAnExistingCall) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const long other = number("SELECT MAX(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    ASSERT_GT(call, 0);
    ASSERT_NE(call, other);
    // Logged before the closing time below, with the solution that closing needs.
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-03-01 09:00:00', SOLUTION = 'Solved', "
              "CALL_DURATION = 0, TOTAL_DURATION = 0 WHERE CALL_NO = " +
              std::to_string(call));
    const std::string logged = call_value(call, "DATE_LOGGED").to_text();
    const std::string args = tech_edit(std::to_string(call), -120);

    // Unchanged dates stay as stored whatever the offset.
    std::string page = save(args, request(args), "call_description_0=Edited");
    EXPECT_TRUE(has(page, "Edited")) << page.substr(0, 300);
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("Edited"));
    EXPECT_EQ(call_value(call, "DATE_LOGGED").to_text(), logged);

    struct Case {
        const char* edit;
        const char* closed;
        bool closed_by_set;
        bool date_closed_set;
    } cases[] = {
        {"call_closed_0=1&date_closed_0=2026-03-10%2014:00:00", "1", true, true},
        {"call_description_0=again", "1", true, true},
        {"call_closed_0=0", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        save(args, request(args), c.edit);
        EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), c.closed);
        EXPECT_EQ(call_value(call, "CLOSED_BY").is_null(), !c.closed_by_set);
        if (c.closed_by_set) {
            EXPECT_EQ(call_value(call, "CLOSED_BY").to_text(), std::to_string(kTech));
        }
        EXPECT_EQ(call_value(call, "DATE_CLOSED").is_null(), !c.date_closed_set);
    }

    // A form of another call posted to this call's page changes neither call.
    const std::string other_args = tech_edit(std::to_string(other));
    const Value other_description = call_value(other, "CALL_DESCRIPTION");
    std::string foreign = save(args, request(other_args), "call_description_0=Hijacked");
    EXPECT_FALSE(has(foreign, "Hijacked"));
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("again"));
    EXPECT_EQ(call_value(other, "CALL_DESCRIPTION"), other_description);
    // Nor does an existing call's form posted as a new call.
    std::string as_new = save(tech_new(), request(args), "call_description_0=Hijacked");
    EXPECT_NE(as_new, "");
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("again"));
}

// The technician form's save of an existing call, column by column.
TEST_P(CallPage, TechnicianSaveAdjustsTheChangedColumns) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    struct Case {
        int offset_minutes;
        const char* edit;
        const char* column;
        const char* stored;  // "" null; nullptr: the save is refused and the column keeps its value
    } cases[] = {
        {0, "date_logged_0=2026-03-10%2000:30:00", "DATE_LOGGED", "2026-03-10 00:30:00"},
        {-120, "date_logged_0=2026-03-10%2000:30:00", "DATE_LOGGED", "2026-03-09 22:30:00"},
        {60, "date_logged_0=2026-03-10%2023:30:00", "DATE_LOGGED", "2026-03-11 00:30:00"},
        {-120, "cbx_due_date_0=1&due_date_0=2026-04-01%2010:00:00", "DUE_DATE", "2026-04-01 08:00:00"},
        {0, "cbx_due_date_0=0&due_date_0=2026-04-01%2010:00:00", "DUE_DATE", ""},
        {0, "call_category_description_0=2&sub_category_description_0=5", "SUB_CATEGORY_ID", "5"},
        {0, "sub_category_description_0=", "SUB_CATEGORY_ID", ""},
        {0, "cc_hours_0=2&cc_mins_0=0&cc_secs_0=1", "CALL_DURATION", "7201"},
        {0, "cc_mins_0=75", "CALL_DURATION", nullptr},
        {0, "serial_no_0=-1", "SERIAL_NO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::string args = tech_edit(std::to_string(call), c.offset_minutes);
        const Value before = call_value(call, c.column);
        std::string result = save(args, request(args), c.edit);
        Value after = call_value(call, c.column);
        if (!c.stored) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(has(result, "<P id=hd_refusal><B>")) << "refused, the form again: " << result.substr(0, 200);
            continue;
        }
        EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
        // The form shown after the save reads as a fresh request shows it:
        // dates in browser time, never in stored time.
        for (const char* date : {"date_logged", "due_date", "date_closed"})
            EXPECT_EQ(input_value(result, date), input_value(request(args), date)) << date;
        if (!*c.stored) {
            EXPECT_TRUE(after.is_null()) << after.to_text();
        } else {
            std::vector<Value> row{Value()};
            platform::db::Param p("n", Value(call));
            const bool date = std::string(c.column).find("DATE") != std::string::npos;
            EXPECT_GE(trans().select_into(
                          "SELECT " + std::string(c.column) + " FROM LOGGED_CALLS WHERE CALL_NO = :n", {&p, 1}, row,
                          std::vector<platform::db::Want>{date ? platform::db::Want::DateTime
                                                               : platform::db::Want::Auto}),
                      0);
            EXPECT_EQ(row[0].to_text(), c.stored);
        }
    }
}

// The save applies the submit checks of the page's script, with its texts,
// whatever was posted: the mandatory levels (the install's: description and
// problem always, the solution on closing) and the closing rules. A closed
// call without its closing time gets the time of the save.
TEST_P(CallPage, TheSaveKeepsTheScriptsRules) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CALL_NO IN "
                             "(SELECT CALL_NO FROM ADDITIONAL_CALLS)");
    ASSERT_GT(call, 0);
    const std::string c = std::to_string(call);
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2001-03-01 10:00:00', SOLUTION = '', CALL_DURATION = 0, "
              "TOTAL_DURATION = 0, DATE_CLOSED = NULL, CALL_DESCRIPTION = 'Described', PROBLEM = 'Broken' "
              "WHERE CALL_NO = " + c);
    db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2001-03-10 12:00:00' WHERE CALL_NO = " + c);
    const std::string args = tech_edit(c);
    const std::string closing = "call_closed_0=1&solution_0=Fixed&date_closed_0=";
    struct Case {
        std::string edit;
        const char* refusal;
    } cases[] = {
        {"call_closed_0=1", "Please enter a value for 'Solution'"},
        {"call_description_0=", "Please enter a value for 'Call Description'"},
        {"call_description_0=%20%20%20", "Please enter a value for 'Call Description'"},
        {"problem_0=&call_closed_0=1", "Please enter a value for 'Problem'"},
        {"problem_0=%09%0D%0A%20&call_closed_0=1", "Please enter a value for 'Problem'"},
        {"call_closed_0=1&solution_0=Fixed&cc_hours_0=2&cc_total_hours_0=1",
         "Total Duration cannot be less than Call Duration"},
        {closing + "2999-01-01%2010:00:00", "Date Closed cannot be greater than current date"},
        {closing + "2001-02-01%2010:00:00", "Date Closed cannot be less than Date Logged"},
        {closing + "2001-03-01%2009:59:00", "Time Closed must be greater than Time Logged"},
        {closing + "2001-03-05%2010:00:00", "Date closed cannot be less than date logged of last additional call"},
        {closing + "2001-03-10%2012:00:00", "Time closed cannot be less than time logged of last additional call"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.edit);
        EXPECT_TRUE(refused_with(save(args, request(args), k.edit), k.refusal));
        EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "0");
        EXPECT_EQ(call_value(call, "SOLUTION"), Value(""));
        EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("Described"));
        EXPECT_TRUE(call_value(call, "DATE_CLOSED").is_null());
    }
    EXPECT_TRUE(has(save(args, request(args), closing + "2001-03-10%2012:01:00"), "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "1");
    db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 0, DATE_CLOSED = NULL, CLOSED_BY = NULL WHERE CALL_NO = " + c);
    EXPECT_TRUE(has(save(args, request(args), "call_closed_0=1&solution_0=Fixed"), "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "1");
    EXPECT_EQ(call_value(call, "CLOSED_BY").to_text(), std::to_string(kTech));
    EXPECT_FALSE(call_value(call, "DATE_CLOSED").is_null()) << "the time of the save";
    EXPECT_EQ(call_value(call, "DATE_CLOSED"), call_value(call, "DATE_MODIFIED"));
}

// The save applies the script's logged-date rules to a date typed on the
// technician form, in stored time, against the host's clock with the forms'
// five minutes for a browser clock ahead: not on a later day (message01) or
// a later minute today (message02); not on a day after the first further
// call (message03), nor at or after its minute that day (message04). The
// first rule broken answers, after the mandatory fields and before the
// closing rules; nothing is written.
TEST_P(CallPage, TheSaveKeepsTheLoggedDateRules) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CALL_NO IN (SELECT "
                             "CALL_NO FROM ADDITIONAL_CALLS GROUP BY CALL_NO HAVING COUNT(*) > 1)");
    ASSERT_GT(call, 0);
    const std::string c = std::to_string(call);
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-06-01 09:00:00', SOLUTION = '', CALL_DURATION = 0, "
              "TOTAL_DURATION = 0 WHERE CALL_NO = " + c);
    // The first further call is the earliest, whatever its number.
    db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2026-06-12 08:00:00' WHERE CALL_NO = " + c);
    db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2026-06-10 12:00:00' WHERE ADDITIONAL_CALL_NO = " +
              std::to_string(number("SELECT MAX(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " + c)));

    const int64_t morning = clock_at(2026, 6, 15, 10, 30), midnight = clock_at(2026, 6, 15, 23, 58);
    const char* const future_date = "Date Logged cannot be greater than current date";
    const char* const future_time = "Time Logged cannot be greater than current time";
    const char* const after_first_date = "Date Logged cannot be greater than Date Logged of first Additional Call";
    const char* const after_first_time = "Time Logged must be less than Time Logged of first Additional Call";
    const std::string new_call = "cust_name_0=1&call_description_0=Down&problem_0=Broken&date_logged_0=";
    struct Case {
        bool edit;           // the stored call, else a new one
        int offset_minutes;  // the browser's
        int64_t clock;
        std::string posted;
        const char* refusal;  // nullptr: saved
    } cases[] = {
        {false, 0, morning, new_call + "2026-06-15%2010:30:00", nullptr},
        {false, 0, morning, new_call + "2026-06-15%2010:35:00", nullptr},
        {false, 0, morning, new_call + "2026-06-15%2010:36:00", future_time},
        {false, 0, morning, new_call + "2026-06-16%2000:00:00", future_date},
        {false, -120, morning, new_call + "2026-06-15%2012:35:00", nullptr},
        {false, -120, morning, new_call + "2026-06-15%2012:36:00", future_time},
        {false, 0, midnight, new_call + "2026-06-16%2000:03:00", nullptr},
        {false, 0, midnight, new_call + "2026-06-16%2000:04:00", future_time},
        {false, 0, morning, "cust_name_0=1&problem_0=Broken&date_logged_0=2026-06-16%2000:00:00",
         "Please enter a value for 'Call Description'"},
        {true, 0, morning, "date_logged_0=2026-06-10%2011:59:00", nullptr},
        {true, 0, morning, "date_logged_0=2026-06-10%2012:00:00", after_first_time},
        {true, 0, morning, "date_logged_0=2026-06-10%2018:00:00", after_first_time},
        {true, 0, morning, "date_logged_0=2026-06-11%2008:00:00", after_first_date},
        {true, -120, morning, "date_logged_0=2026-06-10%2014:00:00", after_first_time},
        {true, -120, morning, "date_logged_0=2026-06-10%2013:59:00", nullptr},
        {true, 0, morning, "date_logged_0=2026-06-16%2008:00:00", future_date},
        {true, 0, morning,
         "date_logged_0=2026-06-11%2008:00:00&call_closed_0=1&solution_0=Fixed&date_closed_0=2999-01-01%2010:00:00",
         after_first_date},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.posted + " at offset " + std::to_string(k.offset_minutes));
        const std::string args = k.edit ? tech_edit(c, k.offset_minutes) : tech_new(k.offset_minutes);
        const long next = next_call_no();
        db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-06-01 09:00:00' WHERE CALL_NO = " + c);
        const std::string result = save_at(k.clock, args, k.posted);
        if (k.refusal) {
            EXPECT_TRUE(refused_with(result, k.refusal));
            EXPECT_EQ(next_call_no(), next);
            EXPECT_EQ(call_date(call, "DATE_LOGGED"), "2026-06-01 09:00:00");
            EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "0");
        } else if (k.edit) {
            EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
            EXPECT_NE(call_date(call, "DATE_LOGGED"), "2026-06-01 09:00:00");
        } else {
            EXPECT_EQ(result, "") << result.substr(0, 300);
            EXPECT_EQ(next_call_no(), next + 1);
        }
    }

    // A refused form comes back as posted and saves once the date is put right.
    const std::string args = tech_edit(c);
    const std::string refused = save_at(morning, args, "call_description_0=Kept&date_logged_0=2026-06-10%2012:00:00");
    ASSERT_TRUE(refused_with(refused, after_first_time));
    EXPECT_TRUE(has(input_value(refused, "date_logged"), "12:00")) << input_value(refused, "date_logged");
    EXPECT_EQ(field_text(refused, "call_description"), "Kept");
    EXPECT_TRUE(has(save_at(morning, args, "date_logged_0=2026-06-10%2011:00:00", refused), "dwClient_dataForm"));
    EXPECT_EQ(call_date(call, "DATE_LOGGED"), "2026-06-10 11:00:00");
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("Kept"));

    // Only a typed date is checked: a stored one (here after both the clock
    // and the first further call, as a clock put back or an import leaves
    // it) does not stop other edits, and an emptied one is the save's time.
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-06-15 11:00:00' WHERE CALL_NO = " + c);
    EXPECT_TRUE(has(save_at(morning, args, "call_description_0=Untouched%20date"), "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("Untouched date"));
    EXPECT_EQ(call_date(call, "DATE_LOGGED"), "2026-06-15 11:00:00");
    EXPECT_TRUE(has(save_at(morning, args, "!date_logged_0="), "dwClient_dataForm"));
    EXPECT_EQ(call_date(call, "DATE_LOGGED"), call_date(call, "DATE_MODIFIED"));
}

// A closing is held against the stored date logged and the last further
// call only once they have come. One stored after now (a clock put back, an
// import) would refuse every closing, none of which may lie after now; one
// that has come still refuses a closing before it.
TEST_P(CallPage, AClosingIsHeldOnlyAgainstStoredDatesThatHaveCome) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CALL_NO IN (SELECT "
                             "CALL_NO FROM ADDITIONAL_CALLS GROUP BY CALL_NO HAVING COUNT(*) > 1)");
    ASSERT_GT(call, 0);
    const std::string c = std::to_string(call);
    const std::string last =
        std::to_string(number("SELECT MAX(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " + c));
    const int64_t morning = clock_at(2026, 6, 15, 10, 30);
    const std::string closing = "call_closed_0=1&solution_0=Fixed";  // stamped with the save's time
    const std::string typed = closing + "&date_closed_0=";
    struct Case {
        const char* logged;        // stored
        const char* last_further;  // stored; the first is earlier
        std::string posted;
        const char* refusal;  // nullptr: closed
    } cases[] = {
        {"2026-06-16 09:00:00", "2026-06-10 12:00:00", closing, nullptr},
        {"2026-06-15 10:31:00", "2026-06-10 12:00:00", closing, nullptr},
        {"2026-06-16 09:00:00", "2026-06-10 12:00:00", typed + "2026-06-12%2010:00:00", nullptr},
        {"2026-06-01 09:00:00", "2026-06-16 08:00:00", closing, nullptr},
        {"2026-06-01 09:00:00", "2026-06-15 10:31:00", closing, nullptr},
        {"2026-06-15 10:30:00", "2026-06-10 12:00:00", typed + "2026-06-15%2010:29:00",
         "Time Closed must be greater than Time Logged"},
        {"2026-06-03 09:00:00", "2026-06-10 12:00:00", typed + "2026-06-02%2010:00:00",
         "Date Closed cannot be less than Date Logged"},
        {"2026-06-01 09:00:00", "2026-06-15 10:30:00", typed + "2026-06-15%2010:29:00",
         "Time closed cannot be less than time logged of last additional call"},
        {"2026-06-16 09:00:00", "2026-06-15 10:00:00", typed + "2026-06-14%2010:00:00",
         "Date closed cannot be less than date logged of last additional call"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.logged) + " / " + k.last_further + ": " + k.posted);
        db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '" + std::string(k.logged) + "', CALL_CLOSED = 0, "
                  "DATE_CLOSED = NULL, CLOSED_BY = NULL, SOLUTION = '', CALL_DURATION = 0, TOTAL_DURATION = 0, "
                  "DATE_MODIFIED = '2026-06-01 00:00:00' WHERE CALL_NO = " + c);
        db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2026-05-20 08:00:00' WHERE CALL_NO = " + c);
        db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '" + std::string(k.last_further) +
                  "' WHERE ADDITIONAL_CALL_NO = " + last);
        const std::string result = save_at(morning, tech_edit(c), k.posted);
        if (k.refusal) {
            EXPECT_TRUE(refused_with(result, k.refusal));
            EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "0");
        } else {
            EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
            EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "1");
        }
        EXPECT_EQ(call_date(call, "DATE_LOGGED"), k.logged) << "a stored date stays as stored";
    }
}

// New calls: a level-2 field is required of whoever logs the call, but of a
// customer only where his form shows it (the install hides the assigned
// technician from customers).
TEST_P(CallPage, NewCallsNeedTheirMandatoryFields) {
    db().exec("UPDATE SYSPARAMS SET MANDATORY = '20020210020000'");  // contact and assigned to always
    const std::string customer = customer_args(kOtherCustomer, kOtherCustomerConn, "2");
    const std::string full = "contact_name_0=Ann&call_description_0=Down&problem_0=No%20power";
    struct Case {
        bool technician;
        std::string edit;
        const char* refusal;  // nullptr: saved
    } cases[] = {
        {false, "contact_name_0=Ann&problem_0=Help", "Please enter a value for 'Call Description'"},
        {false, "contact_name_0=Ann&call_description_0=Down", "Please enter a value for 'Problem'"},
        {false, "contact_name_0=Ann&call_description_0=%20%20%20&problem_0=Help",
         "Please enter a value for 'Call Description'"},
        {true, "cust_name_0=1&user_name_0=1&contact_name_0=Ann&call_description_0=Down&problem_0=%20%0A%20",
         "Please enter a value for 'Problem'"},
        {false, "contact_name_0=&call_description_0=Down&problem_0=Help", "Please enter a value for 'Contact Name'"},
        {false, full, nullptr},
        {true, "cust_name_0=1&" + full, "Please enter a value for 'Assigned To'"},
        {true, full + "&user_name_0=1", "Please enter a value for 'Customer'"},
        {true, "cust_name_0=1&user_name_0=1&" + full, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.edit);
        const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
        const std::string args = k.technician ? tech_new() : customer;
        const std::string result = save(args, request(args), k.edit);
        if (k.refusal) {
            EXPECT_TRUE(refused_with(result, k.refusal));
            EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls);
        } else {
            EXPECT_EQ(result, "") << result.substr(0, 300);
            EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls + 1);
        }
    }
}

// A save the server refuses shows the form again as it was posted, every
// typed value (escaped) kept and the message at its head; nothing is
// stored. The rows are those posted, not as the checks began to change
// them: dates stay in browser time, durations in their parts.
TEST_P(CallPage, ARefusedSaveShowsWhatWasTyped) {
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss'");
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string stored = tech_edit(std::to_string(call), -120);
    const std::string customer = customer_args(kCustomer, kCustomerConn, "1");
    const std::string odd = "<b>R&D</b> \"it's\"";
    const std::string posted = "%3Cb%3ER%26D%3C%2Fb%3E%20%22it's%22";
    struct Case {
        std::string args, edit, refusal;
        std::vector<std::pair<const char*, std::string>> shown;  // input, value as the form writes it
    } cases[] = {
        {customer, "call_description_0=" + posted, "Please enter a value for 'Problem'",
         {{"call_description", platform::dw::html_escape(odd)}}},
        {customer, "contact_name_0=Ann&problem_0=" + posted, "Please enter a value for 'Call Description'",
         {{"contact_name", "Ann"}}},
        {tech_new(), "call_description_0=" + posted + "&problem_0=Down&cc_hours_0=2&cc_mins_0=5",
         "Please enter a value for 'Customer'",
         {{"call_description", platform::dw::html_escape(odd)}, {"cc_hours", "2"}, {"cc_mins", "5"}}},
        {stored, "call_closed_0=1&solution_0=" + posted + "&date_closed_0=2999-01-01%2010:00:00",
         "Date Closed cannot be greater than current date", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
        const std::string result = save(c.args, request(c.args), c.edit);
        EXPECT_TRUE(refused_with(result, c.refusal));
        for (const auto& [input, value] : c.shown) EXPECT_EQ(field_text(result, input), value) << input;
        EXPECT_TRUE(has(result, platform::dw::html_escape(odd))) << "the typed text, escaped";
        EXPECT_FALSE(has(result, odd)) << "never as markup";
        EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls);
    }
    // The stored call's closing date shows as typed, in browser time, and
    // the form shown again saves once corrected.
    const std::string again = save(stored, request(stored), "call_closed_0=1&solution_0=Fixed&date_closed_0=2999-01-01%2010:00:00");
    EXPECT_TRUE(has(input_value(again, "date_closed"), "2999")) << input_value(again, "date_closed");
    EXPECT_TRUE(has(input_value(again, "date_closed"), "10:00")) << input_value(again, "date_closed");
    EXPECT_TRUE(has(save(stored, again, "date_closed_0="), "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "CALL_CLOSED").to_text(), "1");
    EXPECT_EQ(call_value(call, "SOLUTION"), Value("Fixed"));
    // A customer's refused new call, its problem then given, is logged once.
    const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
    const std::string first = save(customer, request(customer), "call_description_0=Down");
    ASSERT_TRUE(refused_with(first, "Please enter a value for 'Problem'"));
    EXPECT_EQ(save(customer, first, "problem_0=No%20power"), "");
    EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls + 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_DESCRIPTION = 'Down' AND PROBLEM = 'No power'"), 1);
}

// A refused save shows every choice as posted, and the codes beside them
// alike: the script keeps the chosen customer's serial numbers and
// contracts (it clears them when the customer's code differs from the
// choice), a new call's stopwatch stays stopped at the typed duration, and
// the form saved again unchanged stores what was chosen.
TEST_P(CallPage, ARefusedSaveKeepsEveryChoice) {
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss'");
    const std::string args = tech_new();
    const std::pair<const char*, const char*> chosen[] = {
        {"cust_name", "1"},           {"product_description", "1"}, {"serial_no", "LJ4-1001"},
        {"contract_description", "1"}, {"user_name", "-1"},          {"call_type_description", "1"}};
    std::string part = "call_description_0=Jams&problem_0=Paper&cc_hours_0=1&cc_mins_0=2&cc_secs_0=3&"
                       "cc_total_hours_0=2&date_logged_0=2001-01-01%2009:00:00&call_closed_0=1&solution_0=Done&"
                       "date_closed_0=2999-01-01%2010:00:00";
    for (const auto& [control, value] : chosen) part += std::string("&") + control + "_0=" + value;
    const long before = next_call_no();
    const std::string refused = save(args, request(args), part);
    ASSERT_TRUE(refused_with(refused, "Date Closed cannot be greater than current date"))
        << refused.substr(0, 300);
    for (const auto& [control, value] : chosen) EXPECT_EQ(hdtest::chosen_option(refused, control), value) << control;
    EXPECT_EQ(input_value(refused, "cc_hours") + ":" + input_value(refused, "cc_mins") + ":" +
                  input_value(refused, "cc_secs"),
              "1:2:3");
    const nlohmann::json data = nlohmann::json::parse(hdtest::data_block_of(refused, "logged_calls_data"));
    EXPECT_EQ(data.at("lists_customer"), 1) << "the lists of the customer chosen";
    EXPECT_FALSE(data.at("serials").empty());
    EXPECT_EQ(data.at("new_call"), false) << "the stopwatch is not started again";

    ASSERT_EQ(save(args, refused, "date_closed_0=2001-01-01%2010:00:00"), "");
    const long call = next_call_no();
    ASSERT_EQ(call, before + 1);
    EXPECT_EQ(call_value(call, "CUST_NO").to_text(), "1");
    EXPECT_EQ(call_value(call, "PRODUCT_NO").to_text(), "1");
    EXPECT_EQ(call_value(call, "SERIAL_NO"), Value("LJ4-1001"));
    EXPECT_EQ(call_value(call, "CUSTOMER_CONTRACT_NO").to_text(), "1");
    EXPECT_TRUE(call_value(call, "ASSIGNED_TO").is_null()) << "(Not Assigned), not the default";
    EXPECT_EQ(call_value(call, "CALL_TYPE").to_text(), "1");
    EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), "3723");
}

TEST_P(CallPage, DurationsAreStoredInSeconds) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string args = tech_edit(std::to_string(call));
    db().exec("UPDATE LOGGED_CALLS SET CALL_DURATION = 3725 WHERE CALL_NO = " + std::to_string(call));
    std::string page = request(args);
    // 3725 seconds show as 1, 2 and 5.
    EXPECT_TRUE(has_input(page, "cc_hours")) << "hours, minutes and seconds";
    EXPECT_FALSE(has_input(page, "call_duration"));
    EXPECT_EQ(input_value(page, "cc_hours") + ":" + input_value(page, "cc_mins") + ":" + input_value(page, "cc_secs"),
              "1:2:5");
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'Standard'");
    page = request(args);
    EXPECT_FALSE(has_input(page, "cc_hours"));
    EXPECT_TRUE(has_input(page, "call_duration"));
    save(args, page, "call_duration_0=90");
    EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), "90");
}

// Every duration format: "standard" in any letter case draws the plain
// durations and no hours, minutes and seconds (nor their hint); any other
// value, NULL included, the parts. What is typed is what is stored; what
// the browser posts for fields the form does not draw is never taken.
TEST_P(CallPage, EveryDurationFormatSavesTheDurationsTyped) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string args = tech_edit(std::to_string(call));
    for (const auto& f : hdtest::kDurationFormats) {
        SCOPED_TRACE(f.sql);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = ") + f.sql);
        db().exec("UPDATE LOGGED_CALLS SET CALL_DURATION = 3725, TOTAL_DURATION = 5415 WHERE CALL_NO = " +
                  std::to_string(call));
        const std::string page = request(args);
        for (const char* plain : {"call_duration", "total_duration"}) EXPECT_EQ(has_input(page, plain), f.standard);
        for (const char* part : {"cc_hours", "cc_total_secs"}) EXPECT_EQ(has_input(page, part), !f.standard);
        EXPECT_EQ(has(page, "( hh:mm:ss )"), !f.standard) << "the format hints go with the parts";
        EXPECT_TRUE(has(save(args, page, "call_description_0=Untouched"), "dwClient_dataForm"));
        EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), "3725");
        EXPECT_EQ(call_value(call, "TOTAL_DURATION").to_text(), "5415");
        const char* typed = f.standard ? "call_duration_0=120&total_duration_0=150&cc_mins_0=9&cc_total_mins_0=9"
                                       : "cc_hours_0=0&cc_mins_0=2&cc_secs_0=0&cc_total_hours_0=0&cc_total_mins_0=2&"
                                         "cc_total_secs_0=30&call_duration_0=9&total_duration_0=9";
        EXPECT_TRUE(has(save(args, request(args), typed), "dwClient_dataForm"));
        EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), "120");
        EXPECT_EQ(call_value(call, "TOTAL_DURATION").to_text(), "150");
    }
}

// The hours field's 0 to 99 holds for what the user typed, never for what
// the page filled in from the row; a negative duration is refused whatever
// the format, with the text the form's script shows.
TEST_P(CallPage, DurationsRoundTripAndAreCheckedOnTheServer) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string args = tech_edit(std::to_string(call));
    struct Case {
        const char* format;
        long call_duration, total_duration;  // stored before the save
        const char* edit;
        long call_after, total_after;  // -1: refused with the text below
        const char* refusal;
    } cases[] = {
        {"hh:mm:ss", 360125, 400000, "call_description_0=only%20this", 360125, 400000, ""},
        {"hh:mm:ss", 7200000, 0, "call_description_0=only%20this", 7200000, 0, ""},
        {"hh:mm:ss", 360125, 0, "cc_mins_0=5", 360305, 0, ""},
        {"hh:mm:ss", 360125, 400000, "cc_total_secs_0=0", 360125, 399960, ""},
        {"hh:mm:ss", 3725, 0, "cc_hours_0=120", -1, -1, "Invalid 'Call Duration'"},
        {"hh:mm:ss", 3725, 0, "cc_secs_0=-1", -1, -1, "Invalid 'Call Duration'"},
        {"hh:mm:ss", 3725, 0, "cc_total_mins_0=60", -1, -1, "Invalid 'Total Duration'"},
        {"Standard", 3725, 0, "call_duration_0=-5", -1, -1, "Invalid 'Call Duration'"},
        {"Standard", 3725, 0, "total_duration_0=-1", -1, -1, "Invalid 'Total Duration'"},
        {"Standard", 3725, 0, "call_duration_0=0", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.edit);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = '") + c.format + "'");
        db().exec("UPDATE LOGGED_CALLS SET CALL_DURATION = " + std::to_string(c.call_duration) +
                  ", TOTAL_DURATION = " + std::to_string(c.total_duration) + " WHERE CALL_NO = " +
                  std::to_string(call));
        const std::string result = save(args, request(args), c.edit);
        if (c.call_after < 0) {
            EXPECT_TRUE(refused_with(result, c.refusal));
            EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), std::to_string(c.call_duration));
            EXPECT_EQ(call_value(call, "TOTAL_DURATION").to_text(), std::to_string(c.total_duration));
            continue;
        }
        EXPECT_TRUE(has(result, "dwClient_dataForm")) << result.substr(0, 300);
        EXPECT_EQ(call_value(call, "CALL_DURATION").to_text(), std::to_string(c.call_after));
        EXPECT_EQ(call_value(call, "TOTAL_DURATION").to_text(), std::to_string(c.total_after));
    }
}

// Texts are stored whole up to their bound and refused above it, naming
// the field as the form labels it (relabelled by language.ini): the
// problem takes the bound of long texts (65536 characters unless tressa.ini
// says otherwise), the contact name its column's 50.
TEST_P(CallPage, LongTextsAreStoredWholeOrRefused) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const Value before = call_value(call, "PROBLEM");
    const std::string args = tech_edit(std::to_string(call));
    const std::string whole(65536, 'p');
    EXPECT_EQ(save(args, request(args), "problem_0=" + whole + "p"),
              "&#39;Problem&#39; takes at most 65536 characters.");
    EXPECT_EQ(call_value(call, "PROBLEM"), before);
    hdtest::write_text(dir_.file("language.ini"), "[call details tab]\ncontactname=Caller\n");
    EXPECT_EQ(save(args, request(args), "contact_name_0=" + std::string(51, 'c')),
              "&#39;Caller&#39; takes at most 50 characters.");
    EXPECT_TRUE(has(save(args, request(args), "problem_0=" + whole + "&contact_name_0=" + std::string(50, 'c')),
                    "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "PROBLEM"), Value(whole)) << "never cut";
    EXPECT_EQ(call_value(call, "CONTACT_NAME"), Value(std::string(50, 'c')));
}

TEST_P(CallPage, LabelsTitleAndTabsFromTheLanguageFile) {
    struct Case {
        const char* language;
        std::vector<const char*> shown;
    } cases[] = {
        {"", {"Log a Support Call", "Call Details", "Additional Calls", "Problem:"}},
        {"[call details tab]\nproblem=Fault\ntabname=Details\n[support menu]\nlogcall=New call\n"
         "[additional calls tab]\ntabname=Further\n",
         {"Fault:", "Details", "Further", "New call"}},
        {"[call details tab]\nproblem=   \n", {"Problem:"}},
        {"[call details tab]\nproblem=It's\n", {"It's:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        hdtest::write_text(dir_.file("language.ini"), c.language);
        std::string page = request(tech_new());
        for (const char* text : c.shown) EXPECT_TRUE(has(page, text)) << text;
    }
    // The demo defines call custom fields: technicians get their tab.
    std::string page = request(tech_edit(std::to_string(first_call_of(1))));
    EXPECT_TRUE(has(page, "qvCustomFields.asp?system_type=L&amp;system_no=") ||
                has(page, "qvCustomFields.asp?system_type=L&system_no="))
        << page.substr(0, 200);
}

// The language.ini that hdadmin writes holds the English texts: the pages
// read the same with it as without it, but for the two texts the file
// settles differently (the title shares its key with the menu entry, and
// relabelled check boxes get a colon).
TEST_P(CallPage, TheInstalledLanguageFileHoldsTheEnglishTexts) {
    const std::string pages[] = {tech_new(), tech_edit(std::to_string(first_call_of(1)), -60),
                                 customer_args(kCustomer, kCustomerConn, "1")};
    // Without what differs between two requests: the sealed context and the
    // customer form's time stamp of its new row.
    auto without_context = [](std::string page) {
        const std::string ctx = hdtest::context_of(page);
        if (!ctx.empty()) page.replace(page.find(ctx), ctx.size(), "");
        static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
        return std::regex_replace(page, stamp, "<now>");
    };
    for (const std::string& args : pages) {
        SCOPED_TRACE(args);
        std::filesystem::remove(dir_.file("language.ini"));
        std::string english = without_context(request(args));
        hdtest::write_text(dir_.file("language.ini"), config::language_ini_text(""));
        const std::string installed = without_context(request(args));
        const std::pair<std::string, std::string> settled[] = {
            {">Log a Support Call<", ">Log A Call<"},
            {"> Out Of Hours<", "> Out Of Hours:<"},
            {"> Due Date<", "> Due Date:<"},
            {"> Call Closed<", "> Call Closed:<"},
        };
        for (const auto& [before, after] : settled)
            for (size_t at = english.find(before); at != std::string::npos; at = english.find(before, at))
                english.replace(at, before.size(), after);
        const auto diff = std::mismatch(installed.begin(), installed.end(), english.begin(), english.end());
        const size_t at = static_cast<size_t>(diff.first - installed.begin());
        EXPECT_EQ(installed, english) << "first difference at " << at << ":\n  with the file:    "
                                      << installed.substr(at < 120 ? 0 : at - 120, 240) << "\n  without it: "
                                      << english.substr(at < 120 ? 0 : at - 120, 240);
    }
}

// A form belongs to the session it was made for, and to its lifetime: in
// any other it is refused and nothing is written.
TEST_P(CallPage, AFormBelongsToItsSession) {
    const std::string own = customer_args(kCustomer, kCustomerConn, "1");
    const std::string other = customer_args(kOtherCustomer, kOtherCustomerConn, "2");
    struct Case {
        const char* why;
        std::string args;
        platform::dw::HtmlSession posted;
        bool saved;
    } cases[] = {
        {"another customer's session", other, session("northfield"), false},
        {"a later logon of the same customer", own, session("carol-2"), false},
        {"no session", own, platform::dw::HtmlSession{}, false},
        {"after the session's lifetime", own, session("carol", kNow + kLifetime + 1), false},
        {"the session it was made in", own, session("carol", kNow + 60), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
        const long expected = next_call_no() + 1;
        const std::string result =
            save_in(session("carol"), own, c.posted, c.args, "call_description_0=Posted&problem_0=x");
        EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls + (c.saved ? 1 : 0));
        if (!c.saved) {
            EXPECT_NE(result, "");
            EXPECT_EQ(result.find('<'), std::string::npos) << result.substr(0, 200);
            continue;
        }
        EXPECT_EQ(result, "");
        EXPECT_EQ(call_value(expected, "CUST_NO").to_text(), "1");
        EXPECT_EQ(call_value(expected, "LOGGED_BY").to_text(), std::to_string(kCustomer));
    }
    // A technician's edit form likewise.
    const long call = first_call_of(1);
    const std::string args = tech_edit(std::to_string(call));
    const Value before = call_value(call, "CALL_DESCRIPTION");
    EXPECT_NE(save_in(session("tech"), args, session("tech-2"), args, "call_description_0=Replayed"), "");
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), before);
}

// Codes posted for drop-downs must be ones the page offered to that user:
// the lists it generated, or for the lists the browser rebuilds, rows that
// exist for the call's customer, product and category.
TEST_P(CallPage, PostedCodesMustBeOffered) {
    const std::string customer = customer_args(kCustomer, kCustomerConn, "1");
    const std::string tech = tech_new();
    const std::string tech_base = "cust_name_0=1&product_description_0=1&call_description_0=x&";
    // The forms draw their shared lists' chosen options alone: the check
    // reads the lists on the server, not what the HTML drew.
    ASSERT_TRUE(has(request(tech), "data-hd-list=\"qvSearchLists.asp?list=call.cust_name&amp;v="));
    ASSERT_TRUE(has(request(customer), "data-hd-list=\"qvSearchLists.asp?list=call.call_type_description&amp;v="));
    struct Case {
        const char* why;
        std::string args;
        std::string edit;
        bool saved;
        const char* field = "";  // the label a refusal names
    } cases[] = {
        {"a product never offered", customer, "product_description_0=999", false, "Product"},
        {"a call type never offered", customer, "call_type_description_0=77", false, "Call Type"},
        {"a category never offered", customer, "call_category_description_0=55", false, "Call Category"},
        {"another customer's product", customer, "product_description_0=4", false, "Product"},
        {"a status never offered", customer, "call_status_description_0=42", false, "Call Status"},
        {"text for a code", customer, "call_type_description_0=abc", false, "Call Type"},
        {"the customer's own product", customer,
         "product_description_0=3&call_type_description_0=2&call_description_0=x", true},
        {"no product", customer, "product_description_0=-1&call_description_0=x", true},
        {"a customer that does not exist", tech, "cust_name_0=999&call_description_0=x", false, "Customer"},
        {"a sub-category of another category", tech, tech_base + "call_category_description_0=1&sub_category_description_0=5",
         false, "Sub Category"},
        {"a sub-category of the category", tech, tech_base + "call_category_description_0=2&sub_category_description_0=5",
         true},
        {"another customer's serial number", tech, tech_base + "serial_no_0=PB-2001", false, "Serial No"},
        {"a serial number of another product", tech, "cust_name_0=2&product_description_0=4&serial_no_0=PB-2001", false,
         "Serial No"},
        {"the customer's serial number", tech, tech_base + "serial_no_0=LJ4-1001", true},
        {"another customer's contract", tech, tech_base + "contract_description_0=2", false, "Contract"},
        {"the customer's contract", tech, tech_base + "contract_description_0=1", true},
        {"no contract", tech, tech_base + "contract_description_0=", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const long calls = number("SELECT COUNT(*) FROM LOGGED_CALLS");
        const std::string result = save(c.args, request(c.args), c.edit + "&problem_0=p");
        EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), calls + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(result, "");
        } else {
            EXPECT_EQ(result, std::string("Please choose one of the values offered for ") + c.field + ".");
            EXPECT_EQ(result.find('<'), std::string::npos) << "an error text alone";
        }
    }
    // The stored codes of the accepted technician's call.
    const long last = number("SELECT MAX(CALL_NO) FROM LOGGED_CALLS");
    EXPECT_EQ(call_value(last, "CUSTOMER_CONTRACT_NO").to_text(), "");
    const long with_serial = number("SELECT MAX(CALL_NO) FROM LOGGED_CALLS WHERE SERIAL_NO = 'LJ4-1001'");
    EXPECT_GT(with_serial, 0);
}

// Two technicians open one call; the second save is refused with the
// "row changed" message of tressd.ini and the first's text stays. Dates the
// browser shows shifted never make the comparison fail.
TEST_P(CallPage, NoEditIsLost) {
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0");
    const std::string tech = tech_edit(std::to_string(call), -120);
    const std::string support = "0\n" + std::to_string(kSupport) + "\n" + std::to_string(kSupportConn) + "\n" +
                                std::to_string(call) + "\n300";
    const Value solution = call_value(call, "SOLUTION");
    const std::string first = request_in(session("tech"), tech);
    const std::string second = request_in(session("support"), support);

    std::string saved = request_in(session("tech"), tech, "Update",
                                   hdtest::context_of(first) + "|row=1&call_description_0=First%20edit");
    EXPECT_TRUE(has(saved, "First edit")) << saved.substr(0, 300);
    std::string refused = request_in(session("support"), support, "Update",
                                     hdtest::context_of(second) + "|row=1&solution_0=Second%20edit");
    EXPECT_TRUE(refused_with(refused, kRowChangedText));
    EXPECT_EQ(field_text(refused, "solution"), "Second edit") << "what the second technician typed";
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("First edit"));
    EXPECT_EQ(call_value(call, "SOLUTION"), solution);

    // The form shown after a save carries the new stamp: the next save of it
    // goes through, a replay of the older form does not.
    std::string again = request_in(session("tech"), tech, "Update",
                                   hdtest::context_of(saved) + "|row=1&date_logged_0=2026-03-10%2014:00:00");
    EXPECT_TRUE(has(again, "dwClient_dataForm")) << again.substr(0, 300);
    EXPECT_TRUE(refused_with(request_in(session("tech"), tech, "Update",
                                        hdtest::context_of(first) + "|row=1&call_description_0=Replayed"),
                             kRowChangedText));
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("First edit"));
    // The second technician reloads and saves over the current state.
    const std::string reloaded = request_in(session("support"), support);
    EXPECT_TRUE(has(request_in(session("support"), support, "Update",
                               hdtest::context_of(reloaded) + "|row=1&solution_0=Second%20edit"),
                    "dwClient_dataForm"));
    EXPECT_EQ(call_value(call, "SOLUTION"), Value("Second edit"));
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("First edit"));

    // Someone else's save (the desktop product stamps too) refuses the form.
    const std::string form = request_in(session("tech"), tech);
    db().exec("UPDATE LOGGED_CALLS SET DATE_MODIFIED = '2030-01-01 00:00:00' WHERE CALL_NO = " + std::to_string(call));
    EXPECT_TRUE(refused_with(
        request_in(session("tech"), tech, "Update", hdtest::context_of(form) + "|row=1&call_description_0=Late"),
        kRowChangedText));
    EXPECT_EQ(call_value(call, "CALL_DESCRIPTION"), Value("First edit"));
}

// A database error text returned as the page is escaped, once.
// Required fields that cannot be read give no form: one without their
// checks would let a call through without them.
TEST_P(CallPage, UnreadableRequiredFieldsGiveNoForm) {
    db().exec("ALTER TABLE SYSPARAMS RENAME COLUMN MANDATORY TO MANDATORY_GONE");
    const std::string page = request(tech_new());
    EXPECT_TRUE(has(page, "The required fields of the call could not be read.")) << page.substr(0, 300);
    EXPECT_FALSE(has_input(page, "cust_name"));
    EXPECT_FALSE(has(page, "dwClient_OnSubmit"));
}

TEST_P(CallPage, ADatabaseErrorTextIsEscapedOnce) {
    const long call = first_call_of(1);
    if (is_postgres()) {
        db().exec("CREATE FUNCTION hd_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '<b>R&D</b> \"x\"'; END $$ "
                  "LANGUAGE plpgsql");
        db().exec("CREATE TRIGGER hd_refuse BEFORE UPDATE ON LOGGED_CALLS FOR EACH ROW EXECUTE FUNCTION hd_refuse()");
    } else {
        db().exec("CREATE TRIGGER hd_refuse BEFORE UPDATE ON LOGGED_CALLS BEGIN SELECT RAISE(ABORT, "
                  "'<b>R&D</b> \"x\"'); END");
    }
    const std::string args = tech_edit(std::to_string(call));
    const std::string result = save(args, request(args), "call_description_0=x");
    const size_t head = result.find("<P id=hd_refusal><B>");
    ASSERT_NE(head, std::string::npos) << result.substr(0, 300);
    EXPECT_TRUE(has(result.substr(head, 200), "&lt;b&gt;R&amp;D&lt;/b&gt; &quot;x&quot;")) << result.substr(head, 200);
    EXPECT_FALSE(has(result, "<b>R&D")) << "never as markup";
    EXPECT_FALSE(has(result, "&amp;lt;")) << "escaped once";
}

HD_INSTANTIATE_DB_TEST(CallPage);

}  // namespace
