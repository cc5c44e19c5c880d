// Binding, the HTML-generation settings and the keyword properties of the
// page base (no database needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/page_class.h"
#include "html_test_util.h"
#include "pagebase_util.h"

namespace {

namespace fs = std::filesystem;
using hdtest::PageInInstance;

// TempFolder makes a unique folder under the system temp directory with mkdtemp when constructed,
// and removes it with everything inside when destroyed. If mkdtemp fails, it records a non-fatal
// test failure and path_ keeps the template text.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing X characters in place, so the template must be a writable
        // buffer; that is why it goes through std::string::data().
        std::string tmpl = (fs::temp_directory_path() / "hd-pagebase-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if the folder is already gone
        // or cannot be fully removed.
        fs::remove_all(path_, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned. Binary mode keeps the "\n" line ends unchanged.
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// The source is TOML text declaring one char(20) column "word", an object bound to that column and
// two data rows. Tests write it to .srd and .psr files to exercise binding from a file.
const char* kSource = R"toml(
[[column]]
name = "word"
type = "char(20)"

[[object]]
name = "word"
type = "column"

[data]
rows = [["from a file"], ["second"]]
)toml";

// setdwobjectex binds by object name and returns 1 on success or -1 for an unknown name. Binding
// also turns on htmldw and NoUserPrompt. The dwobjectset mark set by a successful binding survives
// a later failed one.
TEST(PageBinding, SetdwobjectexBindsByName) {
    PageInInstance env;
    auto& p = *env.page;
    EXPECT_FALSE(p.dwobjectset());
    EXPECT_EQ(p.setdwobjectex("no_such_object"), -1);
    EXPECT_FALSE(p.dwobjectset());
    EXPECT_EQ(p.setdwobjectex("t_pb_form"), 1);
    EXPECT_TRUE(p.dwobjectset());
    EXPECT_EQ(p.describe("DataWindow.htmldw DataWindow.NoUserPrompt"), "yes\nyes");
    EXPECT_EQ(p.setdwobjectex("no_such_object"), -1);
    EXPECT_TRUE(p.dwobjectset()) << "a failed binding leaves the mark";
}

// Each case builds a fresh PageInInstance, so no binding carries over between rows. An empty file
// name binds by object name. .srd and .psr files are read, and an empty, malformed or missing file
// gives -1. A .pbl library binds by name only when the file exists. Any other extension fails.
// Only the .psr row turns allowretrieve off.
TEST(PageBinding, SetdwobjectChoosesBySourceFileExtension) {
    TempFolder dir;
    std::string srd = dir.write("form.srd", kSource);
    std::string psr = dir.write("report.PSR", kSource);
    std::string pbl = dir.write("lib.pbl", "");
    std::string empty_srd = dir.write("empty.srd", "");
    std::string bad_srd = dir.write("bad.srd", "[[column]]\nname = 1\n");
    struct Case {
        std::string file;
        const char* name;
        int16_t rc;
        bool allowretrieve;
    } cases[] = {
        {"", "t_pb_form", 1, true},
        {"", "no_such_object", -1, true},
        {srd, "", 1, true},
        {empty_srd, "", -1, true},
        {bad_srd, "", -1, true},
        {dir.path() + "/missing.srd", "", -1, true},
        {pbl, "t_pb_form", 1, true},
        {dir.path() + "/missing.pbd", "t_pb_form", -1, true},
        {psr, "", 1, false},
        {dir.path() + "/missing.psr", "", -1, true},
        {"notes.txt", "t_pb_form", -1, true},
        {"noextension", "t_pb_form", -1, true},
        {"trailingdot.", "t_pb_form", -1, true},
    };
    for (const auto& c : cases) {
        PageInInstance env;
        auto& p = *env.page;
        EXPECT_EQ(p.setdwobject(c.file, c.name), c.rc) << c.file << " " << c.name;
        EXPECT_EQ(p.dwobjectset(), c.rc == 1) << c.file;
        EXPECT_EQ(p.allowretrieve(), c.allowretrieve) << c.file;
    }
    // A page marked fixed refuses both binding calls, even for an object name that binds
    // elsewhere.
    PageInInstance env;
    env.page->set_fixed(true);
    EXPECT_EQ(env.page->setdwobject("", "t_pb_form"), -1) << "a fixed component";
    EXPECT_EQ(env.page->setdwobjectex("t_pb_form"), -1) << "a fixed component";
}

// extension() takes up to three characters after the last dot and upper-cases them. For example,
// "a.pbdx" gives "PBD". In "dir.d/file" the last dot is in the folder name, so the result is
// "D/F". No dot, or nothing after the dot, gives "".
TEST(PageBinding, ExtensionIsThreeCharactersAfterTheLastDot) {
    PageInInstance env;
    struct Case {
        const char* file;
        const char* ext;
    } cases[] = {
        {"a.srd", "SRD"}, {"a.pbdx", "PBD"}, {"a.b.Psr", "PSR"}, {"noext", ""},
        {"x.", ""},       {"dir.d/file", "D/F"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(env.page->extension(c.file), c.ext) << c.file;
}

// After binding a .psr file, retrieve reports the 2 rows already read from the file instead of
// fetching again. retrieveex returns 1 whatever its argument is.
TEST(PageBinding, ASavedReportIsNeverRetrieved) {
    TempFolder dir;
    PageInInstance env;
    auto& p = *env.page;
    ASSERT_EQ(p.setdwobject(dir.write("r.psr", kSource), ""), 1);
    EXPECT_EQ(p.retrieve(), 2);
    EXPECT_EQ(p.retrieveex("anything\nat all"), 1);
    EXPECT_EQ(*p.getitemstring(1, "word"), "from a file");
    // Row counts above 32767 are capped.
    std::string rows;
    // 40000 imported rows plus the 2 from the file make 40002. rowcount reports that full count,
    // while retrieve's int16 result stops at 32767.
    for (int i = 0; i < 40000; ++i) rows += "w\n";
    EXPECT_EQ(p.importstring(rows), 40000);
    EXPECT_EQ(p.retrieve(), 32767);
    EXPECT_EQ(p.rowcount(), 40002);
}

// While the page is fixed, create and modify return an error text and leave the object unchanged,
// so t_title.text stays "Form". HTML settings such as the browser still apply. After the flag is
// cleared, create rebuilds from kSource and sets htmldw again, and a malformed source returns a
// non-empty error text.
TEST(PageBinding, FixedComponentsRefuseCreateAndModify) {
    PageInInstance env;
    auto& p = *env.page;
    ASSERT_EQ(p.setdwobjectex("t_pb_form"), 1);
    p.set_fixed(true);
    EXPECT_EQ(p.create(kSource), "Component has been marked as fixed.  Cannot call Create()");
    EXPECT_EQ(p.modify("t_title.text='x'"), "Component has been marked as fixed.  Cannot call Modify()");
    EXPECT_EQ(p.describe("t_title.text"), "Form");
    EXPECT_EQ(p.setbrowser("Mozilla"), "") << "settings still apply";
    EXPECT_EQ(p.describe("DataWindow.htmlgen.Browser"), "Mozilla");
    p.set_fixed(false);
    EXPECT_EQ(p.create(kSource), "");
    EXPECT_EQ(p.describe("DataWindow.htmldw"), "yes");
    EXPECT_FALSE(p.create("[[column]]\nname = 1\n").empty());
}

// of_escapequotes puts a tilde before each tilde, double quote and single quote. For example, ~'"
// becomes ~~~'~".
TEST(PageSettings, EscapeQuotes) {
    PageInInstance env;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"}, {"a~b", "a~~b"}, {"say \"hi\"", "say ~\"hi~\""},
        {"it's", "it~'s"},            {"~'\"", "~~~'~\""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(env.page->of_escapequotes(c.in), c.out) << c.in;
}

// The setters return "" on success. An empty HTML object name is skipped, so "dwForm" stays. The
// browser text is escaped on the way in but reads back unescaped through describe. setselflink
// skips an empty link but applies empty arguments.
TEST(PageSettings, SettersEscapeAndSkipEmptyValues) {
    PageInInstance env;
    auto& p = *env.page;
    ASSERT_EQ(p.setdwobjectex("t_pb_form"), 1);
    EXPECT_EQ(p.sethtmlobjectname("dwForm"), "");
    EXPECT_EQ(p.sethtmlobjectname(""), "");
    EXPECT_EQ(p.of_gethtmlobjectname(), "dwForm");
    EXPECT_EQ(p.setbrowser("Mozilla/5.0 (it's \"quoted\" ~)"), "");
    EXPECT_EQ(p.describe("DataWindow.htmlgen.Browser"), "Mozilla/5.0 (it's \"quoted\" ~)");
    EXPECT_EQ(p.setselflink("qvPage.asp", "call_no='string(1)'"), "");
    EXPECT_EQ(p.describe("DataWindow.htmlgen.SelfLink DataWindow.htmlgen.SelfLinkArgs"),
              "qvPage.asp\ncall_no='string(1)'");
    EXPECT_EQ(p.setselflink("", ""), "");
    EXPECT_EQ(p.describe("DataWindow.htmlgen.SelfLink DataWindow.htmlgen.SelfLinkArgs"), "qvPage.asp\n")
        << "an empty link stays, empty arguments apply";
    EXPECT_EQ(p.setpagesize(20), "");
    EXPECT_EQ(p.describe("DataWindow.htmlgen.PageSize"), "20");
    EXPECT_EQ(p.setserversidestate(true), "");
    EXPECT_TRUE(p.serversidestate());
}

// The five setweight flags map in order to print preview, client validation, events, scriptability
// and formatting. Preview is inverted: a first flag of true reads back as "no", and false reads
// back as "true".
TEST(PageSettings, WeightAndColumnLinks) {
    PageInInstance env;
    auto& p = *env.page;
    ASSERT_EQ(p.setdwobjectex("t_pb_form"), 1);
    EXPECT_EQ(p.setweight(true, false, true, false, true), "");
    EXPECT_EQ(p.describe("DataWindow.print.preview DataWindow.htmlgen.ClientValidation "
                         "DataWindow.htmlgen.ClientEvents DataWindow.htmlgen.ClientScriptable "
                         "DataWindow.htmlgen.ClientFormatting"),
              "no\nfalse\ntrue\nfalse\ntrue");
    EXPECT_EQ(p.setweight(false, true, true, true, true), "");
    EXPECT_EQ(p.describe("DataWindow.print.preview"), "true");

    // With an empty link, setcolumnlink stores only the arguments and no target. With a link, it
    // stores both the link and the target. An unknown column returns a non-empty error text.
    EXPECT_EQ(p.setcolumnlink("label", "", "id='string(id)'", "_top"), "");
    EXPECT_EQ(p.describe("label.HTML.Link label.HTML.LinkTarget label.HTML.LinkArgs"),
              "\n\nid='string(id)'") << "no link: no target either";
    EXPECT_EQ(p.setcolumnlink("label", "qvItem.asp", "", "_top"), "");
    EXPECT_EQ(p.describe("label.HTML.Link label.HTML.LinkTarget"), "qvItem.asp\n_top");
    EXPECT_FALSE(p.setcolumnlink("no_such_column", "qvItem.asp", "", "").empty());
}

// With nothing bound, generate gives "", setbrowser returns an error text, and retrieveex returns
// -1.
TEST(PageSettings, AnUnboundPageReportsTheEnginesAnswers) {
    PageInInstance env;
    auto& p = *env.page;
    EXPECT_EQ(p.generate(), "");
    EXPECT_FALSE(p.setbrowser("Mozilla").empty());
    // The self-link arguments are applied even when empty: the engine's refusal
    // is the page's text.
    EXPECT_NE(p.onetripex("", "", "", "", "", "", "").find("no DataWindow object"), std::string::npos);
    EXPECT_EQ(p.retrieveex("1"), -1);
}

// With all-empty arguments on a bound form, onetripex returns the same HTML as generate, once the
// sealed context is removed from each.
TEST(PageSettings, OnetripexOnAFormWithoutArguments) {
    PageInInstance env;
    auto& p = *env.page;
    ASSERT_EQ(p.setdwobjectex("t_pb_form"), 1);
    std::string html = p.onetripex("", "", "", "", "", "", "");
    EXPECT_NE(html.find("first"), std::string::npos);
    // Nothing but the generated HTML (whose sealed context differs per call).
    auto unsealed = [](std::string h) {
        // Only the first occurrence of the context is erased, which is enough for the two pages to
        // compare equal.
        std::string ctx = hdtest::context_of(h);
        if (!ctx.empty()) h.erase(h.find(ctx), ctx.size());
        return h;
    };
    EXPECT_TRUE(unsealed(html) == unsealed(p.generate()));
}

// The class info reports no error, cannot be created and lists 4 + 125 + 3 members. Index 3 is the
// optional is_default_library_list, index 4 is generate, index 128 is of_getdbserver, and
// of_databasebusy is last.
TEST(PageBaseInfo, DescribesEveryMemberSoundly) {
    const auto& info = page_base_info();
    EXPECT_EQ(info.error(), "");
    EXPECT_FALSE(info.creatable());
    ASSERT_EQ(info.members().size(), 4u + 125u + 3u);
    EXPECT_EQ(info.members()[3].name, "is_default_library_list");
    EXPECT_TRUE(info.members()[3].optional);
    EXPECT_EQ(info.members()[4].name, "generate");
    EXPECT_EQ(info.members()[4 + 124].name, "of_getdbserver");
    EXPECT_EQ(info.members().back().name, "of_databasebusy");
}

// ---- keyword properties ---------------------------------------------------------------

class KeywordProperties : public ::testing::Test {
protected:
    // SetUp points HD_COMPONENT_PROPERTIES at this test's folder, overwriting any earlier value.
    // TearDown removes the variable so later tests see no folder.
    void SetUp() override { ::setenv("HD_COMPONENT_PROPERTIES", dir_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("HD_COMPONENT_PROPERTIES"); }
    // dir_ is constructed before SetUp runs, so the variable always names an existing, initially
    // empty folder.
    TempFolder dir_;
};

// A page reads "<class>.properties" when it is constructed. A class with no file keeps the
// defaults. "Yes" counts as true, but a key given twice leaves fixed at its default. fixed
// together with dwObjectName leaves the page unbound. sourceFileName takes precedence over
// dwObjectName. A class name containing "../" finds no file. In every case trace stays false and
// allowretrieve stays true.
TEST_F(KeywordProperties, ReadAtConstructionPerClass) {
    const std::string p = "com.vendor.DataWindow";
    dir_.write("t_kw_fixed.properties", "# comment\n" + p + ".fixed = Yes\n");
    dir_.write("t_kw_twice.properties", p + ".fixed=yes\n" + p + ".fixed=yes\n");
    dir_.write("t_kw_no.properties", p + ".fixed=no\n" + p + ".maintainServerSideState=TRUE\n" + p +
                                         ".trace=yes\n");
    dir_.write("t_kw_bound.properties", p + ".dwObjectName=t_pb_form\n" + p + ".HTMLObjectName=dwForm\n" +
                                            p + ".modifyString=t_title.text='Hello'\n" + p +
                                            ".serverServiceClasses= ;missing_service\n");
    dir_.write("t_kw_fixedbound.properties", p + ".fixed=true\n" + p + ".dwObjectName=t_pb_form\n");
    dir_.write("t_kw_source.properties", p + ".sourceFileName=" + dir_.write("s.srd", kSource) + "\n" +
                                             p + ".dwObjectName=ignored\n");
    struct Case {
        const char* cls;
        bool fixed, serverside, bound;
        const char* title;  // t_title.text when bound to t_pb_form
    } cases[] = {
        {"t_kw_none", false, false, false, ""},
        {"t_kw_fixed", true, false, false, ""},
        {"t_kw_twice", false, false, false, ""},
        {"t_kw_no", false, true, false, ""},
        {"t_kw_bound", false, false, true, "Hello"},
        {"t_kw_fixedbound", true, false, false, ""},
        {"t_kw_source", false, false, true, ""},
        {"../t_kw_fixed", false, false, false, ""},
    };
    for (const auto& c : cases) {
        // The scope must be alive while PageInInstance constructs the page, because the properties
        // are read during construction.
        engine::constructing_class_scope scope(c.cls);
        PageInInstance env;
        auto& page = *env.page;
        EXPECT_EQ(page.fixed(), c.fixed) << c.cls;
        EXPECT_EQ(page.serversidestate(), c.serverside) << c.cls;
        EXPECT_EQ(page.dwobjectset(), c.bound) << c.cls;
        EXPECT_FALSE(page.trace()) << c.cls << ": no host offers error logging";
        EXPECT_TRUE(page.allowretrieve()) << c.cls;
        if (*c.title) {
            EXPECT_EQ(page.describe("t_title.text"), c.title) << c.cls;
        }
    }
    // The HTML object name from the file applies. The blank entry and the unknown class in
    // serverServiceClasses register no service objects.
    engine::constructing_class_scope scope("t_kw_bound");
    PageInInstance env;
    EXPECT_EQ(env.page->of_gethtmlobjectname(), "dwForm");
    EXPECT_EQ(env.page->getdatastore().serviceobject_count(), 0u) << "a missing class registers none";
}

// Unsetting the variable before the page is built means no folder is searched, so the fixed=yes
// file is ignored.
TEST_F(KeywordProperties, NoFolderMeansDefaults) {
    ::unsetenv("HD_COMPONENT_PROPERTIES");
    dir_.write("t_kw_fixed.properties", "com.vendor.DataWindow.fixed=yes\n");
    engine::constructing_class_scope scope("t_kw_fixed");
    PageInInstance env;
    EXPECT_FALSE(env.page->fixed());
    EXPECT_EQ(env.page->is_default_library_list, "") << "outside a component library";
}

}  // namespace
