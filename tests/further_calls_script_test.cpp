// The scripts of the further-call and call activity pages: what each user
// gets, texts that cannot leave their strings, and (with node) the pages'
// script files and the automation members' script run on the pages the
// components render on a demo install, for every duration format
// (tests/further_calls_script_check.js over tests/page_model.js).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/script_section.h"
#include "calls/form/logged_calls_script.h"
#include "calls/further/additional_call_script.h"
#include "calls/further/call_activity_script.h"
#include "engine/page_script.h"
#include "further_calls_test_util.h"
#include "install_test_util.h"

// AddressSanitizer reads this function at startup as its default options, so the setting applies
// to every test in the binary without an environment variable.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace acs = additional_call_script;
namespace cas = call_activity_script;

acs::context add_context(int16_t user_type, bool new_call, const std::string& format) {
    acs::context ctx;
    ctx.user_type = user_type;
    ctx.new_call = new_call;
    ctx.durationformat = format;
    ctx.ini = "/nonexistent/language.ini";
    ctx.call_logged = platform::DateTime{{2026, 3, 4}, {9, 0, 0, 0}};
    return ctx;
}

// Returns the text between the first "<SCRIPT language=JavaScript>" and the last "</SCRIPT>". The
// match is case-sensitive, so the members' block must use exactly these tags.
std::string body(const std::string& block) {
    const std::string open = "<SCRIPT language=JavaScript>", close = "</SCRIPT>";
    const size_t from = block.find(open) + open.size();
    return block.substr(from, block.rfind(close) - from);
}

// A technician (user type 1) gets every handler, and the stopwatch is started only on a new call.
// A customer (type 2) still gets the submit handler but none of the timing, focus, error or
// item-changed code.
TEST(FurtherCallScript, EachUserGetsHisPieces) {
    const std::string tech = acs::of_getjavascript(add_context(1, true, "hh:mm:ss"));
    for (const char* piece : {"function dwClient_ButtonClicked", "function Stopwatch", "hd_addcall_submit({",
                              "function dwClient_OnSubmit", "function dwClient_ItemError",
                              "function dwClient_ItemChanged", "function f_setfocus", "function CalcDuration",
                              "\n Stopwatch();"})
        EXPECT_NE(tech.find(piece), std::string::npos) << piece;
    EXPECT_EQ(acs::of_getjavascript(add_context(1, false, "hh:mm:ss")).find("\n Stopwatch();"), std::string::npos);
    const std::string customer = acs::of_getjavascript(add_context(2, true, "hh:mm:ss"));
    EXPECT_NE(customer.find("function dwClient_OnSubmit"), std::string::npos);
    for (const char* absent : {"Stopwatch", "f_setfocus", "dwClient_ItemError", "dwClient_ItemChanged"})
        EXPECT_EQ(customer.find(absent), std::string::npos) << absent;
    // With the "Standard" format, page_data sets standard to true. The logged date of 4 March 2026
    // 09:00 comes out as [2026,2,4,9,0]: the month counts from zero, as a JavaScript Date takes
    // it, and the seconds are dropped.
    const nlohmann::json data = acs::page_data(add_context(2, true, "Standard"));
    EXPECT_EQ(data["technician"], false);
    EXPECT_EQ(data["standard"], true);
    EXPECT_EQ(data["call_logged"], nlohmann::json({2026, 2, 4, 9, 0}));
}

// A call without a logged date writes no date and so no date rule.
TEST(FurtherCallScript, NoCallDateNoDateRules) {
    // call_logged is optional. Once it is reset, page_data writes null, and the submit script
    // carries the same null, so the page has no date to compare against.
    acs::context ctx = add_context(1, false, "hh:mm:ss");
    ctx.call_logged.reset();
    EXPECT_TRUE(acs::page_data(ctx)["call_logged"].is_null());
    EXPECT_NE(acs::of_getonsubmitjavascript(ctx).find("\"call_logged\":null"), std::string::npos);
}

