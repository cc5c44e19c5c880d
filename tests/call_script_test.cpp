// The call page's client script: which pieces each user gets and in what
// order, the mandatory-field fragments, durations, escaping of stored and
// configured texts, the lookup arrays and the additional-call date rules on
// both databases, and (with node) the generated functions run beside the
// client runtime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/form/logged_calls_script.h"
#include "component_test_util.h"
#include "config/schema/schema.h"
#include "engine/page_script.h"
#include "further_calls_test_util.h"
#include "install_test_util.h"
#include "test_db.h"

// Tests the generator of the call page's client script and of its JSON data block. The tests
// without a database call the logged_calls_script functions with a context from context(), which
// points at a missing language file. They check which script pieces each user type gets and in
// what order, the mandatory-field and duration fragments, and how configured texts are escaped.
// CallScriptDbTest adds the demo data and a translated text. It checks the lookup arrays, the
// mandatory levels read from SYSPARAMS and the additional-call date range, then writes data-block
// and member-script files for a node checker. CallScriptPages renders whole pages through
// FurtherCallsTest and hands them to the same checker in its --pages mode. The AddressSanitizer
// default-options hook turns off interception of __tls_get_addr for the test binary.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

using platform::Value;
using platform::db::Param;
namespace ls = logged_calls_script;

// The ini path does not exist, so the built-in English texts that the expectations quote are used.
// Only an existing call gets call_no 7; a new call leaves it unset. User type 1 is the technician,
// and 2 and 3 get the customer's output.
logged_calls_script_context context(int16_t user_type, bool new_call) {
    logged_calls_script_context ctx;
    ctx.user_type = user_type;
    ctx.new_call = new_call;
    ctx.durationformat = "hh:mm:ss";
    ctx.ini = "/nonexistent/language.ini";
    if (!new_call) ctx.call_no = 7;
    return ctx;
}

// The search resumes one character on, so overlapping matches count: "aaa" holds "aa" twice.
size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// ---- without a database ----------------------------------------------------------

TEST(CallScriptBlock, TechnicianGetsEveryPieceInOrder) {
    // The script must begin with two newlines and the SCRIPT tag, and end by starting the
    // stopwatch, which a new call gets.
    auto ctx = context(1, true);
    const std::string s = ls::of_getjavascript(ctx);
    ASSERT_EQ(s.rfind("\n\n<SCRIPT language=JavaScript>", 0), 0u);
    ASSERT_TRUE(s.ends_with("\nStopwatch();\n\n\n</SCRIPT>\n\n"));
    const char* order[] = {"var arrCategories", "function dwClient_UpdateStart", "function dwClient_ItemError",
                           "function dwClient_ItemChanged", "function f_setfocus", "function f_GetElement",
                           "var arrSerials", "function GetSerialNos", "var arrContracts", "function GetContracts",
                           "function CheckAllowance", "function f_Convert_From_Seconds",
                           "function dwClient_ButtonClicked", "function Stopwatch", "function dwClient_OnSubmit",
                           "function CalcDuration"};
    size_t at = 0;
    // Each piece must be found after the previous one. Because at starts at 0, the first piece
    // must also come after offset 0, which the opening tag guarantees.
    for (const char* piece : order) {
        const size_t found = s.find(piece);
        ASSERT_NE(found, std::string::npos) << piece;
        EXPECT_GT(found, at) << piece;
        at = found;
    }
    // A single closing tag means that no generated piece ends the script element early.
    EXPECT_EQ(count_of(s, "</SCRIPT>"), 1u);
}

TEST(CallScriptBlock, CustomerGetsOnlyTheFieldHandlers) {
    auto ctx = context(2, true);
    const std::string s = ls::of_getjavascript(ctx);
    for (const char* present : {"var arrCategories", "function dwClient_UpdateStart", "function dwClient_ItemError",
                                "function dwClient_ItemChanged", "function f_setfocus", "function f_GetElement"})
        EXPECT_NE(s.find(present), std::string::npos) << present;
    for (const char* absent : {"arrSerials", "arrContracts", "ButtonClicked", "Stopwatch", "OnSubmit", "CalcDuration",
                               "function CheckAllowance", "lo_list = dwClient_dataForm.sub_category_description_0"})
        EXPECT_EQ(s.find(absent), std::string::npos) << absent;
    // For existing calls, both non-technician types get empty text from every member that builds
    // the technician-only pieces.
    for (int16_t type : {int16_t(2), int16_t(3)}) {
        auto c = context(type, false);
        EXPECT_EQ(ls::of_getonsubmitjavascript(c), "");
        EXPECT_EQ(ls::of_getbuttonclickedjavascript(c), "");
        EXPECT_EQ(ls::of_getstopwatchjavascript(c), "");
        EXPECT_EQ(ls::of_getcalcdurationjavascript(c), "");
        EXPECT_EQ(ls::of_getserialjavascript(c, "(None)"), "");
        EXPECT_EQ(ls::of_getcontractjavascript(c, "(None)"), "");
    }
}

TEST(CallScriptBlock, ExistingCallDoesNotStartTheStopwatch) {
    auto ctx = context(1, false);
    // Only the immediate Stopwatch() call is absent; the function itself may still be part of the
    // script.
    EXPECT_EQ(ls::of_getjavascript(ctx).find("\nStopwatch();\n"), std::string::npos);
}

