// A page class and a plain class in a component library, reached the way
// the web host reaches the deliverables: member order and DISPIDs, failure
// codes, the shared transaction object per thread, and hdcall.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

// Defined before the fixture header is included, so that header sees this value.
#define HD_TEST_CLIENT_LIBRARIES HD_TEST_LIB_PAGEBASE
#include "platform/automation/tests/fixture.h"
#include "test_db.h"

namespace {

namespace pa = platform::automation;
using hdtest::call;
using hdtest::client;
using hdtest::hdcall;
using hdtest::make;
using hdtest::Outcome;
using hdtest::TempDir;
using pa::Component;
using pa::Variant;

// The library handed to hdcall --register below.
const std::string kLib = HD_TEST_LIB_PAGEBASE;

// The page interface of the contract, in its order.
const char* const kBaseFunctions[] = {
    "generate", "of_escapequotes", "setbrowser", "sethtmlobjectname", "setpagesize",
    "setserversidestate", "setweight", "getlasterrorstring", "setselflink", "setserverserviceclasses",
    "create", "getlasterror", "deletedcount", "getcolumn", "getcolumnname", "filteredcount",
    "getformat", "getvalidate", "getvalue", "getrow", "groupcalc", "importstring", "modifiedcount",
    "reset", "resetupdate", "rowcount", "setcolumn", "onetrip", "setfilter", "describe",
    "clearvaluesbycolnum", "deleterow", "find", "findgroupchange", "getformatbycolnum",
    "getitemstringbycolnum", "getvalidatebycolnum", "getvaluebycolnum", "insertrow", "reselectrow",
    "setcolumnbycolnum", "setformat", "setformatbycolnum", "setitemnumberbycolnum", "setitemstring",
    "setitemstringbycolnum", "setposition", "setrow", "setsort", "setsqlselect", "setvalidate",
    "setvalidatebycolnum", "setvaluebycolnum", "setvalue", "filter", "sort", "update", "updateex",
    "importstringex", "setdetailheight", "getitemnumberbycolnum", "getitemnumberbycolnumex",
    "getitemnumberex", "getitemstringex", "getitemstringbycolnumex", "getitemstatus",
    "getitemstatusbycolnum", "rowsdiscard", "saveas", "setitemstatus", "setitemstatusbycolnum",
    "setitemdate", "setitemdatebycolnum", "setitemtime", "setitemtimebycolnum",
    "setitemdatetimebycolnum", "setitemdatetime", "getitemdatetimeex", "getitemdatebycolnum",
    "getitemdate", "getitemdatebycolnumex", "getitemdateex", "getitemdatetime",
    "getitemdatetimebycolnum", "getitemdatetimebycolnumex", "getitemtime", "getitemtimebycolnum",
    "getitemtimebycolnumex", "getitemtimeex", "setdwobject", "clearvalues", "setdwobjectex",
    "retrieve", "retrieveex", "of_gethtmlobjectname", "setaction", "setitemnumber", "getitemstring",
    "of_getitemstring_html", "modify", "of_populatedddw", "of_getappinifile", "settrans",
    "of_getdbparm", "of_checkin", "onetripex", "of_allowaccess", "of_getrights", "of_getobjects",
    "of_getaccessindex", "setcolumnlink", "getitemnumber", "of_setappinifile",
    "of_setlanguageinifile", "of_getlanguageinifile", "of_translate", "of_getinifilepath",
    "getdatastore", "of_getusertype", "of_settrans", "of_init", "of_getdatastoreobjects",
    "of_get_technician_access_index", "of_check_access_rights", "of_getdbserver",
    // added beside the contract for the web host
    "of_setsessiontoken", "of_databaseunreachable", "of_databasebusy",
};
// The contract's 125 functions plus the three web-host additions; adding or dropping a name fails
// the build here.
static_assert(std::size(kBaseFunctions) == 125 + 3);

// One SQLite database with a few calls, named to the page by
// HD_TEST_PAGE_DBPARM (inherited by hdcall processes too).
class PageDatabase {
public:
    // Creates calls 1 to 3 and publishes the connection string in the environment, overwriting any
    // earlier value. The page's onetripex and any hdcall process started afterwards then connect
    // to this database.
    PageDatabase() : db_("sqlite") {
        db_.exec("CREATE TABLE pb_calls (call_no INTEGER NOT NULL PRIMARY KEY, problem VARCHAR(80))");
        db_.exec("INSERT INTO pb_calls (call_no, problem) VALUES (1, 'printer jams')");
        db_.exec("INSERT INTO pb_calls (call_no, problem) VALUES (2, 'screen flickers')");
        db_.exec("INSERT INTO pb_calls (call_no, problem) VALUES (3, 'mouse gone')");
        ::setenv("HD_TEST_PAGE_DBPARM", db_.dbparm().c_str(), 1);
    }
    // Removes the variable again; after that the page's onetripex passes an empty connection
    // string.
    ~PageDatabase() { ::unsetenv("HD_TEST_PAGE_DBPARM"); }
    const std::string& dbparm() const { return db_.dbparm(); }

private:
    hdtest::TestDatabase db_;
};

// Properties come first, then the class's overrides in the order the base lists them, then its new
// methods in registration order, then the remaining base functions in contract order. DISPIDs are
// 1-based positions, so the table holds 5 + 5 + 126 = 136 entries.
TEST(PageComponent, MembersFollowTheContractOrder) {
    Component page = make("Pelto.t_pb_page");
    const hd_type_info* t = page.type_info();
    ASSERT_NE(t, nullptr);
    struct Entry {
        std::string name;
        int kind;
        bool writable;
    };
    const int P = HD_MEMBER_PROPERTY, M = HD_MEMBER_METHOD;
    std::vector<Entry> want = {
        {"ii_accessoption", P, true}, {"success", P, false}, {"failure", P, false},
        {"is_default_library_list", P, true}, {"is_title", P, true},
        // overrides in the base's order, though declared the other way round
        {"onetripex", M, false}, {"of_translate", M, false},
        {"of_serial", M, false}, {"of_connected", M, false}, {"of_connect", M, false},
    };
    // The two overrides are already placed above, so they are skipped here rather than counted
    // twice.
    for (const char* f : kBaseFunctions)
        if (std::string(f) != "onetripex" && std::string(f) != "of_translate") want.push_back({f, M, false});
    ASSERT_EQ(t->nmembers, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const hd_member_info& m = t->members[i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(m.dispid, static_cast<int32_t>(i + 1));
        EXPECT_EQ(m.name, want[i].name);
        EXPECT_EQ(m.kind, want[i].kind);
        // Writability is checked only for properties.
        if (m.kind == P) {
            EXPECT_EQ(m.writable, want[i].writable ? 1 : 0);
        }
    }
    // A call by name and by DISPID reach the same member.
    int32_t id = 0;
    // Name lookup ignores case. The id is 7: five properties, then onetripex at 6 and of_translate
    // at 7.
    ASSERT_EQ(page.dispid("OF_TRANSLATE", id), 0);
    EXPECT_EQ(id, 7);
    Variant by_id;
    ASSERT_EQ(page.invoke(id, HD_INVOKE_METHOD, {}, &by_id), 0);
    EXPECT_EQ(by_id.to_display(), "2");
    EXPECT_EQ(call(page, "of_translate"), "2");
}

TEST(PageComponent, SignaturesNameTheirArguments) {
    // The versioned programmatic name creates the same class.
    Component page = make("Pelto.t_pb_page.1.0");
    const hd_type_info* t = page.type_info();
    auto member = [&](const char* name) -> const hd_member_info& {
        int32_t id = 0;
        EXPECT_EQ(page.dispid(name, id), 0) << name;
        // DISPIDs start at 1, so the member table index is one less.
        return t->members[id - 1];
    };
    const hd_member_info& onetripex = member("onetripex");
    ASSERT_EQ(onetripex.nparams, 7u);
    EXPECT_STREQ(onetripex.params[1].name, "as_argstring");
    EXPECT_EQ(onetripex.type, HD_T_STRING);
    const hd_member_info& objects = member("of_getobjects");
    ASSERT_EQ(objects.nparams, 4u);
    EXPECT_EQ(objects.params[0].type, HD_T_STRARRAY);
    EXPECT_TRUE(objects.params[0].byref);
    const hd_member_info& insert = member("insertrow");
    EXPECT_EQ(insert.params[0].type, HD_T_INT32);  // long
    EXPECT_EQ(member("getcolumn").type, HD_T_INT16);  // integer
    EXPECT_EQ(member("getdatastore").type, HD_T_DISPATCH);
    EXPECT_EQ(member("of_allowaccess").type, HD_T_BOOL);
}

TEST(PageComponent, APlainClassHoldsOnlyItsOwnMembers) {
    Component plain = make("Pelto.t_pb_plain");
    hdtest::expect_only_members(plain, {"il_count", "of_echo", "of_count"});
}

TEST(PageComponent, PropertiesAndConstants) {
    Component page = make("Pelto.t_pb_page");
    EXPECT_EQ(call(page, "success"), "1");
    EXPECT_EQ(call(page, "failure"), "-1");
    // success and failure are read-only constants: assigning fails with HD_E_PROP_ASSIGN and
    // leaves the value as it was.
    EXPECT_EQ(page.put("success", Variant(int16_t{5})), HD_E_PROP_ASSIGN);
    EXPECT_EQ(page.put("failure", Variant(int16_t{5})), HD_E_PROP_ASSIGN);
    EXPECT_EQ(call(page, "success"), "1");
    EXPECT_EQ(page.put("ii_accessoption", Variant(int16_t{40})), 0);
    EXPECT_EQ(call(page, "ii_accessoption"), "40");
    // ii_accessoption takes an integer, but text that is not one is refused with HD_E_PROP_SET.
    EXPECT_EQ(page.put("ii_accessoption", Variant("forty")), HD_E_PROP_SET);
    EXPECT_EQ(call(page, "is_default_library_list"), "hdtest_pagebase") << "replaced at construction";
}

// Argument errors come back as failure codes before the member runs. A null or unconvertible value
// gives -8403, and a wrong argument count or unknown name gives -8319. A method's own -1 or empty
// text is an ordinary result.
TEST(PageComponent, FailureCodes) {
    Component page = make("Pelto.t_pb_page");
    Component plain = make("Pelto.t_pb_plain");
    struct Case {
        Component* c;
        const char* member;
        std::vector<Variant> args;
        std::string want;
    } cases[] = {
        {&plain, "of_echo", {Variant::null()}, "failure -8403"},
        {&plain, "of_echo", {Variant("")}, ""},
        {&plain, "of_echo", {}, "failure -8319"},
        {&plain, "of_echo", {Variant("a"), Variant("b")}, "failure -8319"},
        {&page, "no_such_member", {}, "failure -8319"},
        {&page, "setpagesize", {Variant("twenty")}, "failure -8403"},
        {&page, "setpagesize", {Variant("20")}, "Modify: no DataWindow object is bound"},
        {&page, "getitemstring", {Variant(int32_t{1}), Variant("x")}, ""},  // null crosses as ""
        {&page, "of_escapequotes", {Variant("\xff")}, "failure -8403"},
        {&page, "of_getdatastoreobjects",
         {Variant::null(), Variant(std::vector<std::string>{}), Variant("*"), Variant("*"), Variant(false)},
         "failure -8403"},
        {&page, "retrieveex", {Variant("1")}, "-1"},
        {&page, "getlasterrorstring", {}, ""},
    };
    for (auto& c : cases) EXPECT_EQ(call(*c.c, c.member, c.args), c.want) << c.member;
    // Of the four of_echo calls, only the one with an empty string reached the body and
    // incremented il_count.
    EXPECT_EQ(call(plain, "of_count"), "1") << "only the call with a text ran";

    // After release the handle answers -8302, and the class still works.
    hd_object handle = plain.handle();
    const pa::LibraryApi* api = plain.api();
    plain.reset();
    Variant text("x");
    Variant result;
    // DISPID 2 is of_echo, after the property il_count at 1.
    EXPECT_EQ(api->invoke(handle, 2, HD_INVOKE_METHOD, text.raw(), 1, result.raw()), HD_E_NO_OBJECT);
    Component again = make("Pelto.t_pb_plain");
    EXPECT_EQ(call(again, "of_echo", {Variant("back")}), "back");
}

TEST(PageComponent, TheDataStoreCrossesAsAnObject) {
    Component page = make("Pelto.t_pb_page");
    Variant ds;
    // getdatastore returns an object reference, which adopt wraps as a component of its own.
    ASSERT_EQ(page.call("getdatastore", {}, &ds), 0);
    Component store = page.adopt(ds);
    ASSERT_TRUE(store);
    EXPECT_EQ(call(store, "getlasterrorstring"), "");
    EXPECT_EQ(call(store, "getlasterror"), "0");
    Variant notfound("");
    std::vector<Variant> args{Variant("missing_class"), notfound};
    Variant rc;
    // An unknown service class gives -1, and the by-reference second argument is written back with
    // the name followed by ';'.
    ASSERT_EQ(store.call("setserviceclasses", args, &rc), 0);
    EXPECT_EQ(rc.to_display(), "-1");
    EXPECT_EQ(args[1].to_display(), "missing_class;") << "copied back";
    // The DataStore passed back in as an object argument.
    EXPECT_EQ(call(page, "setdwobjectex", {Variant("t_pbc_calls")}), "1");
    Variant again;
    ASSERT_EQ(page.call("getdatastore", {}, &again), 0);
    std::vector<Variant> list_args{again, Variant(std::vector<std::string>{}), Variant("column"),
                                   Variant("detail"), Variant(false)};
    Variant count;
    ASSERT_EQ(page.call("of_getdatastoreobjects", list_args, &count), 0);
    EXPECT_EQ(count.to_display(), "2");
    EXPECT_EQ(list_args[1].to_display(), "call_no|problem");
}

// The page binds and connects itself from HD_TEST_PAGE_DBPARM. With the values 2 and "mouse gone"
// only call 2 appears, and the form is named after the first argument with "_dataForm".
TEST(PageComponent, OnetripexReturnsTheGeneratedPage) {
    PageDatabase db;
    Component page = make("Pelto.t_pb_page");
    std::string html =
        call(page, "onetripex", {Variant("dwClient"), Variant("2\nmouse gone"), Variant("Mozilla/5.0"),
                                 Variant("qvPage.asp"), Variant(""), Variant(""), Variant("")});
    EXPECT_NE(html.find("screen flickers"), std::string::npos) << html.substr(0, 300);
    EXPECT_EQ(html.find("printer jams"), std::string::npos);
    EXPECT_EQ(html.find("mouse gone"), std::string::npos);
    EXPECT_NE(html.find("dwClient_dataForm"), std::string::npos);
}

// Components of the library on one thread share a single instance, plain ones included, and it
// holds the transaction object. So a and b see the same serial and connection, while another
// thread gets its own. A fresh instance appears only after a, b and plain are all released.
TEST(PageComponent, OneThreadSharesOneSqlcaUntilTheLastRelease) {
    PageDatabase db;
    Component a = make("Pelto.t_pb_page");
    Component b = make("Pelto.t_pb_page");
    Component plain = make("Pelto.t_pb_plain");
    std::string serial = call(a, "of_serial");
    EXPECT_EQ(call(b, "of_serial"), serial);
    EXPECT_EQ(call(b, "of_connected"), "false");
    EXPECT_EQ(call(a, "of_connect", {Variant(db.dbparm())}), "1");
    EXPECT_EQ(call(b, "of_connected"), "true") << "a connection made by one is seen by the other";

    std::string other_serial, other_connected;
    // The thread writes both strings by reference; they are read only after join.
    std::thread t([&] {
        Component c = make("Pelto.t_pb_page");
        other_serial = call(c, "of_serial");
        other_connected = call(c, "of_connected");
        EXPECT_EQ(call(a, "of_serial"), "failure -8312") << "a component stays on its thread";
    });
    t.join();
    EXPECT_NE(other_serial, serial) << "another thread never shares";
    EXPECT_EQ(other_connected, "false");

    a.reset();
    EXPECT_EQ(call(b, "of_connected"), "true") << "the instance lives while one component does";
    b.reset();
    // plain holds the shared instance too, so it must also be released before a fresh instance can
    // appear.
    plain.reset();
    Component fresh = make("Pelto.t_pb_page");
    EXPECT_NE(call(fresh, "of_serial"), serial) << "a fresh instance after the last release";
    EXPECT_EQ(call(fresh, "of_connected"), "false") << "and a fresh SQLCA";
}

// hdcall as a process: the page by both programmatic names.
TEST(PageComponent, HdcallCreatesThePageByBothNames) {
    // Registers the library in a temporary directory, then calls it through separate processes
    // that inherit the database variable. The values 1 and "screen flickers" show the other two
    // calls, the reverse of the in-process test.
    PageDatabase db;
    TempDir dir;
    Outcome reg = hdcall(dir, {"--register", kLib});
    ASSERT_EQ(reg.exit, 0) << reg.out << reg.err;
    for (const char* progid : {"Pelto.t_pb_page", "Pelto.t_pb_page.1.0"}) {
        Outcome r = hdcall(dir, {progid, "onetripex", "dwClient", "1\nscreen flickers", "Mozilla/5.0",
                                 "qvPage.asp", "", "", ""});
        EXPECT_EQ(r.exit, 0) << progid << "\n" << r.err;
        EXPECT_NE(r.out.find("printer jams"), std::string::npos) << progid << "\n" << r.out.substr(0, 300);
        EXPECT_NE(r.out.find("mouse gone"), std::string::npos) << progid;
        EXPECT_EQ(r.out.find("screen flickers"), std::string::npos) << progid;
    }
    struct Case {
        std::vector<std::string> argv;
        std::string out;
    } cases[] = {
        {{"Pelto.t_pb_page", "success"}, "1\n"},
        {{"Pelto.t_pb_page", "retrieveex"}, "failure -8319\n"},
        {{"Pelto.t_pb_page", "onetripex", "null:", "", "", "", "", "", ""}, "failure -8403\n"},
        {{"Pelto.t_pb_nosuch", "onetripex"}, "failure -8201\n"},
        {{"Pelto.t_pb_plain.1.0", "of_echo", "hello"}, "hello\n"},
    };
    // Failures print "failure <code>" on stdout. retrieveex without arguments gives -8319, an
    // argument given as "null:" is refused with -8403, and an unknown class gives -8201.
    for (const auto& c : cases) {
        Outcome r = hdcall(dir, c.argv);
        EXPECT_EQ(r.out, c.out) << c.argv[0] << " " << c.argv[1] << "\n" << r.err;
    }
}

#ifdef HD_DELIVERABLES
TEST(Deliverables, EachLibraryLoadsWithItsOwnName) {
    // HD_DELIVERABLES lists library paths separated by ':', and empty entries are skipped. Each
    // library must report its file stem as its name and "hdcalls" as its application, and exactly
    // five must be listed.
    std::stringstream paths(HD_DELIVERABLES);
    std::string path;
    int n = 0;
    while (std::getline(paths, path, ':')) {
        if (path.empty()) continue;
        ++n;
        const pa::LibraryApi* api = client().load(path);
        ASSERT_NE(api, nullptr) << path << ": " << client().last_error();
        const hd_library_info* info = nullptr;
        ASSERT_EQ(api->library(&info), 0) << path;
        EXPECT_EQ(std::filesystem::path(path).stem().string(), info->name);
        EXPECT_STREQ(info->app_name, "hdcalls");
    }
    EXPECT_EQ(n, 5);
}
#endif

}  // namespace