// A member's script is the page's: a piece without server values is the
// file's text as it stands, one with values a call into the file.
TEST(FurtherCallScript, MembersReturnThePagesFiles) {
    // Each plain member must be the page file's own text. It is longer than 40 characters, starts
    // with a newline, and everything after that newline appears verbatim in the named file. The
    // ASSERT stops the loop before substr runs on a string that is too short.
    const acs::context ctx = add_context(1, true, "hh:mm:ss");
    const cas::context act{"hh:mm:ss", "/nonexistent/language.ini"};
    logged_calls_script_context call;
    call.user_type = 1;
    const struct {
        std::string member;
        std::string_view file;
    } pieces[] = {
        {acs::of_getbuttonclickedjavascript(), call_timing_script::stopwatch_js()},
        {acs::of_getstopwatchjavascript(), call_timing_script::stopwatch_js()},
        {acs::of_getcalcdurationjavascript(), call_timing_script::duration_js()},
        {acs::of_getsetfocusjavascript(), acs::additional_call_technician_js()},
        {cas::of_getbuttonclickedjavascript(), cas::call_activity_js()},
        {cas::of_getupdatestartjavascript(), cas::call_activity_js()},
        {cas::of_getitemchangedjavascript(), cas::call_activity_js()},
        {cas::of_getsetfocusjavascript(), cas::call_activity_js()},
        {cas::of_getcalcdurationjavascript(), call_timing_script::duration_js()},
        {cas::of_getstopwatchjavascript(), call_timing_script::stopwatch_js()},
        {logged_calls_script::of_getbuttonclickedjavascript(call), call_timing_script::stopwatch_js()},
        {logged_calls_script::of_getstopwatchjavascript(call), call_timing_script::stopwatch_js()},
        {logged_calls_script::of_getcalcdurationjavascript(call), call_timing_script::duration_js()},
    };
    for (const auto& p : pieces) {
        ASSERT_GT(p.member.size(), 40u) << p.member;
        EXPECT_EQ(p.member[0], '\n');
        EXPECT_NE(p.file.find(p.member.substr(1)), std::string_view::npos) << p.member;
    }
    // The handlers with values call the files' functions; no body is written twice.
    const struct {
        std::string member;
        const char* call;
    } calls_into[] = {
        {acs::of_getonsubmitjavascript(ctx), "\treturn hd_addcall_submit({"},
        {acs::of_getitemerrorjavascript(ctx), "\treturn hd_addcall_itemerror(asColumn,{"},
        {acs::of_getitemchangedjavascript("(None)"), "\thd_addcall_itemchanged(alRow,asColumn,asData,\"(None)\");"},
        {acs::of_convertdurationsjavascript(), "\thd_addcall_durations();"},
        {cas::of_getonsubmitjavascript(act), "\treturn hd_activity_submit({"},
        {cas::of_getitemerrorjavascript(act), "\treturn hd_activity_itemerror(asColumn,\"Invalid 'Call Duration'\");"},
        {cas::of_convertdurationsjavascript(), "\thd_activity_durations();"},
        {cas::of_getmandatoryjavascript("activity_duration", "c_duration_hh_0", "m"),
         "\tif(hd_activity_required(\"activity_duration\",\"c_duration_hh_0\",\"m\")==1)"},
    };
    for (const auto& c : calls_into) {
        EXPECT_NE(c.member.find(c.call), std::string::npos) << c.member;
        EXPECT_LT(std::count(c.member.begin(), c.member.end(), ';'), 3) << c.member;
    }
}

