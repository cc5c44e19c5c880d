// The customer, contact and customer-notes pages reached as the web host
// reaches them: components of the hdrecords library called with a
// logged-on user's argument string on a demo install, and saved with the
// context and browser part a browser would post.
#include <gtest/gtest.h>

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

const char* const kCustomers = "Pelto.nv_mnt_customers";
const char* const kCustomerList = "Pelto.nv_list_customers";
const char* const kContacts = "Pelto.nv_mnt_customer_contacts";
const char* const kContactList = "Pelto.nv_list_customer_contacts";
const char* const kNotes = "Pelto.nv_mnt_customer_notes";

constexpr int kAddCustomer = 41, kEditCustomer = 42, kDeleteCustomer = 43, kEditNotes = 50;

pa::Client& client() { return record_client(HD_TEST_LIB_HDRECORDS); }

class CustomerPages : public RecordPagesTest {
protected:
    CustomerPages() : RecordPagesTest(HD_TEST_LIB_HDRECORDS) {}

    // Adds a customer through the page as TECH; its number.
    long add_customer(const std::string& encoded_name) {
        const std::string form = request(kCustomers, tech());
        EXPECT_EQ(post(kCustomers, tech(), form, "Update", "cust_name_0=" + encoded_name), "SUCCESS");
        return number("SELECT MAX(CUST_NO) FROM CUSTOMERS");
    }
    std::string customer_value(long cust, const std::string& column) {
        return value("SELECT " + column + " FROM CUSTOMERS WHERE CUST_NO = " + std::to_string(cust)).to_text();
    }
    long contacts_of(long cust) {
        return number("SELECT COUNT(*) FROM CONTACTS WHERE CUST_NO = " + std::to_string(cust));
    }
};

// The maintenance rights sit at 40 + N of the profile's column mntN; the
// last column is not visible and never found.
TEST(CustomerPagesComponent, RightsLookupByName) {
    const std::pair<const char*, int> cases[] = {
        {"ADDCUSTOMER", 41},     {"EDITCUSTOMER", 42},   {"DELETECUSTOMER", 43}, {"ADDCONTACT", 47},
        {"EDITCONTACT", 48},     {"DELETECONTACT", 49},  {"EDITNOTES", 50},      {"ADDPRODUCT", 66},
        {"EDITPRODNOTES", 69},   {"EDITCOMMONPROBLEM", 80}, {"DELETECOMMONPROBLEM", 0},
        {"addcustomer", 0},      {"", 0},                {"LOGCALL", 0},
    };
    expect_access_indexes(client(), {kCustomers, kCustomerList, kContacts, kContactList, kNotes}, cases);
}

// of_check_rights reads the user's string anew at every test.
TEST_P(CustomerPages, RightsTestReadsTheStringAtThePosition) {
    struct Case {
        const char* name;
        std::string rights;
        const char* access;
        bool granted;
    };
    const Case cases[] = {
        {"granted", rights({kAddCustomer}), "ADDCUSTOMER", true},
        {"next one refused", rights({kAddCustomer}), "EDITCUSTOMER", false},
        {"short string", "1111111111", "ADDCUSTOMER", false},
        {"empty string", "", "ADDCUSTOMER", false},
        {"unknown right", std::string(112, '1'), "NOSUCHRIGHT", false},
        {"notes", rights({kEditNotes}), "EDITNOTES", true},
    };
    Component page;
    ASSERT_EQ(client().create(kCustomers, page), 0);
    Variant ignored;
    std::vector<Variant> first = {Variant("dwClient"), Variant(tech()), Variant(""), Variant(""),
                                  Variant(""),         Variant(""),     Variant("")};
    ASSERT_EQ(page.call("onetripex", first, &ignored), 0);
    for (const Case& c : cases) {
        support_rights(c.rights);
        Variant result;
        std::vector<Variant> args = {Variant(int16_t(kSupport)), Variant(c.access)};
        ASSERT_EQ(page.call("of_check_rights", args, &result), 0);
        EXPECT_EQ(result.to_display() == "true" || result.to_display() == "1" || result.to_display() == "True",
                  c.granted)
            << c.name << ": " << result.to_display();
    }
}

