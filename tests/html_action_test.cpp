// SetHTMLAction: each result code, a tampered or foreign context changing
// nothing, and posted edits written through the engine on both databases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::dw::DataStore;
using platform::dw::DataStoreEvents;

// A form with one new row, as a page shows it before the first save.
std::string new_call_page(DataStore& ds) {
    // Loads t_html_form, inserts the only row and fills three of its columns, each set_item
    // expected to return 1. It returns the context that hdtest::context_of finds in the rendered
    // page, which the key-file test below shows is empty when no key can be loaded.
    EXPECT_TRUE(ds.set_dataobject("t_html_form"));
    const long r = ds.insert_row(0);
    EXPECT_EQ(ds.set_item(r, "call_no", Value(7)), 1);
    EXPECT_EQ(ds.set_item(r, "contact_name", Value("Ann")), 1);
    EXPECT_EQ(ds.set_item(r, "secret", Value("hunter2")), 1);
    return hdtest::context_of(ds.generate_html());
}

// The whole suite shares one secret, set once before any test; tests that point HD_SECRET_FILE
// elsewhere call hdtest::use_private_secret again before they end, so later tests still open the
// contexts they seal.
class HtmlAction : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
};

TEST_F(HtmlAction, ResultCodesWithoutADatabase) {
    // Each case derives the posted context from a freshly rendered good one, through a captureless
    // lambda held as a plain function pointer, and names the return code it expects.
    struct Case {
        const char* name;
        std::string action;
        std::string (*context)(const std::string& good);
        int expected;
    };
    // Codes seen here are 1 for done, -3 for a refused context or posted value, -4 for an unknown
    // action and -5 for a row that is not there. "update" gives -4 while "DELETEROW" gives 1, so
    // only the delete name is compared lower-cased. Posted pairs follow the context after a '|'.
    // With one row, row=1 deletes and row=2 is out of range, so rows count from 1. The oversized
    // case appends 9 << 20 = 9,437,184 bytes.
    const Case cases[] = {
        {"first visit", "", [](const std::string&) { return std::string(); }, 1},
        {"unknown action", "Save", [](const std::string& g) { return g; }, -4},
        {"update is exact", "update", [](const std::string& g) { return g; }, -4},
        {"missing context", "DeleteRow", [](const std::string&) { return std::string(); }, -3},
        {"no MAC", "DeleteRow", [](const std::string& g) { return g.substr(0, g.rfind('.')); }, -3},
        {"altered byte", "DeleteRow",
         [](const std::string& g) {
             // Index 10 becomes 'A', or 'B' if it already was 'A', so the result always differs
             // from the good context.
             std::string t = g;
             t[10] = t[10] == 'A' ? 'B' : 'A';
             return t;
         }, -3},
        {"truncated", "DeleteRow", [](const std::string& g) { return g.substr(0, g.size() / 2); }, -3},
        {"garbage", "DeleteRow", [](const std::string&) { return std::string("hd1.%%%.%%%"); }, -3},
        {"oversized", "DeleteRow", [](const std::string& g) { return g + "|" + std::string(9 << 20, 'a'); }, -3},
        {"bad posted row", "DeleteRow", [](const std::string& g) { return g + "|row=x"; }, -3},
        {"value of wrong type", "DeleteRow", [](const std::string& g) { return g + "|hours_0=abc"; }, -3},
        {"row out of range", "DeleteRow", [](const std::string& g) { return g + "|row=2"; }, -5},
        {"delete compared lower-cased", "DELETEROW", [](const std::string& g) { return g + "|row=1"; }, 1},
        {"paging without page size", "PageNext", [](const std::string& g) { return g; }, 1},
    };
    // Every case gets its own DataStore and page, so an action done by one case is never seen by
    // the next.
    for (const Case& c : cases) {
        DataStore ds;
        const std::string good = new_call_page(ds);
        ASSERT_FALSE(good.empty());
        // This is set after rendering, so the check below can show that a refused action leaves
        // the in-memory row exactly as it is.
        EXPECT_EQ(ds.set_item(1, "contact_name", Value("kept")), 1);
        const int rc = ds.set_html_action(c.action, c.context(good));
        EXPECT_EQ(rc, c.expected) << c.name << ": " << ds.html_action_error();
        // Both kinds of refusal set html_action_error, but the rendered page must carry the
        // dwError class only for -3; a -4 leaves the page without it.
        if (rc == -3 || rc == -4) {
            // nothing changed, and a refused context is shown on the page
            EXPECT_EQ(ds.get_item(1, "contact_name")->str(), "kept") << c.name;
            EXPECT_FALSE(ds.html_action_error().empty()) << c.name;
            EXPECT_EQ(ds.generate_html().find("class=\"dwError\"") != std::string::npos, rc == -3) << c.name;
        }
    }
}