// The client runtime counts every browser's year from 1900, so the browser
// name must not move today's date.
TEST(CallScriptBlock, TodayDoesNotDependOnTheBrowserName) {
    // The text built with the default browser name is the reference, and each other name,
    // including an empty one, must give identical text.
    auto plain = context(1, false);
    const std::string expected = ls::of_getonsubmitjavascript(plain);
    EXPECT_NE(expected.find("ld_today = f_day(lo_today.year+1900,"), std::string::npos);
    for (const char* name : {"Netscape", "MOZILLA NETSCAPE 4", ""}) {
        auto c = context(1, false);
        c.browsername = name;
        EXPECT_EQ(ls::of_getonsubmitjavascript(c), expected) << name;
    }
}

TEST(CallScriptMandatory, FragmentsByLevel) {
    const std::string closed =
        "\r\n\tls_data = dwClient.GetItem(1,\"problem\");"
        "\r\n\tli_call_closed = dwClient.GetItem(1,\"call_closed\");"
        "\r\n\tif(((ls_data==null)||(ls_data==\"\"))&&(li_call_closed==1))"
        "\r\n\t{\r\n\t\talert(\"Please enter a value for \\u0027Problem\\u0027\");\r\n\t\ttry\r\n\t\t{"
        "\r\n  \t\t\tdwClient_dataForm.problem_0.focus();\r\n\t\t}\r\n\t\tcatch(e)\r\n\t\t{\r\n\t\t\treturn 1;"
        "\r\n\t\t}\r\n\treturn 1;\r\n\t}";
    EXPECT_EQ(ls::of_getmandatoryjavascript(1, "problem", "problem_0", "Please enter a value for 'Problem'"), closed);
    // Level 2 drops the closed-call condition and requires the field always.
    const std::string always = ls::of_getmandatoryjavascript(2, "problem", "problem_0", "m");
    EXPECT_EQ(always.find("call_closed"), std::string::npos);
    EXPECT_NE(always.find("\r\n\tif((ls_data==null)||(ls_data==\"\"))\r\n\t{"), std::string::npos);
    // Any level other than 1 or 2, including 0, negative or out-of-range values, gives no fragment
    // at all.
    for (int16_t level : {int16_t(0), int16_t(3), int16_t(9), int16_t(-1)})
        EXPECT_EQ(ls::of_getmandatoryjavascript(level, "problem", "problem_0", "m"), "") << level;
    // A message cannot end its string literal.
    const std::string hostile = ls::of_getmandatoryjavascript(2, "problem", "problem_0", "a\"b</script>\\\n");
    EXPECT_NE(hostile.find("alert(\"a\\\"b\\u003c/script\\u003e\\\\\\n\");"), std::string::npos) << hostile;
    // Nor can the names given through the automation interface.
    const std::string names = ls::of_getmandatoryjavascript(2, "x\");alert(1);//", "y.focus();alert(2);//", "m");
    EXPECT_NE(names.find("GetItem(1,\"x\\\");alert(1);//\");"), std::string::npos) << names;
    // The plain name problem_0 above is written with a dot, while this name is written as a
    // quoted, escaped index, so it cannot add code to the focus call.
    EXPECT_NE(names.find("dwClient_dataForm[\"y.focus();alert(2);//\"].focus();"), std::string::npos) << names;
}