// A technician with all rights adds a customer, edits it and deletes it;
// what the browser posts as creator or number is not taken.
TEST_P(CustomerPages, AddEditDeleteCustomer) {
    const std::string form = request(kCustomers, tech());
    ASSERT_EQ(form.rfind("\n", 0), 0u) << form.substr(0, 300);
    EXPECT_TRUE(has(form, "NEW"));
    EXPECT_TRUE(has(form, "CB_SUBMIT"));
    EXPECT_FALSE(has(form, "CB_DELETE"));
    EXPECT_TRUE(has(form, "Customer Details - "));
    EXPECT_TRUE(has(form, "You must save this record before you continue."));

    const long before = number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'customers'");
    ASSERT_EQ(post(kCustomers, tech(), form, "Update", "cust_name_0=O%27Brien%20%3Cb%3E&cust_no_0=999"), "SUCCESS");
    const long cust = number("SELECT MAX(CUST_NO) FROM CUSTOMERS");
    EXPECT_NE(cust, 999);
    EXPECT_EQ(number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'customers'"), before + 1);
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "O'Brien <b>");
    EXPECT_EQ(customer_value(cust, "USER_CREATED"), std::to_string(kTech));
    EXPECT_EQ(customer_value(cust, "OUT_OF_USE"), "0");
    EXPECT_FALSE(customer_value(cust, "DATE_CREATED").empty());

    const std::string args = tech(std::to_string(cust));
    const std::string edit = request(kCustomers, args);
    EXPECT_TRUE(has(edit, "Customer Details - O&#39;Brien &lt;b&gt;") || has(edit, "Customer Details - O'Brien &lt;b&gt;"))
        << edit.substr(0, 600);
    EXPECT_FALSE(has(edit, "<b>"));
    EXPECT_TRUE(has(edit, "CB_DELETE"));
    // The delete prompt stands in a script string inside an attribute: the
    // name in capitals, every quote and bracket escaped.
    EXPECT_TRUE(has(edit, "confirm('Delete \\u0027O\\u0027BRIEN \\u003cB\\u003e\\u0027 from your list of customers?')"))
        << edit.substr(edit.find("CB_DELETE"), 300);

    ASSERT_EQ(post(kCustomers, args, edit, "Update", "address_1_0=1%20High%20Street"), "SUCCESS");
    EXPECT_EQ(customer_value(cust, "ADDRESS_1"), "1 High Street");
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "O'Brien <b>");

    ASSERT_EQ(post(kCustomers, args, request(kCustomers, args), "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS WHERE CUST_NO = " + std::to_string(cust)), 0);
}

// A new customer's form creates a customer only where it was made: posted
// to a stored customer's address it writes nothing, and that customer's
// own form is still saved there.
TEST_P(CustomerPages, ANewCustomerFormIsNoStoredCustomers) {
    const long cust = add_customer("Stored");
    const std::string args = tech(std::to_string(cust));
    const long before = number("SELECT COUNT(*) FROM CUSTOMERS");
    const std::string refused = post(kCustomers, args, request(kCustomers, tech()), "Update", "cust_name_0=Second");
    EXPECT_TRUE(has(refused, "The posted form belongs to another record.")) << refused.substr(0, 300);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS"), before);
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Stored");
    EXPECT_EQ(post(kCustomers, args, request(kCustomers, args), "Update", "cust_name_0=Renamed"), "SUCCESS");
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Renamed");
}

