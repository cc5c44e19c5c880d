// The scripts of the further-call and call activity pages: what each user
// gets, texts that cannot leave their strings, and (with node) the pages'
// script files and the automation members' script run beside the client
// runtime on one set of cases (tests/further_calls_script_check.js).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/further/additional_call_script.h"
#include "calls/further/call_activity_script.h"
#include "engine/page_script.h"
#include "install_test_util.h"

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

std::string body(const std::string& block) {
    const std::string open = "<SCRIPT language=JavaScript>", close = "</SCRIPT>";
    const size_t from = block.find(open) + open.size();
    return block.substr(from, block.rfind(close) - from);
}

TEST(FurtherCallScript, EachUserGetsHisPieces) {
    const std::string tech = acs::of_getjavascript(add_context(1, true, "hh:mm:ss"));
    for (const char* piece : {"function dwClient_ButtonClicked", "function Stopwatch", "function f_TechnicianSubmit",
                              "function dwClient_OnSubmit", "function dwClient_ItemError",
                              "function dwClient_ItemChanged", "function f_setfocus", "function CalcDuration",
                              "\n Stopwatch();"})
        EXPECT_NE(tech.find(piece), std::string::npos) << piece;
    EXPECT_EQ(acs::of_getjavascript(add_context(1, false, "hh:mm:ss")).find("\n Stopwatch();"), std::string::npos);
    const std::string customer = acs::of_getjavascript(add_context(2, true, "hh:mm:ss"));
    EXPECT_NE(customer.find("function dwClient_OnSubmit"), std::string::npos);
    for (const char* absent : {"Stopwatch", "f_setfocus", "f_TechnicianSubmit", "dwClient_ItemChanged"})
        EXPECT_EQ(customer.find(absent), std::string::npos) << absent;
    const nlohmann::json data = acs::page_data(add_context(2, true, "Standard"));
    EXPECT_EQ(data["technician"], false);
    EXPECT_EQ(data["standard"], true);
    EXPECT_EQ(data["call_logged"], nlohmann::json({2026, 2, 4, 9, 0}));
}

// A call without a logged date writes no date literal and no rule.
TEST(FurtherCallScript, NoCallDateNoDateRules) {
    acs::context ctx = add_context(1, false, "hh:mm:ss");
    ctx.call_logged.reset();
    EXPECT_EQ(acs::of_getonsubmitjavascript(ctx).find("ld_call = f_day("), std::string::npos);
    EXPECT_TRUE(acs::page_data(ctx)["call_logged"].is_null());
}

TEST(FurtherCallScript, ConfiguredTextsCannotLeaveTheirStrings) {
    hdtest::TempFolder dir;
    const std::string hostile = "a\"b'c</script><!--";
    hdtest::write_text(dir.file("language.ini"),
                       "[call details tab]\ncallduration=" + hostile + "\n[general items]\nnotassigned=" + hostile +
                           "\n[call activity]\nactivityduration=" + hostile + "\n");
    acs::context ctx = add_context(1, true, "hh:mm:ss");
    ctx.ini = dir.file("language.ini");
    for (const std::string& script : {acs::of_getjavascript(ctx), cas::of_getjavascript({"standard", ctx.ini})}) {
        EXPECT_EQ(script.find("</script>"), std::string::npos);
        EXPECT_EQ(script.find("b'c"), std::string::npos);
        EXPECT_EQ(script.find("a\"b"), std::string::npos);
    }
    for (const std::string& block :
         {engine::script_json(acs::page_data(ctx)), engine::script_json(cas::page_data({"standard", ctx.ini}))})
        EXPECT_EQ(block.find("</script>"), std::string::npos);
    EXPECT_EQ(acs::page_data(ctx)["texts"]["invalid_duration"], "Invalid '" + hostile + "'");
}

TEST(FurtherCallScript, ScriptFilesNeedNoEscape) {
    for (std::string_view file : {acs::additional_call_js(), acs::additional_call_technician_js(),
                                  cas::call_activity_js(), call_timing_script::stopwatch_js(),
                                  call_timing_script::duration_js()})
        EXPECT_EQ(engine::script_element_text(file), file);
}

TEST(FurtherCallScript, ScriptsRunInTheBrowserModel) {
    hdtest::TempFolder dir;
    auto write_add = [&](const std::string& name, const acs::context& ctx) {
        hdtest::write_text(dir.file(name + ".data.json"), engine::script_json(acs::page_data(ctx)));
        hdtest::write_text(dir.file(name + ".members.js"), body(acs::of_getjavascript(ctx)));
    };
    write_add("add_hms", add_context(1, false, "hh:mm:ss"));
    acs::context standard = add_context(1, true, "Standard");
    standard.comments_limit = 4000;
    write_add("add_std", standard);
    write_add("add_customer", add_context(2, true, "hh:mm:ss"));
    for (auto [name, format] : {std::pair{"act_hms", "hh:mm:ss"}, std::pair{"act_std", "standard"}}) {
        const cas::context ctx{format, "/nonexistent/language.ini"};
        hdtest::write_text(dir.file(std::string(name) + ".data.json"), engine::script_json(cas::page_data(ctx)));
        hdtest::write_text(dir.file(std::string(name) + ".members.js"), body(cas::of_getjavascript(ctx)));
    }
    const std::string out = dir.file("node.out");
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_FURTHER_CALLS_SCRIPT_CHECK + "\" \"" +
                            HD_CLIENT_RUNTIME + "\" \"" + dir.path() + "\" \"" + HD_ADDITIONAL_CALL_SCRIPT + "\" \"" +
                            HD_ADDITIONAL_CALL_TECHNICIAN_SCRIPT + "\" \"" + HD_CALL_ACTIVITY_SCRIPT + "\" \"" +
                            HD_STOPWATCH_SCRIPT + "\" \"" + HD_DURATION_SCRIPT + "\" > \"" +
                            out + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
}

}  // namespace