TEST(CallScriptMandatory, LevelsOfTheSettingText) {
    // Positions are 1-based characters of the setting text: a digit gives its value, a blank or
    // letter gives 0, and so does a position past the end or position 0. For example, position 5
    // of "21 x7" is '7', so it gives 7. A null setting gives nullopt rather than 0.
    const std::optional<std::string> text = std::string("21 x7");
    const struct {
        int position;
        std::optional<int16_t> level;
    } cases[] = {{1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 7}, {6, 0}, {14, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(ls::mandatory_level(text, c.position), c.level) << c.position;
    EXPECT_EQ(ls::mandatory_level(std::nullopt, 1), std::nullopt);
}

TEST(CallScriptDurations, SecondsToHoursMinutesSeconds) {
    // A null count converts like 0. Hours are not capped at 99: 360000 seconds gives 100. For
    // INT32_MAX the hours (596523) are clamped to 32767, while minutes and seconds come from the
    // remainder 847, which gives 14 and 7.
    const struct {
        std::optional<int32_t> in;
        int16_t h, m, s;
    } cases[] = {{std::nullopt, 0, 0, 0}, {0, 0, 0, 0},     {59, 0, 0, 59},       {3661, 1, 1, 1},
                 {5400, 1, 30, 0},        {359999, 99, 59, 59}, {360000, 100, 0, 0}, {INT32_MAX, 32767, 14, 7}};
    // The outputs start at -9, so a field that is left unwritten shows as a failure. The function
    // returns 1 for every input.
    for (const auto& c : cases) {
        int16_t h = -9, m = -9, s = -9;
        EXPECT_EQ(ls::of_convert_to_hhmmss(c.in, h, m, s), 1);
        EXPECT_EQ(h, c.h) << c.in.value_or(-1);
        EXPECT_EQ(m, c.m) << c.in.value_or(-1);
        EXPECT_EQ(s, c.s) << c.in.value_or(-1);
    }
    // The format test is a case-insensitive match of the whole word "standard": a trailing blank
    // or an abbreviation does not count.
    for (const char* f : {"standard", "Standard", "STANDARD"}) EXPECT_TRUE(ls::is_standard_format(f)) << f;
    for (const char* f : {"hh:mm:ss", "", "standard ", "std"}) EXPECT_FALSE(ls::is_standard_format(f)) << f;
}

TEST(CallScriptDurations, NegativeCheckOnlyInStandardFormat) {
    // Only the standard format adds the negative-value alerts for both durations.
    auto std_ctx = context(1, false);
    std_ctx.durationformat = "STANDARD";
    const std::string standard = ls::of_getonsubmitjavascript(std_ctx);
    EXPECT_NE(standard.find("alert(\"Invalid \\u0027Call Duration\\u0027\")"), std::string::npos);
    EXPECT_NE(standard.find("alert(\"Invalid \\u0027Total Duration\\u0027\")"), std::string::npos);
    // In hh:mm:ss a mandatory call duration focuses the hours input cc_hours_0 and has no negative
    // check.
    auto hms = context(1, false);
    hms.mandatory.ii_callduration = 2;
    const std::string s = ls::of_getonsubmitjavascript(hms);
    EXPECT_EQ(s.find("Invalid \\u0027Call Duration"), std::string::npos);
    EXPECT_NE(s.find("dwClient_dataForm.cc_hours_0.focus()"), std::string::npos);
}

TEST(CallScriptTabs, AttributesFollowUserAndCustomFields) {
    // The output vector is replaced rather than appended to. A customer gets an empty script and a
    // single empty attribute in place of "stale".
    std::vector<std::string> attrs{"stale"};
    ls::tabs_input in;
    in.ini = "/nonexistent/language.ini";
    in.user_type = 2;
    EXPECT_EQ(ls::of_gettabsjava(in, attrs), "");
    EXPECT_EQ(attrs, std::vector<std::string>{""});

    in.user_type = 1;
    in.call_no = 42;
    in.custom_fields_visible = true;
    // A technician with custom fields visible gets three attributes: an empty first one, then the
    // custom-fields tab, which makes the user save first and then opens the custom fields of call
    // 42, and then the additional-calls tab.
    ls::of_gettabsjava(in, attrs);
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0], "");
    EXPECT_TRUE(attrs[1].starts_with("onMouseover=\"this.style.cursor = 'hand';\" onClick=\"\r\n"));
    EXPECT_NE(attrs[1].find("\r\n\t  alert('You must save this record before you continue.');"), std::string::npos);
    EXPECT_NE(attrs[1].find("href='qvViewCustomFields.asp?system_type=L&system_no=42';\r\n\""), std::string::npos);
    EXPECT_NE(attrs[2].find("href='qvListAdditionalCalls.asp?call_no='+ll_call_no;"), std::string::npos);
    EXPECT_EQ(count_of(attrs[2], "\r\n"), 17u);

    // With custom fields hidden only two attributes remain, and the second is the additional-calls
    // tab.
    in.can_edit_call = true;
    in.custom_fields_visible = false;
    ls::of_gettabsjava(in, attrs);
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_NE(attrs[1].find("qvListAdditionalCalls.asp"), std::string::npos);
}

TEST(CallScriptTabs, PromptsCannotLeaveTheAttribute) {
    hdtest::TempFolder dir;
    hdtest::write_text(dir.file("language.ini"),
                       "[web items]\nnewrecord=Save \"first\" & don't <go>\nchangesdetected=Lose it's changes?\n");
    ls::tabs_input in;
    in.ini = dir.file("language.ini");
    in.user_type = 1;
    std::vector<std::string> attrs;
    ls::of_gettabsjava(in, attrs);
    ASSERT_EQ(attrs.size(), 2u);
    const std::string& a = attrs[1];
    EXPECT_NE(a.find("alert('Save \\&quot;first\\&quot; \\u0026 don\\u0027t \\u003cgo\\u003e');"), std::string::npos)
        << a;
    EXPECT_NE(a.find("confirm('Lose it\\u0027s changes?')"), std::string::npos) << a;
    // Only the two attribute quotes of onMouseover and onClick remain.
    EXPECT_EQ(count_of(a, "\""), 4u);
}

// ---- the page's data block --------------------------------------------------------

TEST(CallPageData, WhatEachUserGets) {
    // A technician's new call reports both flags as true, carries every lookup array and leaves
    // lists_customer null. The lists are then fetched from lists_page once a customer is picked.
    auto tech = context(1, true);
    const nlohmann::json t = ls::page_data(tech);
    EXPECT_EQ(t["technician"], true);
    EXPECT_EQ(t["new_call"], true);
    EXPECT_EQ(t["none"], "(None)");
    for (const char* key : {"categories", "serials", "contracts", "contract_types", "customers_to_warn", "checks"})
        EXPECT_TRUE(t.contains(key) && t[key].is_array()) << key;
    // A new call has no customer yet: his lists come from the host once picked.
    EXPECT_TRUE(t["lists_customer"].is_null());
    EXPECT_EQ(t["lists_page"], "qvCallCustomerLists.asp");
    EXPECT_EQ(t["texts"]["invalid"]["total_duration"], "Invalid 'Total Duration'");
    EXPECT_EQ(t["texts"]["dates"]["message04"], "Time Logged must be less than Time Logged of first Additional Call");
    EXPECT_TRUE(t["first_additional_call"].is_null());
    EXPECT_TRUE(t["last_additional_call"].is_null());

    // A customer's page has no technician's lists, checks or date rules,
    // and never starts the stopwatch.
    auto customer = context(2, true);
    const nlohmann::json c = ls::page_data(customer);
    EXPECT_EQ(c["technician"], false);
    // new_call reads false for the customer even though the context asked for a new call.
    EXPECT_EQ(c["new_call"], false);
    EXPECT_TRUE(c["categories"].is_array());
    EXPECT_EQ(c["texts"]["invalid"]["date_logged"], "Invalid 'Date Logged'");
    // These keys are left out entirely, not sent as empty values.
    for (const char* key : {"serials", "contracts", "checks", "first_additional_call", "lists_page"})
        EXPECT_FALSE(c.contains(key)) << key;
    EXPECT_FALSE(c["texts"].contains("dates"));
}