// The actions posted are checked against the rights of the user who posts
// them, whatever the form offered; customers get no page at all.
TEST_P(CustomerPages, RightsPerPostedAction) {
    const long cust = add_customer("Kept");
    const std::string args = support(std::to_string(cust));

    // Add and edit, no delete: no Delete button, and a crafted delete is refused.
    support_rights(rights({kAddCustomer, kEditCustomer}));
    const std::string no_delete = request(kCustomers, args);
    EXPECT_TRUE(has(no_delete, "CB_SUBMIT"));
    EXPECT_FALSE(has(no_delete, "CB_DELETE"));
    EXPECT_TRUE(has(post(kCustomers, args, no_delete, "deleterow"), kNoRights));
    EXPECT_TRUE(has(post(kCustomers, args, no_delete, "DeleteRow"), kNoRights));
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Kept");

    // Add only: an existing customer is read only, a save of it is refused,
    // a new one may be saved.
    support_rights(rights({kAddCustomer}));
    const std::string read_only = request(kCustomers, args);
    EXPECT_FALSE(has(read_only, "CB_SUBMIT"));
    EXPECT_TRUE(has(post(kCustomers, args, no_delete, "Update", "cust_name_0=Changed"), kNoRights));
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Kept");
    const std::string fresh = request(kCustomers, support());
    EXPECT_EQ(post(kCustomers, support(), fresh, "Update", "cust_name_0=Added"), "SUCCESS");

    // Delete only: the read-only form offers Delete, and the delete goes through.
    support_rights(rights({kDeleteCustomer}));
    const std::string delete_only = request(kCustomers, args);
    EXPECT_FALSE(has(delete_only, "CB_SUBMIT"));
    EXPECT_TRUE(has(delete_only, "CB_DELETE"));
    EXPECT_TRUE(has(post(kCustomers, args, delete_only, "Update", "cust_name_0=Changed"), kNoRights));
    EXPECT_EQ(post(kCustomers, args, delete_only, "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS WHERE CUST_NO = " + std::to_string(cust)), 0);

    // Contacts and notes: no right, no write.
    const long other = add_customer("Other");
    support_rights(rights({}));
    const std::string contact = request(kContacts, support(std::to_string(other)));
    EXPECT_FALSE(has(contact, "CB_SUBMIT"));
    EXPECT_TRUE(has(post(kContacts, support(std::to_string(other)), contact, "Update", "contact_name_0=Eve"),
                    kNoRights));
    EXPECT_EQ(contacts_of(other), 0);
    const std::string notes = request(kNotes, support(std::to_string(other)));
    EXPECT_FALSE(has(notes, "dwClient.Update()"));
    EXPECT_TRUE(has(post(kNotes, support(std::to_string(other)), notes, "Update", "notes_0=Written"), kNoRights));
    EXPECT_EQ(customer_value(other, "NOTES"), "");

    // A customer user is refused on every page, whatever the string holds.
    const std::string cust_args = std::to_string(kCustomerConn) + "\n" + std::to_string(kCustomer);
    const std::string one = std::to_string(other) + "\n" + cust_args;
    for (const auto& [progid, argstring] : {std::pair{kCustomerList, cust_args}, std::pair{kCustomers, cust_args},
                                            std::pair{kCustomers, one}, std::pair{kContactList, one},
                                            std::pair{kContacts, one}, std::pair{kNotes, one}}) {
        const std::string page = request(progid, argstring);
        EXPECT_TRUE(has(page, kNoRights)) << progid << ": " << page.substr(0, 300);
        EXPECT_FALSE(has(page, "CB_SUBMIT")) << progid;
    }
    EXPECT_TRUE(has(request(kCustomers, one, "Update", "x|row=1&cust_name_0=Taken"), kNoRights));
    EXPECT_EQ(customer_value(other, "CUST_NAME"), "Other");
}

