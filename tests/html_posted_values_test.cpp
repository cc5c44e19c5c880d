// What a posted value must be before anything changes: of its column's type,
// no longer than its width (or the bound of long texts), one of a check
// box's two values; and the label a refusal names the field by.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"

namespace {

using platform::Value;
using platform::dw::DataStore;
using platform::dw::DataStoreEvents;
using platform::dw::RefusedValue;

// A form whose fields find their labels in each of the ways forms draw them.
constexpr const char* kForm = R"toml(
[datawindow]
style = "freeform"
[table]
update = "t"
[[column]]
name = "id"
type = "long"
key = true
update = true
[[column]]
name = "name"
type = "char(5)"
update = true
[[column]]
name = "line2"
type = "char(5)"
update = true
[[column]]
name = "notes"
type = "string"
update = true
[[column]]
name = "flag"
type = "char(1)"
update = true
[[column]]
name = "out_of_use"
type = "long"
update = true
[[column]]
name = "caption"
type = "char(20)"
[[column]]
name = "extra"
type = "char(10)"
update = true
[[column]]
name = "hours"
type = "long"
update = true
[[column]]
name = "due"
type = "datetime"
update = true
[[column]]
name = "stamp"
type = "datetime"
update = true
[[band]]
name = "header"
height = 30
[[band]]
name = "detail"
height = 300
[[object]]
name = "title_t"
type = "text"
band = "header"
text = "Title"
x = 300
y = 0
width = 100
height = 20
[[object]]
name = "far_t"
type = "text"
text = "Far"
x = 0
y = 10
width = 5
height = 20
[[object]]
name = "name_t"
type = "text"
text = "Name:"
x = 10
y = 10
width = 100
height = 20
[[object]]
name = "name"
type = "column"
x = 120
y = 10
width = 100
height = 20
tabsequence = 10
[[object]]
name = "line2_t"
type = "text"
text = ""
x = 10
y = 35
width = 100
height = 20
[[object]]
name = "colon_t"
type = "text"
text = ":"
x = 112
y = 35
width = 6
height = 20
[[object]]
name = "line2"
type = "column"
x = 120
y = 35
width = 100
height = 20
tabsequence = 20
[[object]]
name = "notes_t"
type = "text"
text = "<b>Notes</b>"
x = 10
y = 60
width = 100
height = 20
[[object]]
name = "notes"
type = "column"
x = 10
y = 85
width = 300
height = 60
tabsequence = 30
edit.style = "multiline"
[[object]]
name = "flag"
type = "column"
x = 10
y = 150
width = 100
height = 20
tabsequence = 40
edit.style = "checkbox"
checkbox.text = "<i>Urgent</i>"
checkbox.on = "Y"
checkbox.off = "N"
[[object]]
name = "due"
type = "column"
x = 120
y = 150
width = 100
height = 20
tabsequence = 45
edit.style = "editmask"
editmask.mask = "dd/mm/yyyy"
[[object]]
name = "out_of_use_t"
type = "text"
text = "Out &amp; about:"
x = 10
y = 175
width = 100
height = 20
[[object]]
name = "out_of_use"
type = "column"
x = 120
y = 175
width = 20
height = 20
tabsequence = 50
edit.style = "checkbox"
[[object]]
name = "caption"
type = "column"
x = 10
y = 200
width = 100
height = 20
[[object]]
name = "extra"
type = "column"
x = 120
y = 200
width = 100
height = 20
tabsequence = 60
[[object]]
name = "cf_hours"
type = "compute"
expression = "'Hours' + ':'"
x = 10
y = 225
width = 60
height = 20
[[object]]
name = "hidden_t"
type = "text"
text = "Secret:"
visible = "0"
x = 75
y = 225
width = 20
height = 20
[[object]]
name = "cf_button"
type = "compute"
expression = "'<input type=button value=Pick>'"
html.valueishtml = "yes"
x = 96
y = 225
width = 20
height = 20
[[object]]
name = "hours"
type = "column"
x = 120
y = 225
width = 40
height = 20
tabsequence = 70
[[object]]
name = "stamp"
type = "column"
x = 300
y = 0
width = 100
height = 5
tabsequence = 80
)toml";

class HtmlPostedValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
    // The form with one stored row; its context.
    std::string form() {
        EXPECT_EQ(ds.create(kForm), "");
        const long r = ds.insert_row(0);
        EXPECT_EQ(ds.set_item(r, "id", Value(1)), 1);
        EXPECT_EQ(ds.set_item(r, "name", Value("Ann")), 1);
        EXPECT_EQ(ds.set_item(r, "flag", Value("N")), 1);
        EXPECT_EQ(ds.set_item(r, "out_of_use", Value(0)), 1);
        EXPECT_EQ(ds.set_item(r, "caption", Value("Asset Tag")), 1);
        EXPECT_EQ(ds.reset_update(), 1);
        return hdtest::context_of(ds.generate_html());
    }
    DataStore ds;
};

TEST_F(HtmlPostedValues, LabelsAreWhatTheFormDrawsBesideTheField) {
    form();
    const struct {
        const char* control;
        const char* label;
    } cases[] = {
        {"name", "Name"},           // the nearest text left on the line, without its colon
        {"line2", "Name"},          // a blank label and a lone ":" say nothing: the one above
        {"notes", "Notes"},         // a box under its heading; tags are not words
        {"flag", "Urgent"},         // a check box's own text
        {"due", "Urgent"},          // beside a check box that names it
        {"out_of_use", "Out & about"},  // the text as the reader sees it
        {"extra", "Asset Tag"},     // a display column's value
        {"hours", "Hours"},         // a computed label; hidden texts and HTML are none
        {"stamp", ""},              // the header's texts label the header only
    };
    for (const auto& c : cases) EXPECT_EQ(ds.html_label(c.control, 1), c.label) << c.control;
    EXPECT_EQ(ds.html_label("name_t", 1), "") << "a text is no field";
    EXPECT_EQ(ds.html_label("nothing", 1), "");
}

// Widths count characters as the database does; texts without a width take
// the DataStore's bound; a check box takes its on and off values only. A
// refusal names the field and changes nothing.
TEST_F(HtmlPostedValues, ValuesThatDoNotFitAreRefusedBeforeAnythingChanges) {
    std::string four_bytes;  // five characters of four bytes each
    for (int i = 0; i < 5; ++i) four_bytes += "\xF0\x9F\x99\x82";
    const struct {
        const char* what;
        std::string posted;  // control_0=value, the value as the browser sends it
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"five characters in six bytes", "name_0=" + platform::dw::url_encode("h\xC3\xA9llo"), nullptr},
        {"six characters", "name_0=" + platform::dw::url_encode("h\xC3\xA9llo!"), "'Name' takes at most 5 characters."},
        {"five characters in twenty bytes", "name_0=" + platform::dw::url_encode(four_bytes), nullptr},
        {"six stray bytes are six characters", "name_0=%80%80%80%80%80%80", "'Name' takes at most 5 characters."},
        {"a truncated sequence is a character a byte", "name_0=ab%E2%82cd", "'Name' takes at most 5 characters."},
        {"text at the bound", "notes_0=0123456789", nullptr},
        {"text over the bound", "notes_0=0123456789x", "'Notes' takes at most 10 characters."},
        {"check box on", "flag_0=Y", nullptr},
        {"check box off", "flag_0=N", nullptr},
        {"check box other", "flag_0=7", "Invalid 'Urgent'"},
        {"check box empty", "flag_0=", "Invalid 'Urgent'"},
        {"check box null", "!flag_0=", "Invalid 'Urgent'"},
        {"numeric check box on", "out_of_use_0=1", nullptr},
        {"numeric check box 7", "out_of_use_0=7", "Invalid 'Out & about'"},
        {"numeric check box -5", "out_of_use_0=-5", "Invalid 'Out & about'"},
        {"numeric check box 99", "out_of_use_0=99", "Invalid 'Out & about'"},
        {"numeric check box off", "out_of_use_0=0", nullptr},
        {"numeric check box blank and on", "out_of_use_0=%201", "Invalid 'Out & about'"},
        {"numeric check box on with a line end", "out_of_use_0=1%0A", "Invalid 'Out & about'"},
        {"numeric check box on as an exponent", "out_of_use_0=1e0", "Invalid 'Out & about'"},
        {"numeric check box on as a decimal", "out_of_use_0=1.0", "Invalid 'Out & about'"},
        {"check box on in another case", "flag_0=y", "Invalid 'Urgent'"},
        {"no number", "hours_0=abc", "Invalid 'Hours'"},
        {"no date, no label", "stamp_0=2026-02-30", "Invalid 'stamp'"},
    };
    for (const auto& c : cases) {
        const std::string ctx = form();
        ds.set_text_limit(10);
        const int rc = ds.set_html_action("PageNext", ctx + "|row=1&" + c.posted);
        if (!c.refusal) {
            EXPECT_EQ(rc, 1) << c.what << ": " << ds.html_action_error();
            continue;
        }
        EXPECT_EQ(rc, -3) << c.what;
        EXPECT_EQ(ds.html_action_error(), c.refusal) << c.what;
        EXPECT_EQ(ds.get_item(1, "name")->str(), "Ann") << c.what;
        EXPECT_EQ(ds.get_item(1, "flag")->str(), "N") << c.what;
        EXPECT_EQ(ds.get_item_status(1, 0, platform::dw::Buffer::Primary), platform::dw::RowStatus::NotModified)
            << c.what;
        EXPECT_NE(ds.generate_html().find("class=\"dwError\""), std::string::npos) << c.what;
    }
}

