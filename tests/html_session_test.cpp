// Forms that belong to their session, at the engine: the host's session
// header, contexts sealed for a session and an age, the check of what the
// browser changed (and the undo of a refused post), and the choices a
// generated control offers.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"

namespace {

using platform::Value;
using platform::dw::DataStore;
using platform::dw::HtmlSession;
using platform::dw::PostedItem;

class HtmlSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }

    // A one-row form made for session s; call types 1 and 2 in its drop-down.
    static std::string form(DataStore& ds, const HtmlSession& s) {
        EXPECT_TRUE(ds.set_dataobject("t_html_form"));
        const long r = ds.insert_row(0);
        EXPECT_EQ(ds.set_item(r, "call_no", Value(7)), 1);
        EXPECT_EQ(ds.set_item(r, "contact_name", Value("Ann")), 1);
        EXPECT_EQ(ds.set_item(r, "problem", Value("Slow")), 1);
        DataStore* types = ds.get_child("call_type");
        EXPECT_NE(types, nullptr);
        for (int code : {1, 2}) {
            const long t = types->insert_row(0);
            EXPECT_EQ(types->set_item(t, "code", Value(code)), 1);
            EXPECT_EQ(types->set_item(t, "description", Value("type " + std::to_string(code))), 1);
        }
        ds.set_html_session(s);
        return hdtest::context_of(ds.generate_html());
    }
};

TEST_F(HtmlSessionTest, HeaderRoundTripAndMalformedHeaders) {
    const HtmlSession s{"AbC-_9", 1700000000, 43200};
    const std::string header = platform::dw::session_header(s);
    EXPECT_EQ(header, "hds1 AbC-_9 1700000000 43200\n");
    HtmlSession back;
    std::string_view rest;
    const std::string posted = header + "hd1.x.y|row=1";
    ASSERT_TRUE(platform::dw::split_session_header(posted, back, rest));
    EXPECT_EQ(back.binding, s.binding);
    EXPECT_EQ(back.now, s.now);
    EXPECT_EQ(back.max_age, s.max_age);
    EXPECT_EQ(rest, "hd1.x.y|row=1");

    EXPECT_EQ(platform::dw::session_header({"", 1, 1}), "") << "no binding, no header";
    EXPECT_EQ(platform::dw::session_header({"a b", 1, 1}), "");
    EXPECT_EQ(platform::dw::session_header({"a\nb", 1, 1}), "");

    // Each is no header: the whole text stays the posted context and the
    // session is unset, so a context sealed for a session is refused.
    const char* malformed[] = {
        "hd1.x.y",           "hds1 b 1 2",          "hds1  1 2\nctx",  "hds1 b x 2\nctx", "hds1 b 1 -2\nctx",
        "hds1 b 1\nctx",     "hds1 b 1 2 3\nctx",   "HDS1 b 1 2\nctx", "hds2 b 1 2\nctx", "hds1 b 1 +2\nctx",
        "hds1 b 1 2x\nctx",  "",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        HtmlSession got{"stale", 5, 5};
        EXPECT_FALSE(platform::dw::split_session_header(text, got, rest));
        EXPECT_EQ(rest, text);
        EXPECT_EQ(got.binding, "");
        EXPECT_EQ(got.max_age, 0);
    }
}

