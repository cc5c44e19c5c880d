// The product list, product details and product notes pages reached as the
// web host reaches them: components of the hdrecords library called with a
// logged-on user's argument string on a demo install, and saved with the
// context and browser part a browser would post.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dw/html/html.h"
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

// The demo's printer: logged calls and customer products refer to it.
constexpr long kPrinter = 1;

const char* const kProduct = "Pelto.nv_mnt_products";
const char* const kList = "Pelto.nv_list_products";
const char* const kNotes = "Pelto.nv_mnt_product_notes";

constexpr int kAdd = 66, kEdit = 67, kDelete = 68, kNotesRight = 69;

std::string encode(const std::string& text) { return encode_all(text); }

pa::Client& client() { return record_client(HD_TEST_LIB_HDRECORDS); }

class ProductPages : public RecordPagesTest {
protected:
    ProductPages() : RecordPagesTest(HD_TEST_LIB_HDRECORDS) {}

    static std::string customer(const std::string& first = "") { return customer_user(first); }

    std::string product_value(long prod, const std::string& column) {
        std::vector<Value> row{Value()};
        if (trans().select_into("SELECT " + column + " FROM PRODUCTS WHERE PRODUCT_NO = " + std::to_string(prod), {},
                                row) < 0)
            return "(select failed)";
        return row[0].to_text();
    }
    long products() { return number("SELECT COUNT(*) FROM PRODUCTS"); }
    long counter() { return number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'products'"); }
    // Adds a product through the page as TECH; its number.
    long add_product(const std::string& encoded_description) {
        const std::string form = request(kProduct, tech());
        EXPECT_EQ(post(kProduct, tech(), form, "Update", "description_0=" + encoded_description), "SUCCESS");
        return number("SELECT MAX(PRODUCT_NO) FROM PRODUCTS");
    }
};

// The product rights sit at 40 + N of the profile's column mntN.
TEST(ProductPagesComponent, RightsLookupByName) {
    const std::pair<const char*, int> cases[] = {
        {"ADDPRODUCT", 66}, {"EDITPRODUCT", 67}, {"DELETEPRODUCT", 68}, {"EDITPRODNOTES", 69},
        {"addproduct", 0},  {"", 0},
    };
    expect_access_indexes(client(), {kProduct, kList, kNotes}, cases);
}

// The service class: a new product takes the counter's next number whatever
// the browser posts, with both dates stamped alike and the session's user;
// a change moves only the modification date; a delete stamps nothing.
TEST_P(ProductPages, ServiceClassNumbersAndStamps) {
    const std::string form = request(kProduct, tech());
    ASSERT_EQ(form.rfind("\n", 0), 0u) << form.substr(0, 300);
    EXPECT_TRUE(has(form, "NEW"));
    EXPECT_TRUE(has(form, "CB_SUBMIT"));
    EXPECT_FALSE(has(form, "CB_DELETE"));
    EXPECT_TRUE(has(form, "Product Details - "));

    const long before = counter();
    ASSERT_EQ(post(kProduct, tech(), form, "Update",
                   "description_0=Scanner&prod_no_0=999&product_ref_0=SC-1&user_created_0=2"),
              "SUCCESS");
    const long prod = number("SELECT MAX(PRODUCT_NO) FROM PRODUCTS");
    EXPECT_EQ(prod, before + 1);
    EXPECT_EQ(counter(), before + 1);
    EXPECT_EQ(product_value(prod, "PRODUCT_REF"), "SC-1");
    EXPECT_EQ(product_value(prod, "USER_CREATED"), std::to_string(kTech));
    EXPECT_EQ(product_value(prod, "USER_MODIFIED"), std::to_string(kTech));
    EXPECT_EQ(product_value(prod, "OUT_OF_USE"), "0");
    const std::string created = product_value(prod, "DATE_CREATED");
    EXPECT_FALSE(created.empty());
    EXPECT_EQ(product_value(prod, "DATE_MODIFIED"), created);

    const std::string args = tech(std::to_string(prod));
    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "Update", "product_ref_0=SC-2"), "SUCCESS");
    EXPECT_EQ(product_value(prod, "PRODUCT_REF"), "SC-2");
    EXPECT_EQ(product_value(prod, "DATE_CREATED"), created);
    EXPECT_NE(product_value(prod, "DATE_MODIFIED"), created);
    EXPECT_EQ(counter(), before + 1);

    // A description is required, also when the form's own check is bypassed.
    const std::string blank = post(kProduct, args, request(kProduct, args), "Update", "description_0=%20%20");
    EXPECT_TRUE(has(blank, "Please enter a value for")) << blank.substr(0, 400);
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Scanner");

    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM PRODUCTS WHERE PRODUCT_NO = " + std::to_string(prod)), 0);
    EXPECT_EQ(counter(), before + 1);
}