// Contacts: two added, a duplicate name refused with tressd.ini's text, one
// deleted; names with quotes and tags reach the list as text.
TEST_P(CustomerPages, ContactsAddDuplicateAndDelete) {
    const long cust = add_customer("Contacts%20Ltd");
    const std::string c = std::to_string(cust);
    for (const char* name : {"Ann%20O%27Neil", "Bob%20%3Ci%3E"}) {
        const std::string form = request(kContacts, tech(c));
        ASSERT_TRUE(has(form, "CB_SUBMIT")) << form.substr(0, 300);
        EXPECT_EQ(post(kContacts, tech(c), form, "Update", std::string("contact_name_0=") + name + "&cust_no_0=1"),
                  "SUCCESS");
    }
    EXPECT_EQ(contacts_of(cust), 2);
    const std::string list = request(kContactList, tech(c));
    EXPECT_TRUE(has(list, "Bob &lt;i&gt;")) << list.substr(0, 400);
    EXPECT_TRUE(has(list, "contact_name=Ann%20O%27Neil") || has(list, "contact_name=Ann+O%27Neil")) << list;

    const std::string dup = post(kContacts, tech(c), request(kContacts, tech(c)), "Update",
                                 "contact_name_0=Ann%20O%27Neil");
    EXPECT_TRUE(has(dup, kExists)) << dup.substr(0, 400);
    EXPECT_EQ(contacts_of(cust), 2);

    const std::string one = tech(c + "\nAnn O'Neil");
    const std::string ann = request(kContacts, one);
    ASSERT_TRUE(has(ann, "CB_DELETE")) << ann.substr(0, 400);
    EXPECT_EQ(post(kContacts, one, ann, "deleterow"), "SUCCESS");
    EXPECT_EQ(contacts_of(cust), 1);

    // A contact that does not exist is a new one of the asked customer.
    const std::string missing = request(kContacts, tech(c + "\nNobody"));
    EXPECT_TRUE(has(missing, "CB_SUBMIT"));
}

// The database's refusals are told in the words of tressd.ini's classes.
TEST_P(CustomerPages, FailedSavesAreExplained) {
    const long cust = add_customer("Referenced");
    const std::string c = std::to_string(cust);
    const std::string contact = request(kContacts, tech(c));
    ASSERT_EQ(post(kContacts, tech(c), contact, "Update", "contact_name_0=Zed"), "SUCCESS");

    // Referenced by a contact: the two sentences and a Return link.
    const std::string refused = post(kCustomers, tech(c), request(kCustomers, tech(c)), "deleterow");
    EXPECT_TRUE(has(refused, kReferenced)) << refused.substr(0, 600);
    EXPECT_TRUE(has(refused, "qvMntCustomers.asp?cust_no=" + c));
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Referenced");

    // Two technicians edit one customer: the second save is refused.
    support_rights(rights({kEditCustomer}));
    const std::string first = request(kCustomers, tech(c));
    const std::string second = request(kCustomers, support(c));
    ASSERT_EQ(post(kCustomers, tech(c), first, "Update", "phone_no_0=111"), "SUCCESS");
    const std::string lost = post(kCustomers, support(c), second, "Update", "fax_no_0=222");
    EXPECT_TRUE(has(lost, kRowChanged)) << lost.substr(0, 600);
    EXPECT_EQ(customer_value(cust, "PHONE_NO"), "111");
    EXPECT_EQ(customer_value(cust, "FAX_NO"), "");

    // The same for a contact.
    const std::string zed = tech(c + "\nZed");
    const std::string a = request(kContacts, zed);
    const std::string b = request(kContacts, zed);
    ASSERT_EQ(post(kContacts, zed, a, "Update", "phone_no_0=1"), "SUCCESS");
    EXPECT_TRUE(has(post(kContacts, zed, b, "Update", "phone_no_0=2"), kRowChanged));

    // And the notes.
    const std::string n1 = request(kNotes, tech(c));
    const std::string n2 = request(kNotes, tech(c));
    EXPECT_TRUE(has(post(kNotes, tech(c), n1, "Update", "notes_0=First"), "First"));
    EXPECT_TRUE(has(post(kNotes, tech(c), n2, "Update", "notes_0=Second"), kRowChanged));
    EXPECT_EQ(customer_value(cust, "NOTES"), "First");
}