// A context works only in the session it was made for, and only while it is
// younger than the session's lifetime; a refused one changes nothing.
TEST_F(HtmlSessionTest, ContextsBelongToTheirSessionAndExpire) {
    const HtmlSession made{"session-A", 100000, 3600};
    struct Case {
        const char* why;
        HtmlSession request;
        int expected;
    } cases[] = {
        {"same session", {"session-A", 100010, 3600}, 1},
        {"at the end of the lifetime", {"session-A", 103600, 3600}, 1},
        {"after the lifetime", {"session-A", 103601, 3600}, -3},
        {"another session", {"session-B", 100010, 3600}, -3},
        {"a longer binding", {"session-AA", 100010, 3600}, -3},
        {"no session", {"", 100010, 0}, -3},
        {"another host's clock a little behind", {"session-A", 99800, 3600}, 1},
        {"dated far in the future", {"session-A", 99000, 3600}, -3},
        {"no age limit", {"session-A", 900000, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DataStore ds;
        const std::string ctx = form(ds, made);
        ds.set_html_session(c.request);
        EXPECT_EQ(ds.set_html_action("DeleteRow", ctx + "|row=1"), c.expected) << ds.html_action_error();
        EXPECT_EQ(ds.row_count(), c.expected == 1 ? 0 : 1);
    }
    // A form made outside any session is refused inside one.
    DataStore ds;
    const std::string unbound = form(ds, HtmlSession{});
    ds.set_html_session(made);
    EXPECT_EQ(ds.set_html_action("DeleteRow", unbound + "|row=1"), -3);
    EXPECT_EQ(ds.html_action_error(), "the form was made for another session");
}

// Only values that differ from the sealed ones reach the check; a refusal
// puts back the rows, the current row and the page the DataStore held.
TEST_F(HtmlSessionTest, TheCheckSeesWhatTheBrowserChangedAndARefusalUndoesThePost) {
    struct Check : platform::dw::DataStoreEvents {
        long answer = 0;
        std::vector<PostedItem> seen;
        std::string contact_seen;
        DataStore* ds = nullptr;
        long htmlcontextcheck(std::span<const PostedItem> changed) override {
            seen.assign(changed.begin(), changed.end());
            contact_seen = ds->get_item(1, "contact_name")->str();
            return answer;
        }
    } check;
    DataStore ds;
    const HtmlSession s{"s", 10, 0};
    const std::string ctx = form(ds, s);
    check.ds = &ds;
    ds.set_events(&check);
    // problem is posted as sealed, contact_name and call_type changed.
    const std::string post = ctx + "|row=1&problem_0=Slow&contact_name_0=Bob&call_type_0=2";
    ASSERT_EQ(ds.set_html_action("PageNext", post), 1);
    ASSERT_EQ(check.seen.size(), 2u);
    EXPECT_EQ(check.seen[0].control, "contact_name");
    EXPECT_EQ(check.seen[0].row, 1);
    EXPECT_EQ(check.seen[0].column, ds.column_number("contact_name"));
    EXPECT_EQ(check.seen[1].control, "call_type");
    EXPECT_EQ(check.contact_seen, "Bob") << "the check sees the applied post";

    // The DataStore holds another row now; a refused post leaves it so.
    ds.reset();
    const long other = ds.insert_row(0);
    EXPECT_EQ(ds.set_item(other, "contact_name", Value("Carl")), 1);
    EXPECT_EQ(ds.set_row(other), 1);
    check.answer = 1;
    EXPECT_EQ(ds.set_html_action("Update", post), -3);
    EXPECT_EQ(ds.html_action_error(), "a posted value was refused");
    ASSERT_EQ(ds.row_count(), 1);
    EXPECT_EQ(ds.get_item(1, "contact_name")->str(), "Carl");
    EXPECT_EQ(ds.get_row(), other);
}

TEST_F(HtmlSessionTest, ChoicesOfferedByEachControlKind) {
    DataStore ds;
    form(ds, HtmlSession{});
    struct Case {
        const char* control;
        Value value;
        std::optional<bool> offered;
    } cases[] = {
        {"call_type", Value(2), true},           // a row of the drop-down's DataWindow
        {"call_type", Value(3), false},
        {"call_type", Value(), false},
        {"CALL_TYPE", Value(1), true},           // names without regard to case
        {"priority", Value(2), true},            // radio buttons: the code table
        {"priority", Value(5), false},
        {"contact_name", Value("Ann"), std::nullopt},  // an edit offers no list
        {"closed", Value(1), std::nullopt},
        {"no_such_control", Value(1), std::nullopt},
        {"title_t", Value(1), std::nullopt},     // not a column control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.value.to_text());
        EXPECT_EQ(ds.html_choice_offered(c.control, 1, c.value), c.offered);
    }
    // A list box lists the code table too.
    ASSERT_EQ(ds.modify("priority.edit.style = 'ddlb'"), "");
    EXPECT_EQ(ds.html_choice_offered("priority", 1, Value(1)), true);
    EXPECT_EQ(ds.html_choice_offered("priority", 1, Value(3)), false);
}

TEST_F(HtmlSessionTest, AClientListDrawsTheChosenOptionAndListsTheRest) {
    DataStore ds;
    form(ds, HtmlSession{});
    const auto listed = ds.html_choice_list("call_type");
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<std::pair<std::string, std::string>>{{"1", "type 1 (1)"}, {"2", "type 2 (2)"}}));
    EXPECT_EQ(ds.html_choice_list("contact_name"), std::nullopt) << "an edit offers no list";
    const std::string drawn = ds.generate_html();
    EXPECT_NE(drawn.find("<option value=\"1\">type 1 (1)</option>"), std::string::npos);

    ASSERT_EQ(ds.modify("call_type.dddw.clientlist='lists.asp?list=call_type&v=7'"), "");
    struct Case {
        Value value;
        const char* options;  // as the select holds them
    } cases[] = {
        {Value(2), "<option value=\"2\" selected>type 2 (2)</option></select>"},
        // A value no option holds keeps its own option, as before.
        {Value(9), "<option value=\"9\" selected>9</option></select>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.to_text());
        ASSERT_EQ(ds.set_item(1, "call_type", c.value), 1);
        const std::string html = ds.generate_html();
        const size_t at = html.find("<select name=\"call_type_");
        ASSERT_NE(at, std::string::npos) << html;
        const std::string select = html.substr(at, html.find("</select>", at) + 9 - at);
        EXPECT_NE(select.find(" data-hd-list=\"lists.asp?list=call_type&amp;v=7\""), std::string::npos) << select;
        EXPECT_TRUE(select.ends_with(std::string(">") + c.options)) << select;
        EXPECT_EQ(select.find("<option", select.find("<option") + 1), std::string::npos) << "one option";
    }
    // What may be posted is still the whole list.
    EXPECT_EQ(ds.html_choice_offered("call_type", 1, Value(1)), true);
    EXPECT_EQ(ds.html_choice_offered("call_type", 1, Value(3)), false);
    EXPECT_EQ(ds.html_choice_list("call_type"), listed);
}

}  // namespace