// The action posted is checked against the rights of the user who posts it,
// whatever the form offered.
TEST_P(ProductPages, RightsPerPostedAction) {
    struct Case {
        const char* name;
        std::initializer_list<int> granted;
        bool existing;       // an existing product, else a new one
        const char* action;  // posted action with its browser part
        const char* part;
        bool allowed;
        bool submit, del;  // the buttons the form offers
    };
    const Case cases[] = {
        {"add: new saved", {kAdd}, false, "Update", "description_0=Added", true, true, false},
        {"add: existing read only", {kAdd}, true, "Update", "description_0=Changed", false, false, false},
        {"edit: existing saved", {kEdit}, true, "Update", "description_0=Changed", true, true, false},
        {"edit: new saved", {kEdit}, false, "Update", "description_0=Added", true, true, false},
        {"edit: no delete", {kEdit}, true, "deleterow", "", false, true, false},
        {"edit: no delete in any case", {kEdit}, true, "DeleteRow", "", false, true, false},
        {"delete only: no save", {kDelete}, true, "Update", "description_0=Changed", false, false, true},
        {"delete only: deleted", {kDelete}, true, "deleterow", "", true, false, true},
        {"notes right: no save here", {kNotesRight}, true, "Update", "description_0=Changed", false, false, false},
        {"none: new not saved", {}, false, "Update", "description_0=Added", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long prod = add_product("Kept");
        const long count = products();
        support_rights(rights(c.granted));
        const std::string args = c.existing ? support(std::to_string(prod)) : support();
        const std::string form = request(kProduct, args);
        EXPECT_EQ(has(form, "CB_SUBMIT"), c.submit) << form.substr(0, 300);
        EXPECT_EQ(has(form, "CB_DELETE"), c.del);
        // A refused action is posted from the editable form of a user with
        // every right: what this user's own form would not offer.
        const std::string full = request(kProduct, c.existing ? tech(std::to_string(prod)) : tech());
        const std::string answer = post(kProduct, args, c.allowed ? form : full, c.action, c.part);
        if (!c.allowed) {
            EXPECT_TRUE(has(answer, kNoRights)) << answer.substr(0, 300);
            EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Kept");
            EXPECT_EQ(products(), count);
        } else {
            EXPECT_EQ(answer, "SUCCESS");
        }
    }
}

// A customer may list products but reaches no other product page, whatever
// the rights string holds.
TEST_P(ProductPages, CustomersListOnly) {
    db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + std::string(112, '1') +
              "' WHERE PROFILE_NO = (SELECT PROFILE_NO FROM USERS WHERE USER_ID = " + std::to_string(kCustomer) +
              ")");
    const std::string list = request(kList, customer());
    EXPECT_TRUE(has(list, "LaserJet 400 Printer")) << list.substr(0, 400);
    EXPECT_FALSE(has(list, "id=\"dwClient_t_newproduct\""));
    const std::string one = customer(std::to_string(kPrinter));
    for (const auto& [progid, argstring] :
         {std::pair{kProduct, customer()}, std::pair{kProduct, one}, std::pair{kNotes, one}}) {
        const std::string page = request(progid, argstring);
        EXPECT_TRUE(has(page, kNoRights)) << progid << ": " << page.substr(0, 300);
        EXPECT_FALSE(has(page, "dwClient.Update()")) << progid;
    }
    const long count = products();
    EXPECT_TRUE(has(request(kProduct, customer(), "Update", "x|row=1&description_0=Taken"), kNoRights));
    EXPECT_TRUE(has(request(kProduct, one, "deleterow", "x|row=1"), kNoRights));
    EXPECT_TRUE(has(request(kNotes, one, "Update", "x|row=1&notes_0=Taken"), kNoRights));
    EXPECT_EQ(products(), count);
    EXPECT_EQ(product_value(kPrinter, "NOTES"), "Spare rollers are kept in the stores.");
}