// The context is sealed for t_html_grid, so it is refused with -3 under t_html_form. The error
// must mention "another", and the DeleteRow must leave the one row in place.
TEST_F(HtmlAction, ContextOfAnotherDefinitionIsRefused) {
    DataStore grid;
    ASSERT_TRUE(grid.set_dataobject("t_html_grid"));
    const std::string foreign = hdtest::context_of(grid.generate_html());
    DataStore ds;
    // The page's own context is thrown away; only its inserted row is needed.
    new_call_page(ds);
    EXPECT_EQ(ds.set_html_action("DeleteRow", foreign), -3);
    EXPECT_NE(ds.html_action_error().find("another"), std::string::npos);
    EXPECT_EQ(ds.row_count(), 1);
}

TEST_F(HtmlAction, ContextOfAnotherInstallIsRefused) {
    DataStore ds;
    const std::string good = new_call_page(ds);
    ::setenv("HD_SECRET_FILE", "/nonexistent-dir/hd.key", 1);
    // HD_SECRET_FILE now names a file in a directory that does not exist. After the reset, the
    // context sealed under the suite's secret is refused. Restoring that secret makes the very
    // same text valid again, which also shows that the refused call changed nothing.
    platform::dw::reset_context_secret();
    EXPECT_EQ(ds.set_html_action("DeleteRow", good), -3);
    hdtest::use_private_secret();
    EXPECT_EQ(ds.set_html_action("DeleteRow", good + "|row=1"), 1);
}

