// The custom-field edit and view pages reached as the web host reaches
// them: components of the hdframe library called with a logged-on user's
// argument string on a demo install, and saved with the context and browser
// part a browser would post. The demo's calls have a text, a list and a date
// field; customers a text and a number field; products one text field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "record_pages_test_util.h"

// See call_page_test.cpp: the sanitizer's TLS interception misreads a loaded
// library's block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;
using platform::Value;
using namespace hdtest;

// Rights string positions: EDITCUSTOMER and EDITPRODUCT of the maintenance
// profile (40 + N), EDITCALLDETAILS of the support profile (100 + N).
constexpr int kEditCustomer = 42, kEditProduct = 67, kEditCallDetails = 103;
// Demo calls 1 to 12 are closed, the odd ones published; call 30 is open
// and has stored values; customer 1 has stored values.
constexpr int kOpenCall = 30, kClosedCall = 1;

const char* const kEdit = "Pelto.nv_mnt_custom_fields";
const char* const kView = "Pelto.nv_view_custom_fields";

const char* const kNoRecord = "The record does not exist.";
const char* const kBadKind = "Custom fields belong to a call, a customer or a product.";

// A form answered: the chrome, the form and its Submit button where editable.
bool is_form(const std::string& page) { return has(page, "dwClient") && has(page, "qvTabs"); }

class CustomFieldPages : public RecordPagesTest {
protected:
    CustomFieldPages() : RecordPagesTest(HD_TEST_LIB_HDFRAME) {}

    void SetUp() override {
        RecordPagesTest::SetUp();
        product_ = number("SELECT MIN(PRODUCT_NO) FROM PRODUCTS");
        bare_customer_ = number("SELECT MAX(CUST_NO) FROM CUSTOMERS");
        ASSERT_GT(product_, 0);
        ASSERT_GT(bare_customer_, 1);
    }

    // Posts the page's own context with a browser part, as Submit does.
    std::string post(const char* progid, const std::string& args, const std::string& page,
                     const std::string& browser_part, const std::string& action = "Update") {
        return RecordPagesTest::post(progid, args, page, action, browser_part);
    }

    static std::string args(const std::string& kind, long no, int conn, int user) {
        return user_args(kind + "\n" + std::to_string(no), conn, user);
    }
    static std::string tech(const std::string& kind, long no) { return args(kind, no, kTechConn, kTech); }
    static std::string support(const std::string& kind, long no) { return args(kind, no, kSupportConn, kSupport); }
    static std::string customer(const std::string& kind, long no) {
        return args(kind, no, kCustomerConn, kCustomer);
    }

    Value stored(const std::string& kind, long no, const std::string& column) {
        std::vector<Value> row{Value()};
        (void)trans().select_into("SELECT " + column + " FROM SYS_FIELDS_VALUES WHERE SYSTEM_TYPE = '" + kind +
                                      "' AND SYSTEM_NO = " + std::to_string(no),
                                  {}, row);
        return row[0];
    }
    long rows_of(const std::string& kind, long no) {
        return number("SELECT COUNT(*) FROM SYS_FIELDS_VALUES WHERE SYSTEM_TYPE = '" + kind +
                      "' AND SYSTEM_NO = " + std::to_string(no));
    }
    // The demo's stored values again.
    void restore_values() {
        db().exec("DELETE FROM SYS_FIELDS_VALUES");
        db().exec("INSERT INTO SYS_FIELDS_VALUES (SYSTEM_TYPE, SYSTEM_NO, VALUE_1, VALUE_2, DATE_VALUE_3) VALUES "
                  "('L', 30, 'TAG-0030', 'Head Office', '2026-01-05 07:00:00')");
        db().exec("INSERT INTO SYS_FIELDS_VALUES (SYSTEM_TYPE, SYSTEM_NO, VALUE_1, NUM_VALUE_2) VALUES "
                  "('C', 1, 'GB123456789', 25)");
    }
    // A call the demo customer user may not see: another customer's, unpublished.
    long hidden_call() {
        return number("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE PUBLISH_TO_WEB = 0 AND CUST_NO <> "
                      "(SELECT CUST_NO FROM USERS WHERE USER_ID = " + std::to_string(kCustomer) + ")");
    }

    long product_ = 0, bare_customer_ = 0;
};