// The database's refusals are told in the words of tressd.ini's classes,
// with a Return link to the product.
TEST_P(ProductPages, FailedSavesAreExplained) {
    // Still referenced: the printer by calls and customer products; a new
    // product by a customer product only, another by a call only.
    const long held = add_product("Held");
    db().exec("INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (1, " + std::to_string(held) +
              ", 'S1')");
    const long called = add_product("Called");
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PRODUCT_NO) VALUES (900000, 1, " + std::to_string(called) +
              ")");
    for (long prod : {kPrinter, held, called}) {
        const std::string p = std::to_string(prod);
        const std::string refused = post(kProduct, tech(p), request(kProduct, tech(p)), "deleterow");
        EXPECT_TRUE(has(refused, kReferenced)) << prod << ": " << refused.substr(0, 600);
        EXPECT_TRUE(has(refused, "qvMntProduct.asp?prod_no=" + p));
        EXPECT_EQ(number("SELECT COUNT(*) FROM PRODUCTS WHERE PRODUCT_NO = " + p), 1);
    }

    // Duplicate: a counter set back to a number in use.
    db().exec("UPDATE NEXT_ID SET NEXT_ID = 0 WHERE TABLE_NAME = 'products'");
    const long count = products();
    const std::string dup = post(kProduct, tech(), request(kProduct, tech()), "Update", "description_0=Twin");
    EXPECT_TRUE(has(dup, kExists)) << dup.substr(0, 600);
    EXPECT_TRUE(has(dup, "<P id=hd_refusal><B>")) << "the form again, as typed";
    EXPECT_EQ(products(), count);
    EXPECT_EQ(product_value(kPrinter, "DESCRIPTION"), "LaserJet 400 Printer");
    db().exec("UPDATE NEXT_ID SET NEXT_ID = 100 WHERE TABLE_NAME = 'products'");

    // Row changed: two technicians edit one product.
    support_rights(rights({kEdit}));
    const std::string h = std::to_string(held);
    const std::string first = request(kProduct, tech(h));
    const std::string second = request(kProduct, support(h));
    ASSERT_EQ(post(kProduct, tech(h), first, "Update", "product_ref_0=A"), "SUCCESS");
    const std::string lost = post(kProduct, support(h), second, "Update", "product_ref_0=B");
    EXPECT_TRUE(has(lost, kRowChanged)) << lost.substr(0, 600);
    EXPECT_EQ(product_value(held, "PRODUCT_REF"), "A");

    // The same for a delete and for the notes.
    const std::string stale = request(kProduct, tech(h));
    ASSERT_EQ(post(kProduct, tech(h), request(kProduct, tech(h)), "Update", "product_ref_0=C"), "SUCCESS");
    EXPECT_TRUE(has(post(kProduct, tech(h), stale, "deleterow"), kRowChanged));
    const std::string n1 = request(kNotes, tech(h));
    const std::string n2 = request(kNotes, tech(h));
    EXPECT_TRUE(has(post(kNotes, tech(h), n1, "Update", "notes_0=First"), "First"));
    EXPECT_TRUE(has(post(kNotes, tech(h), n2, "Update", "notes_0=Second"), kRowChanged));
    EXPECT_EQ(product_value(held, "NOTES"), "First");
}