TEST_F(HtmlAction, KeyFileIsCreatedPrivateAndABadOneRefusesContexts) {
    namespace fs = std::filesystem;
    // The directory name carries the process id, so two test processes running at once do not
    // share key files.
    const fs::path dir = fs::temp_directory_path() / ("hd-key-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string created = (dir / "new.key").string();
    ::setenv("HD_SECRET_FILE", created.c_str(), 1);
    platform::dw::reset_context_secret();
    std::string error;
    // The file does not exist yet; loading is expected to succeed and to leave a new file behind,
    // which the next two lines check.
    ASSERT_TRUE(platform::dw::load_context_secret(&error)) << error;
    // Masking with perms::all keeps only the permission bits, and these must be exactly read and
    // write for the owner.
    EXPECT_EQ(fs::status(created).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(created), 65u);  // 64 hex digits and a newline

    // The file is written as text that is not a key, and loading it must fail with an error
    // containing "does not hold a key".
    const std::string bad = (dir / "bad.key").string();
    { std::FILE* f = std::fopen(bad.c_str(), "w"); std::fputs("not a key\n", f); std::fclose(f); }
    ::setenv("HD_SECRET_FILE", bad.c_str(), 1);
    platform::dw::reset_context_secret();
    EXPECT_FALSE(platform::dw::load_context_secret(&error));
    EXPECT_NE(error.find("does not hold a key"), std::string::npos) << error;
    DataStore ds;
    EXPECT_EQ(new_call_page(ds), "");  // nothing is sealed without a key
    // Without a loaded key, even a context of the expected shape is refused.
    EXPECT_EQ(ds.set_html_action("DeleteRow", "hd1.AAAA.AAAA"), -3);
    // The suite's secret is restored before the directory is removed, so later tests seal and open
    // contexts with it again.
    hdtest::use_private_secret();
    fs::remove_all(dir);
}

TEST_F(HtmlAction, OnlyInputsOfTheRenderingAreTaken) {
    DataStore ds;
    const std::string ctx = new_call_page(ds);
    // call_no is protected and status_no has no control: both ignored;
    // contact_name is an input; the restored row keeps the server's secret.
    ASSERT_EQ(ds.set_html_action("PageNext", ctx + "|call_no_0=99&status_no_0=5&contact_name_0=Bob&!problem_0="), 1);
    // The post also carries a pair named !problem_0 with an empty value, yet the call still
    // returns 1. Only contact_name moves to the posted value.
    EXPECT_EQ(ds.get_item(1, "call_no")->num(), 7);
    EXPECT_TRUE(ds.get_item(1, "status_no")->is_null());
    EXPECT_EQ(ds.get_item(1, "contact_name")->str(), "Bob");
    EXPECT_EQ(ds.get_item(1, "secret")->str(), "hunter2");
    // The posted edit lands on a row that was never saved, so its status is NewModified rather
    // than a plain modified status.
    EXPECT_EQ(ds.get_item_status(1, 0, platform::dw::Buffer::Primary), platform::dw::RowStatus::NewModified);
}

TEST_F(HtmlAction, HtmlContextAppliedMaySkipTheAction) {
    // The handler records the action name and answers 1. The test shows that this answer makes
    // set_html_action return 1 without deleting the row.
    struct Skip : DataStoreEvents {
        std::string seen;
        long htmlcontextapplied(std::string_view a) override { seen = std::string(a); return 1; }
    } events;
    DataStore ds;
    const std::string ctx = new_call_page(ds);
    // events is declared before ds, so it is destroyed after the DataStore that holds a pointer to
    // it.
    ds.set_events(&events);
    EXPECT_EQ(ds.set_html_action("DeleteRow", ctx + "|row=1"), 1);
    EXPECT_EQ(events.seen, "DeleteRow");
    EXPECT_EQ(ds.row_count(), 1);
}

// ---- through the database ------------------------------------------------

class HtmlActionDb : public hdtest::DbTest {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
    // DbTest::SetUp runs first so that db() is usable. Each test then builds html_calls with one
    // row that has a secret and a status_no, columns the page never edits.
    void SetUp() override {
        DbTest::SetUp();
        db().exec("CREATE TABLE html_calls (call_no INTEGER PRIMARY KEY, contact_name VARCHAR(40), "
                  "problem VARCHAR(400), date_logged TIMESTAMP, hours INTEGER, closed INTEGER, "
                  "priority INTEGER, call_type INTEGER, secret VARCHAR(20), amount NUMERIC(12,2), "
                  "status_no INTEGER)");
        db().exec("INSERT INTO html_calls (call_no, contact_name, hours, secret, status_no) "
                  "VALUES (1, 'Ann', 3, 'pw', 4)");
    }
    // Retrieves with the single argument 1 and returns the context of the rendered page. The same
    // steps stand in for each request the tests model.
    std::string page(DataStore& ds) {
        EXPECT_TRUE(ds.set_dataobject("t_html_form"));
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        const Param arg{Value(1)};
        EXPECT_EQ(ds.retrieve(std::span<const Param>(&arg, 1)), 1);
        return hdtest::context_of(ds.generate_html());
    }
    // Reads five columns of the stored row. The vector stays empty when no row matches, which
    // DeleteRowThenUpdate relies on. The helper only requires that select_into does not return a
    // negative value.
    std::vector<Value> row(long call_no) {
        std::vector<Value> out;
        const Param p{Value(call_no)};
        EXPECT_GE(trans().select_into("SELECT contact_name, hours, secret, status_no, date_logged FROM html_calls "
                                      "WHERE call_no = ?",
                                      std::span<const Param>(&p, 1), out),
                  0);
        return out;
    }
};

TEST_P(HtmlActionDb, UpdateWritesTheBrowsersEdits) {
    DataStore ds;
    const std::string ctx = page(ds);
    // A new request: the page retrieves again, then applies the post.
    DataStore next;
    // The post is applied to a DataStore that has just retrieved again, with a context sealed by
    // another one. %26 must decode to '&' inside a value and not split the pairs, and %3A gives
    // the colons of the timestamp.
    page(next);
    ASSERT_EQ(next.set_html_action("Update", ctx + "|row=1&contact_name_0=Bea%20%26%20Co&hours_0=12"
                                               "&date_logged_0=2006-08-23%2014%3A05%3A00&status_no_0=9"),
              1)
        << next.html_action_error();
    const std::vector<Value> r = row(1);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].str(), "Bea & Co");
    EXPECT_EQ(r[1].num(), 12);
    EXPECT_EQ(r[2].str(), "pw");
    // status_no has no control, so the posted 9 is ignored and the stored 4 stays. The secret
    // likewise keeps 'pw'.
    EXPECT_EQ(r[3].num(), 4);
    EXPECT_EQ(r[4].to_text(), "2006-08-23 14:05:00");
    // After a successful Update the row is back to NotModified.
    EXPECT_EQ(next.get_item_status(1, 0, platform::dw::Buffer::Primary), platform::dw::RowStatus::NotModified);
}

