// Access rights: the rights string and its positions, the technician-right
// lookup over the profile definitions, the field index of the customer
// view, the refusal page, and page initialisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/schema/schema.h"
#include "pageservice_util.h"
#include "test_db.h"

namespace {

using hdtest::ProbeInInstance;
using hdtest::ServiceInstall;

// Tells whether what occurs anywhere in text. The refusal checks below use it to look for
// fragments of the generated HTML rather than whole pages.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// "1" at the given positions (1-based) of a 120-character string of "0".
std::string rights_with(std::initializer_list<int> positions, size_t width = 120) {
    // The string starts as width zeros, and each 1-based position becomes '1'. For example,
    // rights_with({2}, 4) gives "0100".
    std::string s(width, '0');
    for (int p : positions) s[static_cast<size_t>(p) - 1] = '1';
    return s;
}

// Access is granted only when the index lies in 1..255, falls within the string and points at a
// '1'. {2, "01"} passes because the second character is '1'. {3, "01"} fails because the string
// has only two characters. Any character other than '1', such as "x", does not count.
TEST(PageRights, AllowAccessPositions) {
    // A string of 255 ones, so that 0, -1 and 256 fail on the index bounds alone and not on the
    // string.
    const std::string all(255, '1');
    struct Case {
        int16_t index;
        std::string rights;
        bool expected;
    } cases[] = {
        {1, all, true},      {255, all, true},   {0, all, false},  {256, all, false},
        {-1, all, false},    {1, "", false},     {1, "0", false},  {1, "x", false},
        {2, "01", true},     {3, "01", false},   {102, rights_with({102}), true},
        {101, rights_with({102}), false},
    };
    // A plain TEST with no database parameter, so this page does its work without a connection.
    ProbeInInstance page;
    for (const Case& c : cases)
        EXPECT_EQ(page->of_allowaccess(c.index, c.rights), c.expected) << c.index << " in " << c.rights;
}

// Technician tags map to positions from 101 upward. The lookup is exact: lower case, a trailing
// space, the empty string and a maintenance tag such as ADDCUSTOMER all give 0.
TEST(PageRights, TechnicianAccessIndexByTag) {
    struct Case {
        std::string access;
        int16_t expected;
    } cases[] = {
        {"LOGSUPPORTCALL", 101},    {"LOGNEWSUPPORTCALL", 102},  {"EDITCALLDETAILS", 103},
        {"VIEWOPENCALLS", 104},     {"VIEWALLCALLS", 105},       {"KNOWLEDGEBASE", 108},
        {"DELETECALLRELATEDFILE", 112}, {"lognewsupportcall", 0}, {"ADDCUSTOMER", 0},
        {"", 0},                    {"LOGSUPPORTCALL ", 0},
    };
    ProbeInInstance page;
    for (const Case& c : cases)
        EXPECT_EQ(page->of_get_technician_access_index(c.access), c.expected) << c.access;
}

// The maintenance definition, as the record pages look it up (base 40):
// only plainly visible columns count, so mnt41 is never found.
TEST(PageRights, MaintenanceProfileDefinition) {
    ProbeInInstance page;
    nv_datastore lds;
    ASSERT_TRUE(lds.set_dataobject("d_mnt_maintenance_profile"));
    std::vector<std::string> columns;
    // With the last argument true, the count is 40 and the columns fill from mnt1 to mnt40.
    ASSERT_EQ(page->of_getdatastoreobjects(lds, columns, "column", "detail", true), 40);
    EXPECT_EQ(columns.front(), "mnt1");
    EXPECT_EQ(columns.back(), "mnt40");
    struct Case {
        int n;
        const char* tag;
    } cases[] = {{1, "ADDCUSTOMER"},     {3, "DELETECUSTOMER"},  {7, "ADDCONTACT"},
                 {10, "EDITNOTES"},      {26, "ADDPRODUCT"},     {29, "EDITPRODNOTES"},
                 {40, "EDITCOMMONPROBLEM"}, {41, "DELETECOMMONPROBLEM"}};
    // Each column's tag is read through describe with "mntN.tag". Column 41 carries a tag even
    // though the visible-only count leaves it out.
    for (const Case& c : cases) EXPECT_EQ(lds.describe("mnt" + std::to_string(c.n) + ".tag"), c.tag);
    // With false, the count becomes 41, so exactly one more column is found once visibility is not
    // required.
    EXPECT_EQ(page->of_getdatastoreobjects(lds, columns, "column", "detail", false), 41);
}

// A freeform definition with three columns in the detail band, a header text object and an
// invisible compute. The tags hold idx keys for of_getaccessindex.
const char* const kTagged = R"toml(
[datawindow]
style = "freeform"

[[column]]
name = "call_no"
type = "long"

[[column]]
name = "problem"
type = "char(80)"

[[column]]
name = "status"
type = "long"

[[object]]
name = "t_title"
type = "text"
band = "header"
text = "Calls"

[[object]]
name = "call_no"
type = "column"
tag = "x;IDX=7;idx=9"

[[object]]
name = "problem"
type = "column"
tag = " idx=3;idx=abc"

[[object]]
name = "hidden"
type = "compute"
visible = "0"
expression = "1"

[[object]]
name = "status"
type = "column"
tag = "idx=12"
)toml";