// A save the server refuses (the database's duplicate, a row changed since)
// shows the form again as posted, the message at its head, instead of a
// page holding only the message.
TEST_P(ProductPages, ARefusedSaveShowsWhatWasTyped) {
    const std::string odd = "<b>R&D</b> \"it's\"";
    const std::string h = std::to_string(add_product("Held"));
    support_rights(rights({kEdit}));
    const std::string stale = request(kProduct, support(h));
    ASSERT_EQ(post(kProduct, tech(h), request(kProduct, tech(h)), "Update", "product_ref_0=A"), "SUCCESS");
    db().exec("UPDATE NEXT_ID SET NEXT_ID = 0 WHERE TABLE_NAME = 'products'");
    struct Case {
        const char* what;
        std::string args, form, part, says;
    } cases[] = {
        {"a duplicate key", tech(), request(kProduct, tech()), "description_0=" + encode(odd), kExists},
        {"a row changed", support(h), stale, "product_ref_0=" + encode(odd), kRowChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long count = products();
        const std::string result = post(kProduct, c.args, c.form, "Update", c.part);
        const size_t head = result.find("<P id=hd_refusal><B>" + c.says);
        ASSERT_NE(head, std::string::npos) << result.substr(0, 600);
        EXPECT_GT(result.find("dwClient_dataForm"), head) << "the form under it";
        EXPECT_TRUE(has(result, platform::dw::html_escape(odd))) << "as typed, escaped";
        EXPECT_FALSE(has(result, odd));
        EXPECT_EQ(products(), count);
    }
    EXPECT_EQ(product_value(std::stol(h), "PRODUCT_REF"), "A");
    db().exec("UPDATE NEXT_ID SET NEXT_ID = 100 WHERE TABLE_NAME = 'products'");
}

// A refused save shows the status as posted, not the one stored; the form
// saved again unchanged but for its description stores the status chosen.
TEST_P(ProductPages, ARefusedSaveKeepsTheStatusChosen) {
    const long prod = add_product("Chosen");
    const std::string args = tech(std::to_string(prod));
    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "Update", "status_description_0=1"), "SUCCESS");
    for (const char* chosen : {"-1", "3"}) {
        SCOPED_TRACE(chosen);
        const std::string refused = post(kProduct, args, request(kProduct, args), "Update",
                                         std::string("description_0=%20&status_description_0=") + chosen);
        ASSERT_TRUE(has(refused, "<P id=hd_refusal><B>")) << refused.substr(0, 600);
        EXPECT_EQ(chosen_option(refused, "status_description"), chosen);
        ASSERT_EQ(post(kProduct, args, refused, "Update", "description_0=Chosen"), "SUCCESS");
        EXPECT_EQ(product_value(prod, "STATUS_NO"), std::string(chosen) == "-1" ? "" : chosen);
    }
}

// A user who may only delete sees the read-only form; its delete acts on
// the product as the form showed it: one saved by someone else since is
// refused with the row-changed text and stays.
TEST_P(ProductPages, AReadOnlyFormDeletesOnlyTheRowItShowed) {
    const std::string p = std::to_string(add_product("Shown"));
    support_rights(rights({kDelete}));
    const std::string shown = request(kProduct, support(p));
    ASSERT_TRUE(has(shown, "CB_DELETE")) << shown.substr(0, 300);
    ASSERT_FALSE(has(shown, "CB_SUBMIT"));
    ASSERT_EQ(post(kProduct, tech(p), request(kProduct, tech(p)), "Update", "product_ref_0=R"), "SUCCESS");
    const std::string refused = post(kProduct, support(p), shown, "deleterow");
    EXPECT_TRUE(has(refused, kRowChanged)) << refused.substr(0, 600);
    EXPECT_EQ(number("SELECT COUNT(*) FROM PRODUCTS WHERE PRODUCT_NO = " + p), 1);
    EXPECT_EQ(post(kProduct, support(p), request(kProduct, support(p)), "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM PRODUCTS WHERE PRODUCT_NO = " + p), 0);
}

// The status takes only the codes the list offered; the placeholder stores
// NULL; a form of one product posted to another's page writes nothing.
TEST_P(ProductPages, OnlyOfferedCodesAndTheAskedProduct) {
    const long prod = add_product("Codes");
    const std::string args = tech(std::to_string(prod));
    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "Update", "status_description_0=2"), "SUCCESS");
    EXPECT_EQ(product_value(prod, "STATUS_NO"), "2");
    for (const char* part : {"status_description_0=99", "status_description_0=abc",
                             "status_description_0=1%27%20OR%20%271"}) {
        const std::string refused = post(kProduct, args, request(kProduct, args), "Update", part);
        EXPECT_TRUE(has(refused, "Please choose one of the values offered")) << part << ": " << refused.substr(0, 300);
        EXPECT_EQ(product_value(prod, "STATUS_NO"), "2");
    }
    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "Update", "status_description_0=-1"), "SUCCESS");
    EXPECT_EQ(product_value(prod, "STATUS_NO"), "");

    const std::string other = tech(std::to_string(kPrinter));
    const std::string crossed = post(kProduct, other, request(kProduct, args), "Update", "description_0=Crossed");
    EXPECT_NE(crossed, "SUCCESS");
    EXPECT_EQ(product_value(kPrinter, "DESCRIPTION"), "LaserJet 400 Printer");
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Codes");
}

