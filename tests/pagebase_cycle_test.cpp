// The request cycle of the page base on both databases: onetripex and
// onetrip, retrieval with argument strings, posted actions and saves, the
// error texts a page returns, and the transaction-server votes.
#include <gtest/gtest.h>

#include "html_test_util.h"
#include "pagebase_util.h"
#include "test_db.h"

namespace {

using hdtest::t_votes;

// Counts retrievals; refuses saves while g_refuse is set.
int g_retrievals = 0;
// Both are reset in SetUp because the tests share them; g_refuse is read by the service class at
// the start of each save.
bool g_refuse = false;

// The page attaches this class by name through setserverserviceclasses. retrievestart counts each
// retrieval and returns 0 to let it proceed. updatestart returns 1 while g_refuse is set, which
// the page reports as a refused save with -1.
class t_pb_watch_service : public nv_serviceclass {
public:
    std::optional<long> retrievestart(nv_datastore&) override {
        ++g_retrievals;
        return 0;
    }
    std::optional<long> updatestart(nv_datastore&) override { return g_refuse ? 1 : 0; }
};
HD_REGISTER_SERVICECLASS(t_pb_watch_service);

class PageCycle : public hdtest::DbTest {
protected:
    // Five calls numbered 1 to 5, with problems alpha to epsilon; the other columns stay null.
    void SetUp() override {
        DbTest::SetUp();
        hdtest::use_private_secret();
        db().exec(
            "CREATE TABLE pb_calls (call_no INTEGER NOT NULL PRIMARY KEY, problem VARCHAR(80) NOT NULL, "
            "opened DATE, stamp TIMESTAMP, amount NUMERIC(12,2))");
        const char* problems[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
        for (int i = 0; i < 5; ++i) {
            std::vector<platform::db::Param> p{platform::Value(i + 1), platform::Value(problems[i])};
            // Inserted through the test's own transaction with bound parameters, and each insert
            // must leave sqlcode at 0.
            EXPECT_GE(trans().execute("INSERT INTO pb_calls (call_no, problem) VALUES (?, ?)", p), 0);
            ASSERT_EQ(trans().sqlcode, 0) << trans().sqlerrtext;
        }
        g_retrievals = 0;
        g_refuse = false;
    }
    // The page goes first, while the database it is connected to still exists.
    void TearDown() override {
        env_.reset();
        DbTest::TearDown();
    }

    // A page bound to name and connected to the test database.
    hdtest::t_probe& page(const char* name = "t_pb_calls") {
        // Each call replaces the previous page, so every loop iteration starts from a fresh one.
        env_ = std::make_unique<hdtest::PageInInstance>();
        auto& p = *env_->page;
        EXPECT_EQ(p.setdwobjectex(name), 1) << name;
        EXPECT_EQ(p.settrans("ODBC", db().dbparm(), "", "", "", "", ""), 1);
        EXPECT_NE(p.sqlca()->dbhandle(), 0) << p.sqlca()->sqlerrtext;
        return p;
    }

    // Reads the stored text directly, not through the page, so a test sees what a save really
    // wrote; a null column reads as "(null)".
    std::string problem_of(int call_no) {
        std::vector<platform::Value> row{platform::Value()};
        platform::db::Param id{platform::Value(call_no)};
        EXPECT_GE(trans().select_into("SELECT problem FROM pb_calls WHERE call_no = ?", {&id, 1}, row), 0);
        return row[0].is_null() ? "(null)" : row[0].to_text();
    }

    std::unique_ptr<hdtest::PageInInstance> env_;
};

// With the values 2 and "gamma" three rows come back (beta, delta and epsilon), while alpha and
// gamma stay out. The page also records the object name and the self link.
TEST_P(PageCycle, OnetripexRetrievesByArgumentsAndGenerates) {
    auto& p = page();
    std::string html = p.onetripex("dwClient", "2\ngamma", "Mozilla/5.0", "qvPage.asp", "", "", "");
    EXPECT_NE(html.find("dwClient"), std::string::npos);
    for (const char* shown : {"beta", "delta", "epsilon"})
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    for (const char* hidden : {"alpha", "gamma"}) EXPECT_EQ(html.find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(p.rowcount(), 3);
    EXPECT_EQ(p.of_gethtmlobjectname(), "dwClient");
    EXPECT_EQ(p.describe("DataWindow.htmlgen.SelfLink"), "qvPage.asp");
}

TEST_P(PageCycle, ADatabaseErrorComesBeforeTheHtmlOrAlone) {
    // t_pb_child reads a table this database does not have.
    auto& p = page("t_pb_child");
    std::string ex = p.onetripex("dwClient", "1", "", "qvPage.asp", "", "", "");
    // The text is escaped once where it becomes the page.
    std::string error = platform::dw::html_escape(p.getlasterrorstring());
    ASSERT_FALSE(error.empty());
    // The error text stands at the very start of what onetripex returns.
    EXPECT_EQ(ex.substr(0, error.size()), error);
    EXPECT_NE(ex.find("dwClient_dataForm", error.size()), std::string::npos) << "the HTML follows";
    EXPECT_EQ(p.onetrip("dwClient", "", "qvPage.asp", "", "", ""), error) << "onetrip: the text alone";
}

// A paged list reads its rows as the form is made: a read that fails there
// shows its error instead of the form, not an empty list.
TEST_P(PageCycle, APageOfRowsThatCannotBeReadShowsTheFailure) {
    auto& p = page("t_pb_paged");
    ASSERT_EQ(p.retrieveex("2"), 4);  // the count alone
    // On the page's own connection, so that no lock of it waits.
    ASSERT_GE(p.sqlca()->execute("ALTER TABLE pb_calls RENAME TO pb_calls_gone"), 0) << p.sqlca()->sqlerrtext;
    // The rows are read while generate builds the form, so the renamed table fails there. The
    // result is only the escaped error text, and no rows remain.
    const std::string html = p.generate();
    const std::string error = platform::dw::html_escape(p.getlasterrorstring());
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(html, error);
    EXPECT_EQ(html.find("dwClient_dataForm"), std::string::npos);
    EXPECT_EQ(p.rowcount(), 0);
}

// The retrieval counter shows whether a retrieval ran. Empty text returns 0 without one and keeps
// the previous three rows. A single value retrieves with the second argument null and finds
// nothing. Sixteen values retrieve; seventeen are refused with -1 before retrieval, although the
// parse itself accepts them.
TEST_P(PageCycle, RetrieveexValueCounts) {
    auto& p = page();
    std::string notfound;
    ASSERT_EQ(p.setserverserviceclasses("t_pb_watch_service"), 1);
    // n lines: the two real values, then n - 2 "surplus" lines; values(3) is "2\ngamma\nsurplus".
    auto values = [](int n) {
        std::string s = "2\ngamma";
        for (int i = 3; i <= n; ++i) s += "\nsurplus";
        return s;
    };
    struct Case {
        const char* name;
        std::string args;
        int16_t rc;
        int retrievals;
        int32_t rows;  // rows held afterwards
    } cases[] = {
        {"two values", values(2), 3, 1, 3},
        {"empty text: nothing retrieved", "", 0, 0, 3},
        {"fewer values than declared: the rest are null", "4", 0, 1, 0},
        {"sixteen values are retrieved", values(16), 3, 1, 3},
        {"seventeen values are refused", values(17), -1, 0, 3},
    };
    for (const auto& c : cases) {
        g_retrievals = 0;
        EXPECT_EQ(p.retrieveex(c.args), c.rc) << c.name;
        EXPECT_EQ(g_retrievals, c.retrievals) << c.name;
        EXPECT_EQ(p.rowcount(), c.rows) << c.name;
    }
}

// The action name is matched with its case: "update" is no save. It returns -4, sets neither flag
// nor text, and generate still completes.
TEST_P(PageCycle, LowerCaseUpdateIsNoSave) {
    auto& p = page();
    auto& votes = env_->install_votes();
    ASSERT_EQ(p.retrieveex("1\nzzz"), 5);
    EXPECT_EQ(p.setaction("update", ""), -4);
    EXPECT_FALSE(p.didupdate());
    EXPECT_FALSE(p.updatefailed());
    EXPECT_EQ(p.getlasterrorstring(), "");
    p.generate();
    EXPECT_EQ(votes.votes, (std::vector<std::string>{"EnableCommit", "EnableCommit", "EnableCommit",
                                                     "SetComplete"}));
}

// Each case retrieves all five rows, then posts the generated context back with one edit to row 1.
// A refusal by the service gives -1, a forged context -3, a database error -2 with the database's
// own text, and a valid save 1.
TEST_P(PageCycle, SavesAndTheirErrorTexts) {
    struct Case {
        const char* name;
        std::string edit;  // browser part of the posted context; "bad" posts a forged context
        bool refuse;
        int16_t rc;
        bool failed;
        const char* error;  // "db": the database's text
        const char* problem;
    } cases[] = {
        {"a save the service refuses", "problem_0=refused", true, -1, true,
         "The changes could not be saved.", "alpha"},
        {"a forged context", "bad", false, -3, true, "The changes could not be saved.", "alpha"},
        {"a database error", "!problem_0=", false, -2, true, "db", "alpha"},
        {"a valid save", "problem_0=changed", false, 1, false, "", "changed"},
    };
    for (const auto& c : cases) {
        auto& p = page();
        ASSERT_EQ(p.setserverserviceclasses("t_pb_watch_service"), 1);
        auto& votes = env_->install_votes();
        g_refuse = c.refuse;
        ASSERT_EQ(p.retrieveex("1\nzzz"), 5);
        std::string ctx = hdtest::context_of(p.generate());
        ASSERT_FALSE(ctx.empty()) << c.name;
        // A posting is the generated context, then "|row=1&" and the edits; the forged case
        // replaces the whole string. The "!problem_0=" edit leaves problem empty, which its NOT
        // NULL column refuses.
        std::string posted = c.edit == "bad" ? "hd1.AAAA.AAAA" : ctx + "|row=1&" + c.edit;
        // Cleared so that only the votes of the save and the following generate are compared.
        votes.votes.clear();
        EXPECT_EQ(p.setaction("Update", posted), c.rc) << c.name;
        EXPECT_TRUE(p.didupdate()) << c.name;
        EXPECT_EQ(p.updatefailed(), c.failed) << c.name;
        std::string error = p.getlasterrorstring();
        if (std::string(c.error) == "db") {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_NE(error, "The changes could not be saved.") << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        p.generate();
        using Votes = std::vector<std::string>;
        // A failed save aborts and leaves row 1 as alpha; any other save completes.
        Votes want = c.failed ? Votes{"DisableCommit", "EnableCommit", "SetAbort"}
                              : Votes{"EnableCommit", "EnableCommit", "SetComplete"};
        EXPECT_EQ(votes.votes, want) << c.name;
        EXPECT_EQ(problem_of(1), c.problem) << c.name;
        // Drops the page before the next case builds its own.
        env_.reset();
    }
}

TEST_P(PageCycle, UpdateOnAReadOnlyDefinitionIsNoFailedSave) {
    auto& p = page("t_pb_form");
    auto& votes = env_->install_votes();
    p.setserversidestate(true);
    std::string ctx = hdtest::context_of(p.generate());
    votes.votes.clear();
    // A save posted to a read-only definition counts as attempted but not failed, so it sets no
    // error text.
    EXPECT_EQ(p.setaction("Update", ctx + "|row=1"), -4);
    EXPECT_TRUE(p.didupdate());
    EXPECT_FALSE(p.updatefailed());
    EXPECT_EQ(p.getlasterrorstring(), "");
    p.generate();
    // -4 votes EnableCommit; a save was attempted, so generate completes.
    EXPECT_EQ(votes.votes, (std::vector<std::string>{"EnableCommit", "EnableCommit", "SetComplete"}));
}

// update and updateex report like a posted save. A refusal sets the failure flag and text, the
// next successful update clears the text, and a later database error replaces the refusal's text.
TEST_P(PageCycle, TheMirrorUpdateRecordsItsOutcome) {
    auto& p = page();
    ASSERT_EQ(p.retrieveex("1\nzzz"), 5);
    ASSERT_EQ(p.setitemstring(2, "problem", "mirrored"), 1);
    EXPECT_EQ(p.update(), 1);
    EXPECT_FALSE(p.updatefailed());
    EXPECT_EQ(problem_of(2), "mirrored");
    ASSERT_EQ(p.setserverserviceclasses("t_pb_watch_service"), 1);
    g_refuse = true;
    ASSERT_EQ(p.setitemstring(3, "problem", "refused"), 1);
    EXPECT_EQ(p.updateex(true, true), -1);
    EXPECT_TRUE(p.updatefailed());
    EXPECT_EQ(p.getlasterrorstring(), "The changes could not be saved.");
    g_refuse = false;
    EXPECT_EQ(p.update(), 1);
    EXPECT_EQ(p.getlasterrorstring(), "") << "a new save clears the text";
    EXPECT_EQ(problem_of(3), "refused");

    // A database error after a refused save is the last error, not the save.
    g_refuse = true;
    ASSERT_EQ(p.setitemstring(3, "problem", "again"), 1);
    EXPECT_EQ(p.update(), -1);
    EXPECT_EQ(p.getlasterrorstring(), "The changes could not be saved.");
    // modify returns empty text on success; the new SELECT names a table that does not exist, so
    // the next retrieval fails.
    ASSERT_EQ(p.modify("DataWindow.Table.Select='SELECT call_no FROM pb_no_such_table'"), "");
    EXPECT_LT(p.retrieveex("1\nzzz"), 0);
    EXPECT_NE(p.getlasterrorstring(), "The changes could not be saved.");
    EXPECT_NE(p.getlasterrorstring().find("pb_no_such_table"), std::string::npos) << p.getlasterrorstring();
}

// Returns 0 for no column or an empty argument, and -1 for label and for an unknown column.
// Otherwise it returns the rows the child retrieved. Surplus argument lines are ignored, so
// "2\nsurplus" gives 2 just like "2".
TEST_P(PageCycle, DropDownListsAreRetrievedWithTheirOwnArguments) {
    db().exec("CREATE TABLE pb_codes (code INTEGER NOT NULL PRIMARY KEY, description VARCHAR(40))");
    db().exec("INSERT INTO pb_codes (code, description) VALUES (1, 'one')");
    db().exec("INSERT INTO pb_codes (code, description) VALUES (2, 'two')");
    db().exec("INSERT INTO pb_codes (code, description) VALUES (3, 'three')");
    auto& p = page("t_pb_form");
    struct Case {
        const char* column;
        const char* arg;
        int16_t rc;
    } cases[] = {
        {"", "1", 0},          {"label", "1", -1},     {"no_such_column", "1", -1},
        {"code", "2", 2},      {"code", "", 0},        {"code", "2\nsurplus", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.of_populatedddw(c.column, c.arg), c.rc) << c.column << " " << c.arg;
    // A retrieved child is rendered as the select's options.
    EXPECT_EQ(p.of_populatedddw("code", "3"), 1);
    EXPECT_NE(p.generate().find(">three<"), std::string::npos);
}

// What the browser changed in a drop-down must be a code the page offered
// (or one the page's own check accepts); values declared as the session's
// own replace what a context says. A refusal changes nothing.
TEST_P(PageCycle, PostedChoicesAndSessionValues) {
    db().exec("CREATE TABLE pb_codes (code INTEGER NOT NULL PRIMARY KEY, description VARCHAR(40))");
    for (int code : {1, 2, 3})
        db().exec("INSERT INTO pb_codes (code, description) VALUES (" + std::to_string(code) + ", 'c')");
    const std::string header = platform::dw::session_header({"session", 1000, 3600});
    struct Case {
        const char* edit;
        bool page_accepts_seven;
        int16_t rc;
        const char* code;  // the row's code afterwards
    } cases[] = {
        {"code_0=3", false, 1, "3"},
        {"code_0=1", false, 1, "1"},   // not listed, but the value the server sealed
        {"code_0=0", false, -3, "1"},
        {"code_0=9", false, -3, "1"},
        {"!code_0=", false, 1, ""},    // no choice
        {"code_0=7", true, 1, "7"},    // the page's check for a long list
        {"code_0=9", true, -3, "1"},
    };
    // Each case takes a fresh page, retrieves its code list with argument 2, starts a session with
    // the header, and posts one edit back with the generated context. A refused choice gives -3,
    // leaves the code at 1 and sets the error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        auto& p = page("t_pb_form");
        if (c.page_accepts_seven)
            p.offered = [](const std::string& column, const platform::Value& v) -> std::optional<bool> {
                if (column != "code") return std::nullopt;
                return v == platform::Value(7);
            };
        ASSERT_EQ(p.of_populatedddw("code", "2"), 2);
        ASSERT_EQ(p.setaction("", header), 1);
        const std::string ctx = hdtest::context_of(p.generate());
        EXPECT_EQ(p.setaction("PageNext", header + ctx + "|row=1&" + c.edit), c.rc);
        EXPECT_EQ(p.getitemstring(1, "code").value_or(""), c.code);
        if (c.rc < 0) {
            EXPECT_EQ(p.getlasterrorstring(), "Please choose one of the values offered for code.");
        }
        env_.reset();
    }

    // Session values: on every row, or on new rows only.
    for (bool new_rows_only : {false, true}) {
        SCOPED_TRACE(new_rows_only);
        auto& p = page("t_pb_form");
        ASSERT_EQ(p.setaction("", header), 1);
        const std::string ctx = hdtest::context_of(p.generate());
        p.of_setsessionvalue("amount", platform::Value(42), new_rows_only);
        ASSERT_EQ(p.setaction("PageNext", header + ctx + "|row=1"), 1);
        EXPECT_EQ(p.getitemnumber(1, "amount"), new_rows_only ? 1.5 : 42);
        EXPECT_EQ(p.getitemnumber(2, "amount"), new_rows_only ? 0 : 42);
        env_.reset();
    }
}

// deactivate drops the rows and the connection but keeps the definition bound; activate then
// allows retrieval and reports no object set.
TEST_P(PageCycle, DeactivationResetsAndDisconnects) {
    auto& p = page();
    ASSERT_EQ(p.retrieveex("1\nzzz"), 5);
    p.deactivate();
    EXPECT_EQ(p.rowcount(), 0);
    EXPECT_EQ(p.sqlca()->dbhandle(), 0);
    EXPECT_EQ(p.describe("datawindow.units"), "pixels") << "the DataWindow stays bound";
    p.activate();
    EXPECT_TRUE(p.allowretrieve());
    EXPECT_FALSE(p.dwobjectset());
}

// Without this instantiation none of the TEST_P cases above would run.
HD_INSTANTIATE_DB_TEST(PageCycle);

}  // namespace