TEST(PageRights, AccessIndexAndObjectLists) {
    ProbeInInstance page;
    ASSERT_EQ(page->create(kTagged), "");
    struct Case {
        std::string column;
        int32_t expected;
    } cases[] = {{"call_no", 7}, {"CALL_NO", 7}, {"problem", 0}, {"status", 12}, {"t_title", 0}, {"nothing", 0}};
    // call_no gives 7, which is the first idx key, matched in either letter case; the later idx=9
    // is ignored. The column name also matches in either case. problem's tag, with a leading space
    // and a non-number second key, gives 0. Objects that are missing or untagged give 0.
    for (const Case& c : cases) EXPECT_EQ(page->of_getaccessindex(c.column), c.expected) << c.column;

    // Filled beforehand so the call can be seen overwriting entries from the front.
    std::vector<std::string> list{"a", "b", "c", "d", "e"};
    // Only the three detail columns count. The header text is in another band and the compute is
    // not a column.
    EXPECT_EQ(page->of_getobjects(list, "column", "detail", true), 3);
    EXPECT_EQ(list, (std::vector<std::string>{"call_no", "problem", "status", "d", "e"}))
        << "the last object is listed; entries past the count keep what they held";
    // Any type in the detail band still gives 3, because the hidden compute is dropped as
    // invisible.
    EXPECT_EQ(page->of_getobjects(list, "*", "detail", true), 3);
    // Without bands or visibility as filters, all five objects count: the header text, three
    // columns and the compute.
    EXPECT_EQ(page->of_getobjects(list, "*", "*", false), 5);
    EXPECT_EQ(page->of_getobjects(list, "text", "header", true), 1);
    EXPECT_EQ(list[0], "t_title");
}