// A new product's form creates a product only where it was made: posted to
// a stored product's address it writes nothing, and that product's own
// form is still saved there.
TEST_P(ProductPages, ANewProductFormIsNoStoredProducts) {
    const long prod = add_product("Stored");
    const std::string args = tech(std::to_string(prod));
    const long before = products();
    const std::string refused = post(kProduct, args, request(kProduct, tech()), "Update", "description_0=Second");
    EXPECT_TRUE(has(refused, "The posted form belongs to another record.")) << refused.substr(0, 300);
    EXPECT_EQ(products(), before);
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Stored");
    EXPECT_EQ(post(kProduct, args, request(kProduct, args), "Update", "description_0=Renamed"), "SUCCESS");
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Renamed");
}

// A posted value must fit its field before anything is written; the
// refusal names the field as the form labels it.
TEST_P(ProductPages, PostedValuesMustFitTheirFields) {
    const long prod = add_product("Fits");
    const std::string args = tech(std::to_string(prod));
    const struct {
        std::string posted;
        const char* says;
    } refused[] = {
        {"description_0=" + std::string(51, 'd'), "&#39;Description&#39; takes at most 50 characters."},
        {"product_ref_0=" + std::string(51, 'r'), "&#39;Reference&#39; takes at most 50 characters."},
        {"out_of_use_0=-5", "Invalid &#39;Out Of Use&#39;"},
        {"out_of_use_0=2", "Invalid &#39;Out Of Use&#39;"},
    };
    for (const auto& r : refused) {
        const std::string answer = post(kProduct, args, request(kProduct, args), "Update", r.posted);
        EXPECT_TRUE(has(answer, r.says)) << r.posted << ": "
                                         << answer.substr(answer.size() > 600 ? answer.size() - 600 : 0);
    }
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Fits");
    EXPECT_EQ(product_value(prod, "PRODUCT_REF"), "");
    EXPECT_EQ(product_value(prod, "OUT_OF_USE"), "0");
    ASSERT_EQ(post(kProduct, args, request(kProduct, args), "Update",
                   "description_0=" + std::string(50, 'd') + "&out_of_use_0=1"),
              "SUCCESS");
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), std::string(50, 'd'));
    EXPECT_EQ(product_value(prod, "OUT_OF_USE"), "1");
}

// Quotes and tags in a description stay text in the title, the delete
// prompt and the list; product numbers that are no numbers find nothing.
TEST_P(ProductPages, BadInput) {
    const long prod = add_product("O%27Hara%20%3Cb%3E%22x%22");
    ASSERT_EQ(product_value(prod, "DESCRIPTION"), "O'Hara <b>\"x\"");
    const std::string args = tech(std::to_string(prod));
    const std::string edit = request(kProduct, args);
    EXPECT_FALSE(has(edit, "<b>"));
    EXPECT_TRUE(has(edit, "Product Details - O&#39;Hara &lt;b&gt;") || has(edit, "Product Details - O'Hara &lt;b&gt;"))
        << edit.substr(0, 600);
    EXPECT_TRUE(has(edit, "confirm('Delete \\u0027O\\u0027HARA \\u003cB\\u003e\\&quot;X\\&quot;\\u0027 from your list of "
                          "products?')"))
        << edit.substr(edit.find("CB_DELETE"), 300);
    const std::string list = request(kList, tech());
    EXPECT_TRUE(has(list, "O&#39;Hara &lt;b&gt;") || has(list, "O'Hara &lt;b&gt;")) << list.substr(0, 400);
    EXPECT_FALSE(has(list, "<b>\""));

    const long count = products();
    for (const char* no : {"abc", "1abc", "1;DROP TABLE PRODUCTS", "99999999999", "-1"}) {
        SCOPED_TRACE(no);
        const std::string page = request(kProduct, tech(no));
        ASSERT_EQ(page.rfind("\n", 0), 0u) << page.substr(0, 300);
        EXPECT_TRUE(has(page, "NEW"));
        EXPECT_FALSE(has(page, "LaserJet"));
        const std::string notes = request(kNotes, tech(no));
        EXPECT_FALSE(has(notes, "dwClient.Update()")) << notes.substr(0, 300);
    }
    EXPECT_EQ(products(), count);
    EXPECT_EQ(request(kProduct, "1\n2\n3\n4"), "SessionEnded");
    EXPECT_EQ(request(kList, ""), "SessionEnded");
    EXPECT_EQ(request(kNotes, tech()), "SessionEnded");
}