// script_section takes the text from a line that is exactly "// name" through the line that is
// exactly "// end name". AB shows that a prefix does not match. "x // B" and "var c; // end C"
// show that both markers must stand on lines of their own. An unknown name gives "".
TEST(FurtherCallScript, SectionsOfAFile) {
    const std::string file = "// A\nvar a;\n// end A\n// AB\nvar ab;\n// end AB\nx // B\n// end B\n// C\nvar c; // end C\n";
    const struct {
        const char* name;
        const char* piece;
    } cases[] = {
        {"A", "// A\nvar a;\n// end A\n"},     // at the start of the file
        {"AB", "// AB\nvar ab;\n// end AB\n"},  // not taken for A, nor A for it
        {"B", ""},                             // an opening line must be a line of its own
        {"C", ""},                             // and so must the closing one
        {"D", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(calls::script_section(file, c.name), c.piece) << c.name;
    EXPECT_EQ(calls::script_piece(file, "A"), "\n// A\nvar a;\n// end A\n");
}

// The hostile text combines a double quote, an apostrophe, a closing script tag and a comment
// opener. The same text is written into all three language sections that the two pages read.
TEST(FurtherCallScript, ConfiguredTextsCannotLeaveTheirStrings) {
    hdtest::TempFolder dir;
    const std::string hostile = "a\"b'c</script><!--";
    hdtest::write_text(dir.file("language.ini"),
                       "[call details tab]\ncallduration=" + hostile + "\n[general items]\nnotassigned=" + hostile +
                           "\n[call activity]\nactivityduration=" + hostile + "\n");
    acs::context ctx = add_context(1, true, "hh:mm:ss");
    ctx.ini = dir.file("language.ini");
    // The expected text is the error message after script_json. Both scripts must contain this
    // escaped form and no raw fragment of the input.
    const std::string invalid = engine::script_json("Invalid '" + hostile + "'");
    for (const std::string& script : {acs::of_getjavascript(ctx), cas::of_getjavascript({"standard", ctx.ini})}) {
        EXPECT_EQ(script.find("</script>"), std::string::npos);
        EXPECT_EQ(script.find("<!--"), std::string::npos);
        EXPECT_EQ(script.find("a\"b"), std::string::npos);
        EXPECT_NE(script.find(invalid), std::string::npos) << "the text itself, escaped for a script element";
    }
    // The data blocks go through the same escaping, and none may contain a closing script tag.
    for (const std::string& block :
         {engine::script_json(acs::page_data(ctx)), engine::script_json(cas::page_data({"standard", ctx.ini}))})
        EXPECT_EQ(block.find("</script>"), std::string::npos);
    // page_data itself keeps the text unescaped; escaping happens only when the text is written
    // into the page.
    EXPECT_EQ(acs::page_data(ctx)["texts"]["invalid_duration"], "Invalid '" + hostile + "'");
}

// Each script file must already pass through script_element_text unchanged. Under that condition
// the files can be embedded as they stand.
TEST(FurtherCallScript, ScriptFilesNeedNoEscape) {
    for (std::string_view file : {acs::additional_call_js(), acs::additional_call_technician_js(),
                                  cas::call_activity_js(), call_timing_script::stopwatch_js(),
                                  call_timing_script::duration_js()})
        EXPECT_EQ(engine::script_element_text(file), file);
}

// ---- on the pages the components render (both databases) ---------------------------

// The scripts run on the pages as the real page code renders them on a demo
// install, for every duration format: the client row (a column the page
// withholds arrives null), the data block and the drawn inputs as the
// browser gets them, and the script the same component's automation
// members return (tests/further_calls_script_check.js, tests/page_model.js).
class FurtherCallScriptPages : public hdtest::FurtherCallsTest {
protected:
    // The page and its members' script, written for the check; with a
    // browser part, the answer to that part posted on the page ("Update").
    void render(const std::string& name, const char* progid, const std::string& argstring,
                const std::string& posted = "") {
        // With a posted part, the method first renders a fresh page to read its context. It then
        // posts "Update" with that context, row 1 and the posted fields, which is how a browser
        // answers the page.
        std::string action, context;
        if (!posted.empty()) {
            action = "Update";
            context = hdtest::context_of(request_with_members(progid, argstring).first) + "|row=1&" + posted;
        }
        const auto [html, members] = request_with_members(progid, argstring, action, context);
        // A page without DW_Runtime.create( is not a rendered form. The first 300 characters are
        // printed so the failure can be seen.
        ASSERT_TRUE(hdtest::has(html, "DW_Runtime.create(")) << name << ": " << html.substr(0, 300);
        hdtest::write_text(dir_.file(name + ".html"), html);
        hdtest::write_text(dir_.file(name + ".members.js"), body(members));
    }
    // This is the folder the node check is given. Each render leaves name.html and name.members.js
    // here for it to read.
    hdtest::TempFolder dir_;
};

TEST_P(FurtherCallScriptPages, ScriptsRunOnTheRenderedPages) {
    using hdtest::kTech;
    using hdtest::kTechConn;
    // number answers -1 when the query fails or finds nothing, so each ASSERT_GT below also
    // catches a demo install that lacks the needed rows.
    const long call = number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND CUST_NO = 1 AND "
                             "CALL_NO IN (SELECT CALL_NO FROM ADDITIONAL_CALLS)");
    ASSERT_GT(call, 0);
    const long entry = number("SELECT MIN(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS WHERE CALL_NO = " +
                              std::to_string(call));
    const long activity = number("SELECT MIN(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY");
    ASSERT_GT(entry, 0);
    ASSERT_GT(activity, 0);
    const std::string n = std::to_string(call), e = std::to_string(entry), a = std::to_string(activity);
    // The clock of the check is 10 March 2026, 12:00:30; the call was logged before it.
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2026-03-04 09:00:00' WHERE CALL_NO = " + n);
    db().exec("UPDATE ADDITIONAL_CALLS SET DATE_LOGGED = '2026-03-10 11:00:00', COMMENTS = 'Rang back', "
              "ASSIGNED_TO = NULL WHERE ADDITIONAL_CALL_NO = " + e);
    db().exec("UPDATE CALL_ACTIVITY SET CALL_NO = " + n + ", ADDITIONAL_CALL_NO = NULL, "
              "ACTIVITY_DATE = '2026-03-10 10:00:00' WHERE CALL_ACTIVITY_ID = " + a);
    // Argument string for the additional-call page: connection, user, then "0". add_edit puts the
    // entry number between the call and these.
    const std::string tech = std::to_string(kTechConn) + "\n" + std::to_string(kTech) + "\n0";
    const std::string add_new = n + "\n" + tech, add_edit = n + "\n" + e + "\n" + tech;
    // The activity page takes the user before the connection. For example, act("0") on call 17
    // gives "0\n17\n0\n1\n10\n0\nqvEditACall.asp?call_no=17".
    auto act = [&](const std::string& id) {
        return id + "\n" + n + "\n0\n" + std::to_string(kTech) + "\n" + std::to_string(kTechConn) +
               "\n0\nqvEditACall.asp?call_no=" + n;
    };
    // For each format, the stored durations are reset first, because the edit pages render
    // whatever the database holds. Standard formats get 120 and the others 3725. Every page name
    // carries the format's name, so no file is overwritten.
    for (const auto& f : hdtest::kDurationFormats) {
        SCOPED_TRACE(f.name);
        db().exec(std::string("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = ") + f.sql);
        // This value is written to both tables, so the two edit pages show the same stored
        // duration.
        const char* stored = f.standard ? "120" : "3725";
        db().exec(std::string("UPDATE ADDITIONAL_CALLS SET CALL_DURATION = ") + stored +
                  " WHERE ADDITIONAL_CALL_NO = " + e);
        db().exec(std::string("UPDATE CALL_ACTIVITY SET ACTIVITY_DURATION = ") + stored +
                  " WHERE CALL_ACTIVITY_ID = " + a);
        const std::string suffix = f.name;
        render("add_new_" + suffix, "Pelto.nv_mnt_additional_call", add_new);
        render("add_edit_" + suffix, "Pelto.nv_mnt_additional_call", add_edit);
        render("act_new_" + suffix, "Pelto.nv_call_activity", act("0"));
        render("act_edit_" + suffix, "Pelto.nv_call_activity", act(a));
    }
    // The single-format pages that follow run under hh:mm:ss.
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'hh:mm:ss'");
    // A new entry the server refuses for its date in the future.
    render("add_refused", "Pelto.nv_mnt_additional_call", add_new,
           "date_logged_0=2999-01-01%2010:00&cc_hours_0=1&cc_mins_0=2&cc_secs_0=3&user_name_0=2");
    ASSERT_TRUE(hdtest::has(hdtest::read_text(dir_.file("add_refused.html")), "hd_refusal"));
    // The customer page uses the customer's connection and user, so the scripts are checked
    // without the technician pieces.
    render("add_customer", "Pelto.nv_mnt_additional_call",
           n + "\n" + std::to_string(hdtest::kCustomerConn) + "\n" + std::to_string(hdtest::kCustomer) + "\n0");
    db().exec("UPDATE SYSPARAMS SET SYSTEM_DURATIONFORMAT = 'Standard'");
    // 4000 characters of comment under the Standard format, which tests a long value in the client
    // row.
    db().exec("UPDATE ADDITIONAL_CALLS SET CALL_DURATION = 120, COMMENTS = '" + std::string(4000, 'c') +
              "' WHERE ADDITIONAL_CALL_NO = " + e);
    render("add_long", "Pelto.nv_mnt_additional_call", add_edit);

    const std::string out = dir_.file("node.out");
    // Every path is quoted, and stdout and stderr both go to node.out so that a failure prints
    // what node reported.
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_FURTHER_CALLS_SCRIPT_CHECK + "\" \"" +
                            dir_.path() + "\" \"" + HD_ADDITIONAL_CALL_SCRIPT + "\" \"" +
                            HD_ADDITIONAL_CALL_TECHNICIAN_SCRIPT + "\" \"" + HD_CALL_ACTIVITY_SCRIPT + "\" \"" +
                            HD_STOPWATCH_SCRIPT + "\" \"" + HD_DURATION_SCRIPT + "\" > \"" + out + "\" 2>&1";
    // std::system returns 0 only when node ran and exited with 0. Any other result fails the test
    // and shows the output.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
}

// This gives FurtherCallScriptPages its database parameters, so the whole page run repeats on each
// database.
HD_INSTANTIATE_DB_TEST(FurtherCallScriptPages);

}  // namespace