// The checks in the submit's order: the customer, the twelve mandatory
// fields, then each duration with (standard format) its negative test.
TEST(CallPageData, ChecksFollowLevelsAndFormat) {
    // The count is 1 customer check plus 12 mandatory fields plus 2 durations, which gives 15. The
    // standard format adds a negative check after each duration, which gives 17. In standard
    // format index 13 is the call duration and 14 its negative check, and index 16 is the total
    // duration's negative check on total_duration_0. The call duration's element follows the
    // format: call_duration_0 or the hours input cc_hours_0.
    for (const char* format : {"Standard", "hh:mm:ss"}) {
        auto ctx = context(1, false);
        ctx.durationformat = format;
        ctx.mandatory.ii_problem = 1;
        ctx.mandatory.ii_callduration = 2;
        const nlohmann::json checks = ls::page_data(ctx)["checks"];
        const bool standard = std::string(format) == "Standard";
        ASSERT_EQ(checks.size(), standard ? 17u : 15u) << format;
        EXPECT_EQ(checks[0]["column"], "cust_no");
        EXPECT_EQ(checks[0]["level"], 2);
        EXPECT_EQ(checks[0]["message"], "Please enter a value for 'Customer'");
        EXPECT_EQ(checks[10]["column"], "problem");
        EXPECT_EQ(checks[10]["level"], 1);
        EXPECT_EQ(checks[12]["column"], "assigned_to");
        EXPECT_EQ(checks[12]["element"], "user_name_0");
        EXPECT_EQ(checks[13]["column"], "call_duration");
        EXPECT_EQ(checks[13]["level"], 2);
        EXPECT_EQ(checks[13]["element"], standard ? "call_duration_0" : "cc_hours_0");
        if (!standard) continue;
        EXPECT_EQ(checks[14]["negative"], true);
        EXPECT_EQ(checks[14]["message"], "Invalid 'Call Duration'");
        EXPECT_EQ(checks[16]["column"], "total_duration");
        EXPECT_EQ(checks[16]["element"], "total_duration_0");
    }
}

// Configured texts reach the script whole, and none of them can end the
// data block.
TEST(CallPageData, ConfiguredTextsCannotLeaveTheBlock) {
    hdtest::TempFolder dir;
    // The none text holds a closing script tag, a comment opener, a quote, U+2028 (UTF-8 encoded
    // in the narrow literal) and an apostrophe. page_data must keep it verbatim.
    hdtest::write_text(dir.file("language.ini"),
                       "[general items]\nnone=</script><!-- \"n\u2028'\n"
                       "[call details tab]\nmessage01=a & b > c\n");
    auto ctx = context(1, false);
    ctx.ini = dir.file("language.ini");
    const nlohmann::json data = ls::page_data(ctx);
    EXPECT_EQ(data["none"], "</script><!-- \"n\u2028'");
    // script_json must escape every listed sequence and still parse back to the same JSON.
    const std::string block = engine::script_json(data);
    for (const char* bad : {"</", "<!--", "<", ">", "&", "\u2028"})
        EXPECT_EQ(block.find(bad), std::string::npos) << bad;
    EXPECT_EQ(nlohmann::json::parse(block), data);
}

// The files stand in the page as they are written.
TEST(CallPageData, ScriptFilesNeedNoEscape) {
    for (const char* file :
         {HD_CALL_PAGE_SCRIPT, HD_STOPWATCH_SCRIPT, HD_DURATION_SCRIPT, HD_CALL_PAGE_TECHNICIAN_SCRIPT}) {
        const std::string text = hdtest::read_text(file);
        ASSERT_FALSE(text.empty()) << file;
        // script_element_text returns these files unchanged, so they contain nothing that it would
        // rewrite for a script element.
        EXPECT_EQ(engine::script_element_text(text), text) << file;
    }
}

// ---- on both databases --------------------------------------------------------------

constexpr const char* kHostileSerial = "X\"</script><b>'\\\n\u2028";

// The demo data plus a language file whose none text holds an apostrophe and quotes, so that the
// escaping of translated texts can be seen.
class CallScriptDbTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        hdtest::write_text(dir_.file("language.ini"), "[general items]\nnone=(Nobody's \"none\")\n");
    }
    // Unlike context(), these contexts carry the test transaction, so the arrays and levels are
    // read from the database, and the fixture's language file.
    logged_calls_script_context ctx(int16_t user_type, bool new_call) {
        auto c = context(user_type, new_call);
        c.trans = &trans();
        c.ini = dir_.file("language.ini");
        return c;
    }
    // The values bind positionally to the three placeholders; on failure the database's error text
    // is printed.
    void add_serial(long cust, long product, const std::string& serial) {
        const Param p[] = {Value(cust), Value(product), Value(serial)};
        ASSERT_EQ(trans().execute("INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (?, ?, ?)", p),
                  0)
            << trans().sqlerrtext;
    }
    void add_additional_call(long id, long call, const platform::DateTime& at) {
        const Param p[] = {Value(id), Value(call), Value(at)};
        ASSERT_EQ(trans().execute("INSERT INTO ADDITIONAL_CALLS (ADDITIONAL_CALL_NO, CALL_NO, DATE_LOGGED) "
                                  "VALUES (?, ?, ?)",
                                  p),
                  0)
            << trans().sqlerrtext;
    }
    // Updates every SYSPARAMS row. A default Value gives the all-zero levels of the fourth case
    // below.
    void set_mandatory(const Value& v) {
        const Param p[] = {v};
        ASSERT_EQ(trans().execute("UPDATE SYSPARAMS SET MANDATORY = ?", p), 0) << trans().sqlerrtext;
    }
    hdtest::TempFolder dir_;
};