// Notes are read and saved whole; the page never makes a product, needs
// EDITPRODNOTES to save and answers the rebuilt page, never "SUCCESS".
TEST_P(ProductPages, NotesWholeAndNeverAProduct) {
    const long prod = add_product("Notes");
    const std::string p = std::to_string(prod);
    std::string long_notes;
    while (long_notes.size() < 9000) long_notes += "Line with 'quotes' & <tags>\r\n";
    const std::string form = request(kNotes, tech(p));
    ASSERT_TRUE(has(form, "dwClient.Update()")) << form.substr(0, 400);
    EXPECT_TRUE(has(form, "Product Notes - Notes"));
    const std::string saved = post(kNotes, tech(p), form, "Update", "notes_0=" + encode(long_notes));
    EXPECT_EQ(saved.find("SUCCESS"), std::string::npos);
    EXPECT_FALSE(has(saved, "<tags>"));
    EXPECT_TRUE(has(saved, "&lt;tags&gt;"));
    EXPECT_EQ(product_value(prod, "NOTES"), long_notes);
    EXPECT_EQ(product_value(prod, "DESCRIPTION"), "Notes");

    // An empty note is saved too.
    post(kNotes, tech(p), request(kNotes, tech(p)), "Update", "notes_0=");
    EXPECT_EQ(product_value(prod, "NOTES"), "");

    // Without EDITPRODNOTES: read only, and a crafted save is refused.
    support_rights(rights({kAdd, kEdit, kDelete}));
    const std::string read_only = request(kNotes, support(p));
    EXPECT_FALSE(has(read_only, "dwClient.Update()"));
    EXPECT_TRUE(has(post(kNotes, support(p), form, "Update", "notes_0=Written"), kNoRights));
    // A delete is no action of this page.
    support_rights(rights({kNotesRight, kDelete}));
    EXPECT_FALSE(has(post(kNotes, support(p), request(kNotes, support(p)), "deleterow"), kNoRights));
    EXPECT_EQ(number("SELECT COUNT(*) FROM PRODUCTS WHERE PRODUCT_NO = " + p), 1);

    const long count = products();
    const std::string none = request(kNotes, tech("987654"));
    EXPECT_FALSE(has(none, "dwClient.Update()")) << none.substr(0, 400);
    EXPECT_EQ(post(kNotes, tech("987654"), none, "Update", "notes_0=x").find("SUCCESS"), std::string::npos);
    EXPECT_EQ(products(), count);
}

// The tab strip: details, the product custom-field tab of the demo and
// notes; the custom-field tab edits with EDITPRODUCT, else views.
TEST_P(ProductPages, TabStrip) {
    const std::string p = std::to_string(kPrinter);
    const std::string notes = request(kNotes, tech(p));
    EXPECT_TRUE(has(notes, "Product Extras")) << notes.substr(0, 600);
    // The link stands in a script string: its "&" escaped for the script.
    EXPECT_TRUE(has(notes, "qvCustomFields.asp?system_type=P\\u0026system_no=" + p));
    EXPECT_TRUE(has(notes, "qvMntProduct.asp?prod_no=" + p));
    support_rights(rights({kNotesRight}));
    const std::string viewer = request(kNotes, support(p));
    EXPECT_TRUE(has(viewer, "qvViewCustomFields.asp?system_type=P"));
    EXPECT_FALSE(has(viewer, "qvCustomFields.asp?system_type=P"));

    const std::string details = request(kProduct, tech(p));
    EXPECT_TRUE(has(details, "qvMntProductNotes.asp?prod_no=")) << details.substr(0, 600);
    // A new product's tabs stop until it is saved.
    EXPECT_TRUE(has(request(kProduct, tech()), "You must save this record before you continue."));

    // Without the definition: two tabs.
    db().exec("DELETE FROM SYS_FIELDS WHERE SYSTEM_TYPE = 'P'");
    EXPECT_FALSE(has(request(kNotes, tech(p)), "system_type=P"));
}