// A user who may only delete sees the read-only form; its delete acts on
// the row as the form showed it: a row saved by someone else since is
// refused with the row-changed text and stays, as does the row of another
// page the form is posted to.
TEST_P(CustomerPages, AReadOnlyFormDeletesOnlyTheRowItShowed) {
    const long cust = add_customer("Shown");
    const std::string c = std::to_string(cust);
    ASSERT_EQ(post(kContacts, tech(c), request(kContacts, tech(c)), "Update", "contact_name_0=Zoe"), "SUCCESS");
    support_rights(rights({kDeleteCustomer, 49 /* DELETECONTACT */}));
    struct Case {
        const char* progid;
        std::string first;  // the record's own fields of the argument string
        const char* change;
        std::string count;  // the record's rows
    };
    const Case cases[] = {
        {kContacts, c + "\nZoe", "phone_no_0=123",
         "SELECT COUNT(*) FROM CONTACTS WHERE CUST_NO = " + c + " AND CONTACT_NAME = 'Zoe'"},
        {kCustomers, c, "phone_no_0=456", "SELECT COUNT(*) FROM CUSTOMERS WHERE CUST_NO = " + c},
    };
    for (const Case& k : cases) {
        const std::string shown = request(k.progid, support(k.first));
        ASSERT_TRUE(has(shown, "CB_DELETE")) << k.progid << ": " << shown.substr(0, 300);
        ASSERT_FALSE(has(shown, "CB_SUBMIT")) << k.progid;
        ASSERT_EQ(post(k.progid, tech(k.first), request(k.progid, tech(k.first)), "Update", k.change), "SUCCESS");
        const std::string refused = post(k.progid, support(k.first), shown, "deleterow");
        EXPECT_TRUE(has(refused, kRowChanged)) << k.progid << ": " << refused.substr(0, 600);
        EXPECT_EQ(number(k.count), 1) << k.progid;
    }
    // The customer's form posted to another customer's page deletes neither.
    const long other = add_customer("Other");
    const std::string o = std::to_string(other);
    const std::string shown = request(kCustomers, support(o));
    EXPECT_NE(post(kCustomers, support(c), shown, "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS WHERE CUST_NO IN (" + c + ", " + o + ")"), 2);
    // Unchanged, the row shown is deleted.
    EXPECT_EQ(post(kCustomers, support(o), shown, "deleterow"), "SUCCESS");
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS WHERE CUST_NO = " + o), 0);
}

// A new contact's form belongs to the customer it was made for: posted to
// another customer's address it writes nothing, for either customer.
TEST_P(CustomerPages, ANewContactFormWritesOnlyForItsCustomer) {
    const long first = add_customer("First"), second = add_customer("Second");
    const std::string form = request(kContacts, tech(std::to_string(first)));
    ASSERT_TRUE(has(form, "CB_SUBMIT")) << form.substr(0, 300);
    EXPECT_NE(post(kContacts, tech(std::to_string(second)), form, "Update", "contact_name_0=Moved"), "SUCCESS");
    EXPECT_EQ(contacts_of(first), 0);
    EXPECT_EQ(contacts_of(second), 0);
    EXPECT_EQ(post(kContacts, tech(std::to_string(first)), form, "Update", "contact_name_0=Kept"), "SUCCESS");
    EXPECT_EQ(contacts_of(first), 1);
}

// Group, status and account manager take only the codes the lists offered;
// the placeholder stores NULL.
TEST_P(CustomerPages, OnlyOfferedCodesAreStored) {
    const long cust = add_customer("Codes");
    const std::string args = tech(std::to_string(cust));
    ASSERT_EQ(post(kCustomers, args, request(kCustomers, args), "Update",
                   "group_description_0=2&status_description_0=3&account_manager_name_0=2"),
              "SUCCESS");
    EXPECT_EQ(customer_value(cust, "GROUP_NO"), "2");
    EXPECT_EQ(customer_value(cust, "STATUS_NO"), "3");
    EXPECT_EQ(customer_value(cust, "ACCOUNT_MANAGER"), "2");

    for (const char* part : {"group_description_0=99", "status_description_0=abc",
                             "account_manager_name_0=3" /* a customer user */}) {
        const std::string refused = post(kCustomers, args, request(kCustomers, args), "Update", part);
        EXPECT_TRUE(has(refused, "Please choose one of the values offered")) << part << ": " << refused.substr(0, 300);
    }
    EXPECT_EQ(customer_value(cust, "GROUP_NO"), "2");
    EXPECT_EQ(customer_value(cust, "ACCOUNT_MANAGER"), "2");

    ASSERT_EQ(post(kCustomers, args, request(kCustomers, args), "Update", "group_description_0=-1"), "SUCCESS");
    EXPECT_EQ(customer_value(cust, "GROUP_NO"), "");
    EXPECT_EQ(customer_value(cust, "STATUS_NO"), "3");
}