// Who may open which page for which record: the form, or the refusal.
TEST_P(CustomFieldPages, RightsPerKindAndUser) {
    struct Case {
        const char* name;
        std::string rights;  // SUPPORT's string
        const char* progid;
        std::string args;
        const char* refusal;  // nullptr: the form
    };
    const long hidden = hidden_call();
    ASSERT_GT(hidden, 0);
    const Case cases[] = {
        {"tech edits an open call", "", kEdit, tech("L", kOpenCall), nullptr},
        {"tech edits a customer", "", kEdit, tech("C", 1), nullptr},
        {"tech edits a product", "", kEdit, tech("P", product_), nullptr},
        {"a closed call is not edited", "", kEdit, tech("L", kClosedCall), kNoRights},
        {"a closed call is viewed", "", kView, tech("L", kClosedCall), nullptr},
        {"no rights: call", "", kEdit, support("L", kOpenCall), kNoRights},
        {"no rights: customer", "", kEdit, support("C", 1), kNoRights},
        {"no rights: product", "", kEdit, support("P", product_), kNoRights},
        {"no rights still views", "", kView, support("C", 1), nullptr},
        {"EDITCALLDETAILS edits a call", rights({kEditCallDetails}), kEdit, support("L", kOpenCall), nullptr},
        {"EDITCALLDETAILS is not EDITCUSTOMER", rights({kEditCallDetails}), kEdit, support("C", 1), kNoRights},
        {"EDITCUSTOMER edits a customer", rights({kEditCustomer}), kEdit, support("C", 1), nullptr},
        {"EDITCUSTOMER is not EDITPRODUCT", rights({kEditCustomer}), kEdit, support("P", product_), kNoRights},
        {"EDITPRODUCT edits a product", rights({kEditProduct}), kEdit, support("P", product_), nullptr},
        {"a customer never edits a call", "", kEdit, customer("L", kClosedCall), kNoRights},
        {"a customer views a published call", "", kView, customer("L", kClosedCall), nullptr},
        {"a customer does not view a hidden call", "", kView, customer("L", hidden), kNoRights},
        {"a customer does not view customers", "", kView, customer("C", 1), kNoRights},
        {"a customer does not view products", "", kView, customer("P", product_), kNoRights},
        {"a customer learns nothing of a missing call", "", kView, customer("L", 999999), kNoRights},
        {"missing call", "", kEdit, tech("L", 999999), kNoRecord},
        {"missing customer", "", kView, tech("C", 999999), kNoRecord},
        {"missing product", "", kEdit, tech("P", 999999), kNoRecord},
        {"record 0", "", kView, tech("C", 0), kNoRecord},
        {"unknown kind", "", kEdit, tech("X", 1), kBadKind},
        {"kind in lower case", "", kView, tech("l", kOpenCall), kBadKind},
        {"empty kind", "", kView, tech("", kOpenCall), kBadKind},
    };
    for (const Case& c : cases) {
        support_rights(c.rights);
        const std::string page = request(c.progid, c.args);
        if (c.refusal) {
            EXPECT_TRUE(has(page, c.refusal)) << c.name << "\n" << page.substr(0, 600);
            EXPECT_FALSE(has(page, "hds1")) << c.name;
            EXPECT_EQ(hdtest::context_of(page), "") << c.name;
        } else {
            EXPECT_TRUE(is_form(page)) << c.name << "\n" << page.substr(0, 600);
        }
    }
}

// Only an argument string of exactly four fields is taken; a user id that
// is no number is 0, whose check-in fails.
TEST_P(CustomFieldPages, ArgumentStringOfFourFieldsOnly) {
    for (const std::string& a : {std::string("L\n30\n10"), std::string("L\n30\n10\n1\n5"), std::string(),
                                 std::string("L\n30\n10\n1x")})
        for (const char* progid : {kEdit, kView}) EXPECT_EQ(request(progid, a), "SessionEnded") << a;
}