// The arrays hold the call's customer's rows only.
TEST_P(CallScriptDbTest, ArraysFromTheDemoData) {
    auto c = ctx(1, false);
    c.customer = 1;
    const std::string s = ls::of_getjavascript(c);
    // Counting with a leading newline counts only the element assignments that start a line, not
    // the declaration line of the array.
    EXPECT_EQ(count_of(s, "\narrCategories["), 9u);
    EXPECT_NE(s.find("= new Array(\"1\",\"1\",\"Printer\");"), std::string::npos);
    // The holding without a serial number is left out.
    EXPECT_EQ(count_of(s, "\narrSerials["), 1u);
    EXPECT_NE(s.find("arrSerials[0] = new Array(\"1\",\"1\",\"LJ4-1001\");"), std::string::npos);
    // One contract is current today, one ended; numbers bare, types upper case.
    EXPECT_EQ(count_of(s, "\narrContracts["), 1u);
    EXPECT_NE(s.find("\"Gold Support\",\"1\",\"1\",1,\"C\",20,"), std::string::npos);
    EXPECT_EQ(count_of(s, "\narrContractTypes["), 6u);
    EXPECT_EQ(count_of(s, "\narrCustomersToWarn["), 1u);
    EXPECT_NE(s.find("arrCustomersToWarn[0] = new Array(\"1\",\"1\",\"2\");"), std::string::npos) << s;
    // The translated none text, escaped, is the one the handlers use.
    EXPECT_NE(s.find("if((asData==\"(Nobody\\u0027s \\\"none\\\")\")||(asData==\"-1\"))"), std::string::npos);

    // Another customer's rows, none of the first's.
    c.customer = 2;
    // Switching the customer on the same context must drop customer 1's serial and contract rows.
    const std::string other = ls::of_getjavascript(c);
    EXPECT_EQ(count_of(other, "\narrSerials["), 2u);
    EXPECT_EQ(other.find("LJ4-1001"), std::string::npos);
    EXPECT_NE(other.find("\"Silver Support\",\"2\",\"2\",1,\"H\",40,"), std::string::npos);

    // A new call without a customer reads no customer's rows.
    auto fresh = ctx(1, true);
    // A new call without a customer writes none of the four customer arrays, not even their
    // entries for the technician.
    const std::string none = ls::of_getjavascript(fresh);
    for (const char* array : {"\narrSerials[", "\narrContracts[", "\narrContractTypes[", "\narrCustomersToWarn["})
        EXPECT_EQ(count_of(none, array), 0u) << array;

    // The customer's page reads only the sub-categories.
    auto cust = ctx(2, false);
    cust.customer = 1;
    const std::string cs = ls::of_getjavascript(cust);
    EXPECT_EQ(count_of(cs, "\narrCategories["), 9u);
    EXPECT_EQ(cs.find("arrSerials"), std::string::npos);
}

// The host's answer for a customer holds what his page's data block holds.
TEST_P(CallScriptDbTest, CustomerListsAreTheDataBlocksLists) {
    // customer_lists has exactly four keys, each equal to the same key of page_data. Every serial
    // and contract row starts with the customer number as text.
    for (const int32_t customer : {1, 2, 3}) {
        auto c = ctx(1, false);
        c.customer = customer;
        const nlohmann::json lists = ls::customer_lists(c);
        const nlohmann::json data = ls::page_data(c);
        EXPECT_EQ(data["lists_customer"], customer);
        ASSERT_EQ(lists.size(), 4u);
        for (const auto& [key, value] : lists.items()) EXPECT_EQ(data[key], value) << key;
        for (const auto& serial : lists["serials"]) EXPECT_EQ(serial[0], std::to_string(customer));
        for (const auto& contract : lists["contracts"]) EXPECT_EQ(contract[0], std::to_string(customer));
    }
    auto c = ctx(1, true);
    // An absent customer and -1 both give empty lists.
    for (const std::optional<int32_t> nobody : {std::optional<int32_t>(), std::optional<int32_t>(-1)}) {
        c.customer = nobody;
        const nlohmann::json lists = ls::customer_lists(c);
        for (const auto& [key, value] : lists.items()) EXPECT_TRUE(value.empty()) << key;
    }
}