// A refused save shows every choice as posted, not the codes stored; the
// form saved again unchanged but for the name stores what was chosen.
TEST_P(CustomerPages, ARefusedSaveKeepsEveryChoice) {
    const long cust = add_customer("Chosen");
    const std::string args = tech(std::to_string(cust));
    ASSERT_EQ(post(kCustomers, args, request(kCustomers, args), "Update",
                   "group_description_0=1&status_description_0=1&account_manager_name_0=2"),
              "SUCCESS");
    const std::pair<const char*, const char*> chosen[] = {
        {"group_description", "-1"}, {"status_description", "3"}, {"account_manager_name", "1"}};
    std::string part = "cust_name_0=%20";
    for (const auto& [control, value] : chosen) part += std::string("&") + control + "_0=" + value;
    const std::string refused = post(kCustomers, args, request(kCustomers, args), "Update", part);
    ASSERT_TRUE(has(refused, "<P id=hd_refusal><B>Please enter a value for &#39;Name&#39;</B></P>") ||
                has(refused, "<P id=hd_refusal><B>Please enter a value for 'Name'</B></P>"))
        << refused.substr(0, 600);
    for (const auto& [control, value] : chosen) EXPECT_EQ(chosen_option(refused, control), value) << control;

    ASSERT_EQ(post(kCustomers, args, refused, "Update", "cust_name_0=Chosen"), "SUCCESS");
    EXPECT_EQ(customer_value(cust, "GROUP_NO"), "");
    EXPECT_EQ(customer_value(cust, "STATUS_NO"), "3");
    EXPECT_EQ(customer_value(cust, "ACCOUNT_MANAGER"), "1");
}

// The server repeats the customer and contact forms' mandatory checks as
// the flags stand at the save (one set while the form was open holds), in
// the script's order and words; a field of blanks is empty; only the digit
// 1 makes a field mandatory.
TEST_P(CustomerPages, TheServerChecksTheMandatoryFields) {
    const long cust = add_customer("Bare");
    const std::string args = tech(std::to_string(cust));
    db().exec("UPDATE SYSPARAMS SET CUST_MANDATORY_FIELDS = '20000000'");
    const std::string open_form = request(kCustomers, args);
    db().exec("UPDATE SYSPARAMS SET CUST_MANDATORY_FIELDS = '11111111'");
    struct Step {
        const char* label;  // the refusal's
        const char* fill;   // the browser part that gives the field a value
    } steps[] = {
        {"Address", "address_1_0=1%20Quay"},
        {"Phone", "phone_no_0=0123"},
        {"Fax", "fax_no_0=%20%20"},
        {"Fax", "fax_no_0=0456"},
        {"Customer Group", "group_description_0=1"},
        {"customer status", "status_description_0=1"},
        {"account manager", "account_manager_name_0=2"},
        {"customer reference", "cust_ref_0=R1"},
        {"website", "website_0=example.com"},
    };
    std::string part = "cust_name_0=Bare";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        const std::string refused = post(kCustomers, args, open_form, "Update", part);
        const std::string says = std::string("Please enter a value for '") + s.label + "'";
        EXPECT_TRUE(has(refused, "<P id=hd_refusal><B>" + platform::dw::html_escape(says) + "</B></P>"))
            << refused.substr(0, 600);
        EXPECT_EQ(customer_value(cust, "ADDRESS_1"), "");
        part += std::string("&") + s.fill;
    }
    ASSERT_EQ(post(kCustomers, args, open_form, "Update", part), "SUCCESS");
    EXPECT_EQ(customer_value(cust, "FAX_NO"), "0456");
    EXPECT_EQ(customer_value(cust, "WEBSITE"), "example.com");
    // A new customer is checked alike.
    const std::string fresh = request(kCustomers, tech());
    EXPECT_TRUE(has(post(kCustomers, tech(), fresh, "Update", "cust_name_0=New"),
                    platform::dw::html_escape("Please enter a value for 'Address'")));
    db().exec("UPDATE SYSPARAMS SET CUST_MANDATORY_FIELDS = '22222222'");
    EXPECT_EQ(post(kCustomers, tech(), fresh, "Update", "cust_name_0=New"), "SUCCESS");

    // A contact's fields, positions 9 to 13, alike.
    const std::string contact_form = request(kContacts, args);
    db().exec("UPDATE SYSPARAMS SET CUST_MANDATORY_FIELDS = '0000000011111'");
    const std::pair<const char*, const char*> contact_steps[] = {{"Title", "contact_title_0=Ms"},
                                                                 {"Email", "email_0=a%40example.com"},
                                                                 {"Phone", "phone_no_0=1"},
                                                                 {"Mobile", "mobile_no_0=2"},
                                                                 {"Fax", "fax_no_0=3"}};
    std::string contact = "contact_name_0=Ann";
    for (const auto& [label, fill] : contact_steps) {
        SCOPED_TRACE(label);
        const std::string says = std::string("Please enter a value for '") + label + "'";
        EXPECT_TRUE(has(post(kContacts, args, contact_form, "Update", contact),
                        "<P id=hd_refusal><B>" + platform::dw::html_escape(says) + "</B></P>"));
        EXPECT_EQ(contacts_of(cust), 0);
        contact += std::string("&") + fill;
    }
    EXPECT_EQ(post(kContacts, args, contact_form, "Update", contact), "SUCCESS");
    EXPECT_EQ(contacts_of(cust), 1);
}