TEST_P(HtmlActionDb, DeleteRowThenUpdate) {
    DataStore ds;
    const std::string ctx = page(ds);
    // The lower-case name is accepted. The row leaves the buffer, but the database still holds it
    // until update() is called.
    ASSERT_EQ(ds.set_html_action("deleterow", ctx + "|row=1"), 1);
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(row(1).size(), 5u);  // the delete action itself writes nothing
    ASSERT_EQ(ds.update(), 1);
    EXPECT_TRUE(row(1).empty());
}

TEST_P(HtmlActionDb, UpdatestartRefusalAndDatabaseError) {
    // updatestart's answer is switchable. It first answers 1, which makes the action return -1 and
    // write nothing. It then answers 0, so that a dropped table produces a database error instead.
    struct Refuse : DataStoreEvents {
        long answer = 1;
        std::string error;
        long updatestart() override { return answer; }
        long dberror(long, std::string_view text, std::string_view, platform::dw::Buffer, long) override {
            error = std::string(text);
            return 0;
        }
    } events;
    DataStore ds;
    const std::string ctx = page(ds);
    ds.set_events(&events);
    EXPECT_EQ(ds.set_html_action("Update", ctx + "|contact_name_0=X"), -1);
    EXPECT_EQ(row(1)[0].str(), "Ann");

    events.answer = 0;
    db().exec("DROP TABLE html_calls");
    // With the table gone, the write fails with -2. The text passed to dberror must be exactly
    // what html_action_error reports.
    EXPECT_EQ(ds.set_html_action("Update", ctx + "|contact_name_0=X"), -2);
    EXPECT_FALSE(events.error.empty());
    EXPECT_EQ(ds.html_action_error(), events.error);
}

TEST_P(HtmlActionDb, TamperedContextWritesNothing) {
    DataStore ds;
    std::string ctx = page(ds);
    // The middle character of the sealed text is flipped, always to a different letter, and the
    // Update must be refused before anything reaches the row.
    ctx[ctx.size() / 2] = ctx[ctx.size() / 2] == 'x' ? 'y' : 'x';
    EXPECT_EQ(ds.set_html_action("Update", ctx + "|contact_name_0=Mallory"), -3);
    EXPECT_EQ(row(1)[0].str(), "Ann");
}

// A text as wide as its column is stored whole on both databases, however
// many bytes its characters take; one character more is refused before
// any write, naming the field, instead of being stored whole (SQLite) or
// failing in the driver's words (PostgreSQL).
TEST_P(HtmlActionDb, TextWiderThanItsColumnIsRefusedBeforeAnyWrite) {
    // forty holds 40 two-byte characters, so 80 bytes, and encoded is their percent form. Adding
    // "x" makes 41 characters, one over the VARCHAR(40).
    std::string forty, encoded;
    for (int i = 0; i < 40; ++i) forty += "\xC3\xA9";
    for (int i = 0; i < 40; ++i) encoded += "%C3%A9";
    struct Errors : DataStoreEvents {
        long count = 0;
        long dberror(long, std::string_view, std::string_view, platform::dw::Buffer, long) override { return ++count; }
    } errors;
    DataStore ds;
    std::string ctx = page(ds);
    ds.set_events(&errors);
    EXPECT_EQ(ds.set_html_action("Update", ctx + "|contact_name_0=" + encoded + "x"), -3);
    EXPECT_EQ(ds.html_action_error(), "'contact_name' takes at most 40 characters.");
    // dberror is counted to prove that the length check is done before any statement runs.
    EXPECT_EQ(errors.count, 0) << "nothing reached the database";
    EXPECT_EQ(row(1)[0].str(), "Ann");

    // A context from a fresh render is used for the second post, which has exactly 40 characters
    // and must be stored whole.
    ctx = hdtest::context_of(ds.generate_html());
    ASSERT_EQ(ds.set_html_action("Update", ctx + "|contact_name_0=" + encoded), 1) << ds.html_action_error();
    EXPECT_EQ(row(1)[0].str(), forty);
}

// This gives the TEST_P cases above their database parameters; without it, none of them runs.
HD_INSTANTIATE_DB_TEST(HtmlActionDb);

}  // namespace