// The data block reads what the members read: the same rows, numbers as
// numbers, the levels and the shifted additional-call range.
TEST_P(CallScriptDbTest, DataBlockFromTheDemoData) {
    // The two rows are inserted out of date order, to show that first and last come from the dates
    // and not from the insert order.
    add_additional_call(901, 9001, {{2026, 3, 8}, {15, 30, 0, 0}});
    add_additional_call(902, 9001, {{2026, 3, 5}, {10, 0, 0, 0}});
    set_mandatory(Value("21"));
    auto c = ctx(1, false);
    // call_no 0 falls back to row_call_no, and the number used is written back into the context.
    c.call_no = 0;
    c.row_call_no = 9001;
    c.timezoneoffset = -7200;
    c.customer = 1;
    const nlohmann::json d = ls::page_data(c);
    EXPECT_EQ(d["categories"].size(), 9u);
    EXPECT_EQ(d["categories"][0], nlohmann::json({"1", "1", "Printer"}));
    EXPECT_EQ(d["serials"], nlohmann::json({{"1", "1", "LJ4-1001"}}));
    ASSERT_EQ(d["contracts"].size(), 1u);
    EXPECT_EQ(d["contracts"][0][1], "Gold Support");
    EXPECT_EQ(d["contracts"][0][4], 1);
    EXPECT_EQ(d["contracts"][0][5], "C");
    EXPECT_EQ(d["contracts"][0][6], 20);
    EXPECT_EQ(d["contract_types"].size(), 6u);
    EXPECT_EQ(d["customers_to_warn"], nlohmann::json({{"1", "1", "2"}}));
    EXPECT_EQ(d["none"], "(Nobody's \"none\")");
    // Months are zero-based, so March is 2. The offset -7200 moves the times two hours later:
    // 10:00 becomes 12:00 and 15:30 becomes 17:30.
    EXPECT_EQ(d["first_additional_call"], nlohmann::json({2026, 2, 5, 12, 0}));
    EXPECT_EQ(d["last_additional_call"], nlohmann::json({2026, 2, 8, 17, 30}));
    // With MANDATORY "21", the check at index 1 is the contact name at level 2 and the next is
    // level 1, from the first two characters.
    EXPECT_EQ(d["checks"][1]["column"], "contact_name");
    EXPECT_EQ(d["checks"][1]["level"], 2);
    EXPECT_EQ(d["checks"][2]["level"], 1);
    // Handed back as the page's il_call_no and ii_ properties.
    EXPECT_EQ(c.call_no, 9001);
    EXPECT_EQ(c.mandatory.ii_contactname, 2);
    EXPECT_EQ(c.mandatory.ii_calltype, 1);
}