// Notes are read and saved whole; the page never makes a customer.
TEST_P(CustomerPages, NotesWholeAndNeverACustomer) {
    const long cust = add_customer("Notes");
    const std::string c = std::to_string(cust);
    std::string long_notes;
    while (long_notes.size() < 9000) long_notes += "Line with 'quotes' & <tags>\r\n";
    const std::string encoded = encode_all(long_notes);
    const std::string form = request(kNotes, tech(c));
    ASSERT_TRUE(has(form, "dwClient.Update()")) << form.substr(0, 400);
    const std::string saved = post(kNotes, tech(c), form, "Update", "notes_0=" + encoded);
    EXPECT_FALSE(has(saved, "<tags>"));
    EXPECT_TRUE(has(saved, "&lt;tags&gt;"));
    std::string stored = customer_value(cust, "NOTES");
    EXPECT_EQ(stored.size(), long_notes.size());
    EXPECT_EQ(stored, long_notes);

    const long before = number("SELECT COUNT(*) FROM CUSTOMERS");
    const std::string none = request(kNotes, tech("987654"));
    EXPECT_FALSE(has(none, "dwClient.Update()")) << none.substr(0, 400);
    EXPECT_EQ(post(kNotes, tech("987654"), none, "Update", "notes_0=x").find("SUCCESS"), std::string::npos);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS"), before);
}