// Each profile covers one way of reading a rights string: a few positions, all 120 ones, NULL
// rights, a user with no profile, and a string longer than 255 characters.
class PageRightsDb : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        profile(1, rights_with({41, 42, 102}));
        profile(2, std::string(120, '1'));
        // Inserted directly, because profile() would put the NULL in quotes.
        db().exec("INSERT INTO PROFILES (PROFILE_NO, ACCESS_RIGHTS) VALUES (3, NULL)");
        profile(4, std::string(300, '1'));
        user(1, "TECH", 1, "1");
        user(2, "CUSTOMER", 2, "2");  // a customer who may see every call
        user(3, "NULLRIGHTS", 1, "3");
        // The string "NULL" is spliced unquoted into the insert, so PROFILE_NO is null.
        user(4, "NOPROFILE", 1, "NULL");
        user(5, "WIDE", 1, "4");
        install_ = std::make_unique<ServiceInstall>(db().dbparm());
    }
    void TearDown() override {
        install_.reset();
        DbTest::TearDown();
    }
    void profile(int no, const std::string& rights) {
        db().exec("INSERT INTO PROFILES (PROFILE_NO, ACCESS_RIGHTS) VALUES (" + std::to_string(no) + ", '" +
                  rights + "')");
    }
    // profile is SQL text placed without quotes, which lets a caller pass NULL.
    void user(int id, const std::string& name, int type, const std::string& profile) {
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, PROFILE_NO) VALUES (" + std::to_string(id) +
                  ", '" + name + "', " + std::to_string(type) + ", " + profile + ")");
    }
    // A new page for each call, with the settings read and its SQLCA connected. EXPECT is used
    // instead of ASSERT because gtest's ASSERT only works in functions that return void.
    std::unique_ptr<ProbeInInstance> request() {
        auto page = std::make_unique<ProbeInInstance>();
        (*page)->of_setappinifile();
        EXPECT_EQ((*page)->of_settrans(), "");
        return page;
    }
    std::unique_ptr<ServiceInstall> install_;
};

TEST_P(PageRightsDb, RightsStrings) {
    auto page = request();
    EXPECT_EQ((*page)->of_getrights(1), rights_with({41, 42, 102}));
    EXPECT_EQ((*page)->of_getrights(2), std::string(120, '1'));
    EXPECT_EQ((*page)->of_getrights(3), "") << "null rights";
    EXPECT_EQ((*page)->of_getrights(4), "") << "no profile";
    EXPECT_EQ((*page)->of_getrights(999), "") << "no user";
    // 300 ones are stored, but only the first 255 come back.
    EXPECT_EQ((*page)->of_getrights(5), std::string(255, '1')) << "read as 255 characters";

    EXPECT_EQ((*page)->of_gettechnicianrights(1), rights_with({41, 42, 102}));
    // Profile 2 is all ones, yet a user of type 2 gets an empty technician string.
    EXPECT_EQ((*page)->of_gettechnicianrights(2), "") << "a customer holds no technician right";
    EXPECT_EQ((*page)->of_gettechnicianrights(999), "");
}

// User 1 has '1' at 102 (LOGNEWSUPPORTCALL) but not at 101 (LOGSUPPORTCALL). User 5's 255 ones
// reach 112. User 2 is refused even with every position set, because technician rights are empty
// for a customer.
TEST_P(PageRightsDb, CheckAccessRights) {
    struct Case {
        int32_t user;
        std::string access;
        bool granted;
    } cases[] = {
        {1, "LOGNEWSUPPORTCALL", true},
        {1, "LOGSUPPORTCALL", false},
        {1, "lognewsupportcall", false},
        {2, "LOGNEWSUPPORTCALL", false},  // "1" at 102 in a customer's string
        {2, "KNOWLEDGEBASE", false},
        {3, "LOGNEWSUPPORTCALL", false},
        {4, "LOGNEWSUPPORTCALL", false},
        {999, "LOGNEWSUPPORTCALL", false},
        {5, "DELETECALLRELATEDFILE", true},
    };
    for (const Case& c : cases) {
        auto page = request();
        // Each page is bound to the refusal object, and as_msg is preset. A granted check must
        // leave the row alone, while a refusal returns the page's HTML.
        ASSERT_EQ((*page)->setdwobjectex("d_insufficient_rights"), 1);
        EXPECT_EQ((*page)->setitemstring(1, "as_msg", "untouched"), 1);
        std::string result = (*page)->of_check_access_rights(c.user, c.access, "Title", "dwClient", "",
                                                             "qvPage.asp", "", "pic.gif");
        if (c.granted) {
            EXPECT_EQ(result, "") << c.user << " " << c.access;
            EXPECT_EQ((*page)->getitemstring(1, "as_msg").value_or(""), "untouched");
        } else {
            // The refusal is a whole page: the stop image, the technician's maintenance menu and
            // the layer script, with as_title and as_picture left out.
            EXPECT_TRUE(has(result, "Insufficient Rights")) << c.user << " " << c.access << "\n" << result;
            EXPECT_TRUE(has(result, "stop.gif")) << result;
            EXPECT_TRUE(has(result, "id=\"maintenancemenu\"")) << "the technician's menu";
            EXPECT_TRUE(has(result, "LayerPage"));
            EXPECT_FALSE(has(result, "Title")) << "as_title is not used";
            EXPECT_FALSE(has(result, "pic.gif")) << "as_picture is not used";
        }
    }
}