// The list: every product by description, each linking to its page; New
// only with ADDPRODUCT; Next and Prior only above 20 rows.
TEST_P(ProductPages, List) {
    const std::string list = request(kList, tech());
    EXPECT_TRUE(has(list, "Products")) << list.substr(0, 400);
    EXPECT_TRUE(has(list, "qvMntProduct.asp?prod_no=1")) << list;
    EXPECT_TRUE(has(list, "Legacy Fax Server"));  // out of use, listed all the same
    EXPECT_TRUE(has(list, "id=\"dwClient_t_newproduct\""));
    EXPECT_FALSE(has(list, "id=cb_next"));
    EXPECT_LT(list.find("Laser"), list.find("Legacy"));
    EXPECT_LT(list.find("Legacy"), list.find("Office Router"));
    support_rights(rights({kEdit}));
    EXPECT_FALSE(has(request(kList, support()), "id=\"dwClient_t_newproduct\""));

    for (long n = products(); n < 20; ++n) add_product("Filler");
    EXPECT_FALSE(has(request(kList, tech()), "id=cb_next"));
    add_product("One%20more");
    EXPECT_TRUE(has(request(kList, tech()), "id=cb_next"));
}

// The members that return script by contract call the pages' own script
// files: no handler body in their text, and under node the file fed by the
// page's data block and the file followed by the members' script do the same.
TEST_P(ProductPages, ScriptMembersCallThePagesOwnFiles) {
    struct Page {
        const char* progid;
        std::string args;
        const char* block;
        const char* data_file;  // the block's text for the node check
        std::vector<std::pair<const char*, std::string>> members;  // member, file of its script
    };
    const Page pages[] = {
        {kList, tech(), "list_new_data", "list.json",
         {{"of_getclickedjavascript", "list.members.js"}, {"of_getbuttonclickedjavascript", "buttons.members.js"}}},
        {kProduct, tech(std::to_string(kPrinter)), "record_form_data", "form.json", {{"of_getjavascript", "form.members.js"}}},
    };
    auto between = [](const std::string& text, const std::string& open, const std::string& close) {
        const size_t from = text.find(open);
        if (from == std::string::npos) return std::string();
        const size_t start = from + open.size();
        return text.substr(start, text.rfind(close) - start);
    };
    for (const Page& p : pages) {
        Component page;
        ASSERT_EQ(client().create(p.progid, page), 0) << client().last_error();
        std::vector<Variant> args = {Variant("dwClient"), Variant(p.args), Variant("Mozilla/5.0"),
                                     Variant("qvPage.asp"), Variant(""),     Variant(""), Variant("")};
        Variant html;
        ASSERT_EQ(page.call("onetripex", args, &html), 0);
        const std::string text = html.to_display();
        const std::string open = std::string("<script type=\"application/json\" id=\"") + p.block + "\">";
        const size_t from = text.find(open);
        ASSERT_NE(from, std::string::npos) << p.progid;
        hdtest::write_text(dir_.file(p.data_file),
                           text.substr(from + open.size(), text.find("</script>", from) - from - open.size()));
        // The form's page whole: the check runs on it as the browser gets it.
        if (p.progid == kProduct) hdtest::write_text(dir_.file("form.html"), text);
        for (const auto& [member, file] : p.members) {
            Variant script;
            ASSERT_EQ(page.call(member, {}, &script), 0) << member;
            const std::string s = script.to_display();
            // The list's page does not load list_buttons.js: its paging
            // member's text pages by itself, the others call the files.
            if (std::string(member) == "of_getbuttonclickedjavascript" && p.progid == kList)
                EXPECT_TRUE(has(s, "ScrollNextPage")) << s;
            else
                for (const char* body : {"location.href", "alert(", "SetItem", "ScrollNextPage", ".focus()"})
                    EXPECT_FALSE(has(s, body)) << member << ": " << body << "\n" << s;
            hdtest::write_text(dir_.file(file), between(s, "<SCRIPT language=JavaScript>", "</SCRIPT>"));
        }
    }
#if defined(HD_NODE) && defined(HD_RECORD_SCRIPT_CHECK) && defined(HD_RECORDS_SOURCE)
    const std::string out = dir_.file("node.out");
    const std::string cmd = std::string("\"") + HD_NODE + "\" \"" + HD_RECORD_SCRIPT_CHECK + "\" \"" +
                            HD_RECORDS_SOURCE + "\" \"" + dir_.path() + "\" > \"" + out + "\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << hdtest::read_text(out);
#endif
}

HD_INSTANTIATE_DB_TEST(ProductPages);

}  // namespace