// Every posted value must fit its field before anything is written: a
// width counts characters (not bytes), a check box takes its on and off
// values only, notes take tressa.ini's MaxTextLength. A refusal names the
// field by the label the page shows, relabelled by language.ini.
TEST_P(CustomerPages, PostedValuesMustFitTheirFields) {
    const long cust = add_customer("Fits");
    const std::string c = std::to_string(cust);
    ASSERT_EQ(post(kContacts, tech(c), request(kContacts, tech(c)), "Update", "contact_name_0=Zed"), "SUCCESS");
    hdtest::write_text(dir_.file("tressa.ini"), std::string("[Application]\nMaxTextLength=20\nDBServer=") +
                                                    (GetParam() == "postgres" ? "PostgreSQL" : "SQLite") +
                                                    "\n[Database1]\nDBMS=ODBC\nDBParm=" + db().dbparm() + "\n");
    hdtest::write_text(dir_.file("language.ini"), "[customer contacts tab]\nemail=Courriel\n");
    auto times = [](int n, const std::string& what) {
        std::string out;
        for (int i = 0; i < n; ++i) out += what;
        return out;
    };
    const std::string zed = tech(c + "\nZed");
    const struct {
        const char* progid;
        std::string args, posted, says;
    } refused[] = {
        {kCustomers, tech(c), "cust_name_0=" + times(51, "x"), "&#39;Name&#39; takes at most 50 characters."},
        {kCustomers, tech(c), "cust_name_0=" + times(51, "%C3%A9"), "&#39;Name&#39; takes at most 50 characters."},
        {kCustomers, tech(c), "website_0=" + times(501, "w"), "&#39;Website&#39; takes at most 500 characters."},
        {kCustomers, tech(c), "address_2_0=" + times(51, "a"), "&#39;Address&#39; takes at most 50 characters."},
        {kCustomers, tech(c), "out_of_use_0=7", "Invalid &#39;Out Of Use&#39;"},
        {kCustomers, tech(c), "out_of_use_0=-5", "Invalid &#39;Out Of Use&#39;"},
        {kCustomers, tech(c), "out_of_use_0=99", "Invalid &#39;Out Of Use&#39;"},
        {kContacts, zed, "contact_title_0=" + times(31, "t"), "&#39;Title&#39; takes at most 30 characters."},
        {kContacts, zed, "email_0=" + times(101, "e"), "&#39;Courriel&#39; takes at most 100 characters."},
        {kContacts, zed, "include_in_mail_shots_0=42", "Invalid &#39;Include in Mails Shots&#39;"},
        {kNotes, tech(c), "notes_0=" + times(21, "n"), "&#39;Notes&#39; takes at most 20 characters."},
    };
    for (const auto& r : refused) {
        const std::string answer = post(r.progid, r.args, request(r.progid, r.args), "Update", r.posted);
        EXPECT_TRUE(has(answer, r.says)) << r.posted.substr(0, 40) << ": "
                                         << answer.substr(answer.size() > 700 ? answer.size() - 700 : 0);
    }
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), "Fits");
    EXPECT_EQ(customer_value(cust, "WEBSITE"), "");
    EXPECT_EQ(customer_value(cust, "OUT_OF_USE"), "0");
    EXPECT_EQ(customer_value(cust, "NOTES"), "");
    EXPECT_EQ(value("SELECT CONTACT_TITLE FROM CONTACTS WHERE CUST_NO = " + c).to_text(), "");
    EXPECT_EQ(value("SELECT EMAIL FROM CONTACTS WHERE CUST_NO = " + c).to_text(), "");
    EXPECT_EQ(value("SELECT INCLUDE_IN_MAIL_SHOTS FROM CONTACTS WHERE CUST_NO = " + c).to_text(), "0");

    // As wide as the column, in two-byte characters: stored whole.
    ASSERT_EQ(post(kCustomers, tech(c), request(kCustomers, tech(c)), "Update",
                   "cust_name_0=" + times(50, "%C3%A9") + "&out_of_use_0=1"),
              "SUCCESS");
    EXPECT_EQ(customer_value(cust, "CUST_NAME"), times(50, "\xC3\xA9"));
    EXPECT_EQ(customer_value(cust, "OUT_OF_USE"), "1");
    EXPECT_TRUE(has(post(kNotes, tech(c), request(kNotes, tech(c)), "Update", "notes_0=" + times(20, "n")),
                    times(20, "n")));
    EXPECT_EQ(customer_value(cust, "NOTES"), times(20, "n"));
}

// The list: names link to the details page, New only with ADDCUSTOMER.
TEST_P(CustomerPages, ListLinksAndNew) {
    const long cust = add_customer("%22Quoted%22%20%26%20Co");
    const std::string list = request(kCustomerList, tech());
    EXPECT_TRUE(has(list, "qvMntCustomers.asp?cust_no=" + std::to_string(cust))) << list.substr(0, 400);
    EXPECT_TRUE(has(list, "&quot;Quoted&quot; &amp; Co"));
    EXPECT_TRUE(has(list, "id=\"dwClient_t_newcustomer\""));
    support_rights(rights({kEditCustomer}));
    EXPECT_FALSE(has(request(kCustomerList, support()), "id=\"dwClient_t_newcustomer\""));
}

HD_INSTANTIATE_DB_TEST(CustomerPages);

}  // namespace