TEST_F(HtmlPostedValues, TextsWithoutAWidthTakeTheDefaultBound) {
    const std::string ctx = form();
    EXPECT_EQ(ds.text_limit(), platform::dw::kDefaultTextLimit);
    const std::string at_bound(static_cast<size_t>(platform::dw::kDefaultTextLimit), 'x');
    EXPECT_EQ(ds.set_html_action("PageNext", ctx + "|notes_0=" + at_bound), 1) << ds.html_action_error();
    const std::string over = hdtest::context_of(ds.generate_html());
    EXPECT_EQ(ds.set_html_action("PageNext", over + "|notes_0=" + at_bound + "y"), -3);
    EXPECT_EQ(ds.html_action_error(), "'Notes' takes at most 65536 characters.");
    ds.set_text_limit(0);  // no bound is no setting: the default holds
    EXPECT_EQ(ds.text_limit(), platform::dw::kDefaultTextLimit);
}

// A listener that reports the refusal gives its text; the form then does not
// show it a second time.
TEST_F(HtmlPostedValues, AListenerWordsTheRefusal) {
    struct Words : DataStoreEvents {
        std::optional<RefusedValue> seen;
        std::string answer;
        std::string htmlvaluerefused(const RefusedValue& r) override {
            seen = r;
            return answer;
        }
    } words;
    std::string ctx = form();
    ds.set_events(&words);
    words.answer = "Too long for the name field.";
    EXPECT_EQ(ds.set_html_action("PageNext", ctx + "|name_0=abcdef"), -3);
    ASSERT_TRUE(words.seen);
    EXPECT_EQ(words.seen->why, RefusedValue::Why::Length);
    EXPECT_EQ(words.seen->limit, 5);
    EXPECT_EQ(words.seen->row, 1);
    EXPECT_EQ(words.seen->column, 2);
    EXPECT_EQ(words.seen->control, "name");
    EXPECT_EQ(ds.html_action_error(), words.answer);
    EXPECT_EQ(ds.generate_html().find("class=\"dwError\""), std::string::npos);

    words.answer.clear();  // nothing to say: the engine's own words, on the form
    ctx = form();
    EXPECT_EQ(ds.set_html_action("PageNext", ctx + "|out_of_use_0=2"), -3);
    EXPECT_EQ(words.seen->why, RefusedValue::Why::CheckBox);
    EXPECT_EQ(ds.html_action_error(), "Invalid 'Out & about'");
    EXPECT_NE(ds.generate_html().find("class=\"dwError\""), std::string::npos);
}

}  // namespace