TEST_P(PageRightsDb, RefusalTextFromLanguageIni) {
    // The language file sets norights with markup.
    install_->write_language("[common dialogs]\nnorights=You may not <b>log</b> calls\n");
    {
        auto page = request();
        std::string result =
            (*page)->of_check_access_rights(1, "LOGSUPPORTCALL", "", "dwClient", "", "qvPage.asp", "", "");
        // A page that never called of_getlanguageinifile shows the text stored in the object's
        // row.
        EXPECT_TRUE(has(result, "Insufficient Rights")) << "no language path taken yet: the stored text";
    }
    auto page = request();
    (*page)->of_getlanguageinifile();
    std::string result =
        (*page)->of_check_access_rights(1, "LOGSUPPORTCALL", "", "dwClient", "", "qvPage.asp", "", "");
    EXPECT_FALSE(has(result, "Insufficient Rights")) << result;
    EXPECT_TRUE(has(result, "You may not")) << result;
}

TEST_P(PageRightsDb, InitSetsUpThePage) {
    std::string bound_browser;
    {
        // A page bound without of_init records the Browser setting that binding gives by default.
        auto plain = request();
        ASSERT_EQ((*plain)->setdwobjectex("d_insufficient_rights"), 1);
        bound_browser = (*plain)->describe("DataWindow.htmlgen.Browser");
    }
    auto page = request();
    // An empty browser argument leaves the bound setting in place, and the object's stored row is
    // kept.
    EXPECT_EQ((*page)->of_init("d_insufficient_rights", "dwMine", "", "qvSelf.asp", "a=1"), "");
    EXPECT_EQ((*page)->of_gethtmlobjectname(), "dwMine");
    EXPECT_EQ((*page)->describe("DataWindow.htmlgen.Browser"), bound_browser) << "an empty browser changes nothing";
    EXPECT_EQ((*page)->getitemstring(1, "as_msg").value_or(""), "Insufficient Rights") << "the stored row";
    std::string html = (*page)->generate();
    EXPECT_TRUE(has(html, "Insufficient Rights")) << html;
    EXPECT_TRUE(has(html, "qvUserInfoPage.asp")) << html;

    // A second of_init on the same page with a browser string sets htmlgen.Browser to it.
    EXPECT_EQ((*page)->of_init("d_insufficient_rights", "dwClient", "Mozilla/5.0", "qvSelf.asp", ""), "");
    EXPECT_EQ((*page)->describe("DataWindow.htmlgen.Browser"), "Mozilla/5.0");

    // An object that does not exist: no database error to report, so the
    // result is "" and the page goes on without a form and rows.
    auto other = request();
    EXPECT_EQ((*other)->of_init("d_no_such_object", "dwClient", "Mozilla/5.0", "qvSelf.asp", ""), "");
    EXPECT_EQ((*other)->rowcount(), 0);
    EXPECT_FALSE(has((*other)->generate(), "dwClient_dataForm"));
}

// Runs every TEST_P in this file once for each database parameter.
HD_INSTANTIATE_DB_TEST(PageRightsDb);

}  // namespace