TEST_P(CallScriptDbTest, StoredTextsCannotLeaveTheirStrings) {
    add_serial(1, 4, kHostileSerial);
    const Param p[] = {Value("Wi\"Fi</SCRIPT><script>alert(1)</script>")};
    ASSERT_EQ(trans().execute("UPDATE SUB_CATEGORIES SET DESCRIPTION = ? WHERE SUB_CATEGORY_ID = 7", p), 0);
    auto c = ctx(1, false);
    c.customer = 1;
    const std::string s = ls::of_getjavascript(c);
    // Only the script's own closing tag may remain, in either case, after the hostile serial and
    // the category text are written.
    EXPECT_EQ(count_of(s, "</SCRIPT>") + count_of(s, "</script>"), 1u);
    EXPECT_EQ(s.find("<b>"), std::string::npos);
    EXPECT_NE(s.find("\"X\\\"\\u003c/script\\u003e\\u003cb\\u003e\\u0027\\\\\\n\\u2028\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"Wi\\\"Fi\\u003c/SCRIPT\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""),
              std::string::npos);
}

TEST_P(CallScriptDbTest, MandatoryLevelsFromSysparams) {
    struct Case {
        Value mandatory;
        bool no_row;
        int16_t contact, type, problem, solution, priority;
    };
    // In "00000210020000" character 6 is '2' (problem) and 7 is '1' (solution). The last character
    // of "00000000000002" is the priority, and "21" sets the contact name and call type.
    const Case cases[] = {
        {Value("00000210020000"), false, 0, 0, 2, 1, 0},
        {Value("21"), false, 2, 1, 0, 0, 0},
        {Value("00000000000002"), false, 0, 0, 0, 0, 2},
        {Value(), false, 0, 0, 0, 0, 0},
        {Value("22222222222222"), true, 9, 9, 9, 9, 9},  // no SYSPARAMS row: nothing is read
    };
    for (const Case& k : cases) {
        set_mandatory(k.mandatory);
        // The row is deleted after the update, so that nothing is read: the preset 9s must survive
        // and the call must still return 1.
        if (k.no_row) db().exec("DELETE FROM SYSPARAMS");
        logged_calls_mandatory m;
        m.ii_contactname = m.ii_calltype = m.ii_problem = m.ii_solution = m.ii_callpriority = 9;
        EXPECT_EQ(ls::of_getmandatory(&trans(), m), 1);
        EXPECT_EQ(m.ii_contactname, k.contact) << k.mandatory.to_text();
        EXPECT_EQ(m.ii_calltype, k.type) << k.mandatory.to_text();
        EXPECT_EQ(m.ii_problem, k.problem) << k.mandatory.to_text();
        EXPECT_EQ(m.ii_solution, k.solution) << k.mandatory.to_text();
        EXPECT_EQ(m.ii_callpriority, k.priority) << k.mandatory.to_text();
    }
    // The submit check writes what it read, and hands the levels back.
    db().exec("INSERT INTO SYSPARAMS (DB_VERSION, MANDATORY) VALUES (1, '21')");
    auto c = ctx(1, false);
    const std::string s = ls::of_getonsubmitjavascript(c);
    EXPECT_EQ(c.mandatory.ii_contactname, 2);
    EXPECT_NE(s.find("alert(\"Please enter a value for \\u0027Contact Name\\u0027\")"), std::string::npos);
    // Call type at level 1 brings the call_closed condition right after its read, and a problem at
    // level 0 brings no check at all.
    EXPECT_NE(s.find("GetItem(1,\"call_type\");\r\n\tli_call_closed"), std::string::npos);
    EXPECT_EQ(s.find("GetItem(1,\"problem\")"), std::string::npos);
}

TEST_P(CallScriptDbTest, AdditionalCallRangeShiftedByTheOffset) {
    // The third row lies between the other two, so the range is the minimum and the maximum of the
    // three dates.
    add_additional_call(901, 9001, {{2026, 3, 8}, {15, 30, 0, 0}});
    add_additional_call(902, 9001, {{2026, 3, 5}, {10, 0, 0, 0}});
    add_additional_call(903, 9001, {{2026, 3, 6}, {0, 0, 0, 0}});
    const struct {
        std::optional<int32_t> call_no;
        std::optional<int32_t> row_call_no;
        int32_t offset;
        const char* first;  // nullptr: no rule of the first call
        const char* last;
    } cases[] = {
        {9001, std::nullopt, 0, "f_day(2026,2,5,10,0)", "f_day(2026,2,8,15,30)"},
        {0, 9001, -7200, "f_day(2026,2,5,12,0)", "f_day(2026,2,8,17,30)"},
        {std::nullopt, 9001, 36000, "f_day(2026,2,5,0,0)", "f_day(2026,2,8,5,30)"},
        {9002, std::nullopt, 0, nullptr, nullptr},          // no additional calls
        {std::nullopt, std::nullopt, 0, nullptr, nullptr},  // a new call
    };
    for (const auto& k : cases) {
        // A case counts as a new call only when neither number is set.
        auto c = ctx(1, !k.call_no && !k.row_call_no);
        c.call_no = k.call_no;
        c.row_call_no = k.row_call_no;
        c.timezoneoffset = k.offset;
        const std::string s = ls::of_getonsubmitjavascript(c);
        if (k.first) {
            EXPECT_NE(s.find(std::string("ld_first_time = ") + k.first + ";"), std::string::npos) << s;
            EXPECT_NE(s.find(std::string("ld_last_time = ") + k.last + ";"), std::string::npos) << s;
            // Whenever there are additional calls, the number that was used, from call_no or from
            // row_call_no, is handed back as 9001.
            EXPECT_EQ(c.call_no, 9001);
        } else {
            // Without additional calls no first or last variables and no messages from the dates
            // section appear. The date-logged check, though, is written in every case.
            EXPECT_EQ(s.find("ld_first ="), std::string::npos);
            EXPECT_EQ(s.find("ld_last ="), std::string::npos);
            EXPECT_EQ(s.find("message0"), std::string::npos);
        }
        EXPECT_NE(s.find("Date Logged cannot be greater than current date"), std::string::npos);
    }
}

// The page's script files with their data block, and the members' script,
// run beside the client runtime under node.
TEST_P(CallScriptDbTest, ScriptsRunInTheBrowserModel) {
    add_serial(1, 4, kHostileSerial);
    add_additional_call(901, 9001, {{2026, 3, 8}, {15, 30, 0, 0}});
    add_additional_call(902, 9001, {{2026, 3, 5}, {10, 0, 0, 0}});
    // The contract arrays are read as of the page clock of the check.
    const platform::Date today{2026, 3, 10};
    auto span = [&](long no, const platform::DateTime& from, const platform::DateTime& to) {
        const Param p[] = {Value(from), Value(to), Value(no)};
        ASSERT_EQ(trans().execute("UPDATE CUSTOMER_CONTRACTS SET DATE_FROM = ?, DATE_TO = ? "
                                  "WHERE CUSTOMER_CONTRACT_NO = ?",
                                  p),
                  0);
    };
    span(1, {{2025, 9, 1}, {}}, {{2026, 9, 1}, {}});
    span(2, {{2025, 12, 1}, {}}, {{2026, 12, 1}, {}});
    span(3, {{2025, 3, 1}, {}}, {{2027, 3, 1}, {}});
    span(4, {{2024, 3, 1}, {}}, {{2025, 3, 1}, {}});
    // Keeps what lies between the first opening SCRIPT tag and the last closing one.
    auto body = [](std::string block) {
        const std::string open = "<SCRIPT language=JavaScript>", close = "</SCRIPT>";
        const size_t from = block.find(open) + open.size();
        return block.substr(from, block.rfind(close) - from);
    };
    // Each scenario as the page writes it (its data block) and as the
    // automation members build it, from contexts of their own.
    auto write = [&](const std::string& name, const logged_calls_script_context& c) {
        // Separate copies, because page_data and the script members both write values such as the
        // call number and the levels back into their context, and neither may see the other's.
        auto for_page = c, for_members = c;
        hdtest::write_text(dir_.file(name + ".data.json"), engine::script_json(ls::page_data(for_page)));
        hdtest::write_text(dir_.file(name + ".members.js"), body(ls::of_getjavascript(for_members)));
    };
    // The bakery's call; the host's answers for the other customers, as
    // the page's script asks for them.
    auto hms = ctx(1, false);
    hms.call_no = 9001;
    hms.today = today;
    hms.customer = 1;
    write("tech_hms", hms);
    // One answer file per customer, lists-N.json, for the page script's request to the host.
    for (const int32_t customer : {1, 2, 3}) {
        auto lists = hms;
        lists.customer = customer;
        hdtest::write_text(dir_.file("lists-" + std::to_string(customer) + ".json"),
                           engine::script_json(ls::customer_lists(lists)));
    }

    set_mandatory(Value("2000000200000"));  // contact name and call duration always
    auto standard = ctx(1, true);
    standard.today = today;
    standard.durationformat = "Standard";
    standard.customer = 1;
    write("tech_std", standard);

    write("customer", ctx(2, false));

    const std::string out = dir_.file("node.out");
    // Every path is quoted. Standard output and errors go to node.out, which is shown when the
    // checker exits with a nonzero status.
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_CALL_SCRIPT_CHECK + "\" \"" +
                            HD_CLIENT_RUNTIME + "\" \"" + dir_.path() + "\" \"" + HD_CALL_PAGE_SCRIPT + "\" \"" +
                            HD_STOPWATCH_SCRIPT + "\" \"" + HD_DURATION_SCRIPT + "\" \"" +
                            HD_CALL_PAGE_TECHNICIAN_SCRIPT + "\" > \"" + out + "\" 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << hdtest::read_text(out);
}

// Instantiates the database-backed script tests over each database parameter.
HD_INSTANTIATE_DB_TEST(CallScriptDbTest);

// The call page's script on the pages the component renders on a demo
// install, for every duration format: the client row with its withheld
// columns, the data block and the drawn inputs as the browser gets them,
// and the script the same component's automation members return
// (tests/call_script_check.js --pages, tests/page_model.js).
class CallScriptPages : public hdtest::FurtherCallsTest {
protected:
    // The page of argstring; with a browser part, the answer to that part
    // posted on the page ("Update").
    void render(const std::string& name, const std::string& argstring, const std::string& posted = "") {
        auto body = [](const std::string& block) {
            const std::string open = "<SCRIPT language=JavaScript>", close = "</SCRIPT>";
            const size_t from = block.find(open) + open.size();
            return block.substr(from, block.rfind(close) - from);
        };
        std::string action, context;
        if (!posted.empty()) {
            // A posted form first renders the page to obtain its context, then posts an Update
            // carrying that context, row 1 and the fields.
            action = "Update";
            context = hdtest::context_of(request_with_members("Pelto.nv_logged_calls", argstring).first) + "|row=1&" +
                      posted;
        }
        const auto [html, members] = request_with_members("Pelto.nv_logged_calls", argstring, action, context);
        // A page without the runtime's create call fails the render at once and shows its first
        // 300 characters.
        ASSERT_TRUE(hdtest::has(html, "DW_Runtime.create(")) << name << ": " << html.substr(0, 300);
        hdtest::write_text(dir_.file(name + ".html"), html);
        hdtest::write_text(dir_.file(name + ".members.js"), body(members));
    }
    hdtest::TempFolder dir_;
};

TEST_P(CallScriptPages, ScriptsRunOnTheRenderedPages) {
    // Picks customer 1's lowest-numbered open call. A result of 0 or less means that no such call
    // exists.
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CUST_NO = 1");
    ASSERT_GT(call, 0);
    const std::string n = std::to_string(call);
    // Logged before the check's clock (10 March 2026), its further calls after it was.
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-03-04 09:00:00' WHERE CALL_NO = " + n);
    if (number("SELECT COUNT(*) FROM ADDITIONAL_CALLS WHERE CALL_NO = " + n) > 0)
        db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2026-03-05 10:00:00' WHERE CALL_NO = " + n);
    // The technician's user id and connection, each on its own line of the argument string.
    const std::string tech = std::to_string(hdtest::kTech) + "\n" + std::to_string(hdtest::kTechConn) + "\n";
    const struct {
        const char* name;
        const char* sql;
        bool standard;
    } formats[] = {{"hms", "'hh:mm:ss'", false},
                   {"Standard", "'Standard'", true},
                   {"standard", "'standard'", true},
                   {"STANDARD", "'STANDARD'", true},
                   {"null", "NULL", false}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = ") + f.sql);
        // The durations suit each format: 3725 seconds is 1:02:05 and 5415 is 1:30:15 in hh:mm:ss.
        db().exec(std::string("UPDATE LOGGED_CALLS SET CALL_DURATION = ") + (f.standard ? "120" : "3725") +
                  ", TOTAL_DURATION = " + (f.standard ? "150" : "5415") + " WHERE CALL_NO = " + n);
        // The argument string starts with 0 for technician pages and 1 for the customer's. A new
        // call ends with 0, and an edit ends with the call number and then 0.
        render(std::string("tech_new_") + f.name, "0\n" + tech + "0");
        render(std::string("tech_edit_") + f.name, "0\n" + tech + n + "\n0");
    }
    render("customer_new",
           "1\n" + std::to_string(hdtest::kCustomer) + "\n" + std::to_string(hdtest::kCustomerConn) + "\n0");
    // A new call the server refuses for the solution it lacks.
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss', MANDATORY = '00000020000000'");
    render("tech_refused", "0\n" + tech + "0",
           "cust_name_0=1&product_description_0=1&serial_no_0=LJ4-1001&contract_description_0=1&user_name_0=-1&"
           "call_description_0=Jams&problem_0=Paper&cc_hours_0=1&cc_mins_0=2&cc_secs_0=3");
    ASSERT_TRUE(hdtest::has(hdtest::read_text(dir_.file("tech_refused.html")), "hd_refusal"));
    const std::string out = dir_.file("node.out");
    // In --pages mode the checker reads the rendered pages and member scripts from the folder.
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_CALL_SCRIPT_CHECK + "\" --pages \"" +
                            dir_.path() + "\" > \"" + out + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
}

// Instantiates the rendered-page tests over each database parameter.
HD_INSTANTIATE_DB_TEST(CallScriptPages);

}  // namespace