// Values posted for each kind of field: what is stored, or the refusal and
// nothing written.
TEST_P(CustomFieldPages, ValueConversions) {
    struct Case {
        const char* name;
        const char* kind;
        long no;
        const char* posted;
        const char* column;
        const char* expect;  // stored text (prefix); nullptr for null
        const char* refusal;  // nullptr: saved
    };
    const std::string fifty_accents = [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "\xC3\xA9";
        return s;
    }();
    const std::string fifty_one(51, 'x');
    std::string accents_posted = "value_1_0=";
    for (int i = 0; i < 50; ++i) accents_posted += "%C3%A9";
    const std::string long_posted = "value_1_0=" + fifty_one;
    const Case cases[] = {
        {"text", "L", kOpenCall, "value_1_0=TAG-7", "VALUE_1", "TAG-7", nullptr},
        {"text of 50 characters in two bytes each", "L", kOpenCall, accents_posted.c_str(), "VALUE_1",
         fifty_accents.c_str(), nullptr},
        {"text of 51 characters", "L", kOpenCall, long_posted.c_str(), "VALUE_1", "TAG-0030",
         "&#39;Asset Tag&#39; takes at most 50 characters."},
        {"list entry offered", "L", kOpenCall, "dddw_value_2_0=Warehouse", "VALUE_2", "Warehouse", nullptr},
        {"list entry not offered", "L", kOpenCall, "dddw_value_2_0=Mars", "VALUE_2", "Head Office",
         "Please choose one of the values offered for"},
        {"date", "L", kOpenCall, "date_value_3_0=2026-03-10%2000:00:00", "DATE_VALUE_3", "2026-03-10", nullptr},
        {"impossible date", "L", kOpenCall, "date_value_3_0=2026-02-30", "DATE_VALUE_3", "2", "does not fit"},
        {"date that is no date", "L", kOpenCall, "date_value_3_0=tomorrow", "DATE_VALUE_3", "2", "does not fit"},
        {"number", "C", 1, "num_value_2_0=42", "NUM_VALUE_2", "42", nullptr},
        {"number with a fraction and commas", "C", 1, "num_value_2_0=1%2C234.5", "NUM_VALUE_2", "1234.5", nullptr},
        {"number that is no number", "C", 1, "num_value_2_0=abc", "NUM_VALUE_2", "25", "does not fit"},
        {"empty number", "C", 1, "num_value_2_0=", "NUM_VALUE_2", nullptr, nullptr},
        // A control the form does not have is ignored: field 1 is a text field.
        {"number posted for a text field", "C", 1, "num_value_1_0=5", "NUM_VALUE_1", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        restore_values();
        const Value before = stored(c.kind, c.no, c.column);
        const std::string form = request(kEdit, tech(c.kind, c.no));
        ASSERT_TRUE(is_form(form)) << c.name;
        const std::string answer = post(kEdit, tech(c.kind, c.no), form, c.posted);
        const Value after = stored(c.kind, c.no, c.column);
        if (c.refusal) {
            EXPECT_TRUE(has(answer, c.refusal)) << c.name << "\n" << answer.substr(answer.find("qvTabs"), 3000);
            EXPECT_EQ(after.to_text(), before.to_text()) << c.name;
        } else {
            EXPECT_TRUE(is_form(answer)) << c.name << "\n" << answer.substr(0, 800);
            if (c.expect)
                EXPECT_EQ(after.to_text().substr(0, std::string(c.expect).size()), c.expect) << c.name;
            else
                EXPECT_TRUE(after.is_null()) << c.name << ": " << after.to_text();
        }
    }
}

// A record without values: its first changed save inserts the row with the
// request's kind and number; a save without a change writes nothing.
TEST_P(CustomFieldPages, FirstSaveInsertsTheRequestedRecord) {
    const long c = bare_customer_;
    ASSERT_EQ(rows_of("C", c), 0);
    std::string form = request(kEdit, tech("C", c));
    EXPECT_TRUE(is_form(post(kEdit, tech("C", c), form, "")));
    EXPECT_EQ(rows_of("C", c), 0) << "an unchanged form writes nothing";

    form = request(kEdit, tech("C", c));
    const std::string saved = post(kEdit, tech("C", c), form, "value_1_0=GB1&num_value_2_0=7");
    EXPECT_TRUE(is_form(saved)) << saved.substr(0, 800);
    EXPECT_EQ(rows_of("C", c), 1);
    EXPECT_EQ(stored("C", c, "VALUE_1").to_text(), "GB1");
    EXPECT_EQ(stored("C", c, "NUM_VALUE_2").to_text(), "7");

    // The saved page is the stored row: a second save updates it.
    EXPECT_TRUE(is_form(post(kEdit, tech("C", c), saved, "value_1_0=GB2")));
    EXPECT_EQ(rows_of("C", c), 1);
    EXPECT_EQ(stored("C", c, "VALUE_1").to_text(), "GB2");
    EXPECT_EQ(stored("C", c, "NUM_VALUE_2").to_text(), "7");

    // A product gets its own row, a call's number is not a customer's.
    form = request(kEdit, tech("P", product_));
    EXPECT_TRUE(is_form(post(kEdit, tech("P", product_), form, "value_1_0=Acme")));
    EXPECT_EQ(stored("P", product_, "VALUE_1").to_text(), "Acme");
}

// The kind and number saved are the request's, never the posted form's.
TEST_P(CustomFieldPages, APostedFormOfAnotherRecordWritesNothing) {
    // A stored row's form posted to another record's page.
    const std::string call_form = request(kEdit, tech("L", kOpenCall));
    const long other_call = kOpenCall - 1;
    std::string answer = post(kEdit, tech("L", other_call), call_form, "value_1_0=MOVED");
    EXPECT_TRUE(has(answer, "belongs to another record")) << answer.substr(0, 800);
    EXPECT_EQ(stored("L", kOpenCall, "VALUE_1").to_text(), "TAG-0030");
    EXPECT_EQ(rows_of("L", other_call), 0);

    // A call's form posted to a customer's page.
    answer = post(kEdit, tech("C", 1), call_form, "value_1_0=MOVED");
    EXPECT_FALSE(has(stored("C", 1, "VALUE_1").to_text(), "MOVED"));
    EXPECT_EQ(stored("L", kOpenCall, "VALUE_1").to_text(), "TAG-0030");

    // A new row's form (a record without values yet) posted to another
    // record's page: nothing is written, for either record.
    const struct {
        const char* kind;
        long no;
        const char* other_kind;
        long other;
    } fresh_cases[] = {
        {"C", bare_customer_, "C", bare_customer_ - 1},
        {"L", kOpenCall - 1, "L", 21},
        {"L", kOpenCall - 2, "P", product_},
    };
    for (const auto& f : fresh_cases) {
        SCOPED_TRACE(std::string(f.kind) + std::to_string(f.no) + " to " + f.other_kind + std::to_string(f.other));
        ASSERT_EQ(rows_of(f.kind, f.no), 0);
        ASSERT_EQ(rows_of(f.other_kind, f.other), 0);
        const std::string fresh = request(kEdit, tech(f.kind, f.no));
        answer = post(kEdit, tech(f.other_kind, f.other), fresh, "value_1_0=MINE");
        EXPECT_TRUE(has(answer, "belongs to another record")) << answer.substr(0, 800);
        EXPECT_EQ(rows_of(f.kind, f.no), 0);
        EXPECT_EQ(rows_of(f.other_kind, f.other), 0);
        // Its own record's page takes it.
        EXPECT_TRUE(is_form(post(kEdit, tech(f.kind, f.no), fresh, "value_1_0=MINE")));
        EXPECT_EQ(stored(f.kind, f.no, "VALUE_1").to_text(), "MINE");
    }
}

// Without its service class (which checks the record and the values'
// length) the edit page saves nothing and says why.
TEST_P(CustomFieldPages, PageWithoutItsChecksSavesNothing) {
    static hdtest::TempFolder dir;
    static pa::Client* unchecked = [] {
        auto* c = new pa::Client(dir.file("registry.tsv"));
        EXPECT_EQ(c->register_library(HD_TEST_LIB_UNCHECKED), 0) << c->last_error();
        return c;
    }();
    auto call = [&](const std::string& action, const std::string& context) {
        Component page;
        EXPECT_EQ(unchecked->create(kEdit, page), 0) << unchecked->last_error();
        std::vector<Variant> args = {Variant("dwClient"), Variant(tech("C", 1)), Variant("Mozilla/5.0"),
                                     Variant("qvPage.asp"), Variant(""), Variant(action), Variant(context)};
        Variant result;
        EXPECT_EQ(page.call("onetripex", args, &result), 0);
        return result.to_display();
    };
    const std::string form = request(kEdit, tech("C", 1));
    const std::string answer = call("Update", hdtest::context_of(form) + "|row=1&value_1_0=UNCHECKED");
    EXPECT_TRUE(has(answer, "The custom-field form&#39;s save checks are missing.")) << answer.substr(0, 800);
    EXPECT_EQ(stored("C", 1, "VALUE_1").to_text(), "GB123456789");
}

// Rights are checked for the action posted, before anything is written.
TEST_P(CustomFieldPages, RefusedUsersWriteNothing) {
    const std::string form = request(kEdit, tech("L", kOpenCall));
    struct Case {
        const char* name;
        const char* progid;
        std::string args;
    };
    const Case cases[] = {
        {"customer to the edit page", kEdit, customer("L", kOpenCall)},
        {"technician without the right", kEdit, support("L", kOpenCall)},
        {"the read-only page", kView, tech("L", kOpenCall)},
    };
    for (const Case& c : cases) {
        const std::string answer = post(c.progid, c.args, form, "value_1_0=HACKED");
        EXPECT_EQ(stored("L", kOpenCall, "VALUE_1").to_text(), "TAG-0030") << c.name << "\n" << answer.substr(0, 600);
    }
    // A delete is never handed to the engine, nor saved by a later post.
    const std::string after_delete = post(kEdit, tech("L", kOpenCall), form, "", "DeleteRow");
    EXPECT_EQ(rows_of("L", kOpenCall), 1);
    if (!hdtest::context_of(after_delete).empty()) {
        (void)post(kEdit, tech("L", kOpenCall), after_delete, "");
        EXPECT_EQ(rows_of("L", kOpenCall), 1);
    }
}

// No edit is lost: a row changed (or inserted) by someone else since the
// form was made is refused with the row-changed message.
TEST_P(CustomFieldPages, NoEditIsLost) {
    const std::string form = request(kEdit, tech("L", kOpenCall));
    db().exec("UPDATE SYS_FIELDS_VALUES SET VALUE_1 = 'THEIRS' WHERE SYSTEM_TYPE = 'L' AND SYSTEM_NO = 30");
    std::string answer = post(kEdit, tech("L", kOpenCall), form, "dddw_value_2_0=Branch");
    EXPECT_TRUE(has(answer, kRowChanged)) << answer.substr(0, 800);
    EXPECT_EQ(stored("L", kOpenCall, "VALUE_1").to_text(), "THEIRS");
    EXPECT_EQ(stored("L", kOpenCall, "VALUE_2").to_text(), "Head Office");

    // Two users fill in a record without values: the second one is told.
    const long c = bare_customer_;
    const std::string first = request(kEdit, tech("C", c));
    const std::string second = request(kEdit, tech("C", c));
    EXPECT_TRUE(is_form(post(kEdit, tech("C", c), first, "value_1_0=FIRST")));
    answer = post(kEdit, tech("C", c), second, "value_1_0=SECOND");
    EXPECT_TRUE(has(answer, kRowChanged)) << answer.substr(0, 800);
    EXPECT_EQ(stored("C", c, "VALUE_1").to_text(), "FIRST");
}

// The forms keep only the controls of each field's kind; the read-only form
// shows a list field's label without its value.
TEST_P(CustomFieldPages, ControlsPerKind) {
    const std::string edit = request(kEdit, tech("L", kOpenCall));
    for (const char* shown : {"name=\"value_1_0\"", "name=\"dddw_value_2_0\"", "name=\"date_value_3_0\"",
                              ">Asset Tag<", ">Site<", ">Follow-up Date<", "( dd/mm/yyyy )", "Warehouse"})
        EXPECT_TRUE(has(edit, shown)) << shown;
    for (const char* gone : {"name=\"num_value_1_0\"", "name=\"dddw_value_1_0\"", "name=\"value_2_0\"",
                             "name=\"num_value_3_0\"", "name=\"value_3_0\"", "dwClient_label_4_0",
                             "dwClient_value_4_0"})
        EXPECT_FALSE(has(edit, gone)) << gone;
    EXPECT_TRUE(has(edit, "value=\"Submit\"") || has(edit, "value=Submit")) << "the edit form saves";

    const std::string view = request(kView, tech("L", kOpenCall));
    EXPECT_TRUE(has(view, ">TAG-0030<"));
    EXPECT_TRUE(has(view, ">Site<"));
    EXPECT_FALSE(has(view, ">Head Office<")) << "a list field shows its label only";
    EXPECT_FALSE(has(view, "dwClient_value_2_0"));
    EXPECT_FALSE(has(view, "name=\"value_1_0\"")) << "nothing to type into";
    EXPECT_FALSE(has(view, "value=\"Submit\""));

    // A record without values shows the labels in use and no values.
    const std::string bare = request(kView, tech("C", bare_customer_));
    EXPECT_TRUE(has(bare, ">VAT Number<"));
    EXPECT_TRUE(has(bare, ">Employees<"));
    EXPECT_TRUE(has(bare, "dwClient_num_value_2_0"));
    EXPECT_FALSE(has(bare, "GB123456789"));
}

// Titles, tab labels and targets per kind; every text escaped for where it lands.
TEST_P(CustomFieldPages, TitlesAndTabs) {
    struct Case {
        const char* name;
        const char* progid;
        std::string args;
        std::vector<std::string> present;
    };
    const std::string p = std::to_string(product_);
    const Case cases[] = {
        {"call, editable", kEdit, tech("L", kOpenCall),
         {"Call Extras - Call Number: 30", "Call Details", "Additional Calls", "qvEditACall.asp?call_no=30",
          "qvListAdditionalCalls.asp?call_no=30", "Changes have been detected",
          "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"return hd_custom_fields_tab(2);\""}},
        {"closed call", kView, tech("L", kClosedCall), {"qvViewACall.asp?call_no=1", "Call Extras - Call Number: 1"}},
        {"call without the right", kView, support("L", kOpenCall), {"qvViewACall.asp?call_no=30"}},
        {"customer", kEdit, tech("C", 1),
         {"Customer Extras - ", "qvMntCustomers.asp?cust_no=1", "qvListCustomerProducts.asp?cust_no=1",
          "qvListCustomerContacts.asp?cust_no=1", "qvMntCustomerNotes.asp?cust_no=1", "Customer Notes"}},
        {"product", kView, tech("P", product_),
         {"Product Extras - ", "Product Details", "Product Notes", "qvMntProduct.asp?prod_no=" + p,
          "qvMntProductNotes.asp?prod_no=" + p}},
    };
    for (const Case& c : cases) {
        const std::string page = request(c.progid, c.args);
        for (const std::string& text : c.present) EXPECT_TRUE(has(page, text)) << c.name << ": " << text;
    }
    // The view page's tabs go at once; the edit page's ask about changes.
    EXPECT_FALSE(has(request(kView, tech("L", kOpenCall)), "Changes have been detected"));

    db().exec("UPDATE SYS_FIELDS SET TABNAME = '<b>Tab''s', LABEL_2 = 'N\"o</script>' WHERE SYSTEM_TYPE = 'C'");
    db().exec("UPDATE CUSTOMERS SET CUST_NAME = 'A&B <i>' WHERE CUST_NO = 1");
    const std::string page = request(kEdit, tech("C", 1));
    EXPECT_FALSE(has(page, "<b>Tab"));
    EXPECT_TRUE(has(page, "&lt;b&gt;Tab"));
    EXPECT_FALSE(has(page, "A&B <i>"));
    EXPECT_TRUE(has(page, "A&amp;B &lt;i&gt;"));
    // The number field's label goes into the data block escaped for a script element.
    EXPECT_FALSE(has(page, "</script>\"")) << "a label cannot end the script element";
    EXPECT_TRUE(has(page, "custom_fields_data"));
    EXPECT_TRUE(has(page, "\\u003c/script\\u003e"));
}

// The item-error handler by contract: a call of the page script's handler
// with a case per number and date field in use, labels as JSON strings; no
// handler body in the text. Under node, the page's own handler and the
// contract's do the same.
TEST_P(CustomFieldPages, ItemErrorScriptByContract) {
    db().exec("UPDATE SYS_FIELDS SET LABEL_2 = 'Staff \"all'' </script>', LABEL_3 = 'Since', DATATYPE_3 = 3, "
              "CHOOSE_FIELD_3 = 1 WHERE SYSTEM_TYPE = 'C'");
    Component page;
    ASSERT_EQ(client().create(kEdit, page), 0);
    std::vector<Variant> args = {Variant("dwClient"), Variant(tech("C", 1)), Variant(""), Variant(""),
                                 Variant(""),         Variant(""),          Variant("")};
    Variant html, script, members;
    ASSERT_EQ(page.call("onetripex", args, &html), 0);
    ASSERT_EQ(page.call("of_getjavascript", {}, &script), 0);
    ASSERT_EQ(page.call("of_getitemerrorjavascript", {}, &members), 0);
    const std::string s = script.to_display();
    EXPECT_EQ(s.rfind("<SCRIPT language=JavaScript>\r\nfunction dwClient_ItemError(alRow,asColumn,asData)", 0), 0u)
        << s;
    EXPECT_TRUE(has(s, "return hd_custom_fields_itemerror(alRow,asColumn,{\"date_value_3\":")) << s;
    EXPECT_TRUE(has(s, "\"num_value_2\":{\"message\":")) << s;
    EXPECT_FALSE(has(s, "\"value_1\"")) << "a text field has no case";
    for (const char* body : {"alert(", "SetItem", "</script>'"}) EXPECT_FALSE(has(s, body)) << body;
    EXPECT_TRUE(s.ends_with("}});\r\n}\n</SCRIPT>")) << s;
#if defined(HD_NODE) && defined(HD_CUSTOM_FIELDS_CHECK) && defined(HD_CUSTOM_FIELDS_EDIT_SCRIPT)
    const std::string text = html.to_display();
    const std::string open = "<script type=\"application/json\" id=\"custom_fields_data\">";
    const size_t from = text.find(open);
    ASSERT_NE(from, std::string::npos);
    const size_t to = text.find("</script>", from);
    hdtest::write_text(dir_.file("data.json"), text.substr(from + open.size(), to - from - open.size()));
    hdtest::write_text(dir_.file("members.js"), members.to_display());
    const std::string out = dir_.file("node.out");
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_CUSTOM_FIELDS_CHECK + "\" \"" +
                            dir_.file("data.json") + "\" \"" + HD_CUSTOM_FIELDS_EDIT_SCRIPT + "\" \"" +
                            dir_.file("members.js") + "\" > \"" + out + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
#endif
}

// The view page's click handler by contract: a call of the page script's
// handler with the main page's address as a JSON literal, as it always was.
// Under node the page's own handler and the contract's do the same, and
// every tab cell goes to its target.
TEST_P(CustomFieldPages, ClickedScriptAndTabsByContract) {
    Component page;
    ASSERT_EQ(client().create(kView, page), 0);
    std::vector<Variant> args = {Variant("dwClient"), Variant(tech("C", 1)), Variant(""), Variant(""),
                                 Variant(""),         Variant(""),          Variant("")};
    Variant html, script, members;
    ASSERT_EQ(page.call("onetripex", args, &html), 0);
    ASSERT_EQ(page.call("of_getjavascript", {}, &script), 0);
    ASSERT_EQ(page.call("of_getclickedjavascript", {}, &members), 0);
    const std::string handler =
        "function dwClient_Clicked(alRow,asObjName)\r\n{\r\n\thd_custom_fields_clicked(asObjName,"
        "\"qvMntCustomers.asp?cust_no=1\");\r\n}";
    EXPECT_EQ(members.to_display(), handler);
    EXPECT_EQ(script.to_display(), "<SCRIPT language=JavaScript>" + handler + "\n</SCRIPT>");
#if defined(HD_NODE) && defined(HD_CUSTOM_FIELDS_VIEW_CHECK) && defined(HD_CUSTOM_FIELDS_VIEW_SCRIPT)
    hdtest::write_text(dir_.file("view.html"), html.to_display());
    hdtest::write_text(dir_.file("clicked.js"), members.to_display());
    const std::string out = dir_.file("node.out");
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_CUSTOM_FIELDS_VIEW_CHECK + "\" \"" +
                            dir_.file("view.html") + "\" \"" + HD_CUSTOM_FIELDS_VIEW_SCRIPT + "\" \"" +
                            dir_.file("clicked.js") + "\" > \"" + out + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
#endif
}

HD_INSTANTIATE_DB_TEST(CustomFieldPages);

}  // namespace
